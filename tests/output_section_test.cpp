// The output section alone: the dry copy carries the latency, the mix scales it by the gains it is
// given sample by sample, the delta signal fades in when a stage switch changes it, and the idle
// path is its gains on the delayed input.

#include "dsp/OutputSection.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
    constexpr int latency = 97;
    const juce::dsp::ProcessSpec spec { 48000.0, 256, 2 };

    std::vector<double> constantGains (float gain)
    {
        return std::vector<double> (256, (double) gain);
    }

    std::vector<float> constantDrives (float db)
    {
        return std::vector<float> (256, db);
    }
}

TEST (OutputSection, HalfMixIsHalfTheDelayedDryAtTheOutputTrimAndHalfTheWet)
{
    OutputSection output;
    const float gOut = 0.5f;
    output.prepare (spec, latency, ChainSettings {});
    const auto gains = constantGains (gOut);

    ChainSettings s;
    s.dryWet = 50.0f;
    const auto input = sines<float> (2048, 48000.0, { 440.0, 700.0 }, { 0.5, 0.4 });
    const auto wet = sines<float> (2048, 48000.0, { 1000.0, 1300.0 }, { 0.3, 0.3 });

    // The ramp from 100 % to 50 % over 240 samples first; from then on the mix is exact.
    Block<float> result = wet;
    for (int start = 0; start < 2048; start += 256)
    {
        const float* dry[2] = { input.channels[0].data() + start, input.channels[1].data() + start };
        float* x[2] = { result.data()[0] + start, result.data()[1] + start };
        ASSERT_TRUE (output.captureDry (dry, 2, 256, s, true));
        output.mix (x, 2, 256, s, gains.data(), constantDrives (0.0f).data());
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 512; i < 2048; ++i)
        {
            const float dry = input.channels[(size_t) c][(size_t) (i - latency)];
            ASSERT_NEAR (result.at (c, i), 0.5f * gOut * dry + 0.5f * wet.channels[(size_t) c][(size_t) i], 1.0e-6) << c << " " << i;
        }
}

TEST (OutputSection, DeltaFadesInWhenItsStagesChange)
{
    ChainSettings s;
    s.deltaMonitor = true;
    OutputSection output;
    output.prepare (spec, latency, s);

    s.clipBypass = false;
    s.analogClipTone = 6.0f;           // the clip drive comes out of the wet signal
    const auto gains = constantGains (1.0f);
    const auto drives = constantDrives (6.0f);
    const float k = 1.0f / juce::Decibels::decibelsToGain (6.0f);

    Block<float> dryInput (2, 256), wetInput (2, 256);
    for (int c = 0; c < 2; ++c)
    {
        std::fill (dryInput.channels[(size_t) c].begin(), dryInput.channels[(size_t) c].end(), 0.25f);
        std::fill (wetInput.channels[(size_t) c].begin(), wetInput.channels[(size_t) c].end(), 0.75f);
    }

    auto block = [&] (const ChainSettings& settings)
    {
        auto x = wetInput;
        EXPECT_TRUE (output.captureDry (dryInput.data(), 2, 256, settings, false));
        output.mix (x.data(), 2, 256, settings, gains.data(), drives.data());
        return x;
    };

    // Preparation leaves no stage set: the first delta samples fade in, from 0 to 1 over 512
    // samples whatever the blocks, then the delta is whole.
    const float full = k * 0.75f - 0.25f;
    auto first = block (s);
    EXPECT_NEAR (first.at (0, 0), 0.0f, 1.0e-7);
    EXPECT_NEAR (first.at (1, 128), full * 128.0f / 511.0f, 1.0e-6);
    EXPECT_NEAR (first.at (0, 255), full * 255.0f / 511.0f, 1.0e-6);
    auto second = block (s);
    EXPECT_NEAR (second.at (0, 0), full * 256.0f / 511.0f, 1.0e-6);
    EXPECT_NEAR (second.at (1, 255), full, 1.0e-6);
    auto third = block (s);
    EXPECT_NEAR (third.at (0, 0), full, 1.0e-6);

    // A stage switch: a new fade. Bypassing the clipper also stops taking its drive out.
    s.clipBypass = true;
    auto fourth = block (s);
    EXPECT_NEAR (fourth.at (0, 0), 0.0f, 1.0e-7);
    EXPECT_NEAR (fourth.at (1, 255), (0.75f - 0.25f) * 255.0f / 511.0f, 1.0e-6);
}

TEST (OutputSection, IdlePathIsItsGainsOnTheDelayedInput)
{
    OutputSection output;
    output.prepare (spec, latency, ChainSettings {});

    Block<double> block (2, 1024);
    for (int i = 0; i < 1024; ++i)
        block.at (0, i) = block.at (1, i) = 1.0;

    std::vector<double> gains (1024);
    for (int i = 0; i < 1024; ++i)
        gains[(size_t) i] = 1.0 - i / 2048.0;

    for (int start = 0; start < 1024; start += 256)
    {
        double* x[2] = { block.data()[0] + start, block.data()[1] + start };
        output.processIdle (x, 2, 256, gains.data() + start, true);
    }

    // Nothing before the latency; then each sample at its own gain.
    for (int i = 0; i < latency; ++i)
        ASSERT_EQ (block.at (0, i), 0.0) << i;
    for (int i = latency; i < 1024; ++i)
        ASSERT_EQ (block.at (1, i), gains[(size_t) i]) << i;

    // At 1x no delay.
    OutputSection plain;
    plain.prepare (spec, 0, ChainSettings {});
    Block<double> one (2, 4);
    one.at (0, 0) = 1.0;
    const auto unity = constantGains (1.0f);
    plain.processIdle (one.data(), 2, 4, unity.data(), false);
    EXPECT_EQ (one.at (0, 0), 1.0);
}
