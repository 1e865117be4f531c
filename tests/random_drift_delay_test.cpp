// The drift delay on its own, at host rates: the delay it applies (read back exactly from a ramp,
// which its cubic interpolation reproduces), its bounds and speed, click-free output, its
// transparency at amount 0, seeding and the allocation-free preparation.
//
// The bounds come from its description: a delay of 1 + amount x depth x r samples, r a random
// point in [0, 1) reached through a 1.5 Hz one-pole smoother, depth = 1.2259190e-4 x rate.

#include "dsp/RandomDriftDelay.h"

#include "tests/AllocationCounter.h"
#include "tests/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace signalanalysis;

namespace
{

    double depthAt (double sampleRate) { return 1.2259190e-4 * sampleRate; }

    // Largest change of the delay per sample: the smoother's step towards a target a whole swing away.
    double fastestGlide (double sampleRate, double amount)
    {
        return amount * depthAt (sampleRate) * (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 1.5 / sampleRate));
    }

    // A sawtooth of slope 1e-3 per sample in segments of 1000 samples: within a segment the
    // cubic interpolation returns the ramp exactly, so the delay reads back as (x - y) / slope.
    constexpr int segment = 1000;
    constexpr double slope = 1.0e-3;

    float sawtooth (int i) { return (float) (((i % segment) - segment / 2) * slope); }

    struct DelayTrace
    {
        std::vector<double> delay;    // per sample, where the reading is exact (NaN elsewhere)
        std::vector<float> output;
    };

    DelayTrace traceDelay (RandomDriftDelay& drift, int channel, double sampleRate, double seconds, float amount)
    {
        const int length = (int) (sampleRate * seconds);
        DelayTrace t;
        t.delay.assign ((size_t) length, std::nan (""));
        t.output.resize ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            const float x = sawtooth (i);
            const float y = drift.processSample (channel, x, amount);
            t.output[(size_t) i] = y;

            // All four interpolation points inside this segment (the delay stays below 30 samples).
            if (i % segment >= 32)
                t.delay[(size_t) i] = ((double) x - (double) y) / slope;
        }
        return t;
    }

    std::vector<float> driftTone (int length, double frequency, double sampleRate, double level)
    {
        std::vector<float> s ((size_t) length);
        for (int i = 0; i < length; ++i)
            s[(size_t) i] = (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
        return s;
    }
}

//==================================================================================================
TEST (RandomDriftDelay, DelayWandersSlowlyWithinItsBounds)
{
    const juce::ScopedNoDenormals flushed;

    struct Case
    {
        double sampleRate;
        float amount;
        juce::int64 seed;
    };
    const Case cases[] = { { 44100.0, 1.0f, 1 }, { 48000.0, 0.5f, 2 }, { 96000.0, 1.0f, 3 }, { 192000.0, 0.25f, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, amount " << c.amount);
        RandomDriftDelay drift;
        drift.setRandomSeed (0, c.seed);
        drift.prepare (c.sampleRate);

        const auto trace = traceDelay (drift, 0, c.sampleRate, 30.0, c.amount);

        // A new random point every 1.25 s, the first one at the first sample.
        RandomDriftDelay counted;
        counted.prepare (c.sampleRate);
        const int length = (int) (c.sampleRate * 10.0);
        int targets = 0;
        float lastTarget = -1.0f;
        for (int i = 0; i < length; ++i)
        {
            counted.processSample (0, 0.0f, c.amount);
            if (counted.target[0] != lastTarget)
                ++targets;
            lastTarget = counted.target[0];
        }
        const int interval = (int) (c.sampleRate / (double) 0.8f);  // 1.25 s, truncated
        EXPECT_EQ (targets, (length - 1) / interval + 1);
        const double swing = c.amount * depthAt (c.sampleRate);
        const double glide = fastestGlide (c.sampleRate, c.amount);

        double lowest = 1.0e9, highest = -1.0e9, fastest = 0.0;
        for (size_t i = 1; i < trace.delay.size(); ++i)
        {
            const double d = trace.delay[i];
            if (std::isnan (d))
                continue;
            lowest = std::min (lowest, d);
            highest = std::max (highest, d);
            if (! std::isnan (trace.delay[i - 1]))
                fastest = std::max (fastest, std::abs (d - trace.delay[i - 1]));
        }

        // Read back to within a ten-thousandth of a sample or so (single-precision ramp).
        EXPECT_GE (lowest, 1.0 - 2.0e-4);
        EXPECT_LE (highest, 1.0 + swing + 2.0e-4);
        EXPECT_LE (fastest, glide + 2.0e-4) << "the delay moves no faster than its 1.5 Hz glide";

        // Over 30 s, some two dozen random points: the drift covers a good part of its range.
        EXPECT_GT (highest - lowest, 0.4 * swing);
    }
}

TEST (RandomDriftDelay, ChannelsDriftIndependentlyAndSeedsReproduce)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 48000.0;

    const auto run = [rate] (juce::int64 seed0, juce::int64 seed1)
    {
        RandomDriftDelay drift;
        drift.setRandomSeed (0, seed0);
        drift.setRandomSeed (1, seed1);
        drift.prepare (rate);
        std::vector<float> out[2];
        for (int i = 0; i < (int) rate * 5; ++i)
            for (int c = 0; c < 2; ++c)
                out[c].push_back (drift.processSample (c, sawtooth (i), 1.0f));
        return std::make_pair (out[0], out[1]);
    };

    const auto a = run (11, 12), b = run (11, 12), other = run (13, 14);
    EXPECT_EQ (maxDifference (a.first, b.first), 0.0);
    EXPECT_EQ (maxDifference (a.second, b.second), 0.0);
    EXPECT_GT (maxDifference (a.first, a.second), 1.0e-4) << "left and right wander apart";
    EXPECT_GT (maxDifference (a.first, other.first), 1.0e-4);

    // Seeded from the system: two instances drift differently.
    RandomDriftDelay first, second;
    first.prepare (rate);
    second.prepare (rate);
    double largest = 0.0;
    for (int i = 0; i < (int) rate * 5; ++i)
        largest = std::max (largest, (double) std::abs (first.processSample (0, sawtooth (i), 1.0f)
                                                        - second.processSample (0, sawtooth (i), 1.0f)));
    EXPECT_GT (largest, 1.0e-4);
}

//==================================================================================================
TEST (RandomDriftDelay, ToneComesThroughWithoutClicks)
{
    const juce::ScopedNoDenormals flushed;

    for (double rate : { 44100.0, 96000.0 })
    {
        for (double f : { 1000.0, 8000.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz rate, " << f << " Hz tone");
            RandomDriftDelay drift;
            drift.setRandomSeed (0, 5);
            drift.prepare (rate);

            const double level = 0.5;
            const auto in = driftTone ((int) rate * 20, f, rate, level);
            std::vector<float> out (in.size());
            for (size_t i = 0; i < in.size(); ++i)
                out[i] = drift.processSample (0, in[i], 1.0f);

            // A sine's second difference never exceeds A (2 sin(w / 2))^2; the drift bends the
            // pitch by about a thousandth, so a step of a ten-thousandth of full scale would show.
            // (The tone's own start, a jump in slope, is left out.)
            const double w = 2.0 * juce::MathConstants<double>::pi * f / rate;
            const double bound = level * std::pow (2.0 * std::sin (w / 2.0), 2.0) * 1.01 + 1.0e-4;
            double largest = 0.0;
            for (size_t i = 16; i < out.size(); ++i)
                largest = std::max (largest, std::abs ((double) out[i] - 2.0 * out[i - 1] + out[i - 2]));
            EXPECT_LT (largest, bound);

            // The level stays, apart from the cubic interpolation's treble loss between samples
            // (about a fifth of a dB at 8 kHz and 44.1 kHz).
            const int tail = (int) rate * 10;
            const double change = decibels (rms (slice (out, tail, tail)) / rms (slice (in, tail, tail)));
            EXPECT_NEAR (change, 0.0, f / rate < 0.05 ? 0.01 : 0.3);
        }
    }
}

//==================================================================================================
TEST (RandomDriftDelay, AmountZeroDelaysByExactlyOneSample)
{
    const juce::ScopedNoDenormals flushed;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        RandomDriftDelay drift;
        drift.prepare (rate);
        juce::Random random (9);

        float previous[2] {};
        for (int i = 0; i < 50000; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const float x = random.nextFloat() * 2.0f - 1.0f;
                ASSERT_EQ (drift.processSample (c, x, 0.0f), previous[c]) << rate << " Hz, sample " << i;
                previous[c] = x;
            }
        }
    }
}

TEST (RandomDriftDelay, ResetStartsFromSilenceAndTheShortestDelay)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 44100.0;
    RandomDriftDelay drift;
    drift.prepare (rate);
    traceDelay (drift, 0, rate, 3.0, 1.0f);

    // The line is empty: silence in gives silence out from the first sample.
    drift.reset();
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (drift.processSample (0, 0.0f, 1.0f), 0.0f) << i;

    // The walk restarts from its rest point: the delay begins at one sample and glides from there.
    drift.reset();
    const auto trace = traceDelay (drift, 0, rate, 0.1, 1.0f);
    const double first = trace.delay[32];
    EXPECT_NEAR (first, 1.0, 33 * fastestGlide (rate, 1.0) + 2.0e-4);
}

TEST (RandomDriftDelay, DenormalRangeOutputBecomesZero)
{
    const juce::ScopedNoDenormals flushed;
    RandomDriftDelay drift;
    drift.prepare (48000.0);
    for (int i = 0; i < 1000; ++i)
        for (float x : { 1.0e-20f, -3.0e-16f })
            ASSERT_EQ (drift.processSample (0, x, 1.0f), 0.0f);

    // 1e-15 and above pass.
    drift.reset();
    drift.processSample (0, 2.0e-15f, 0.0f);
    EXPECT_EQ (drift.processSample (0, 0.0f, 0.0f), 2.0e-15f);
}

//==================================================================================================
TEST (RandomDriftDelay, PreparationAndResetAllocateNothing)
{
    const juce::ScopedNoDenormals flushed;
    RandomDriftDelay drift;

    const long allocations = allocationsDuring ([&]
    {
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 22050.0 })
        {
            drift.prepare (rate);
            for (int i = 0; i < 4096; ++i)
                for (int c = 0; c < 2; ++c)
                    drift.processSample (c, sawtooth (i), 1.0f);
            drift.reset();
        }
    });
    EXPECT_EQ (allocations, 0);
}
