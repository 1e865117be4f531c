#include "presets/PresetFiles.h"

#include "outside/OutsideBytes.h"
#include "outside/XmlReader.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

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

    namespace
    {
        // The regular file a write to the target goes to: the target itself when it is a regular
        // file or nothing yet, the file at the end of its links when it is a symbolic link to a
        // regular file (the user keeps the preset elsewhere: the link stays). Invalid for a
        // dangling link or one to anything else, and for a folder, FIFO, device or socket of that
        // name: the user's, not ours to replace.
        juce::File writableFileFor (const juce::File& target)
        {
            const auto path = target.getFullPathName();
            struct stat own {};

            if (::lstat (path.toRawUTF8(), &own) != 0)
                return errno == ENOENT ? target : juce::File();

            if (S_ISREG (own.st_mode))
                return target;

            if (! S_ISLNK (own.st_mode))
                return {};

            std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &std::free);
            struct stat end {};
            if (resolved == nullptr || ::stat (resolved.get(), &end) != 0 || ! S_ISREG (end.st_mode))
                return {};

            const auto text = OutsideBytes::toText (resolved.get());
            return text.has_value() ? juce::File (*text) : juce::File();
        }
    }

    bool write (const juce::XmlElement& element, const juce::File& target)
    {
        if (target == juce::File())
            return false;

        const auto destination = writableFileFor (target);
        if (destination == juce::File())
            return false;

        juce::MemoryOutputStream text;
        element.writeTo (text, juce::XmlElement::TextFormat());

        // Hidden, and without the preset extension, so that no preset list ever shows a file that
        // is still being written (or was left by a crash); beside the file it replaces, so that
        // the rename stays on one file system.
        const auto temporary = destination.getSiblingFile ("." + juce::Uuid().toString() + ".part");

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
        // A plain rename: it replaces a file and nothing else (the framework's own would first
        // delete an empty folder of that name).
        if (written && temporary.getSize() == (juce::int64) text.getDataSize()
            && ::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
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
