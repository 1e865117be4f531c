#include "presets/PresetFiles.h"

#include "outside/OutsideBytes.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Writing a preset file through the system's own calls, so that every step's error is known and
// the new file gets the old one's mode before any of the text is in it.

namespace PresetFiles
{
    using OutsideFiles::WriteFailure;
    using OutsideFiles::WriteResult;

    namespace
    {
        WriteResult failed (WriteFailure failure, int errorNumber = 0) { return { failure, errorNumber }; }

        WriteResult failedWith (int errorNumber) { return failed (failureFor (errorNumber), errorNumber); }

        std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

        // The regular file a write to the target goes to: the target itself when it is a regular
        // file or nothing yet, the file at the end of its links when it is a symbolic link to a
        // regular file (the user keeps the preset elsewhere: the link stays). None for a dangling
        // link or one to anything else, and for a folder, FIFO, device or socket of that name: the
        // user's, not ours to replace. The refusal names which it was, as the user will be told.
        struct Destination
        {
            juce::File file;
            std::optional<struct stat> existing;   // what is there now, links followed
            WriteResult refusal;
        };

        WriteFailure notAFile (const struct stat& found)
        {
            return S_ISDIR (found.st_mode) ? WriteFailure::folder : WriteFailure::notRegularFile;
        }

        Destination destinationFor (const juce::File& target)
        {
            const auto path = pathOf (target);
            struct stat own {};

            if (::lstat (path.c_str(), &own) != 0)
            {
                if (errno == ENOENT)
                    return { target, std::nullopt, {} };
                return { {}, std::nullopt, failedWith (errno) };
            }

            if (S_ISREG (own.st_mode))
                return { target, own, {} };

            if (! S_ISLNK (own.st_mode))
                return { {}, std::nullopt, failed (notAFile (own)) };

            std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.c_str(), nullptr), &std::free);
            struct stat end {};
            if (resolved == nullptr || ::stat (resolved.get(), &end) != 0)
            {
                const int error = errno;
                const bool leadsNowhere = error == ENOENT || error == ENOTDIR || error == ELOOP;
                return { {}, std::nullopt, leadsNowhere ? failed (WriteFailure::danglingLink) : failedWith (error) };
            }

            if (! S_ISREG (end.st_mode))
                return { {}, std::nullopt, failed (notAFile (end)) };

            const auto text = OutsideBytes::toText (resolved.get());
            if (! text.has_value())
                return { {}, std::nullopt, failed (WriteFailure::linkNotUtf8) };

            return { juce::File (*text), end, {} };
        }

        // A file its owner has marked read-only stays as it is for anyone, the superuser included
        // (whom the system lets write anything); one the system does not let this user write
        // (another's, a read-only file system) stays too, though its folder might let a rename
        // replace it.
        WriteResult refusalToReplace (const std::string& path, const struct stat& existing)
        {
            if ((existing.st_mode & S_IWUSR) == 0)
                return failed (WriteFailure::readOnly);

            if (::access (path.c_str(), W_OK) != 0)
                return errno == EACCES || errno == EPERM ? failed (WriteFailure::readOnly, errno) : failedWith (errno);

            return {};
        }

        // The whole text, however many calls that takes.
        int writeAll (int fd, const char* data, size_t size)
        {
            while (size > 0)
            {
                const auto n = ::write (fd, data, size);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return errno;
                if (n == 0)
                    return ENOSPC;

                data += n;
                size -= (size_t) n;
            }
            return 0;
        }

        // The new file, made beside the destination and filled, with the mode (and where allowed
        // the owner and group) of the file it will replace set before any text is in it; an error
        // number when any step fails, and then nothing is left of it.
        int fillTemporary (const std::string& path, const juce::MemoryOutputStream& text, const std::optional<struct stat>& existing)
        {
            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0)
                return errno;

            int error = 0;

            if (existing.has_value())
            {
                // Changing the owner clears the set-user and set-group bits, so it comes first. Only
                // the superuser, or a member of the file's group, may do it; anyone else's rewrite
                // is their own file, as with any editor that saves by renaming.
                struct stat made {};
                if (::fstat (fd, &made) == 0 && (made.st_uid != existing->st_uid || made.st_gid != existing->st_gid))
                    (void) ::fchown (fd, existing->st_uid, existing->st_gid);

                if (::fchmod (fd, existing->st_mode & 07777) != 0)
                    error = errno;
            }

            if (error == 0)
                error = writeAll (fd, static_cast<const char*> (text.getData()), text.getDataSize());

            // On the disk before it replaces anything: a crash never leaves an empty preset.
            if (error == 0 && ::fsync (fd) != 0)
                error = errno;

            if (::close (fd) != 0 && error == 0)
                error = errno;

            if (error != 0)
                ::unlink (path.c_str());

            return error;
        }
    }

    WriteFailure failureFor (int errorNumber)
    {
        switch (errorNumber)
        {
            case EACCES:
            case EPERM:
            case EROFS:     return WriteFailure::folderNotWritable;
            case ENOSPC:
            case EDQUOT:    return WriteFailure::diskFull;
            default:        return WriteFailure::otherError;
        }
    }

    WriteResult write (const juce::XmlElement& element, const juce::File& target)
    {
        if (target == juce::File())
            return failed (WriteFailure::unusableName);

        const auto destination = destinationFor (target);
        if (destination.file == juce::File())
            return destination.refusal;

        const auto destinationPath = pathOf (destination.file);
        if (destination.existing.has_value())
            if (const auto refusal = refusalToReplace (destinationPath, *destination.existing); ! refusal.succeeded())
                return refusal;

        juce::MemoryOutputStream text;
        element.writeTo (text, juce::XmlElement::TextFormat());

        // Hidden, and without the preset extension, so that no preset list ever shows a file that
        // is still being written (or was left by a crash); beside the file it replaces, so that
        // the rename stays on one file system.
        const auto temporary = pathOf (destination.file.getSiblingFile ("." + juce::Uuid().toString() + ".part"));

        // A plain rename: it replaces a file and nothing else (the framework's own would first
        // delete an empty folder of that name).
        if (const int error = fillTemporary (temporary, text, destination.existing); error != 0)
            return failedWith (error);

        if (::rename (temporary.c_str(), destinationPath.c_str()) != 0)
        {
            const int error = errno;
            ::unlink (temporary.c_str());
            return failedWith (error);
        }

        return {};
    }
}
