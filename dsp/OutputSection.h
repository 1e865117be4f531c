#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/DelayLinePair.h"
#include "dsp/LevelMeter.h"
#include "dsp/Transition.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>
#include <type_traits>

// The output section, at the host rate: the dry copy of the trimmed input (delayed to the
// reported latency), the output trim of the idle path (when no stage of the oversampled chain
// runs), the dry/wet mix or the delta signal, and the output meters.
//
// The dry copy and the idle path take their gains from the caller, one per sample (TrimLink: the
// output trim as the wet signal carries it, and the unity compensation), so that every path
// ramps alike. The delta signal is the wet signal with the clip drive taken out, minus the dry
// signal; whenever a stage switch changes what it compares it fades in from 0 to 1 over one
// transition span, counted in samples.
class OutputSection
{
public:
    // spec: host rate, largest block, output channels. latency: the reported latency. The mix
    // settles at the settings' value. largestLatency: the longest latency setLatency will set
    // before the next preparation.
    void prepare (const juce::dsp::ProcessSpec& spec, int latency, const ChainSettings& settings,
                  int largestLatency = std::numeric_limits<int>::max());

    // The reported latency changed (audio thread).
    void setLatency (int latency) noexcept;

    // The signal path restarts: nothing from before comes back through the dry or idle delays.
    void reset() noexcept;

    // Keeps the dry copy of the block (the delay is fed in every block, so a mix that leaves
    // 100 % later replays nothing old). Returns whether this block mixes.
    template <typename S>
    bool captureDry (const S* const* channels, int numChannels, int numSamples, const ChainSettings& settings,
                     bool oversampled) noexcept;

    // No stage of the chain runs: the signal delayed like the chain would delay it, times gains[i]
    // at sample i.
    template <typename S>
    void processIdle (S* const* channels, int numChannels, int numSamples, const double* gains, bool oversampled) noexcept;

    // The chain runs: the idle path's delay stays current, so switching every stage off later
    // continues with this audio.
    template <typename S>
    void followChain (const S* const* channels, int numChannels, int numSamples, bool oversampled) noexcept;

    // Dry and wet, or the delta signal, when captureDry said the block mixes; the dry copy's gain
    // at sample i is dryGains[i]; the delta signal takes out of the wet sample i the clip drive
    // clipDrivesDb[i] it was driven with.
    template <typename S>
    void mix (S* const* channels, int numChannels, int numSamples, const ChainSettings& settings, const double* dryGains,
              const float* clipDrivesDb) noexcept;

    template <typename S>
    MeterReading meter (const S* const* channels, int numChannels, int numSamples) noexcept
    {
        return outputMeter.measure (channels, numChannels, numSamples);
    }

    // Which stage switches the delta signal compares.
    static uint32_t deltaMaskOf (const ChainSettings& settings) noexcept;

    DelayLinePair idleChainDelay { 8192 }, dryDelay { 8192 };
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<double> dryBufferDouble;
    juce::SmoothedValue<float> dryWetSmoother;
    uint32_t deltaMask = 0xFFFFFFFFu;
    int deltaFadeSamples = Transition::span;   // samples of the delta's fade-in done; span: none running
    LevelMeter outputMeter;

private:
    bool mixing = false;

    template <typename S>
    juce::AudioBuffer<S>& dry() noexcept
    {
        if constexpr (std::is_same_v<S, float>)
            return dryBuffer;
        else
            return dryBufferDouble;
    }
};
