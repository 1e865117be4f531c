#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace OutsideFiles
{
    // A file of the user's opened for reading without ever waiting (a FIFO opens at once instead
    // of waiting for a writer, and no terminal becomes the host's), not inherited by the programs
    // the host starts, and closed on every way out: the readers run in the host's process, where
    // a descriptor left behind (by a read that ran out of memory, say) stays until it exits.
    class OpenFile
    {
    public:
        explicit OpenFile (const char* path) noexcept
            : fd (::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
        {
        }

        ~OpenFile()
        {
            if (fd >= 0)
                ::close (fd);
        }

        OpenFile (const OpenFile&) = delete;
        OpenFile& operator= (const OpenFile&) = delete;

        bool isOpen() const noexcept { return fd >= 0; }
        int descriptor() const noexcept { return fd; }

    private:
        int fd = -1;
    };
}
