// The hysteresis stage alone: its amount follows the control only on a fully wet signal, and the
// unit is driven (its band's corner set, its bloom cleared when off) only while the transformer
// stage runs.

#include "dsp/HysteresisStage.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

TEST (HysteresisStage, AmountFollowsTheControlOnlyOnAFullyWetSignal)
{
    struct Case { float dryWet; bool delta; bool mute; float expected; };
    const Case cases[] = {
        { 100.0f, false, false, 0.25f }, { 99.5f, false, false, 0.25f }, { 99.4f, false, false, 0.0f },
        { 100.0f, true, false, 0.0f }, { 100.0f, false, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.dryWet << (c.delta ? " delta" : "") << (c.mute ? " muted" : ""));
        ChainSettings s;
        s.hysteresis = 2.5f;
        s.dryWet = c.dryWet;
        s.deltaMonitor = c.delta;
        s.muteHyst = c.mute;

        HysteresisStage stage;
        stage.prepare (96000.0, 2, ChainSettings {});
        Block<float> block (2, 1024);
        stage.process (block.data(), 1024, 2, s, true);
        EXPECT_FLOAT_EQ (stage.hysteresisSmoother.getTargetValue(), c.expected);
        // 5 ms at 96 kHz: the amount has arrived after 480 samples.
        EXPECT_FLOAT_EQ (stage.hysteresisSmoother.getCurrentValue(), c.expected);
    }
}

TEST (HysteresisStage, TheBandFollowsTheAmountWhileTheTransformerRuns)
{
    ChainSettings s;
    s.hysteresis = 5.0f;
    HysteresisStage stage;
    stage.prepare (96000.0, 2, s);
    Block<float> block (2, 64);

    // The transformer stage idle: the unit is left alone.
    stage.process (block.data(), 64, 2, s, false);
    EXPECT_LT (stage.hysteresisBloomUnit.lastLowPassCutoff, 0.0f);

    // Running: the band's low-pass sits at (amount + 1) x 63.2 Hz.
    stage.process (block.data(), 64, 2, s, true);
    EXPECT_FLOAT_EQ (stage.hysteresisBloomUnit.lastLowPassCutoff, 1.5f * 63.2f);

    // Bypassed, the stage no longer moves the band.
    s.hysteresisBypass = true;
    s.hysteresis = 10.0f;
    stage.process (block.data(), 64, 2, s, true);
    EXPECT_FLOAT_EQ (stage.hysteresisBloomUnit.lastLowPassCutoff, 1.5f * 63.2f);
}
