#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/FilterPair.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// The two one-shot level tools, on the audio thread. Each measures three seconds of host time once
// its control is switched on and then reports a correction in dB, which the processor hands to the
// message thread to write into a trim:
//
// - compensate gain: the level of the untrimmed input against the reference level, -18 dBFS or
//   -20 dBFS for +4 dBu; the correction is for the input trim. The level is the louder channel's
//   mean square in each chunk of 512 samples, averaged over the chunks by their lengths (the last
//   one may be shorter) and read as the peak of a sine of that RMS. The chunks are counted in
//   samples from the start of the measurement, which lasts exactly measurementSeconds, so the
//   reading does not depend on how the host cuts its blocks; and material that moves from one
//   channel to the other reads at the level of the channel that carries it. (Channels of like
//   level but different content read a little above either: the louder of two noisy chunk
//   levels, about 0.8 dB for independent pink noise, 0.1 dB for white.)
// - loudness match: the K-weighted energy of the untrimmed input against that of the final output
//   (a +4 dB high shelf at 1.5 kHz and a 60 Hz high-pass); the correction is added to the output
//   trim.
//
// A finished tool waits until its control is switched off before it can run again; switching the
// control off while it measures does not stop it. Nothing here allocates or locks once prepared.
class LevelTools
{
public:
    enum State { idle = 0, measuring = 1, finished = 2 };

    // The weighting filters at the host rate (allocates their coefficient objects); both tools idle.
    void prepare (double hostRate);

    // Both tools idle, their sums and the weighting filters cleared.
    void reset() noexcept;

    // Start and stop by the controls, once per block before the measurements.
    void updateStates (const ChainSettings& settings) noexcept;

    // The untrimmed input of a block: both measurements. Returns the input trim in dB (not yet
    // limited to the trim's range) when the compensate-gain measurement ends in this block.
    template <typename S>
    std::optional<float> measureInput (const S* const* channels, int numChannels, int numSamples,
                                       const ChainSettings& settings) noexcept;

    // The block's final output. Returns the correction for the output trim in dB, within +-24 dB,
    // when the loudness measurement ends in this block with energy on both sides.
    template <typename S>
    std::optional<float> measureOutput (const S* const* channels, int numChannels, int numSamples) noexcept;

    // The reference level in dBFS that +4 dBu stands for, by the processor's option.
    static constexpr double referenceLevelDb (int refLevel) noexcept { return refLevel == 0 ? -20.0 : -18.0; }

    // Three seconds of host time.
    static constexpr double measurementSeconds = 3.0;

    // The compensate-gain measurement's chunks, in host samples.
    static constexpr int compensateChunkLength = 512;

    // Compensate gain.
    int compensateGainState = idle;
    int compensateSamplesLeft = 0;      // host samples still to measure
    double compensateChunkSquares[2] {}; // per channel: the squares of the chunk under way, summed
    int compensateChunkFill = 0;        // samples of the chunk under way
    double compensateLouderSquares = 0.0; // the finished chunks' louder channel sums, summed
    int compensateSamplesMeasured = 0;

    // Loudness match.
    int loudnessMatchState = idle;
    int loudnessSamplesLeft = 0;
    double loudnessInputEnergy = 0.0, loudnessOutputEnergy = 0.0;  // weighted squares, summed
    int loudnessSampleCount = 0;        // channel samples summed on the input side
    float loudnessMatchResultDb = 0.0f; // the last correction; 0 while measuring
    FilterPair loudnessShelfIn, loudnessHighPassIn, loudnessShelfOut, loudnessHighPassOut;

private:
    double hostRate = 44100.0;

    void startLoudnessMatch() noexcept;
    void startCompensateGain() noexcept;
    void finishCompensateChunk() noexcept;

    template <typename S>
    static double weighedEnergy (const S* const* channels, int numChannels, int numSamples, FilterPair& shelf,
                                 FilterPair& highPass) noexcept;
};
