#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Up- and downsampling by 1, 2 or 4 through a cascade of 2x half-band equiripple FIR stages, with
// the filters, latency and samples of juce::dsp::Oversampling (half-band equiripple FIR, maximum
// quality, fractional latency) to the last bit, for float and double. It differs only in how it
// gets there: each stage keeps its history and the new block in one linear buffer (the history
// moves once per block, not once per sample) and computes several outputs at once, every output
// still summed over the taps in the same order from zero, so that no sum is reassociated.
//
// The interface follows juce::dsp::Oversampling's: the chain runs in place on the block that
// processSamplesUp returns, then processSamplesDown fills the host-rate block.
template <typename SampleType>
class HalfBandOversampler
{
public:
    // factorIndex 0, 1, 2 for 1x, 2x, 4x. Designs the filters (allocates).
    HalfBandOversampler (size_t numChannels, size_t factorIndex);
    ~HalfBandOversampler();

    // Buffers for blocks of up to maxBlockSize host samples, from rest. Allocates.
    void initProcessing (size_t maxBlockSize);

    // Back to rest: all history silent.
    void reset() noexcept;

    // The input's channels upsampled into the oversampler's own buffer (every channel of it).
    // A block longer than the prepared maximum is cut to it.
    juce::dsp::AudioBlock<SampleType> processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept;

    // The block processSamplesUp returned, downsampled into output's channels.
    void processSamplesDown (juce::dsp::AudioBlock<SampleType>& output) noexcept;

    // Host samples, fractional, accumulated stage by stage as juce::dsp::Oversampling does.
    SampleType getLatencyInSamples() const noexcept { return latency; }

    // The part of it the upsampling filters make, in host samples: a host sample's content is
    // centred that much later in the upsampled block.
    double getUpsamplingLatencyInSamples() const noexcept { return upsamplingLatency; }
    size_t getOversamplingFactor() const noexcept { return factor; }

    struct Stage;

private:
    std::vector<Stage> stages;
    size_t numChannels = 0, factor = 1, maxSamples = 0;
    SampleType latency {};
    double upsamplingLatency = 0.0;
    bool isReady = false;

    JUCE_DECLARE_NON_COPYABLE (HalfBandOversampler)
};
