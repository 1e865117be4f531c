#include "presets/PlatformFolders.h"

#include <mutex>

namespace PlatformFolders
{
    namespace
    {
        std::mutex overrideMutex;
        ScopedOverride* currentOverride = nullptr;

        // The folders below are found from the home folder; one that is unset, missing or the
        // filesystem root gives no folder at all.
        bool hasUsableHome()
        {
            const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            return home != juce::File() && ! home.isRoot() && home.isDirectory();
        }

        juce::File fromSystem (juce::File::SpecialLocationType type)
        {
            if (! hasUsableHome())
                return {};

            const auto folder = juce::File::getSpecialLocation (type);
            return folder.isRoot() ? juce::File() : folder;
        }
    }

    juce::File applicationData()
    {
        {
            const std::lock_guard<std::mutex> lock (overrideMutex);
            if (currentOverride != nullptr)
                return currentOverride->applicationDataFolder;
        }

        return fromSystem (juce::File::userApplicationDataDirectory);
    }

    juce::File documents()
    {
        {
            const std::lock_guard<std::mutex> lock (overrideMutex);
            if (currentOverride != nullptr)
                return currentOverride->documentsFolder;
        }

        return fromSystem (juce::File::userDocumentsDirectory);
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
