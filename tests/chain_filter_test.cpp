// The resonant filters' own IIR filter against the framework's filter it stands in for: bit for bit
// the same samples, one at a time and in runs, across redesigns in place, a change of order (which
// clears the state, as the framework's does) and resets.

#include "dsp/ChainFilter.h"

#include "tests/BitPattern.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using bitpattern::bitsOf;

namespace
{
    std::vector<double> filterProgramme (int length)
    {
        std::mt19937 random (5);
        std::normal_distribution<double> noise (0.0, 0.05);
        std::vector<double> x ((size_t) length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = 1.2 * std::sin (0.013 * i) + 0.4 * std::sin (0.71 * i) + noise (random);
        for (int i = length / 4; i < length / 4 + 200; ++i)
            x[(size_t) i] = (i % 2 == 0) ? 0.0 : -0.0;
        return x;
    }

    using Arrays = juce::dsp::IIR::ArrayCoefficients<double>;
}

TEST (ChainFilter, GivesTheFrameworkFiltersSamples)
{
    const int length = 9000;
    const auto input = filterProgramme (length);
    const std::vector<int> patterns[] = { { 1 }, { 7 }, { 64 }, { 1000 }, { 1, 64, 3, 31, 500 } };

    struct Design { const char* name; juce::dsp::IIR::Coefficients<double>::Ptr (*make)(); };
    const Design designs[] = {
        { "high-pass", [] { return juce::dsp::IIR::Coefficients<double>::Ptr (new juce::dsp::IIR::Coefficients<double> (Arrays::makeHighPass (96000.0, 5.0, 1.25))); } },
        { "resonant low-pass", [] { return juce::dsp::IIR::Coefficients<double>::Ptr (new juce::dsp::IIR::Coefficients<double> (Arrays::makeLowPass (48000.0, 18975.78, 3.0))); } },
    };

    for (const auto& design : designs)
        for (const auto& pattern : patterns)
            for (const bool inRuns : { false, true })
            {
                SCOPED_TRACE (testing::Message() << design.name << ", first run " << pattern.front() << (inRuns ? ", runs" : ", samples"));
                juce::dsp::IIR::Filter<double> reference (design.make());
                ChainFilter filter;
                filter.coefficients = design.make();
                filter.reset();

                auto expected = input, actual = input;
                for (int start = 0, k = 0; start < length; ++k)
                {
                    const int count = std::min (pattern[(size_t) k % pattern.size()], length - start);

                    // The corner moves in place now and then; once the design drops to first order
                    // and comes back; once both are reset.
                    if (k % 9 == 4)
                    {
                        const auto moved = Arrays::makeHighPass (96000.0, 5.0 + 10.0 * (k % 5), 0.9 + 0.1 * (k % 7));
                        *reference.coefficients = moved;
                        *filter.coefficients = moved;
                    }
                    if (k == 30)
                    {
                        reference.coefficients = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass (96000.0, 20.0);
                        filter.coefficients = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass (96000.0, 20.0);
                    }
                    if (k == 40)
                    {
                        reference.coefficients = design.make();
                        filter.coefficients = design.make();
                    }
                    if (k == 50)
                    {
                        reference.reset();
                        filter.reset();
                    }

                    for (int i = start; i < start + count; ++i)
                        expected[(size_t) i] = reference.processSample (expected[(size_t) i]);
                    if (inRuns)
                        filter.processRun (actual.data() + start, count);
                    else
                        for (int i = start; i < start + count; ++i)
                            actual[(size_t) i] = filter.processSample (actual[(size_t) i]);
                    start += count;
                }

                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (bitsOf (actual[(size_t) i]), bitsOf (expected[(size_t) i])) << "sample " << i;
            }
}

// Settled, a filter stands at the fixed point of its last input: its next output is that input
// times its gain at 0 Hz, and it stays there. A slow high-pass on a constant offset, left to run,
// would take seconds to come as close.
TEST (ChainFilter, SettlesAtTheFixedPointOfItsLastInput)
{
    struct Design { const char* name; std::array<double, 6> coefficients; double gainAtZero; };
    const Design designs[] = {
        { "high-pass", Arrays::makeHighPass (384000.0, 5.0, 1.25), 0.0 },
        { "low-pass", Arrays::makeLowPass (48000.0, 18975.78, 1.2), 1.0 },
    };
    const double offset = 3.7e-6;

    for (const auto& design : designs)
    {
        SCOPED_TRACE (design.name);
        ChainFilter filter;
        filter.coefficients = new juce::dsp::IIR::Coefficients<double> (design.coefficients);
        filter.reset();

        // A burst, then the offset for a few samples: far from settled.
        for (int i = 0; i < 2000; ++i)
            filter.processSample (0.5 * std::sin (0.01 * i));
        for (int i = 0; i < 10; ++i)
            filter.processSample (offset);

        filter.settle();
        for (int i = 0; i < 100000; ++i)
            EXPECT_NEAR (filter.processSample (offset), design.gainAtZero * offset, 1.0e-15) << i;
    }
}
