#pragma once

#include <juce_graphics/juce_graphics.h>

// One colour ramp for every level the editor shows (knobs, meters, bars, read-outs, overlays), so
// a level looks the same wherever it appears: light blue at -36 dB and below, yellow at -12 dB,
// red at -6 dB, light red from 0 dB up. Pure functions, callable from any thread.
juce::Colour levelToColour (float levelDb);

// The ramp for a 0-to-1 position, mapped linearly onto -36..0 dB (clamped first).
juce::Colour normalisedLevelToColour (float value);
