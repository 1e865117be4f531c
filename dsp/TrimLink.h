#pragma once

#include "dsp/ChainSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// The two trims as the output hears them. The output trim acts in three places: inside the
// oversampled chain (before or after the clipper), and at the output on the dry path and on the
// idle path (when no stage of the chain runs). With "Unity Gain" on it also takes out what the
// input trim put in. Each of these gains ramps when its control moves, and gains that compensate
// each other only cancel when they follow one ramp, sample by sample, aligned with the latency
// the signal has passed. So every path applies, at each sample it hands to the output:
// - the output trim's ramp as the chain's signal carries it to the output (the chain starts its
//   ramp where its output trim sits, and the signal takes a while from there to the output);
// - with "Unity Gain", the inverse of the input gain that this very sample was trimmed with, at
//   the input, one latency earlier: the same ramp, in the same units (equal steps of dB);
// - "Unity Gain" itself switched on or off as a ramp of that compensation over 5 ms, in dB.
// The dry path, the idle path and the chain then agree at every sample, so no trim overshoots
// the output's steady levels or clicks on one path, and delta monitoring stays the difference of
// its two paths. The delta signal also takes the clip drive out of the wet signal; so the drive's
// ramp is kept too, for the delta to take out the drive each sample was driven with.
//
// It keeps what that needs at the host rate, one value per sample, as far back as the longest
// latency: the input gains the input section applied, the output trim's ramp and the unity
// switch's ramp. While no control moves every gain is the one the controls name.
class TrimLink
{
public:
    // Everything for blocks of up to maxBlockSize host samples and latencies of up to
    // longestLatency; the ramps settled at the settings and inputGain (the input section's trim),
    // as after a long rest. Allocates.
    void prepare (double hostRate, double oversampledRate, int maxBlockSize, int longestLatency,
                  const ChainSettings& settings, double inputGain);

    // A new oversampled rate on the audio thread (the chain's ramp keeps its value).
    void setOversampledRate (double oversampledRate) noexcept;

    // The chain stands idle: its ramp settles where the switch stands.
    void settleChain() noexcept;

    // Once per block, after the input section: the input gains it applied to the block's samples,
    // and the output trim's linear gain and the unity switch the block asks for.
    void follow (const double* inputGains, int numSamples, const ChainSettings& settings, float outputTrimGain) noexcept;

    // The gain for each sample of the block on a path whose samples reach the output `latency`
    // host samples after they were trimmed at the input, and whose output trim reaches the output
    // `trimToOutput` samples after the chain's (the chain's own latency from its output trim on;
    // 0 where the trim is applied at the output itself). Valid until the next call.
    const double* pathGains (int numSamples, int latency, int trimToOutput) noexcept;

    // The unity compensation for the chain's output trim, one per oversampled sample of the block
    // (numOversampled = the block's length times factor), or null while "Unity Gain" is off and
    // settled. trimDelay: oversampled samples between the input trim and the chain's output trim
    // (the upsampling filters and the stages before it). Valid until the next call.
    const double* chainCompensation (int numOversampled, int factor, double trimDelay) noexcept;

    // The clip drive in dB that each of the block's samples was driven with, on a wet signal that
    // reaches the output `driveToOutput` host samples after the clipper's drive. Valid until the
    // next call.
    const float* clipDrives (int numSamples, int driveToOutput) noexcept;

    // The gain that takes out an input gain g in part: g^-weight (weight 0 to 1).
    static double compensation (double inputGain, float unityWeight) noexcept;

private:
    std::vector<double> inputGains;             // ring of the input gains applied, by host sample
    std::vector<float> outputTrims, unityWeights, drives;
    std::size_t mask = 0;
    std::int64_t written = 0;                   // host samples followed (ring positions count from capacity)
    std::int64_t lastInputChange = 0;           // the latest sample whose input gain differs from the one before
    int maxBlock = 0;

    juce::SmoothedValue<float> outputTrimSmoother, unitySmoother;   // host rate
    juce::SmoothedValue<float> driveSmoother;                       // host rate, dB, as the clipper ramps it
    juce::SmoothedValue<float> chainUnitySmoother;                  // oversampled rate, at the chain's output trim
    float unityTarget = 0.0f;

    std::vector<double> pathScratch, chainScratch;
    std::vector<float> driveScratch;

    double inputGainAt (std::int64_t sample) const noexcept { return inputGains[(std::size_t) sample & mask]; }
};
