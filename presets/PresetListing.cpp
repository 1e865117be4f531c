#include "presets/PresetListing.h"

#include "outside/OutsideBytes.h"
#include "presets/PresetFiles.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PresetListing
{
    namespace
    {
        struct Entry
        {
            juce::String name;
            std::string bytes;
            bool isLink = false;
        };

        struct Entries
        {
            std::vector<Entry> presetFiles, folders;
            bool readWhole = true;
        };

        using Identity = std::pair<dev_t, ino_t>;

        bool hasPresetExtension (std::string_view name)
        {
            constexpr std::string_view suffix = ".tlqp";
            return name.size() >= suffix.size() && name.substr (name.size() - suffix.size()) == suffix;
        }

        // A folder opened without waiting, whatever now has that name (opening a FIFO or device
        // as a folder fails at once), with its identity. Owns the descriptor.
        struct OpenFolder
        {
            int fd = -1;
            Identity identity {};

            OpenFolder (int parentFd, const char* name)
            {
                fd = ::openat (parentFd, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);

                struct stat info {};
                if (fd >= 0 && ::fstat (fd, &info) == 0)
                    identity = { info.st_dev, info.st_ino };
                else
                    close();
            }

            ~OpenFolder() { close(); }

            OpenFolder (const OpenFolder&) = delete;
            OpenFolder& operator= (const OpenFolder&) = delete;

            bool isOpen() const { return fd >= 0; }

            void close()
            {
                if (fd >= 0)
                    ::close (fd);
                fd = -1;
            }

            // The regular preset files in the folder and, when asked, its sub-folders (symbolic
            // links followed for both), among its first maxNamesPerFolder names. Names that are not
            // valid UTF-8 are skipped here, before any text is made of them; so are FIFOs, devices,
            // sockets and dangling links.
            Entries read (bool withFolders) const
            {
                Entries entries;

                // The directory stream takes a descriptor of its own, so this one stays for openat.
                const int streamFd = ::dup (fd);
                DIR* dir = streamFd >= 0 ? ::fdopendir (streamFd) : nullptr;
                if (dir == nullptr)
                {
                    if (streamFd >= 0)
                        ::close (streamFd);
                    return entries;
                }

                size_t namesRead = 0;

                while (const dirent* d = ::readdir (dir))
                {
                    const std::string_view name (d->d_name);
                    if (name == "." || name == "..")
                        continue;

                    // One name past the bound says that there are more; the rest is never read.
                    if (++namesRead > maxNamesPerFolder)
                    {
                        entries.readWhole = false;
                        break;
                    }

                    const bool mayBePreset = hasPresetExtension (name);
                    if (! mayBePreset && ! withFolders)
                        continue;

                    bool isRegular = d->d_type == DT_REG, isFolder = d->d_type == DT_DIR, isLink = d->d_type == DT_LNK;

                    if (d->d_type == DT_UNKNOWN)
                    {
                        struct stat own {};
                        if (::fstatat (fd, d->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                            continue;
                        isRegular = S_ISREG (own.st_mode);
                        isFolder = S_ISDIR (own.st_mode);
                        isLink = S_ISLNK (own.st_mode);
                    }

                    if (isLink)
                    {
                        struct stat target {};
                        if (::fstatat (fd, d->d_name, &target, 0) != 0)
                            continue;
                        isRegular = S_ISREG (target.st_mode);
                        isFolder = S_ISDIR (target.st_mode);
                    }

                    if (! ((isRegular && mayBePreset) || (isFolder && withFolders)))
                        continue;

                    auto text = OutsideBytes::toText (name);
                    if (! text.has_value())
                        continue;

                    (isRegular ? entries.presetFiles : entries.folders).push_back ({ std::move (*text), std::string (name), isLink });
                }

                ::closedir (dir);
                return entries;
            }
        };

        // The entry of that name in the folder. Not getChildFile, which reads a name that starts
        // with "~" as a home folder.
        juce::File childOf (const juce::File& folder, const juce::String& name)
        {
            return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
        }

        void sortByName (std::vector<Entry>& entries)
        {
            std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return sortsBefore (a.name, b.name); });
        }

        // The preset files of a folder, sorted; at most the cap of them become Files.
        std::vector<juce::File> filesOf (const juce::File& folder, std::vector<Entry>&& entries, size_t cap, size_t& notListed)
        {
            sortByName (entries);

            std::vector<juce::File> files;
            files.reserve (std::min (cap, entries.size()));

            for (const auto& entry : entries)
            {
                if (files.size() < cap)
                    files.push_back (childOf (folder, entry.name));
                else
                    ++notListed;
            }

            return files;
        }
    }

    bool sortsBefore (const juce::String& a, const juce::String& b)
    {
        const int folded = a.compareIgnoreCase (b);
        return folded != 0 ? folded < 0 : a.compare (b) < 0;
    }

    Listing scan (const juce::File& presetFolder)
    {
        Listing listing;

        if (presetFolder == juce::File())
            return listing;

        const OpenFolder root (AT_FDCWD, presetFolder.getFullPathName().toRawUTF8());
        if (! root.isOpen())
            return listing;

        auto entries = root.read (true);
        listing.readWhole = entries.readWhole;
        sortByName (entries.folders);

        // Each folder is listed once, under its own name when it has one here: the preset folder
        // itself and the real sub-folders are known first, so that a link to any of them (a loop
        // back to the preset folder, say) is skipped, and of several links to one folder outside,
        // the first in order is listed.
        std::set<Identity> seen { root.identity };
        std::vector<bool> isRepeat (entries.folders.size(), true);

        for (const bool links : { false, true })
            for (size_t i = 0; i < entries.folders.size(); ++i)
                if (entries.folders[i].isLink == links)
                    if (const OpenFolder folder (root.fd, entries.folders[i].bytes.c_str()); folder.isOpen())
                        isRepeat[i] = ! seen.insert (folder.identity).second;

        // The menu's entries in its order, sub-folder rows counted with the files in them, until
        // the bound. A folder past it is counted without being read: reading even the first name
        // of a large folder costs the file system nearly as much as reading it whole. Each folder
        // is opened again here rather than kept open from the pass above: thousands of folders
        // held open at once would run into the process's limit on open files, the DAW's too.
        size_t budget = maxListedEntries;

        for (size_t i = 0; i < entries.folders.size(); ++i)
        {
            const auto& entry = entries.folders[i];
            const OpenFolder folder (root.fd, entry.bytes.c_str());
            if (isRepeat[i] || ! folder.isOpen())
                continue;

            if (budget == 0 || listing.subFolders.size() == maxEntriesPerLevel)
            {
                ++listing.entriesNotListed;
                continue;
            }

            auto read = folder.read (false);
            if (read.presetFiles.empty())
                continue;

            SubFolder sub;
            sub.name = entry.name;
            sub.readWhole = read.readWhole;
            sub.files = filesOf (childOf (presetFolder, entry.name), std::move (read.presetFiles),
                                 std::min (maxEntriesPerLevel, budget - 1), sub.filesNotListed);
            budget -= 1 + sub.files.size();
            listing.subFolders.push_back (std::move (sub));
        }

        // The user default has an entry of its own above the user presets.
        auto& rootFiles = entries.presetFiles;
        rootFiles.erase (std::remove_if (rootFiles.begin(), rootFiles.end(),
                                         [] (const Entry& e) { return e.bytes == PresetFiles::userDefaultFileName; }),
                         rootFiles.end());

        listing.rootFiles = filesOf (presetFolder, std::move (rootFiles), std::min (maxEntriesPerLevel - listing.subFolders.size(), budget),
                                     listing.entriesNotListed);
        return listing;
    }
}
