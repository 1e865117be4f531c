#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/FilterPair.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The two one-shot level tools: the compensate-gain measurement of the untrimmed input, and the
// loudness match between the untrimmed input and the output, each over three seconds, on
// K-weighted signals (a +4 dB high shelf at 1.5 kHz and a 60 Hz high-pass).
//
// The measurements themselves are not built yet: the frame calls every step in its place and the
// steps measure nothing.
class LevelTools
{
public:
    // The weighting filters at the host rate (allocates their coefficient objects); both tools idle.
    void prepare (double hostRate);

    // Start and stop by the controls, once per block before the measurements.
    void updateStates (const ChainSettings& settings) noexcept;

    template <typename S>
    void measureInput (const S* const* channels, int numChannels, int numSamples) noexcept;

    template <typename S>
    void measureOutput (const S* const* channels, int numChannels, int numSamples) noexcept;

    FilterPair loudnessShelfIn, loudnessHighPassIn, loudnessShelfOut, loudnessHighPassOut;
    int loudnessSamplesLeft = 0;
    double loudnessInputEnergy = 0.0, loudnessOutputEnergy = 0.0;
    int loudnessSampleCount = 0;
    int compensateGainState = 0;
    int compensateSamplesLeft = 0;
    double compensateSum = 0.0;
    int compensateChunkCount = 0;
};
