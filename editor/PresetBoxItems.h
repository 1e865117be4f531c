#pragma once

#include "presets/PresetListing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Where the preset box takes its presets from: the factory presets' names, in table order, and
// the user's preset folder (which may be missing).
struct PresetSources
{
    juce::StringArray factoryNames;
    juce::File presetFolder;
};

// Fills the preset box: "User Default" (1000), "Factory Default" (1), the factory presets in a
// "Factory" submenu (2 onwards), then the user's preset files as the preset folder lists them
// (PresetListing): one submenu per sub-folder, then the folder's own files except the user
// default, numbered 1001 onwards in that order, and at the end of a level whose entries were cut
// at the cap, or of a folder with more names than are read, a note that says how many more there
// are. Nothing is selected afterwards, so the
// box reads "Presets". Returns the user preset files, entry i being the file of id 1001 + i.
std::vector<juce::File> fillPresetBox (juce::ComboBox& box, const PresetSources& sources);

// A preset's name as the box lists it: the file name up to its last dot (empty for ".tlqp").
juce::String presetDisplayName (const juce::File& file);

// The note at the end of a level that lists only part of what it has: count presets read and not
// listed, and, when the folder was not read whole, that there may be more than that.
juce::String notListedNote (size_t count, bool readWhole);

// Whether a level needs that note.
inline bool hasEntriesNotListed (size_t count, bool readWhole) { return count > 0 || ! readWhole; }
