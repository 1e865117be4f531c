#pragma once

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
// "Factory" submenu (2 onwards), then the user's preset files: one submenu per sub-folder, then
// the folder's own files except the user default, numbered 1001 onwards in that order. Nothing is
// selected afterwards, so the box reads "Presets". Returns the user preset files, entry i being
// the file of id 1001 + i.
std::vector<juce::File> fillPresetBox (juce::ComboBox& box, const PresetSources& sources);

// A preset's name as the box lists it: the file name up to its last dot (empty for ".tlqp").
juce::String presetDisplayName (const juce::File& file);

// The preset files directly in a folder and its direct sub-folders, each sorted by full path
// without regard to case (the box and the preset menu list them in this order).
void sortPresetPaths (juce::Array<juce::File>& files);
juce::Array<juce::File> presetFilesIn (const juce::File& folder);
juce::Array<juce::File> presetSubFolders (const juce::File& folder);
