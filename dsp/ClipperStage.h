#pragma once

#include "dsp/AnalogClipper.h"
#include "dsp/ChainSettings.h"
#include "dsp/OversamplingCompensation.h"
#include "dsp/ResonantFilters.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The end of the oversampled chain: the output trim, the high-pass filter and the analog clipper,
// in the order the two clipper switches choose (the clipper after the output trim wins over its
// place around the high-pass). The clipper keeps one memory for its places before the output trim
// and one for its place after it; bypassed, it is replaced by a delay of the same length as its
// anti-aliasing path. Whichever of the three a block uses starts from rest when the block before
// used another: it never plays what it held when it was last used, however soon the switches
// move again.
class ClipperStage
{
public:
    // Ramps of 5 ms, settled at the settings' values (outputGain: the linear output trim);
    // memories cleared.
    void prepare (double oversampledRate, const ChainSettings& settings, float outputGain) noexcept;
    void setRate (double oversampledRate) noexcept;

    // Clears the clipper's memories and the bypass delay.
    void reset() noexcept;

    // A clipper switch changed: the place it moves to starts from rest.
    void clearSwitchedMemory() noexcept;

    // The chain stands idle: the smoothers settle, the output trim at outputGain.
    void settle (float outputGain) noexcept;

    // One oversampled block of the chain's double-precision work buffer, in place. outputGain: the
    // linear output trim. Returns per channel the largest gain reduction of the block (0 to 1).
    struct Reduction
    {
        float peak[2] {};
    };
    Reduction process (double* const* work, int numSamples, int numChannels, const ChainSettings& settings,
                       float outputGain, ResonantFilters& filters, const ChainCompensation& compensation) noexcept;

    juce::SmoothedValue<float> chainOutputGainSmoother;
    juce::SmoothedValue<double> clipPreGainSmoother, clipPositiveGainSmoother, clipNegativeGainSmoother,
                                clipNegativeCeilingSmoother, clipPositiveKneeSmoother, clipNegativeKneeSmoother;
    ClipperMemory clipMemory[2];
    ClipperMemory clipPostOutputMemory[2];
    double clipFirHistory[2][63] {};
    double clipPostOutputFirHistory[2][63] {};
    double clipBypassDelay[2][32] {};

private:
    enum class Place { unknown, bypassed, beforeOutputTrim, afterOutputTrim };
    Place lastPlace = Place::unknown;

    static Place placeFor (const ChainSettings& settings) noexcept;
    void clearMemoryOf (Place place) noexcept;

    static ClipperValues targetsFor (const ChainSettings& settings) noexcept;
    void settleAt (float outputGain, const ClipperValues& values) noexcept;

    template <typename Function>
    void forEachClipSmoother (Function&& function)
    {
        for (auto* s : { &clipPreGainSmoother, &clipPositiveGainSmoother, &clipNegativeGainSmoother,
                         &clipNegativeCeilingSmoother, &clipPositiveKneeSmoother, &clipNegativeKneeSmoother })
            function (*s);
    }
};
