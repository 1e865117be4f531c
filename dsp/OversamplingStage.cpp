/*
 * Owns the up- and downsamplers of the three factors and each factor's compensation design, and
 * turns the design in use into the chain's filter, its alignment and the wet delay. prepare builds
 * every oversampler for both sample types and computes the 2x and 4x designs from the
 * single-precision oversamplers' latency. It then moves the active factor's pair out of the spare
 * slots. changeFactor later only swaps among these objects, so it neither allocates nor frees.
 * applyCompensationDesign must follow any change of factor, because it also sets wetAlignSamples,
 * which the wet delay line is then set to.
 */
#include "dsp/OversamplingStage.h"

#include "dsp/ChainPrimitives.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Builds one oversampler for factorIndex and prepares it for the block size; a block size
    // below 1 is raised to 1, so initProcessing always gets a usable size.
    template <typename T>
    std::unique_ptr<HalfBandOversampler<T>> makeOversampler (int factorIndex, int maxBlockSize)
    {
        auto oversampler = std::make_unique<HalfBandOversampler<T>> (2, (size_t) factorIndex);
        oversampler->initProcessing ((size_t) juce::jmax (1, maxBlockSize));
        return oversampler;
    }
}

int computeOversamplingCompensation (int factorIndex, int maxBlockSize, int* alignment, int* tapCount,
                                     double* coefficients, int extraDelay)
{
    // At 1x there is no oversampler to ask, so the design is made with zero latency.
    if (factorIndex <= 0)
        return designOversamplingCompensation (0, 0.0f, extraDelay, alignment, tapCount, coefficients);

    // The temporary oversampler exists only to report its latency and is freed at the end of the
    // statement, which is why this allocates.
    const auto latency = makeOversampler<float> (factorIndex, maxBlockSize)->getLatencyInSamples();
    return designOversamplingCompensation (factorIndex, latency, extraDelay, alignment, tapCount, coefficients);
}

void OversamplingStage::prepare (double newHostRate, int maxBlockSize, int numOutputChannels, int factorIndex)
{
    hostRate = newHostRate;
    oversamplingIndex = factorIndex;

    for (int i = 0; i < 3; ++i)
    {
        spareOversamplersFloat[i] = makeOversampler<float> (i, maxBlockSize);
        spareOversamplersDouble[i] = makeOversampler<double> (i, maxBlockSize);
    }

    // The 2x and 4x latencies agree after alignment.
    compensationDesigns[0] = {};
    for (int i = 1; i < 3; ++i)
    {
        auto& design = compensationDesigns[i];
        // The extra delay handed to the design is 64 oversampled samples at 2x and 32 at 4x, the
        // same count as that factor's tap count N.
        design.latency = designOversamplingCompensation (i, spareOversamplersFloat[i]->getLatencyInSamples(), i == 1 ? 64 : 32,
                                                         &design.alignment, &design.tapCount, design.coefficients);
    }

    // Moving out leaves the active factor's spare slot empty, the state changeFactor's swap
    // expects.
    oversamplerFloat = std::move (spareOversamplersFloat[factorIndex]);
    oversamplerDouble = std::move (spareOversamplersDouble[factorIndex]);
    // Both oversampled factors report this larger latency, so switching between 2x and 4x needs no
    // new host latency.
    maxOversamplingLatency = juce::jmax (compensationDesigns[1].latency, compensationDesigns[2].latency);

    // Must run before the wet delay is prepared, since it sets wetAlignSamples.
    applyCompensationDesign (factorIndex);

    const juce::dsp::ProcessSpec spec { hostRate, (juce::uint32) maxBlockSize, (juce::uint32) numOutputChannels };
    wetAlignDelay.prepare (spec, wetAlignSamples);

    resetOversamplers();
    wetAlignDelay.reset();
}

void OversamplingStage::release()
{
    oversamplerFloat.reset();
    oversamplerDouble.reset();
    for (int i = 0; i < 3; ++i)
    {
        spareOversamplersFloat[i].reset();
        spareOversamplersDouble[i].reset();
    }
    wetAlignDelay.reset();
}

void OversamplingStage::changeFactor (int newIndex) noexcept
{
    const int oldIndex = oversamplingIndex;
    oversamplingIndex = newIndex;

    // The prepared oversamplers change places; nothing is built here.
    auto swapIn = [&] (auto& active, auto (&spares)[3])
    {
        // Swapping active with the new spare, then the new slot with the old slot, leaves the old
        // oversampler in its own slot, the new one active and the new slot empty; the reset drops
        // whatever it held from its last use.
        if (spares[newIndex] != nullptr)
        {
            std::swap (active, spares[newIndex]);
            std::swap (spares[newIndex], spares[oldIndex]);
            active->reset();
        }
        else if (active != nullptr)
        {
            spares[oldIndex] = std::move (active);
        }
    };
    swapIn (oversamplerFloat, spareOversamplersFloat);
    swapIn (oversamplerDouble, spareOversamplersDouble);

    applyCompensationDesign (newIndex);
    wetAlignDelay.setDelay (wetAlignSamples);
}

void OversamplingStage::resetOversamplers() noexcept
{
    if (oversamplerFloat != nullptr)
        oversamplerFloat->reset();
    if (oversamplerDouble != nullptr)
        oversamplerDouble->reset();
}

double OversamplingStage::oversamplerLatency() const noexcept
{
    return oversamplerFloat != nullptr ? (double) oversamplerFloat->getLatencyInSamples() : 0.0;
}

double OversamplingStage::chainDelayAfter (int stages) const noexcept
{
    if (oversamplingIndex <= 0 || oversamplerFloat == nullptr)
        return 0.0;

    // The upsampling latency is in host samples, so it is scaled by the ratio, then each stage
    // adds N/2; e.g. at 2x with 3 host samples of upsampling latency and two stages of N = 64: 3 ×
    // 2 + 2 × 32 = 70.
    return oversamplerFloat->getUpsamplingLatencyInSamples() * (double) (1 << oversamplingIndex) + stages * compensationDelay;
}

int OversamplingStage::samplesToOutputAfter (int stages) const noexcept
{
    const double before = chainDelayAfter (stages) / (double) (1 << oversamplingIndex);
    // The chain delay is turned back into host samples and taken from the reported latency;
    // rounding and the floor at 0 keep the result a whole, non-negative count.
    return std::max (0, (int) std::lround (reportedLatency() - before));
}

// The chain's compensation filter and alignment for a factor, from the designs made at
// preparation; the alignment starts from rest.
void OversamplingStage::applyCompensationDesign (int index) noexcept
{
    const auto& design = compensationDesigns[index];
    alignmentDelay = design.alignment;
    compensationTapCount = design.tapCount;
    compensationDelay = design.tapCount / 2;
    if (index > 0)
        std::copy (std::begin (design.coefficients), std::end (design.coefficients), compensationCoefficients);

    clearChainAlignment();
    // Only a factor whose latency is below the maximum gets a wet delay; e.g. if 2x were 10 host
    // samples and 4x 12, 2x is delayed by 2 and 4x by 0.
    wetAlignSamples = index > 0 ? maxOversamplingLatency - design.latency : 0;
}

void OversamplingStage::alignChain (double* const* work, int n, int C) noexcept
{
    // The register holds the newest input first: element d - 1 leaves next.
    const int d = alignmentDelay;
    if (d <= 0)
        return;

    for (int c = 0; c < C; ++c)
    {
        double* x = work[c];
        double* line = alignmentDelayLine[c];
        double tail[7];
        // kept counts the samples that leave the block for the register and come in from it; with
        // d = 2 and n = 5 the last two inputs are saved, the rest move up two places, and the
        // first two outputs come from the register, oldest first.
        const int kept = std::min (d, n);
        for (int k = 0; k < kept; ++k)
            tail[k] = x[n - 1 - k];                          // the block's newest inputs, newest first

        for (int i = n - 1; i >= d; --i)
            x[i] = x[i - d];
        for (int i = 0; i < kept; ++i)
            x[i] = line[d - 1 - i];

        // What stays in the register: the newest inputs, then (for a block shorter than the
        // delay) what was there before, moved up.
        for (int k = d - 1; k >= kept; --k)
            line[k] = line[k - kept];
        // With the newest first, line[d - 1] holds the oldest sample, the first to leave in the
        // next block.
        for (int k = 0; k < kept; ++k)
            line[k] = tail[k];
    }
}

void OversamplingStage::clearChainAlignment() noexcept
{
    for (auto& line : alignmentDelayLine)
        std::fill (std::begin (line), std::end (line), 0.0);
}
