#pragma once

#include <juce_data_structures/juce_data_structures.h>

class MeridaneProcessor;

// The editor settings that travel with a preset file ("row2Expanded", "editorScale", "helpMode",
// "refLevel", "proPlusEnabled") and the six stage mutes.
namespace PresetOptions
{
    // Sets the five options, then the six mutes, on a copy of the live tree.
    void write (const MeridaneProcessor& processor, juce::ValueTree& tree);

    // Takes the five options from a preset; an absent one keeps the current setting.
    void read (MeridaneProcessor& processor, const juce::ValueTree& tree);
}
