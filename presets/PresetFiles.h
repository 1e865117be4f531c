#pragma once

#include "outside/FileOutcomes.h"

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
    // byte-order mark is allowed) that the state document's reader takes, of the state document's
    // names only (plugin/StateDocument.h); null for anything else, and then outcome (if given)
    // says why. Never waits on a FIFO or device of that name.
    std::unique_ptr<juce::XmlElement> read (const juce::File& file, OutsideFiles::ReadResult* outcome = nullptr);

    // Writes the element as UTF-8 text with the standard declaration and CR LF line ends. The text
    // goes to a hidden temporary file beside the target, which then replaces the target in one
    // rename: the target holds either its previous content or the new one, whatever happens, and
    // a failed write leaves it exactly as it was. A target that is a symbolic link to a regular
    // file is written at the link's end, the same way, and stays a link. The rewritten file keeps
    // the permission bits of the file it replaces (and, where the system allows, its owner and
    // group); a new file gets the mode the user's file-creation mask gives. Being a rename, a
    // rewrite puts a new file under the name: another hard link to the old file keeps the old
    // content. Nothing is written, and the reason returned, when the target is anything but a
    // regular file, a link to one, or nothing yet (a dangling link, a folder, a FIFO), or is a
    // file the user may not write: one whose owner's write permission is off, whoever runs the
    // plug-in (the system lets the superuser write any file, and a preset marked read-only is
    // meant to stay as it is for them too), or one the system does not let the user write.
    [[nodiscard]] OutsideFiles::WriteResult write (const juce::XmlElement& element, const juce::File& target);

    // The reason a system error (errno) met while making, writing or renaming the file gives.
    OutsideFiles::WriteFailure failureFor (int errorNumber);

    // A preset's name is a file name only: not empty, not "." or "..", no path separator and no
    // control character.
    bool isSafeName (const juce::String& name);

    // The file a save dialog's choice is written to: the extension becomes "tlqp". Invalid (nothing
    // is written) for no choice, an unsafe name, a folder, or a folder that does not exist.
    juce::File saveTargetFor (const juce::File& chosen);
}
