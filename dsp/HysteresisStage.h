#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/HysteresisBloomUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The hysteresis stage with its bloom, after the transformer: the HysteresisBloomUnit driven by a
// smoothed amount. It runs only while the transformer stage does, and its amounts fall to 0
// whenever the mix is not fully wet (the delta monitor on, or the dry/wet control below 99.5 %).
class HysteresisStage
{
public:
    // numChannels: the processor's input channels (the unit treats mono and stereo differently).
    // The amount settles at the settings' value.
    void prepare (double oversampledRate, int numChannels, const ChainSettings& settings) noexcept;

    // A new oversampled rate on the audio thread (the unit keeps its channel count).
    void setRate (double oversampledRate) noexcept;

    void reset() noexcept;
    void settle() noexcept;

    // One oversampled block, in place; transformerActive: the transformer stage ran in this block.
    template <typename S>
    void process (S* const* channels, int numSamples, int numChannels, const ChainSettings& settings,
                  bool transformerActive) noexcept;

    static bool fullyWet (const ChainSettings& s) noexcept { return ! (s.deltaMonitor || s.dryWet < 99.5f); }

    // The amount the controls ask for, 0 to 1.
    static float amountFor (const ChainSettings& s) noexcept
    {
        return (s.muteHyst || ! fullyWet (s)) ? 0.0f : s.hysteresis / 10.0f;
    }

    HysteresisBloomUnit hysteresisBloomUnit;
    juce::SmoothedValue<float> hysteresisSmoother;
};
