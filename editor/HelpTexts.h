#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

// One row of the help overlay's table: what resting the pointer on a control explains, in English
// and in Japanese.
struct HelpEntry
{
    const char* id;        // the parameter ID where the control stands for one parameter
    const char* english;   // UTF-8
    const char* japanese;  // UTF-8
};

// The rows in table order.
const std::vector<HelpEntry>& getHelpEntries();

// The text a help bubble shows for an entry: the English, a blank line, then the Japanese.
juce::String helpTextFor (const HelpEntry& entry);

// The help table by ID; a new table on every call.
std::unordered_map<juce::String, juce::String> getHelpTexts();
