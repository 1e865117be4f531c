#pragma once

#include <juce_core/juce_core.h>

// The user's folders that preset files live in, as the system reports them. An invalid File means
// the system reports none; callers then read and write nothing there (a preset path is never built
// on an empty base, which would put it at the filesystem root). They are found from the home folder
// and the desktop's user-dirs.dirs, whose bytes become text only when they are valid UTF-8.
namespace PlatformFolders
{
    // The user's application-data (configuration) folder; it may not exist yet.
    juce::File applicationData();

    // The user's documents folder.
    juce::File documents();

    // Test seam: while an override lives, both functions return its folders instead (an invalid
    // File stands for "the system reports none"). Overrides nest; the innermost one counts.
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (const juce::File& applicationDataFolder, const juce::File& documentsFolder = {});
        ~ScopedOverride();

        ScopedOverride (const ScopedOverride&) = delete;
        ScopedOverride& operator= (const ScopedOverride&) = delete;

    private:
        ScopedOverride* previous = nullptr;
        const juce::File applicationDataFolder, documentsFolder;

        friend juce::File applicationData();
        friend juce::File documents();
    };
}
