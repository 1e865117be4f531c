#pragma once

#include <juce_core/juce_core.h>

// The three low-pass scales as the LPF-scale box and its menu offer them. Both name a scale by the
// corner it sets, rounded the same way, and both follow the processor's rule for the scale that
// holds: a scale above what the host rate allows runs as the highest allowed one.
namespace LpfScaleChoices
{
    constexpr int count = 3;

    // The corner in kHz with two decimals: "18.98kHz", "37.95kHz", "75.90kHz".
    juce::String text (int index);

    // The scale that holds for the "lpfScale" choice (its raw value) when the host rate allows
    // scales up to maxIndex.
    int heldIndex (float rawChoice, int maxIndex);
}
