// The run forms of the oversampled chain's building blocks (the compensation FIR, the delay
// registers, the anti-aliased curve table and the clipper) against their one-sample forms: bit for
// bit the same outputs and the same state afterwards, whatever the run lengths, for real signals
// with the edges that matter (silence, signed zeros, tiny and huge steps, non-finite samples).

#include "dsp/AnalogClipper.h"
#include "dsp/ChainPrimitives.h"
#include "models/StaticCurveTable.h"
#include "tests/CurveTestSupport.h"
#include "tests/StageTestSupport.h"

#include "tests/BitPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using bitpattern::bitsOf;

namespace
{
    // Two sines, one of them swelling to beyond full scale, with noise; stretches of silence and
    // of negative zeros, and one of a held value (steps of exactly 0).
    std::vector<double> chainProgramme (int length, double loudest)
    {
        std::mt19937 random (29);
        std::normal_distribution<double> noise (0.0, 0.02);
        std::vector<double> x ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const double swell = loudest * (0.5 - 0.5 * std::cos (2.0 * stagetest::pi * i / length));
            x[(size_t) i] = swell * std::sin (2.0 * stagetest::pi * 0.013 * i) + 0.1 * std::sin (0.41 * i) + noise (random);
        }
        for (int i = 300; i < 340; ++i)
            x[(size_t) i] = 0.0;
        for (int i = 340; i < 360; ++i)
            x[(size_t) i] = -0.0;
        for (int i = 600; i < 620; ++i)
            x[(size_t) i] = 0.25;
        return x;
    }

    // Run lengths that cut the signal at every kind of place: single samples, odd runs, runs of
    // the full length and one either side of it.
    const std::vector<int> runPatterns[] = { { 1 }, { 7 }, { 16 }, { 17 }, { 63 }, { chain::runLength },
                                             { 1, chain::runLength, 5, 33, chain::runLength - 1, 2 } };

    template <typename Run>
    void inRuns (int length, const std::vector<int>& pattern, Run&& run)
    {
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int count = std::min (pattern[(size_t) k % pattern.size()], length - start);
            run (start, count);
            start += count;
        }
    }
}

TEST (ChainRuns, CompensationFirRunsMatchTheOneSampleFilter)
{
    const stagetest::Compensation twice (1), fourTimes (2);
    double custom[32];
    for (int k = 0; k < 32; ++k)
        custom[k] = 0.01 * (k + 1) - 0.003 * k * k;

    struct Design { const char* name; int taps; const double* coefficients; };
    const Design designs[] = { { "2x design", twice.tapCount, twice.coefficients },
                               { "4x design", fourTimes.tapCount, fourTimes.coefficients },
                               { "other length", 20, custom },
                               { "no filter", 0, custom } };

    const auto input = chainProgramme (3000, 1.5);

    for (const auto& design : designs)
        for (const auto& pattern : runPatterns)
        {
            SCOPED_TRACE (testing::Message() << design.name << ", first run " << pattern.front());
            double expectedHistory[63] {}, history[63] {};
            for (int j = 0; j < 63; ++j) // the state a block before left behind
                expectedHistory[j] = history[j] = 0.001 * j;

            std::vector<double> expected (input.size()), actual (input.size());
            for (size_t i = 0; i < input.size(); ++i)
                expected[i] = chain::compensationFir (expectedHistory, design.taps, design.coefficients, input[i]);

            // Half the runs in place, half into another buffer.
            int runIndex = 0;
            inRuns ((int) input.size(), pattern, [&] (int start, int count)
            {
                if (runIndex++ % 2 == 0)
                {
                    std::copy (input.begin() + start, input.begin() + start + count, actual.begin() + start);
                    chain::compensationFirRun (history, design.taps, design.coefficients, actual.data() + start,
                                               actual.data() + start, count);
                }
                else
                {
                    chain::compensationFirRun (history, design.taps, design.coefficients, input.data() + start,
                                               actual.data() + start, count);
                }
            });

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (bitsOf (actual[i]), bitsOf (expected[i])) << "sample " << i;
            for (int j = 0; j < std::max (0, design.taps - 1); ++j)
                ASSERT_EQ (bitsOf (history[j]), bitsOf (expectedHistory[j])) << "history " << j;
        }
}

TEST (ChainRuns, DelayRunsMatchTheOneSampleRegister)
{
    const auto input = chainProgramme (2000, 1.0);

    for (int length : { 0, 1, 2, 31, 32, 33, chain::maxDelayLength })
        for (const auto& pattern : runPatterns)
        {
            SCOPED_TRACE (testing::Message() << "length " << length << ", first run " << pattern.front());
            double expectedReg[chain::maxDelayLength] {}, reg[chain::maxDelayLength] {};
            for (int j = 0; j < chain::maxDelayLength; ++j)
                expectedReg[j] = reg[j] = -0.5 + 0.01 * j;

            std::vector<double> expected (input.size()), actual (input.size());
            for (size_t i = 0; i < input.size(); ++i)
                expected[i] = chain::delayRegister (expectedReg, length, input[i]);

            int runIndex = 0;
            inRuns ((int) input.size(), pattern, [&] (int start, int count)
            {
                if (runIndex++ % 2 == 0)
                {
                    std::copy (input.begin() + start, input.begin() + start + count, actual.begin() + start);
                    chain::delayRun (reg, length, actual.data() + start, actual.data() + start, count);
                }
                else
                {
                    chain::delayRun (reg, length, input.data() + start, actual.data() + start, count);
                }
            });

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (bitsOf (actual[i]), bitsOf (expected[i])) << "sample " << i;
            for (int j = 0; j < chain::maxDelayLength; ++j)
                ASSERT_EQ (bitsOf (reg[j]), bitsOf (expectedReg[j])) << "register " << j;
        }
}

TEST (ChainRuns, AntialiasedCurveRunsMatchTheOneStepEvaluation)
{
    // Keys below the first curve, on a curve, between two, above the last, and NaN; tables with
    // and without antiderivatives, an empty one, and one whose curves are too short to use.
    const auto tube = curvetest::tubeLikeTable();
    const auto embedded = curvetest::embeddedTable ("static_curves_trans_A_json");
    auto withoutAntiderivative = tube;
    withoutAntiderivative.hasAntiderivative = false;
    auto short_ = tube;
    short_.curves[3].curveF1.resize (100);
    const StaticCurveTable empty;

    struct Table { const char* name; const StaticCurveTable* table; };
    const Table tables[] = { { "tube-like", &tube }, { "embedded", &embedded },
                             { "without antiderivatives", &withoutAntiderivative },
                             { "a short antiderivative", &short_ }, { "empty", &empty } };
    const float keys[] = { -0.3f, 0.0f, 0.375f, 0.4f, 0.9f, 1.0f, 1.7f, std::numeric_limits<float>::quiet_NaN() };

    // The programme in float (steps over thousands of cells at its loudest, tiny and zero steps
    // in its quiet and held parts) with a NaN and an infinity in it.
    const auto source = chainProgramme (2500, 2.5);
    std::vector<float> input (source.begin(), source.end());
    input[1000] = std::numeric_limits<float>::quiet_NaN();
    input[1500] = -std::numeric_limits<float>::infinity();
    for (int i = 2000; i < 2050; ++i)
        input[(size_t) i] = 0.3f + 2.0e-6f * (float) (i - 2000);

    for (const auto& t : tables)
        for (float key : keys)
            for (const auto& pattern : runPatterns)
            {
                SCOPED_TRACE (testing::Message() << t.name << ", key " << key << ", first run " << pattern.front());

                std::vector<float> expected (input.size()), actual (input.size());
                float previous = 0.1f;
                for (size_t i = 0; i < input.size(); ++i)
                {
                    expected[i] = StaticCurveTable::processAntialiased (*t.table, input[i], previous, key);
                    previous = input[i];
                }

                previous = 0.1f;
                inRuns ((int) input.size(), pattern, [&] (int start, int count)
                {
                    StaticCurveTable::processAntialiased (*t.table, input.data() + start, actual.data() + start, count,
                                                          previous, key);
                    previous = input[(size_t) (start + count - 1)];
                });

                for (size_t i = 0; i < input.size(); ++i)
                    ASSERT_EQ (bitsOf (actual[i]), bitsOf (expected[i])) << "sample " << i;
            }

    // In place, as the stages use it.
    std::vector<float> inPlace (input.begin(), input.begin() + 64);
    StaticCurveTable::processAntialiased (tube, inPlace.data(), inPlace.data(), 64, 0.0f, 0.4f);
    float previous = 0.0f;
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (bitsOf (inPlace[(size_t) i]), bitsOf (StaticCurveTable::processAntialiased (tube, input[(size_t) i], previous, 0.4f)));
        previous = input[(size_t) i];
    }
}

TEST (ChainRuns, ClipperRunsMatchTheOneSampleClipper)
{
    // The clipper's values ramp as the smoothers move them, from a soft symmetric knee to a hard,
    // asymmetric one, across a signal that spends time both below and far above the knees.
    const stagetest::Compensation twice (1), fourTimes (2);
    struct Setup { const char* name; bool oversampled; const stagetest::Compensation* compensation; };
    const Setup setups[] = { { "1x", false, nullptr }, { "2x", true, &twice }, { "4x", true, &fourTimes } };

    const auto input = chainProgramme (3000, 3.0);
    std::vector<ClipperValues> values (input.size());
    const auto soft = mapClipperParameters (100.0f, 2.0f, 0.0f, 3.0f, false, false, false);
    const auto hard = mapClipperParameters (60.0f, 10.0f, 80.0f, 12.0f, false, false, true);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double t = std::min (1.0, (double) i / 2000.0);
        auto& v = values[i];
        v.preGain = soft.preGain + (hard.preGain - soft.preGain) * t;
        v.positiveGain = soft.positiveGain + (hard.positiveGain - soft.positiveGain) * t;
        v.negativeGain = soft.negativeGain + (hard.negativeGain - soft.negativeGain) * t;
        v.negativeCeiling = soft.negativeCeiling + (hard.negativeCeiling - soft.negativeCeiling) * t;
        v.positiveKnee = soft.positiveKnee + (hard.positiveKnee - soft.positiveKnee) * t;
        v.negativeKnee = soft.negativeKnee + (hard.negativeKnee - soft.negativeKnee) * t;
    }

    for (const auto& setup : setups)
        for (const auto& pattern : runPatterns)
        {
            SCOPED_TRACE (testing::Message() << setup.name << ", first run " << pattern.front());
            const int taps = setup.compensation != nullptr ? setup.compensation->tapCount : 0;
            const double* coefficients = setup.compensation != nullptr ? setup.compensation->coefficients : nullptr;

            ClipperMemory expectedMemory, memory;
            expectedMemory.previousInput = memory.previousInput = 0.2;
            double expectedHistory[63] {}, history[63] {};
            std::vector<double> expected (input.size()), actual (input);
            std::vector<float> expectedPeaks, peaks;

            // A peak per run, as the stage collects one per block.
            inRuns ((int) input.size(), pattern, [&] (int start, int count)
            {
                float expectedPeak = 0.0f, peak = 0.0f;
                for (int i = start; i < start + count; ++i)
                    expected[(size_t) i] = clipStep (input[(size_t) i], values[(size_t) i], expectedMemory, expectedHistory,
                                                     taps, coefficients, setup.oversampled, expectedPeak);
                clipRun (actual.data() + start, count, values.data() + start, memory, history, taps, coefficients,
                         setup.oversampled, peak);
                expectedPeaks.push_back (expectedPeak);
                peaks.push_back (peak);
            });

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (bitsOf (actual[i]), bitsOf (expected[i])) << "sample " << i;
            EXPECT_EQ (peaks, expectedPeaks);
            EXPECT_EQ (bitsOf (memory.previousInput), bitsOf (expectedMemory.previousInput));
            const auto& known = memory.antiderivative;
            const auto& expectedKnown = expectedMemory.antiderivative;
            EXPECT_EQ (known.known, expectedKnown.known);
            for (auto [a, b] : { std::pair { known.x, expectedKnown.x }, std::pair { known.positiveKnee, expectedKnown.positiveKnee },
                                 std::pair { known.negativeKnee, expectedKnown.negativeKnee },
                                 std::pair { known.negativeCeiling, expectedKnown.negativeCeiling },
                                 std::pair { known.value, expectedKnown.value } })
                EXPECT_EQ (bitsOf (a), bitsOf (b));
            for (int j = 0; j < 63; ++j)
                ASSERT_EQ (bitsOf (history[j]), bitsOf (expectedHistory[j])) << "history " << j;
        }
}

TEST (ChainRuns, ClipperMemoryGivesTheCurveOfAFreshEvaluation)
{
    // The anti-aliased curve that reuses F at the previous input against the one that evaluates it
    // every time: the values ramp, jump and jump back (a stored F must not outlive its curve), the
    // signal holds still (midpoint steps, which store nothing) and the memory is cleared mid-way.
    const auto input = chainProgramme (3000, 3.0);
    const auto soft = mapClipperParameters (100.0f, 2.0f, 0.0f, 3.0f, false, false, false);
    const auto hard = mapClipperParameters (60.0f, 10.0f, 80.0f, 12.0f, false, false, true);
    auto ramped = [&] (double t)
    {
        auto v = soft;
        v.positiveKnee = soft.positiveKnee + (hard.positiveKnee - soft.positiveKnee) * t;
        v.negativeKnee = soft.negativeKnee + (hard.negativeKnee - soft.negativeKnee) * t;
        v.negativeCeiling = soft.negativeCeiling + (hard.negativeCeiling - soft.negativeCeiling) * t;
        return v;
    };

    struct Schedule { const char* name; ClipperValues (*at) (int, const ClipperValues&, const ClipperValues&); };
    const Schedule schedules[] = {
        { "held soft", [] (int, const ClipperValues& a, const ClipperValues&) { return a; } },
        { "held hard", [] (int, const ClipperValues&, const ClipperValues& b) { return b; } },
        { "jumping every sample", [] (int i, const ClipperValues& a, const ClipperValues& b) { return i % 2 == 0 ? a : b; } },
        { "jumping every 37", [] (int i, const ClipperValues& a, const ClipperValues& b) { return (i / 37) % 2 == 0 ? a : b; } },
    };

    auto check = [&] (const char* name, auto valuesAt)
    {
        SCOPED_TRACE (name);
        double plainPrevious = 0.0;
        ClipperMemory memory;
        for (int i = 0; i < (int) input.size(); ++i)
        {
            if (i == 1500)
            {
                plainPrevious = 0.0;
                memory.clear();
            }
            const auto v = valuesAt (i);
            const double u = input[(size_t) i] * v.preGain;
            const double expected = clipCurve (u, v, plainPrevious, true);
            ASSERT_EQ (bitsOf (clipCurve (u, v, memory, true)), bitsOf (expected)) << "sample " << i;
            ASSERT_EQ (bitsOf (memory.previousInput), bitsOf (plainPrevious));
        }
    };

    for (const auto& schedule : schedules)
        check (schedule.name, [&] (int i) { return schedule.at (i, soft, hard); });
    check ("ramping", [&] (int i) { return ramped (std::min (1.0, i / 2000.0)); });

    // Without oversampling the memory is only the previous input; turning oversampling on after it
    // finds no F stored for that input.
    ClipperMemory memory;
    double plainPrevious = 0.0;
    for (int i = 0; i < 400; ++i)
    {
        const bool oversampled = (i / 50) % 2 == 1;
        const double u = input[(size_t) i + 1000] * hard.preGain;
        const double expected = clipCurve (u, hard, plainPrevious, oversampled);
        ASSERT_EQ (bitsOf (clipCurve (u, hard, memory, oversampled)), bitsOf (expected)) << "sample " << i;
    }
}
