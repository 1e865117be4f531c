#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

// Runs a shell command line, its standard output and error together, and returns its exit code
// (-1 when it did not exit normally) and all it printed.
struct ShellCommandResult
{
    int exitCode = -1;
    std::string out;
};

inline ShellCommandResult runShellCommand (const std::string& commandLine)
{
    ShellCommandResult result;
    if (FILE* pipe = popen ((commandLine + " 2>&1").c_str(), "r"))
    {
        std::array<char, 4096> chunk {};
        size_t n;
        while ((n = fread (chunk.data(), 1, chunk.size(), pipe)) > 0)
            result.out.append (chunk.data(), n);
        const int status = pclose (pipe);
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    return result;
}
