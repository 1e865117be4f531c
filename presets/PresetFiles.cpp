#include "presets/PresetFiles.h"

#include "outside/OutsideBytes.h"
#include "outside/XmlReader.h"

namespace PresetFiles
{
    juce::File presetFolderIn (const juce::File& applicationDataFolder)
    {
        if (applicationDataFolder == juce::File())
            return {};

        return applicationDataFolder.getChildFile ("Tollvane").getChildFile ("QEM-404").getChildFile ("Presets");
    }

    std::unique_ptr<juce::XmlElement> read (const juce::File& file)
    {
        // Only a regular file, and never one that opening could leave waiting (a FIFO, a device):
        // a chosen preset, the user default at construction and the factory file alike.
        const auto bytes = OutsideBytes::readRegularFile (file, (size_t) maxFileBytes);
        if (! bytes.has_value())
            return {};

        return XmlReader::parse (bytes->data(), bytes->size());
    }

    bool write (const juce::XmlElement& element, const juce::File& target)
    {
        if (target == juce::File())
            return false;

        juce::MemoryOutputStream text;
        element.writeTo (text, juce::XmlElement::TextFormat());

        // Hidden, and without the preset extension, so that no preset list ever shows a file that
        // is still being written (or was left by a crash).
        const auto temporary = target.getSiblingFile ("." + juce::Uuid().toString() + ".part");

        const bool written = [&]
        {
            juce::FileOutputStream out (temporary);
            if (! out.openedOk())
                return false;

            out.write (text.getData(), text.getDataSize());
            out.flush();
            return out.getStatus().wasOk();
        }();

        // The stream reports a failed write but not a short one (a full disk takes the first part
        // of the text and refuses the rest): only a file of the whole length replaces the target.
        if (written && temporary.getSize() == (juce::int64) text.getDataSize() && temporary.replaceFileIn (target))
            return true;

        temporary.deleteFile();
        return false;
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
