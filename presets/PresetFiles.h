#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Preset files on disk: where they live, how they are read and written.
namespace PresetFiles
{
    inline constexpr const char* extension = "tlqp";
    inline constexpr const char* pattern = "*.tlqp";
    inline constexpr const char* userDefaultFileName = "User Default.tlqp";
    inline constexpr const char* factoryFolderName = "Vocal";
    inline constexpr const char* factoryFileName = "Vocal Chain.tlqp";

    // The user default is rewritten from the current settings when its version is older.
    inline constexpr int userDefaultVersion = 3;

    // Larger files are not presets of ours, and are not read at all.
    inline constexpr juce::int64 maxFileBytes = 1 << 20;

    // The preset folder under an application-data folder ("Tollvane", "QEM-404", "Presets");
    // invalid when the application-data folder is.
    juce::File presetFolderIn (const juce::File& applicationDataFolder);

    // The element of a preset file: a regular file of at most maxFileBytes of UTF-8 text (a
    // byte-order mark is allowed) that the outside-XML reader takes; null for anything else.
    // Never waits on a FIFO or device of that name.
    std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    // Writes the element as UTF-8 text with the standard declaration and CR LF line ends. The text
    // goes to a hidden temporary file beside the target, which then replaces the target in one
    // rename: the target holds either its previous content or the new one, whatever happens. A
    // target that is a symbolic link to a regular file is written at the link's end, the same way,
    // and stays a link. False, and nothing replaced, when the write fails or the target is anything
    // but a regular file, a link to one, or nothing yet (a dangling link, a folder, a FIFO).
    bool write (const juce::XmlElement& element, const juce::File& target);

    // A preset's name is a file name only: not empty, not "." or "..", no path separator and no
    // control character.
    bool isSafeName (const juce::String& name);

    // The file a save dialog's choice is written to: the extension becomes "tlqp". Invalid (nothing
    // is written) for no choice, an unsafe name, a folder, or a folder that does not exist.
    juce::File saveTargetFor (const juce::File& chosen);
}
