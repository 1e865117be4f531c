// The chain's own half-band oversampler against juce::dsp::Oversampling (half-band equiripple
// FIR, maximum quality, fractional latency), which it replaces: the same upsampled block and the
// same host-rate output to the last bit, for both sample types and every factor, whatever the
// sequence of block sizes, across resets; the same latency; nothing allocated while processing.

#include "dsp/HalfBandOversampler.h"
#include "tests/AllocationCounter.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

using namespace stagetest;

namespace
{
    template <typename S>
    std::unique_ptr<juce::dsp::Oversampling<S>> makeJuceOversampler (int factorIndex, int maxBlockSize)
    {
        auto o = std::make_unique<juce::dsp::Oversampling<S>> (
            2, (size_t) factorIndex, juce::dsp::Oversampling<S>::filterHalfBandFIREquiripple, true, false);
        o->initProcessing ((size_t) maxBlockSize);
        return o;
    }

    // Programme material that reaches every part of the filters: tones from the bass to just
    // under the host's Nyquist frequency, noise, full-scale clicks and square bursts, a stretch of
    // silence and one of values too small to be normal.
    template <typename S>
    Block<S> oversamplerProgramme (int numSamples)
    {
        Block<S> b (2, numSamples);
        std::mt19937 rng (7);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        const double rate = 48000.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                double v = 0.3 * std::sin (2.0 * pi * (c == 0 ? 110.0 : 220.0) * i / rate)
                         + 0.2 * std::sin (2.0 * pi * 5100.0 * i / rate)
                         + 0.15 * std::sin (2.0 * pi * (c == 0 ? 21500.0 : 23300.0) * i / rate)
                         + 0.1 * noise (rng);
                if (i % 997 == 3 + c)
                    v = (i / 997) % 2 == 0 ? 1.0 : -1.0;
                if (i >= 2000 && i < 2300)
                    v = ((i / 8) % 2 == 0) ? 0.99 : -0.99;
                if (i >= 3000 && i < 3400)
                    v = 0.0;
                if (i >= 3400 && i < 3500)
                    v = (i % 2 == 0 ? 1.0 : -1.0) * (std::is_same_v<S, float> ? 1.0e-39 : 1.0e-310);
                b.at (c, i) = (S) v;
            }
        return b;
    }

    // Index of the first sample whose bits differ, or -1.
    template <typename S>
    int firstDifference (const S* a, const S* b, int n)
    {
        for (int i = 0; i < n; ++i)
            if (std::memcmp (a + i, b + i, sizeof (S)) != 0)
                return i;
        return -1;
    }

    // What the chain might do at the oversampled rate: something nonlinear, so that the
    // downsampler sees content above the host's band.
    template <typename S>
    void shape (juce::dsp::AudioBlock<S> block)
    {
        for (size_t c = 0; c < block.getNumChannels(); ++c)
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                block.setSample ((int) c, (int) i, std::tanh (S (3) * block.getSample ((int) c, (int) i)));
    }

    struct BlockPattern
    {
        const char* name;
        int maxBlockSize;
        std::function<int (int blockIndex, std::mt19937&)> size;
    };

    const std::vector<BlockPattern>& blockPatterns()
    {
        static const std::vector<BlockPattern> patterns {
            { "single samples", 1, [] (int, std::mt19937&) { return 1; } },
            { "odd blocks", 64, [] (int, std::mt19937&) { return 37; } },
            { "prepared maximum", 512, [] (int, std::mt19937&) { return 512; } },
            { "random up to the maximum", 512,
              [] (int, std::mt19937& rng) { return std::uniform_int_distribution<int> (0, 512) (rng); } },
            { "mixed", 300,
              [] (int k, std::mt19937&)
              {
                  static const int sizes[] { 300, 1, 2, 3, 299, 17, 0, 8, 31, 33, 255 };
                  return sizes[k % (int) std::size (sizes)];
              } },
        };
        return patterns;
    }

    // The programme through both oversamplers, block by block, reset at two places; every
    // upsampled block and every output compared bit for bit.
    template <typename S>
    void expectSameAsJuce (int factorIndex, const BlockPattern& pattern, int numChannels)
    {
        constexpr int length = 6000;
        const auto input = oversamplerProgramme<S> (length);

        auto reference = makeJuceOversampler<S> (factorIndex, pattern.maxBlockSize);
        HalfBandOversampler<S> ours (2, (size_t) factorIndex);
        ours.initProcessing ((size_t) pattern.maxBlockSize);
        ASSERT_EQ (ours.getOversamplingFactor(), reference->getOversamplingFactor());

        std::mt19937 rng (11);
        long allocations = 0;
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int n = std::min (pattern.size (k, rng), length - start);
            if (k == 9 || k == 40)
            {
                reference->reset();
                allocations += allocationsDuring ([&] { ours.reset(); });
            }

            // An empty block still points at storage, as a host's buffers do.
            Block<S> a (numChannels, std::max (n, 1)), b (numChannels, std::max (n, 1));
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    a.at (c, i) = b.at (c, i) = input.channels[(size_t) c][(size_t) (start + i)];

            juce::dsp::AudioBlock<S> blockA (a.data(), (size_t) numChannels, (size_t) n);
            juce::dsp::AudioBlock<S> blockB (b.data(), (size_t) numChannels, (size_t) n);
            auto upA = reference->processSamplesUp (blockA);
            juce::dsp::AudioBlock<S> upB;
            allocations += allocationsDuring ([&] { upB = ours.processSamplesUp (blockB); });

            ASSERT_EQ (upB.getNumSamples(), upA.getNumSamples()) << "block " << k;
            ASSERT_EQ (upB.getNumChannels(), upA.getNumChannels()) << "block " << k;
            for (size_t c = 0; c < upA.getNumChannels(); ++c)
            {
                const int at = firstDifference (upA.getChannelPointer (c), upB.getChannelPointer (c), (int) upA.getNumSamples());
                ASSERT_EQ (at, -1) << "upsampled, block " << k << " (" << n << " samples from " << start
                                   << "), channel " << c;
            }

            shape (upA);
            shape (upB);
            reference->processSamplesDown (blockA);
            allocations += allocationsDuring ([&] { ours.processSamplesDown (blockB); });

            for (int c = 0; c < numChannels; ++c)
            {
                const int at = firstDifference (a.channels[(size_t) c].data(), b.channels[(size_t) c].data(), n);
                ASSERT_EQ (at, -1) << "downsampled, block " << k << " (" << n << " samples from " << start
                                   << "), channel " << c;
            }
            start += n;
        }
        EXPECT_EQ (allocations, 0);
    }

    template <typename S>
    const char* typeName() { return std::is_same_v<S, float> ? "float" : "double"; }
}

TEST (HalfBandOversampler, UpsamplesAndDownsamplesAsJuceDoesBitForBit)
{
    auto forEachCase = [] (auto sample)
    {
        using S = decltype (sample);
        for (int factorIndex : { 0, 1, 2 })
            for (const auto& pattern : blockPatterns())
            {
                SCOPED_TRACE (testing::Message() << typeName<S>() << ", factor " << (1 << factorIndex) << ", " << pattern.name);
                expectSameAsJuce<S> (factorIndex, pattern, 2);
            }
    };
    forEachCase (0.0f);
    forEachCase (0.0);
}

// A mono bus feeds the first of the two prepared channels only.
TEST (HalfBandOversampler, OneChannelOfTwoAsJuceDoesBitForBit)
{
    auto forEachCase = [] (auto sample)
    {
        using S = decltype (sample);
        for (int factorIndex : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << typeName<S>() << ", factor " << (1 << factorIndex));
            expectSameAsJuce<S> (factorIndex, blockPatterns()[3], 1);
        }
    };
    forEachCase (0.0f);
    forEachCase (0.0);
}

TEST (HalfBandOversampler, ReportsJucesLatency)
{
    auto forEachFactor = [] (auto sample)
    {
        using S = decltype (sample);
        for (int factorIndex : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << typeName<S>() << ", factor " << (1 << factorIndex));
            const auto reference = makeJuceOversampler<S> (factorIndex, 256);
            HalfBandOversampler<S> ours (2, (size_t) factorIndex);
            EXPECT_EQ (ours.getLatencyInSamples(), reference->getLatencyInSamples());
            ours.initProcessing (256);
            EXPECT_EQ (ours.getLatencyInSamples(), reference->getLatencyInSamples());
        }
    };
    forEachFactor (0.0f);
    forEachFactor (0.0);
}

// What the upsampling filters alone delay: an impulse at host sample k comes out of the upsampler
// as a response symmetric about oversampled sample factor x (k + that latency), where the chain's
// stages take its content to be.
TEST (HalfBandOversampler, UpsamplingLatencyIsWhereAnImpulseIsCentred)
{
    for (int factorIndex : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "factor " << (1 << factorIndex));
        HalfBandOversampler<double> oversampler (1, (size_t) factorIndex);
        oversampler.initProcessing (256);
        const int factor = 1 << factorIndex;

        Block<double> input (1, 256);
        constexpr int at = 10;
        input.at (0, at) = 1.0;
        const juce::dsp::AudioBlock<const double> block (input.data(), 1, 256);
        const auto up = oversampler.processSamplesUp (block);

        // The centre of a symmetric response: its energy's centre of mass.
        double energy = 0.0, moment = 0.0;
        for (size_t i = 0; i < up.getNumSamples(); ++i)
        {
            const double v = up.getSample (0, (int) i);
            energy += v * v;
            moment += v * v * (double) i;
        }
        const double centre = moment / energy;
        const double latency = oversampler.getUpsamplingLatencyInSamples();
        EXPECT_GT (latency, 0.0);
        EXPECT_LT (latency, oversampler.getLatencyInSamples());
        EXPECT_NEAR (centre, factor * (at + latency), 1.0e-6);
    }
}
