#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What the preset folder offers to the preset box and the preset menu: its direct sub-folders
// that hold preset files, each with its preset files, and the preset files of the folder itself
// except the user default. The folder is read through the system, not the framework, so that a
// name that is not valid UTF-8 is skipped before it becomes text; only regular files count as
// presets; a sub-folder reached a second time through a symbolic link (a link back to the preset
// folder, or a second link to a folder already listed) is not listed again. Reading costs time in
// proportion to the entries read, and a folder is read only up to its first maxNamesPerFolder names
// (whatever they name), so that one folder of a million files costs no more than one of that many;
// one menu level lists at most maxEntriesPerLevel entries, and the whole menu (sub-folder rows and
// files, in menu order) at most maxListedEntries, past which no folder is read (each counts as one
// entry not listed).
namespace PresetListing
{
    inline constexpr size_t maxEntriesPerLevel = 2000;
    inline constexpr size_t maxListedEntries = 10000;
    inline constexpr size_t maxNamesPerFolder = 20000;

    struct SubFolder
    {
        juce::String name;
        std::vector<juce::File> files;   // sorted, at most maxEntriesPerLevel
        size_t filesNotListed = 0;       // preset files read beyond the caps
        bool readWhole = true;           // false when the folder has more names than were read
    };

    struct Listing
    {
        // The sub-folders first, then the root's files: together at most maxEntriesPerLevel.
        std::vector<SubFolder> subFolders;
        std::vector<juce::File> rootFiles;
        size_t entriesNotListed = 0;     // sub-folders and root files read beyond the caps
        bool readWhole = true;           // false when the preset folder has more names than were read
    };

    // Names are sorted by full path without regard to case, paths that differ only in case in a
    // fixed order. Of a folder with more names than are read, the order is that of the names read:
    // the first the file system hands out, which on most file systems follow no order of the
    // user's, so that a name early in the alphabet may be among those never read. An invalid File,
    // a missing folder or one that is not a folder lists nothing.
    Listing scan (const juce::File& presetFolder);

    // The same order, for names in one folder: true when a sorts before b.
    bool sortsBefore (const juce::String& a, const juce::String& b);
}
