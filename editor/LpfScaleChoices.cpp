/*
 * Names each low-pass scale by its corner frequency, and picks the scale that actually runs by
 * limiting the stored choice to what the host rate allows.
 */
#include "editor/LpfScaleChoices.h"

#include "dsp/ResonantFilters.h"

namespace LpfScaleChoices
{
    juce::String text (int index)
    {
        // At a rate that limits no scale.
        constexpr double unlimitedRate = 384000.0;
        const double hz = lowPassCornerHz ((float) juce::jlimit (0, count - 1, index), count - 1, unlimitedRate);
        return juce::String (hz / 1000.0, 2) + "kHz";
    }

    int heldIndex (float rawChoice, int maxIndex)
    {
        const int limit = juce::jlimit (0, count - 1, maxIndex);
        // A raw choice of 2.0 with maxIndex 1 holds 1; NaN or infinity holds 0.
        return std::isfinite (rawChoice) ? juce::jlimit (0, limit, (int) rawChoice) : 0;
    }
}
