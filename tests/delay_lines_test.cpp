// Our own delay lines against the framework's lines they stand in for: bit for bit the same
// samples for real signals, whole delays changing between blocks and fractional ones changing every
// sample, blocks of 1, odd and large lengths, resets, and delays of 0, the maximum and beyond it.

#include "dsp/DelayLinePair.h"
#include "dsp/LagrangeDelayLine.h"
#include "dsp/RandomDriftDelay.h"

#include "tests/BitPattern.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using bitpattern::bitsOf;

namespace
{
    // A chord swelling past full scale with noise, a stretch of silence and of negative zeros.
    template <typename T>
    std::vector<T> delayProgramme (int length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::normal_distribution<double> noise (0.0, 0.05);
        std::vector<T> x ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const double swell = 1.5 * (0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * i / length));
            x[(size_t) i] = (T) (swell * std::sin (0.031 * i) + 0.3 * std::sin (0.47 * i + 1.0) + noise (random));
        }
        for (int i = length / 3; i < length / 3 + 50; ++i)
            x[(size_t) i] = T (0);
        for (int i = length / 3 + 50; i < length / 3 + 80; ++i)
            x[(size_t) i] = -T (0);
        return x;
    }

    // Block lengths: single samples, odd ones and a large one, in turn.
    const std::vector<int> blockPatterns[] = { { 1 }, { 7 }, { 513 }, { 1, 2048, 3, 97, 64 } };

    // preparedFor: the longest delay the line is told at preparation that it will be set to (by
    // default none is told); it then gives the samples of the framework's line of that maximum.
    template <typename T>
    void exactLineMatchesTheFramework (int maximumDelay, int preparedFor = -1)
    {
        const int length = 12000;
        const auto left = delayProgramme<T> (length, 3), right = delayProgramme<T> (length, 4);
        const int reach = preparedFor >= 0 ? std::min (maximumDelay, preparedFor) : maximumDelay;
        const int longest = std::max (3, reach);
        const int delays[] = { 0, 1, 2, longest / 2 + 1, longest - 1, longest, longest + 5, maximumDelay + 1 };

        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE (testing::Message() << "maximum " << maximumDelay << ", prepared for " << preparedFor
                                             << ", first block " << pattern.front());
            juce::dsp::DelayLine<T, juce::dsp::DelayLineInterpolationTypes::None> reference (reach);
            ExactDelayLine<T> line (maximumDelay);
            const juce::dsp::ProcessSpec spec { 48000.0, 4096, 2 };
            reference.prepare (spec);
            if (preparedFor >= 0)
                line.prepare (spec, preparedFor);
            else
                line.prepare (spec);
            ASSERT_EQ (line.getMaximumDelayInSamples(), preparedFor >= 0 ? std::max (3, maximumDelay) : reference.getMaximumDelayInSamples());

            std::vector<T> expected[2] = { left, right }, actual[2] = { left, right };
            for (int start = 0, k = 0; start < length; ++k)
            {
                const int count = std::min (pattern[(size_t) k % pattern.size()], length - start);

                // The delay moves between blocks; the line is cleared once on the way.
                const int delay = delays[(size_t) k % std::size (delays)];
                reference.setDelay ((T) delay);
                line.setDelay (delay);
                if (k == 40)
                {
                    reference.reset();
                    line.reset();
                }

                for (int c = 0; c < 2; ++c)
                {
                    for (int i = start; i < start + count; ++i)
                    {
                        reference.pushSample (c, expected[c][(size_t) i]);
                        expected[c][(size_t) i] = reference.popSample (c);
                    }
                    // Channel 1 only takes samples in for one block in five and reads the rest.
                    if (c == 1 && k % 5 == 2)
                    {
                        line.push (c, actual[c].data() + start, count);
                        for (int i = start; i < start + count; ++i)
                            actual[c][(size_t) i] = expected[c][(size_t) i];
                    }
                    else
                    {
                        line.process (c, actual[c].data() + start, actual[c].data() + start, count);
                    }
                }
                start += count;
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (bitsOf (actual[c][(size_t) i]), bitsOf (expected[c][(size_t) i])) << "channel " << c << ", sample " << i;
        }
    }
}

TEST (DelayLines, ExactLineGivesTheFrameworksSamples)
{
    for (int maximum : { 0, 2, 64, 100, 8192 })
    {
        exactLineMatchesTheFramework<float> (maximum);
        exactLineMatchesTheFramework<double> (maximum);
    }
}

// The frame's lines can reach thousands of samples but delay by the oversamplers' latency: told at
// preparation how long a delay they will be set to, they hold only that many samples and give the
// samples of the framework's line of that maximum, a longer delay clamped to it.
TEST (DelayLines, ALinePreparedForShorterDelaysGivesTheSameSamples)
{
    for (int preparedFor : { 0, 3, 97, 100, 8192, 20000 })
    {
        exactLineMatchesTheFramework<float> (8192, preparedFor);
        exactLineMatchesTheFramework<double> (8192, preparedFor);
    }
}

TEST (DelayLines, ExactLineProcessesOutOfPlace)
{
    // The dry copy is written to its own buffer: the same samples as delaying in place.
    const auto input = delayProgramme<double> (3000, 7);
    ExactDelayLine<double> inPlace (8192), outOfPlace (8192);
    const juce::dsp::ProcessSpec spec { 48000.0, 512, 1 };
    inPlace.prepare (spec);
    outOfPlace.prepare (spec);
    inPlace.setDelay (37);
    outOfPlace.setDelay (37);

    auto expected = input;
    std::vector<double> actual (input.size());
    for (int start = 0; start < (int) input.size(); start += 111)
    {
        const int count = std::min (111, (int) input.size() - start);
        inPlace.process (0, expected.data() + start, expected.data() + start, count);
        outOfPlace.process (0, input.data() + start, actual.data() + start, count);
    }
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (bitsOf (actual[i]), bitsOf (expected[i])) << "sample " << i;
}

TEST (DelayLines, LagrangeLineGivesTheFrameworksSamples)
{
    // The delay changes every sample: a slow wander, fast sweeps across the whole range and past
    // both ends, whole numbers, and a fraction just below each whole number.
    constexpr int maximum = RandomDriftDelay::maximumDelaySamples;
    const int length = 20000;
    const auto input = delayProgramme<float> (length, 11);

    struct Schedule { const char* name; float (*delayAt) (int); };
    const Schedule schedules[] = {
        { "wander", [] (int i) { return 1.0f + 3.0f * (float) (0.5 + 0.5 * std::sin (0.0007 * i)); } },
        { "sweep past both ends", [] (int i) { return (float) ((i % 400) - 20) * 0.35f; } },
        { "whole numbers", [] (int i) { return (float) (i % (maximum + 3)); } },
        { "just below whole numbers", [] (int i) { return std::nextafter ((float) (1 + i % maximum), 0.0f); } },
        { "at 0", [] (int) { return 0.0f; } },
        { "at the maximum", [] (int) { return (float) maximum; } },
    };

    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE (schedule.name);
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference;
        reference.prepare ({ 48000.0, 512, 1 });
        reference.setMaximumDelayInSamples (maximum);
        LagrangeDelayLine<maximum> line;
        line.reset();

        for (int i = 0; i < length; ++i)
        {
            if (i == length / 2)
            {
                reference.reset();
                line.reset();
            }
            const float delay = schedule.delayAt (i);
            const float x = input[(size_t) i];

            reference.pushSample (0, x);
            const float expected = reference.popSample (0, delay, true);

            // One sample in seven is only taken in, as the drift does while it is not heard.
            if (i % 7 == 3)
            {
                line.push (x);
                continue;
            }
            ASSERT_EQ (bitsOf (line.process (x, delay)), bitsOf (expected)) << "sample " << i << ", delay " << delay;
        }
    }
}
