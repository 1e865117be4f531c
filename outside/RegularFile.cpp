#include "outside/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutsideBytes
{
    std::optional<std::string> readRegularFile (const char* path, size_t maxBytes)
    {
        if (path == nullptr || *path == 0)
            return std::nullopt;

        // By name first, so that nothing but a regular file is ever opened: opening a FIFO waits
        // for a writer, and opening a device can do anything the device does on open.
        struct stat named {};
        if (::stat (path, &named) != 0 || ! S_ISREG (named.st_mode) || (unsigned long long) named.st_size > maxBytes)
            return std::nullopt;

        // Without blocking, should the name have been given to a FIFO since: then the descriptor
        // is not the file looked at above, and is refused.
        const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;

        struct stat opened {};
        const bool sameFile = ::fstat (fd, &opened) == 0 && S_ISREG (opened.st_mode)
                           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;

        std::string bytes;
        bool complete = false;

        if (sameFile)
        {
            // One byte beyond the cap is enough to tell a file that grew past it.
            char buffer[65536];

            for (;;)
            {
                const auto n = ::read (fd, buffer, sizeof (buffer));

                if (n < 0 && errno == EINTR)
                    continue;

                if (n < 0)
                    break;

                if (n == 0)
                {
                    complete = true;
                    break;
                }

                bytes.append (buffer, (size_t) n);

                if (bytes.size() > maxBytes)
                    break;
            }
        }

        ::close (fd);

        if (! complete || bytes.size() > maxBytes)
            return std::nullopt;

        return bytes;
    }
}
