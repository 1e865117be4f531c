#include "presets/PresetFiles.h"

#include "outside/OutsideBytes.h"
#include "plugin/StateDocument.h"

#include <cerrno>

namespace PresetFiles
{
    juce::File presetFolderIn (const juce::File& applicationDataFolder)
    {
        if (applicationDataFolder == juce::File())
            return {};

        return applicationDataFolder.getChildFile ("Tollvane").getChildFile ("QEM-404").getChildFile ("Presets");
    }

    std::unique_ptr<juce::XmlElement> read (const juce::File& file, OutsideFiles::ReadResult* outcome)
    {
        OutsideFiles::ReadResult result;

        // Only a regular file, and never one that opening could leave waiting (a FIFO, a device):
        // a chosen preset, the user default at construction and the factory file alike.
        const auto bytes = OutsideBytes::readRegularFile (file, (size_t) maxFileBytes, &result);
        auto element = bytes.has_value() ? StateDocument::parseXmlText (bytes->data(), bytes->size(), &result.failure) : nullptr;

        // The reader's only reason to find a file it holds unreadable: memory ran out.
        if (bytes.has_value() && result.failure == OutsideFiles::ReadFailure::unreadable)
            result.errorNumber = ENOMEM;

        if (outcome != nullptr)
            *outcome = result;
        return element;
    }

    bool isSafeName (const juce::String& name)
    {
        if (name.isEmpty() || name == "." || name == "..")
            return false;

        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
                return false;
        }

        return true;
    }

    juce::File saveTargetFor (const juce::File& chosen)
    {
        if (chosen == juce::File() || ! isSafeName (chosen.getFileName())
            || chosen.isDirectory() || ! chosen.getParentDirectory().isDirectory())
            return {};

        return chosen.hasFileExtension (extension) ? chosen : chosen.withFileExtension (extension);
    }
}
