#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/HysteresisBloomUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The hysteresis stage with its bloom, after the transformer: the HysteresisBloomUnit driven by a
// smoothed amount. It runs only while the transformer stage does, and its amounts fall to 0
// whenever the mix is not fully wet (the delta monitor on, or the dry/wet control below 99.5 %).
//
// The bloom's all-pass turns everything above its corner (5 Hz and up) nearly upside down, so it
// is never switched in or out at once: whenever the bloom leaves 0 (or the hysteresis that
// carries it starts) the signal crosses over from the path without it to the path through it in
// bloomFadeSeconds, and back when the bloom reaches 0 (or the hysteresis stops). At any fixed
// setting one path alone is heard, as before.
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

    // The bloom the controls ask for, 0 to 1.
    static float bloomFor (const ChainSettings& s) noexcept
    {
        return (! fullyWet (s) || s.transBypass || s.hysteresisBypass || s.muteBloom) ? 0.0f : s.hysteresisBloom / 10.0f;
    }

    // The amount the controls ask for, 0 to 1.
    static float amountFor (const ChainSettings& s) noexcept
    {
        return (s.muteHyst || ! fullyWet (s)) ? 0.0f : s.hysteresis / 10.0f;
    }

    static constexpr double bloomFadeSeconds = 0.01;

    HysteresisBloomUnit hysteresisBloomUnit;
    juce::SmoothedValue<float> hysteresisSmoother;
    juce::SmoothedValue<float> bloomPathSmoother;   // the share of the signal through the bloom's all-pass

private:
    // Whether the all-pass path is to be heard: a bloom above 0 on a hysteresis that runs.
    static bool bloomHeard (float bloom, float amountTarget, bool active) noexcept
    {
        return bloom > 0.0f && amountTarget > 0.0f && active;
    }
};
