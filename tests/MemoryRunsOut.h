#pragma once

// Runs a piece of code in a child process whose memory has run out: the child may map no more
// than it holds when it starts, and every free block of its heap is taken first, so that the
// code's first allocation fails however much the tests before it freed (a limit on the address
// space alone still lets malloc hand out what earlier tests gave back, so such a test passed only
// when it ran first in its process). The code answers with one int through a pipe.
//
// AddressSanitizer reserves far more than it maps and serves allocations from its own pools, so
// its builds cannot show this; callers skip there.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace memorytest
{
    // The child's answer, or nothing when the child could not be started or did not answer.
    inline std::optional<int> answerWithMemoryRunOut (const std::function<int()>& code)
    {
        int answer[2];
        if (::pipe (answer) != 0)
            return std::nullopt;

        const pid_t child = ::fork();
        if (child < 0)
        {
            ::close (answer[0]);
            ::close (answer[1]);
            return std::nullopt;
        }

        if (child == 0)
        {
            ::close (answer[0]);
            long pages = 0;
            if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
            {
                if (std::fscanf (statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose (statm);
            }

            int result = -1;
            const rlimit limit { (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE), RLIM_INFINITY };
            if (pages > 0 && ::setrlimit (RLIMIT_AS, &limit) == 0)
            {
                // Largest first, so that small blocks are left only where nothing larger fits. Each
                // block is kept through a volatile, or the compiler drops allocations nobody uses.
                void* volatile taken = nullptr;
                for (std::size_t size = std::size_t (1) << 20; size >= 16; size /= 2)
                    while ((taken = std::malloc (size)) != nullptr)
                    {
                    }
                result = code();
            }

            [[maybe_unused]] const auto written = ::write (answer[1], &result, sizeof (result));
            ::_exit (0);
        }

        ::close (answer[1]);
        int result = 0;
        const bool answered = ::read (answer[0], &result, sizeof (result)) == (ssize_t) sizeof (result);
        ::close (answer[0]);
        ::waitpid (child, nullptr, 0);
        if (! answered)
            return std::nullopt;
        return result;
    }
}
