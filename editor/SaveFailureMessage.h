#pragma once

#include "presets/PresetFiles.h"

// The editor's message for a preset save the user asked for that did not take place: why, in
// English and then in Japanese, naming the file or its folder. Empty for a save that did.
juce::String saveFailureMessage (const PresetFiles::WriteResult& result, const juce::File& file);
