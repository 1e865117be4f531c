#include "presets/PlatformFolders.h"

#include "outside/OutsideBytes.h"
#include "outside/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PlatformFolders
{
    namespace
    {
        std::mutex overrideMutex;
        ScopedOverride* currentOverride = nullptr;

        // The root by name or, through a link say, by identity: nothing is ever made directly in it.
        bool isFileSystemRoot (const juce::File& folder)
        {
            struct stat named {}, root {};
            return folder.isRoot()
                || (::stat (folder.getFullPathName().toRawUTF8(), &named) == 0 && ::stat ("/", &root) == 0
                    && named.st_dev == root.st_dev && named.st_ino == root.st_ino);
        }

        // A folder named by outside bytes, its path normalised first ("/.", "//." and "/tmp/.."
        // name the root, which the framework's File would take for folders below it); none when the
        // bytes are not an absolute path or not valid UTF-8.
        juce::File folderNamed (std::string_view bytes)
        {
            const auto normalised = OutsideBytes::normalisedAbsolutePath (bytes);
            if (! normalised.has_value())
                return {};

            const auto text = OutsideBytes::toText (*normalised);
            return text.has_value() ? juce::File (*text) : juce::File();
        }

        // The home folder: HOME, or the user database's entry when HOME is unset. None when that
        // is empty, not valid UTF-8, not an absolute path, the filesystem root or not a folder.
        // (The framework's own lookup turns HOME into text unchecked.)
        juce::File homeFolder()
        {
            std::string bytes;

            if (const char* home = std::getenv ("HOME"))
            {
                bytes = home;
            }
            else
            {
                passwd entry {}, *found = nullptr;
                std::vector<char> buffer (16384);
                if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && entry.pw_dir != nullptr)
                    bytes = entry.pw_dir;
            }

            const auto home = folderNamed (bytes);
            return home == juce::File() || isFileSystemRoot (home) || ! home.isDirectory() ? juce::File() : home;
        }

        // A folder of the user's as the desktop's user-dirs.dirs names it ("XDG_CONFIG_HOME=...",
        // "$HOME" standing for the home folder), when that is an existing folder, else the fallback
        // inside the home folder: the framework's rule on Linux. Lines that are not valid UTF-8 and
        // values that are no absolute path are skipped; a user-dirs.dirs that is not a regular file
        // is not read.
        juce::File userFolder (const juce::File& home, const char* key, const char* fallback)
        {
            const auto settings = OutsideBytes::readRegularFile (home.getChildFile (".config/user-dirs.dirs"), 1 << 16);

            if (settings.has_value())
            {
                for (size_t start = 0; start < settings->size();)
                {
                    const auto end = std::min (settings->find ('\n', start), settings->size());
                    auto line = std::string_view (*settings).substr (start, end - start);
                    start = end + 1;

                    if (! line.empty() && line.back() == '\r')
                        line.remove_suffix (1);

                    const auto text = OutsideBytes::toText (line);
                    if (! text.has_value() || ! text->trimStart().startsWith (key))
                        continue;

                    auto value = text->trimStart().replace ("$HOME", home.getFullPathName())
                                     .fromFirstOccurrenceOf ("=", false, false).trim().unquoted();

                    if (value == "~" || value.startsWith ("~/"))
                        value = home.getFullPathName() + value.substring (1);

                    if (const auto folder = folderNamed (value.toStdString()); folder != juce::File() && folder.isDirectory())
                        return folder;
                }
            }

            return home.getChildFile (fallback);
        }

        juce::File fromSystem (const char* key, const char* fallback)
        {
            const auto home = homeFolder();
            if (home == juce::File())
                return {};

            const auto folder = userFolder (home, key, fallback);
            return isFileSystemRoot (folder) ? juce::File() : folder;
        }
    }

    juce::File applicationData()
    {
        {
            const std::lock_guard<std::mutex> lock (overrideMutex);
            if (currentOverride != nullptr)
                return currentOverride->applicationDataFolder;
        }

        return fromSystem ("XDG_CONFIG_HOME", ".config");
    }

    juce::File documents()
    {
        {
            const std::lock_guard<std::mutex> lock (overrideMutex);
            if (currentOverride != nullptr)
                return currentOverride->documentsFolder;
        }

        return fromSystem ("XDG_DOCUMENTS_DIR", "Documents");
    }

    ScopedOverride::ScopedOverride (const juce::File& applicationDataFolderToUse, const juce::File& documentsFolderToUse)
        : applicationDataFolder (applicationDataFolderToUse),
          documentsFolder (documentsFolderToUse)
    {
        const std::lock_guard<std::mutex> lock (overrideMutex);
        previous = currentOverride;
        currentOverride = this;
    }

    ScopedOverride::~ScopedOverride()
    {
        const std::lock_guard<std::mutex> lock (overrideMutex);
        currentOverride = previous;
    }
}
