#include "outside/RegularFile.h"

#include "outside/OpenFile.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace OutsideBytes
{
    namespace
    {
        using OutsideFiles::ReadFailure;

        std::optional<std::string> refusedRead (OutsideFiles::ReadResult* outcome, ReadFailure failure, int errorNumber = 0)
        {
            if (outcome != nullptr)
                *outcome = { failure, errorNumber };
            return std::nullopt;
        }

        // What a failed look at a name or open of it means to the user.
        ReadFailure readFailureFor (int errorNumber)
        {
            return errorNumber == ENOENT || errorNumber == ENOTDIR ? ReadFailure::missing : ReadFailure::unreadable;
        }
    }

    std::optional<std::string> readRegularFile (const char* path, size_t maxBytes, OutsideFiles::ReadResult* outcome)
    {
        if (path == nullptr || *path == 0)
            return refusedRead (outcome, ReadFailure::missing);

        // Another program's save by rename replaces the file between the look at its name and the
        // open: the name is then looked at and opened once more, and only a file replaced again
        // in that moment is refused as changed.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            // By name first, so that nothing but a regular file is ever opened: opening a FIFO
            // waits for a writer, and opening a device can do anything the device does on open.
            struct stat named {};
            if (::stat (path, &named) != 0)
                return refusedRead (outcome, readFailureFor (errno), errno);
            if (! S_ISREG (named.st_mode))
                return refusedRead (outcome, ReadFailure::notRegularFile);
            if ((unsigned long long) named.st_size > maxBytes)
                return refusedRead (outcome, ReadFailure::tooLarge);

            // Without blocking, should the name have been given to a FIFO since: then the
            // descriptor is not the file looked at above, and the look is taken again.
            const OutsideFiles::OpenFile file (path);
            if (! file.isOpen())
                return refusedRead (outcome, readFailureFor (errno), errno);

            struct stat opened {};
            if (::fstat (file.descriptor(), &opened) != 0)
                return refusedRead (outcome, ReadFailure::unreadable, errno);

            if (! S_ISREG (opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
                continue;

            std::string bytes;
            bool complete = false;
            int readError = 0;

            // One byte beyond the cap is enough to tell a file that grew past it.
            char buffer[65536];

            for (;;)
            {
                const auto n = ::read (file.descriptor(), buffer, sizeof (buffer));

                if (n < 0 && errno == EINTR)
                    continue;

                if (n < 0)
                {
                    readError = errno;
                    break;
                }

                if (n == 0)
                {
                    complete = true;
                    break;
                }

                bytes.append (buffer, (size_t) n);

                if (bytes.size() > maxBytes)
                    break;
            }

            if (bytes.size() > maxBytes)
                return refusedRead (outcome, ReadFailure::tooLarge);
            if (! complete)
                return refusedRead (outcome, ReadFailure::unreadable, readError);

            if (outcome != nullptr)
                *outcome = {};
            return bytes;
        }

        return refusedRead (outcome, ReadFailure::changedWhileRead);
    }
}
