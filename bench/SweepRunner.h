#pragma once

// Runs a list of measurements in several processes of this program, each with its own framework
// and scratch HOME (bench/HostLikeProcess.h), and hands back their results in the list's order.
// The parent only forks and reads: it never makes a processor, so forking it is safe.

#include "bench/HostLikeProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sweeprunner
{
    // `measure (i)` gives the numbers of job i; each process takes every `processes`-th job and
    // writes its numbers to a file of its own, which the parent reads back once all have ended.
    inline std::vector<std::vector<double>> run (size_t count, int processes, const std::string& label,
                                                 const std::function<std::vector<double> (size_t)>& measure)
    {
        std::vector<std::vector<double>> results (count);
        if (count == 0)
            return results;

        char pattern[] = "/tmp/meridane-sweep-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            throw std::runtime_error ("no scratch folder for the sweep");
        const std::string folder = pattern;

        std::vector<pid_t> children;
        for (int k = 0; k < processes; ++k)
        {
            const pid_t pid = fork();
            if (pid < 0)
                throw std::runtime_error ("fork failed");
            if (pid == 0)
            {
                const auto home = benchprocess::startAsAHost ("sweep");
                std::FILE* out = std::fopen ((folder + "/" + std::to_string (k)).c_str(), "w");
                size_t done = 0;
                for (size_t i = (size_t) k; i < count; i += (size_t) processes)
                {
                    std::fprintf (out, "%zu", i);
                    for (double v : measure (i))
                        std::fprintf (out, " %.17g", v);
                    std::fprintf (out, "\n");
                    std::fflush (out);
                    if (k == 0 && ++done % 20 == 0)
                        std::fprintf (stderr, "\r%s: %zu of %zu", label.c_str(), i + 1, count);
                }
                std::fclose (out);
                home.deleteRecursively();
                std::_Exit (0);
            }
            children.push_back (pid);
        }

        bool failed = false;
        for (pid_t pid : children)
        {
            int status = 0;
            waitpid (pid, &status, 0);
            failed = failed || ! WIFEXITED (status) || WEXITSTATUS (status) != 0;
        }
        std::fprintf (stderr, "\r%s: %zu done%20s\n", label.c_str(), count, "");

        for (int k = 0; k < processes; ++k)
        {
            const std::string file = folder + "/" + std::to_string (k);
            std::ifstream in (file);
            for (std::string line; std::getline (in, line);)
            {
                std::stringstream fields (line);
                size_t i = 0;
                fields >> i;
                for (double v; fields >> v;)
                    results[i].push_back (v);
            }
            std::remove (file.c_str());
        }
        rmdir (folder.c_str());
        if (failed)
            throw std::runtime_error ("a process of the sweep failed");
        for (const auto& r : results)
            if (r.empty())
                throw std::runtime_error ("a measurement of the sweep is missing");
        return results;
    }
}
