#pragma once

#include "plugin/MeridaneProcessor.h"

#include <memory>

// A processor on the heap (it is far too large for a test's stack), built the way the plug-in
// entry point builds it.
std::unique_ptr<MeridaneProcessor> makeProcessor();

// Prepares the processor as a host does: rate and block size first, then prepareToPlay.
void prepare (MeridaneProcessor& processor, double sampleRate, int blockSize);

// The processor's parameter with this ID; fails the test when it does not exist.
juce::RangedAudioParameter& parameter (MeridaneProcessor& processor, const juce::String& id);

// A new, empty folder of the test's own under the temporary folder, named prefix and a unique
// tail. Created in one step, so that test processes running side by side never share one (a name
// looked up first and created after can be taken by another process in between).
juce::File makeScratchFolder (const char* prefix);
