// The level tools' weighting, on both sides: a +4 dB high shelf at 1.5 kHz and a 60 Hz high-pass
// (Q 0.5), as the loudness of the input and of the output is weighed.

#include "dsp/LevelTools.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

TEST (LevelTools, BothSidesWeighTheSignalAlike)
{
    constexpr double rate = 48000.0;
    LevelTools tools;
    tools.prepare (rate);

    auto weighed = [&] (FilterPair& shelf, FilterPair& highPass, double frequency)
    {
        const int length = (int) rate * 2;
        const auto x = sines<double> (length, rate, { frequency }, { 0.5 });
        std::vector<double> y ((size_t) length);
        for (int i = 0; i < length; ++i)
            y[(size_t) i] = highPass[0].processSample (shelf[0].processSample (x.channels[0][(size_t) i]));
        shelf[0].reset();
        highPass[0].reset();
        const int count = (int) std::lround ((int) frequency * rate / frequency);
        return db (amplitudeAt (y, frequency, rate, length - count, count) / 0.5);
    };

    struct Point { double frequency, gainDb, tolerance; };
    const Point points[] = { { 60.0, -6.02, 0.05 }, { 1000.0, 1.0, 1.5 }, { 12000.0, 4.0, 0.2 } };
    for (const auto& p : points)
    {
        const double in = weighed (tools.loudnessShelfIn, tools.loudnessHighPassIn, p.frequency);
        const double out = weighed (tools.loudnessShelfOut, tools.loudnessHighPassOut, p.frequency);
        EXPECT_NEAR (in, p.gainDb, p.tolerance) << p.frequency;
        EXPECT_DOUBLE_EQ (in, out) << p.frequency;
    }
}
