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
// - "Unity Gain" itself switched on or off: the compensation moves from what it was to the new
//   rule (all of the input gain or none of it), kept beside the input gains and read with them,
//   one latency earlier. Alone, the switch ramps over 5 ms in dB. Switched together with a move
//   of the input trim (a preset, an A/B switch, automation), the compensation moves in an order
//   that keeps the output below the louder of the two settings held, even where a stage between
//   the trim and the compensation saturates (a stage that passes only part of the trim's move):
//   - the trim rises: a compensation that falls follows it down step for step, the net gain
//     holding, until it reaches its new value; one that rises waits until the trim has risen;
//   - the trim falls: a compensation that rises waits until the net gain has fallen to its new
//     value, then follows the trim up step for step; one that falls waits until the trim has
//     fallen.
//   What is left once the trim has arrived ramps over 5 ms. Moving both at once instead (the
//   switch's ramp scaling the compensation's dB) multiplies two ramps: the net gain bulges above
//   both settings, and more where a stage saturates the louder one.
// The dry path, the idle path and the chain then agree at every sample, so no trim overshoots
// the output's steady levels or clicks on one path, and delta monitoring stays the difference of
// its two paths. The delta signal also takes the clip drive out of the wet signal; so the drive's
// ramp is kept too, for the delta to take out the drive each sample was driven with.
//
// It keeps what that needs at the host rate, one value per sample, as far back as the longest
// latency: the input gains the input section applied, the compensation's rule and offset, and
// the output trim's ramp. While no control moves every gain is the one the controls name.
class TrimLink
{
public:
    // Everything for blocks of up to maxBlockSize host samples and latencies of up to
    // longestLatency; the ramps settled at the settings and inputGain (the input section's trim),
    // as after a long rest. Allocates.
    void prepare (double hostRate, int maxBlockSize, int longestLatency, const ChainSettings& settings,
                  double inputGain);

    // Once per block, after the input section: the input gains it applied to the block's samples
    // and the gain its trim ramps to, and the output trim's linear gain and the unity switch the
    // block asks for.
    void follow (const double* inputGains, double inputTarget, int numSamples, const ChainSettings& settings,
                 float outputTrimGain) noexcept;

    // The gain for each sample of the block on a path whose samples reach the output `latency`
    // host samples after they were trimmed at the input, and whose output trim reaches the output
    // `trimToOutput` samples after the chain's (the chain's own latency from its output trim on;
    // 0 where the trim is applied at the output itself). Valid until the next call.
    const double* pathGains (int numSamples, int latency, int trimToOutput) noexcept;

    // The unity compensation for the chain's output trim, one per oversampled sample of the block
    // (numOversampled = the block's length times factor), or null while "Unity Gain" is off and
    // settled over every sample the block reaches back to. trimDelay: oversampled samples between
    // the input trim and the chain's output trim (the upsampling filters and the stages before
    // it). Valid until the next call.
    const double* chainCompensation (int numOversampled, int factor, double trimDelay) noexcept;

    // The clip drive in dB that each of the block's samples was driven with, on a wet signal that
    // reaches the output `driveToOutput` host samples after the clipper's drive. Valid until the
    // next call.
    const float* clipDrives (int numSamples, int driveToOutput) noexcept;

    // The compensation for an input gain g under a rule (the share of g taken out: 0 or 1, or
    // between the two where the chain reads between a switch's host samples) and an offset (a
    // natural-log gain): exp (offset) * g^-rule.
    static double compensation (double inputGain, double rule, double offset) noexcept;

private:
    std::vector<double> inputGains;             // ring of the input gains applied, by host sample
    std::vector<double> unityRules, unityOffsets;   // ring of the compensation that goes with each
    std::vector<float> outputTrims, drives;
    std::size_t mask = 0;
    std::int64_t written = 0;                   // host samples followed (ring positions count from capacity)
    std::int64_t lastInputChange = 0;           // the latest sample whose input gain differs from the one before
    std::int64_t lastUnityChange = 0;           // the latest sample whose rule or offset differs from the one before
    int maxBlock = 0;

    // A move of the compensation from one setting to another while the input trim ramps between
    // them (natural-log gains); then the fade of what is left, over the steps of the trim's ramp.
    struct Move
    {
        double fromGain = 0.0, fromCompensation = 0.0, toGain = 0.0, toCompensation = 0.0;
        double target = 1.0;    // the linear gain the trim ramps to

        // The compensation (as a rule and an offset) at an input gain on the way.
        void at (double logGain, double& rule, double& offset) const noexcept;
    };
    Move move;
    bool moving = false;
    double fadeFrom = 0.0;
    int fadeSteps = 1, fadeLeft = 0;
    double unityRule = 0.0;

    juce::SmoothedValue<float> outputTrimSmoother;  // host rate
    juce::SmoothedValue<float> driveSmoother;       // host rate, dB, as the clipper ramps it

    std::vector<double> pathScratch, chainScratch;
    std::vector<float> driveScratch;

    std::size_t at (std::int64_t sample) const noexcept { return (std::size_t) sample & mask; }
    double inputGainAt (std::int64_t sample) const noexcept { return inputGains[at (sample)]; }
    double compensationAt (std::int64_t sample) const noexcept
    {
        return compensation (inputGains[at (sample)], unityRules[at (sample)], unityOffsets[at (sample)]);
    }
};
