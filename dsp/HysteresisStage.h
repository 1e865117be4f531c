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
    void prepare (double oversampledRate, int numChannels) noexcept;

    // A new oversampled rate on the audio thread (the unit keeps its channel count).
    void setRate (double oversampledRate) noexcept;

    void reset() noexcept;
    void settle() noexcept;

    // One oversampled block, in place; transformerActive: the transformer stage ran in this block.
    template <typename S>
    void process (S* const* channels, int numSamples, int numChannels, const ChainSettings& settings,
                  bool transformerActive) noexcept;

    static bool fullyWet (const ChainSettings& s) noexcept { return ! (s.deltaMonitor || s.dryWet < 99.5f); }

    HysteresisBloomUnit hysteresisBloomUnit;
    juce::SmoothedValue<float> hysteresisSmoother;
};
