#pragma once

#include "dsp/DelayLinePair.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/OversamplingCompensation.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <type_traits>

// The oversampling around the chain: the up- and downsamplers of each factor (1x, 2x, 4x) for
// both sample types, all built at preparation so that a change of factor on the audio thread only
// swaps prepared objects in; the compensation design of each factor, which the chain's curve
// stages and clipper run; the chain's final alignment delay; and the wet signal's alignment to the
// latency that the plug-in reports (the larger of the 2x and 4x latencies whenever oversampling is
// on, so that switching between them keeps it).
class OversamplingStage
{
public:
    // Everything for blocks of up to maxBlockSize host samples; factorIndex 0, 1, 2 for 1x, 2x, 4x.
    // Allocates.
    void prepare (double hostRate, int maxBlockSize, int numOutputChannels, int factorIndex);

    // Frees the oversamplers; nothing else.
    void release();

    // Switches to another prepared factor (audio thread: nothing is built or freed). The chain's
    // alignment starts from rest.
    void changeFactor (int newIndex) noexcept;

    // The up- and downsampler of the factor in use for a sample type; null before preparation or
    // after release.
    template <typename S>
    HalfBandOversampler<S>* oversampler() noexcept
    {
        if constexpr (std::is_same_v<S, float>)
            return oversamplerFloat.get();
        else
            return oversamplerDouble.get();
    }

    void resetOversamplers() noexcept;

    int factorIndex() const noexcept { return oversamplingIndex; }
    double oversampledRate() const noexcept { return hostRate * (double) (1 << oversamplingIndex); }

    // The latency the plug-in reports at the factor in use, in host samples.
    int reportedLatency() const noexcept { return oversamplingIndex > 0 ? maxOversamplingLatency : 0; }

    // The largest that can be until the next preparation, whatever factor the frame switches to.
    int largestReportedLatency() const noexcept { return maxOversamplingLatency; }

    // The single-precision oversampler's own latency (the tail); 0 without one.
    double oversamplerLatency() const noexcept;

    // Oversampled samples from the input trim to a point of the chain: the upsampling filters and
    // the first `stages` of the three stages that delay by the compensation's N/2 on every path
    // (tube, transformer, clipper, bypassed or not). 0 at 1x.
    double chainDelayAfter (int stages) const noexcept;

    // Host samples from that point to the output: what the reported latency leaves of it.
    int samplesToOutputAfter (int stages) const noexcept;

    ChainCompensation compensation() const noexcept
    {
        return { compensationCoefficients, compensationTapCount, compensationDelay, oversamplingIndex > 0 };
    }

    // The chain's last step, on its double-precision work buffer: alignmentDelay oversampled samples.
    void alignChain (double* const* work, int numSamples, int numChannels) noexcept;
    void clearChainAlignment() noexcept;

    // The wet signal (host rate) delayed to the reported latency, in place.
    template <typename S>
    void alignWet (S* const* channels, int numChannels, int numSamples) noexcept
    {
        if (wetAlignSamples > 0)
            wetAlignDelay.process (channels, numChannels, numSamples);
    }

    std::unique_ptr<HalfBandOversampler<float>> oversamplerFloat;
    std::unique_ptr<HalfBandOversampler<double>> oversamplerDouble;

    // Every factor is built at preparation; the slot of the factor in use is empty.
    std::unique_ptr<HalfBandOversampler<float>> spareOversamplersFloat[3];
    std::unique_ptr<HalfBandOversampler<double>> spareOversamplersDouble[3];
    CompensationDesign compensationDesigns[3];

    double compensationCoefficients[32] {};
    int compensationTapCount = 0;
    int compensationDelay = 0;
    int alignmentDelay = 0;
    double alignmentDelayLine[2][7] {};

    int maxOversamplingLatency = 0, wetAlignSamples = 0;
    DelayLinePair wetAlignDelay { 64 };
    int oversamplingIndex = 0;

private:
    double hostRate = 44100.0;

    void applyCompensationDesign (int index) noexcept;
};
