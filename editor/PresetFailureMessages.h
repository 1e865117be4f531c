#pragma once

#include "outside/FileOutcomes.h"

#include <juce_core/juce_core.h>

// The editor's messages for a preset load or save the user asked for that did not take place:
// why, in English and then in Japanese, naming the file or its folder. Empty for one that did.
juce::String loadFailureMessage (const OutsideFiles::ReadResult& result, const juce::File& file);
juce::String saveFailureMessage (const OutsideFiles::WriteResult& result, const juce::File& file);
