// The shelves alone: their corners move with the gain as designed, each runs only in the place
// its switch gives it, and a redesign waits for a move of more than 0.05 dB.

#include "dsp/ShelfPair.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
    constexpr double shelfRate = 96000.0;

    // Gain in dB of a placement at one frequency, measured on a settled sine.
    double shelfGainAt (ShelfPair& shelves, const ChainSettings& s, double frequency, bool beforeTransformer)
    {
        const int length = (int) (shelfRate * 2.0);
        auto signal = sines<double> (length, shelfRate, { frequency, frequency }, { 0.25, 0.25 });
        Block<double> work (2, length);
        if (beforeTransformer)
            shelves.processBeforeTransformer (signal.data(), length, 2, s);
        else
        {
            shelves.processAfterTransformer (signal.data(), work.data(), length, 2, s);
            signal = work;
        }
        // Whole periods of the last second.
        const int periods = (int) frequency;
        const int count = (int) std::lround (periods * shelfRate / frequency);
        return db (amplitudeAt (signal.channels[1], frequency, shelfRate, length - count, count) / 0.25);
    }
}

TEST (ShelfPair, CornersMoveWithTheGainSoHalfTheGainSitsThere)
{
    // A shelf has half its gain (in dB) at its corner: 125.8 Hz x 2^(-|g|/3) for the low shelf,
    // 2212.5 Hz x 2^(|g|/3) for the high shelf. Far from the corner it has all or none of it.
    for (float g : { -6.0f, -3.0f, 2.0f, 6.0f })
    {
        SCOPED_TRACE (g);
        ChainSettings s;
        s.lowShelfBypass = s.highShelfBypass = false;
        s.lowShelfPreTrans = true;      // low before, high after the transformer
        s.lowShelfGain = s.highShelfGain = g;

        ShelfPair shelves;
        shelves.prepare (shelfRate);
        shelves.updateDesigns (s);

        const double lowCorner = 125.8 * std::pow (2.0, -std::abs (g) / 3.0);
        const double highCorner = 2212.5 * std::pow (2.0, std::abs (g) / 3.0);

        EXPECT_NEAR (shelfGainAt (shelves, s, lowCorner, true), g / 2.0, 0.05);
        shelves.reset();
        EXPECT_NEAR (shelfGainAt (shelves, s, 4.0, true), g, 0.15);
        shelves.reset();
        EXPECT_NEAR (shelfGainAt (shelves, s, 8000.0, true), 0.0, 0.1);

        shelves.reset();
        EXPECT_NEAR (shelfGainAt (shelves, s, highCorner, false), g / 2.0, 0.05);
        shelves.reset();
        EXPECT_NEAR (shelfGainAt (shelves, s, 40000.0, false), g, 0.25);
        shelves.reset();
        EXPECT_NEAR (shelfGainAt (shelves, s, 50.0, false), 0.0, 0.1);
    }
}

TEST (ShelfPair, EachShelfRunsOnlyInItsPlace)
{
    struct Case { bool lowOn, highOn, lowBefore, highBefore; };
    const Case cases[] = {
        { true, true, false, false }, { true, true, true, true }, { true, true, true, false },
        { true, false, true, true }, { false, true, false, true }, { false, false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lowOn << c.highOn << c.lowBefore << c.highBefore);
        ChainSettings s;
        s.lowShelfBypass = ! c.lowOn;
        s.highShelfBypass = ! c.highOn;
        s.lowShelfPreTrans = c.lowBefore;
        s.highShelfPreTrans = c.highBefore;
        s.lowShelfGain = s.highShelfGain = 6.0f;

        ShelfPair shelves;
        shelves.prepare (shelfRate);
        shelves.updateDesigns (s);

        // The low shelf shows at 4 Hz, the high shelf at 40 kHz.
        auto boosted = [&] (double frequency, bool before)
        {
            shelves.reset();
            return shelfGainAt (shelves, s, frequency, before) > 3.0;
        };
        EXPECT_EQ (boosted (4.0, true), c.lowOn && c.lowBefore);
        EXPECT_EQ (boosted (4.0, false), c.lowOn && ! c.lowBefore);
        EXPECT_EQ (boosted (40000.0, true), c.highOn && c.highBefore);
        EXPECT_EQ (boosted (40000.0, false), c.highOn && ! c.highBefore);
    }
}

TEST (ShelfPair, RedesignsOnlyWhenTheGainMovesMoreThanFiveHundredthsOfADecibel)
{
    ChainSettings s;
    ShelfPair shelves;
    shelves.prepare (shelfRate);
    auto coefficients = [&] { return std::vector<double> (shelves.lowShelfFilters[0].coefficients->coefficients.begin(),
                                                          shelves.lowShelfFilters[0].coefficients->coefficients.end()); };

    // Each step compares with the gain of the last design, not with the previous step.
    struct Step { float gain; bool redesigns; };
    const Step steps[] = { { 1.0f, true }, { 1.05f, false }, { 1.03f, false }, { 1.051f, true },
                           { 1.01f, false }, { 1.0f, true }, { -6.0f, true }, { -5.96f, false }, { -5.94f, true } };
    for (const auto& step : steps)
    {
        const auto before = coefficients();
        s.lowShelfGain = step.gain;
        shelves.updateDesigns (s);
        EXPECT_EQ (coefficients() != before, step.redesigns) << step.gain;
        EXPECT_EQ (shelves.lowShelfFilters[0].coefficients.get(), shelves.lowShelfFilters[1].coefficients.get());
    }

    // A new rate designs again whatever the gain.
    const auto before = coefficients();
    shelves.setRate (192000.0);
    shelves.updateDesigns (s);
    EXPECT_NE (coefficients(), before);
}
