#include "outside/OutsideBytes.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutsideBytes
{
    std::optional<juce::String> toText (std::string_view bytes)
    {
        if (! isValidUtf8 (bytes))
            return std::nullopt;

        if (bytes.empty())
            return juce::String();

        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    std::optional<std::string> readRegularFile (const juce::File& file, size_t maxBytes)
    {
        const auto path = file.getFullPathName();
        if (path.isEmpty())
            return std::nullopt;

        // By name first, so that nothing but a regular file is ever opened: opening a FIFO waits
        // for a writer, and opening a device can do anything the device does on open.
        struct stat named {};
        if (::stat (path.toRawUTF8(), &named) != 0 || ! S_ISREG (named.st_mode) || (unsigned long long) named.st_size > maxBytes)
            return std::nullopt;

        // Without blocking, should the name have been given to a FIFO since: then the descriptor
        // is not the file looked at above, and is refused.
        const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
