// The input section alone: the trim ramps multiplicatively over 5 ms, the polarity switch turns
// the signal over, and the meters read a full-scale sine as 1.

#include "dsp/InputSection.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

TEST (InputSection, TrimRampsOverFiveMillisecondsOnOneSequenceForBothChannels)
{
    InputSection input;
    input.prepare (48000.0, 256, ChainSettings {});

    ChainSettings s;
    s.inputTrim = -12.0f;
    Block<float> block (2, 480);
    for (auto& channel : block.channels)
        std::fill (channel.begin(), channel.end(), 1.0f);
    block.channels[1].assign (480, -0.5f);
    input.process (block.data(), 2, 480, s);

    // floor (0.005 x 48000) = 240 steps, each the same ratio: the gain falls in equal dB steps.
    const double target = std::pow (10.0, -12.0 / 20.0);
    const double ratio = std::pow (target, 1.0 / 240.0);
    for (int i = 0; i < 240; ++i)
    {
        ASSERT_NEAR (block.at (0, i), std::pow (ratio, i + 1), 2.0e-6) << i;
        ASSERT_NEAR (block.at (1, i), -0.5 * std::pow (ratio, i + 1), 1.0e-6) << i;
    }
    EXPECT_NEAR (block.at (0, 400), target, 1.0e-6);
}

TEST (InputSection, PolarityTurnsTheSignalOver)
{
    InputSection input;
    input.prepare (48000.0, 256, ChainSettings {});
    ChainSettings s;
    s.invertPolarity = true;

    const auto original = sines<double> (1000, 48000.0, { 440.0, 1000.0 }, { 0.5, 0.25 });
    auto block = original;
    input.process (block.data(), 2, block.size(), s);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.size(); ++i)
            ASSERT_EQ (block.at (c, i), -original.channels[(size_t) c][(size_t) i]);
}

TEST (InputSection, MetersReadAFullScaleSineAsOne)
{
    InputSection input;
    input.prepare (48000.0, 256, ChainSettings {});

    // 300 ms average: after two seconds it has settled.
    auto block = sines<float> (96000, 48000.0, { 1000.0, 1000.0 }, { 1.0, 0.5 });
    const auto reading = input.meter (block.data(), 2, block.size());
    EXPECT_NEAR (reading.rms[0], 1.0f, 0.01f);
    EXPECT_NEAR (reading.rms[1], 0.5f, 0.005f);
    EXPECT_NEAR (reading.peak[0], 1.0f, 1.0e-3f);
    EXPECT_NEAR (reading.peak[1], 0.5f, 1.0e-3f);

    // Mono: only channel 0 has a peak; the second RMS stays at rest.
    InputSection mono;
    mono.prepare (48000.0, 256, ChainSettings {});
    const auto monoReading = mono.meter (block.data(), 1, block.size());
    EXPECT_EQ (monoReading.peak[1], 0.0f);
    EXPECT_EQ (monoReading.rms[1], 0.0f);
}
