// The trims as the output hears them, alone: every path's gain takes out exactly the input gain
// its samples were trimmed with, one latency earlier; the chain's compensation follows the same
// ramp between host samples; the output trim reaches a path as late as the chain's signal carries
// it; "Unity Gain" switched ramps in dB; and while nothing moves, every gain is the controls' own.

#include "dsp/TrimLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int block = 64;
    constexpr int longestLatency = 97;

    ChainSettings settingsWith (float inputTrim, float outputTrim, bool unity)
    {
        ChainSettings s;
        s.inputTrim = inputTrim;
        s.outputTrim = outputTrim;
        s.unityMode = unity;
        return s;
    }

    double gainOf (double db) { return std::pow (10.0, db / 20.0); }

    // The input section's 5 ms ramp in equal steps of dB, sample by sample, from one trim to another.
    std::vector<double> inputRamp (double fromDb, double toDb, int length)
    {
        juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> smoother;
        smoother.reset (hostRate, 0.005);
        smoother.setCurrentAndTargetValue (gainOf (fromDb));
        smoother.setTargetValue (gainOf (toDb));
        std::vector<double> gains ((size_t) length);
        for (auto& g : gains)
            g = smoother.getNextValue();
        return gains;
    }
}

TEST (TrimLink, WhileNothingMovesEveryGainIsTheControlsOwn)
{
    for (bool unity : { false, true })
    {
        SCOPED_TRACE (unity ? "unity" : "no unity");
        const auto s = settingsWith (-9.0f, 4.5f, unity);
        const float outputTrim = juce::Decibels::decibelsToGain (4.5f);
        const double inputGain = gainOf (-9.0);

        TrimLink link;
        link.prepare (hostRate, 2 * hostRate, block, longestLatency, s, inputGain);
        const std::vector<double> input ((size_t) block, inputGain);

        for (int k = 0; k < 5; ++k)
        {
            link.follow (input.data(), block, s, outputTrim);
            const double* gains = link.pathGains (block, longestLatency, 40);
            const double expected = unity ? (double) outputTrim / inputGain : (double) outputTrim;
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (gains[i], expected) << i;

            const double* chain = link.chainCompensation (block * 2, 2, 120.5);
            if (unity)
            {
                ASSERT_NE (chain, nullptr);
                for (int j = 0; j < block * 2; ++j)
                    ASSERT_EQ (chain[j], 1.0 / inputGain) << j;
            }
            else
            {
                EXPECT_EQ (chain, nullptr);
            }
        }
    }
}

// A 48 dB fall of the input trim: at every sample a path hands on, its gain times the input gain
// that sample was trimmed with (latency samples before) is the output trim, exactly.
TEST (TrimLink, APathTakesOutTheVeryInputGainItsSamplesWereTrimmedWith)
{
    for (int latency : { 0, 1, 40, longestLatency })
    {
        SCOPED_TRACE (testing::Message() << "latency " << latency);
        const float outputTrim = juce::Decibels::decibelsToGain (-3.0f);
        auto s = settingsWith (24.0f, -3.0f, true);
        TrimLink link;
        link.prepare (hostRate, hostRate, block, longestLatency, s, gainOf (24.0));

        // Steady, then the ramp down, then steady again: the whole history of applied gains.
        std::vector<double> applied ((size_t) (block * 4), gainOf (24.0));
        const auto ramp = inputRamp (24.0, -24.0, block * 8);
        applied.insert (applied.end(), ramp.begin(), ramp.end());

        s.inputTrim = -24.0f;
        for (int start = block * 4; start < (int) applied.size(); start += block)
        {
            link.follow (applied.data() + start, block, start < block * 4 ? settingsWith (24.0f, -3.0f, true) : s, outputTrim);
            const double* gains = link.pathGains (block, latency, 0);
            for (int i = 0; i < block; ++i)
            {
                const double trimmedWith = applied[(size_t) (start + i - latency)];
                ASSERT_NEAR (gains[i] * trimmedWith, (double) outputTrim, 1.0e-12 * outputTrim) << start + i;
            }
        }
    }
}

// The chain's compensation, per oversampled sample, takes out the input gain of the moment that
// sample's content was trimmed: trimDelay oversampled samples earlier, between two host samples.
TEST (TrimLink, TheChainsCompensationFollowsTheRampBetweenHostSamples)
{
    // Above 1x the upsampling filters and the stages before the trim always delay by tens of samples.
    for (int factor : { 1, 2, 4 })
        for (double trimDelay : { 0.0, 57.0, 121.5 })
        {
            if ((factor == 1) != (trimDelay == 0.0))
                continue;
            SCOPED_TRACE (testing::Message() << "factor " << factor << ", delay " << trimDelay);
            auto s = settingsWith (-12.0f, 0.0f, true);
            TrimLink link;
            link.prepare (hostRate, hostRate * factor, block, longestLatency, s, gainOf (-12.0));

            std::vector<double> applied ((size_t) (block * 4), gainOf (-12.0));
            const auto ramp = inputRamp (-12.0, 36.0, block * 8);
            applied.insert (applied.end(), ramp.begin(), ramp.end());

            for (int start = block * 4; start < (int) applied.size(); start += block)
            {
                s.inputTrim = start < block * 4 ? -12.0f : 36.0f;
                link.follow (applied.data() + start, block, s, 1.0f);
                const double* chain = link.chainCompensation (block * factor, factor, trimDelay);
                ASSERT_NE (chain, nullptr);
                for (int j = 0; j < block * factor; ++j)
                {
                    // The ramp's own value at that moment: equal steps of dB between host samples.
                    const double at = start + (j - trimDelay) / factor;
                    const int k = (int) std::floor (at);
                    const double f = at - k;
                    double trimmedWith = applied[(size_t) k];
                    if (f > 0.0)
                        trimmedWith *= std::pow (applied[(size_t) k + 1] / applied[(size_t) k], f);
                    ASSERT_NEAR (chain[j] * trimmedWith, 1.0, 1.0e-4) << start << " + " << j;
                }
            }
        }
}

// The output trim moves at the chain's output trim; a path whose trim sits later on the way to the
// output takes the same ramp that much later, so that dry and wet ramp together at the output.
TEST (TrimLink, TheOutputTrimReachesAPathAsLateAsTheChainCarriesIt)
{
    const auto s = settingsWith (0.0f, 0.0f, false);
    TrimLink link;
    link.prepare (hostRate, hostRate, block, longestLatency, s, 1.0);

    const std::vector<double> input ((size_t) block, 1.0);
    const float lower = juce::Decibels::decibelsToGain (-24.0f);
    std::vector<double> now, late;
    for (int k = 0; k < 8; ++k)
    {
        link.follow (input.data(), block, s, k == 0 ? 1.0f : lower);
        const double* a = link.pathGains (block, 0, 0);
        now.insert (now.end(), a, a + block);
        const double* b = link.pathGains (block, 0, 30);
        late.insert (late.end(), b, b + block);
    }

    // A linear 5 ms ramp (240 steps) from the second block on; 30 samples later on the late path.
    EXPECT_EQ (now[(size_t) block - 1], 1.0);
    EXPECT_LT (now[(size_t) block], 1.0);
    EXPECT_EQ (now[(size_t) block + 240 - 1], (double) lower);
    for (size_t i = 30; i < now.size(); ++i)
        ASSERT_EQ (late[i], now[i - 30]) << i;
}

// Switching "Unity Gain" on ramps the compensation in over 5 ms in equal steps of dB, on the
// paths and in the chain alike; switched off, back.
TEST (TrimLink, SwitchingUnityGainRampsTheCompensationInDecibels)
{
    auto s = settingsWith (-12.0f, 0.0f, false);
    TrimLink link;
    link.prepare (hostRate, hostRate, block, longestLatency, s, gainOf (-12.0));
    const std::vector<double> input ((size_t) block, gainOf (-12.0));

    s.unityMode = true;
    std::vector<double> path, chain;
    for (int k = 0; k < 6; ++k)
    {
        link.follow (input.data(), block, s, 1.0f);
        const double* p = link.pathGains (block, 0, 0);
        path.insert (path.end(), p, p + block);
        const double* c = link.chainCompensation (block, 1, 0.0);
        chain.insert (chain.end(), c, c + block);
    }

    for (size_t i = 0; i < path.size(); ++i)
    {
        const double db = 20.0 * std::log10 (path[i]);
        const double expected = 12.0 * std::min (1.0, (double) (i + 1) / 240.0);
        ASSERT_NEAR (db, expected, 1.0e-4) << i;
        ASSERT_NEAR (chain[i], path[i], 1.0e-12) << i;
    }

    s.unityMode = false;
    for (int k = 0; k < 6; ++k)
    {
        link.follow (input.data(), block, s, 1.0f);
        link.pathGains (block, 0, 0);
        link.chainCompensation (block, 1, 0.0);
    }
    EXPECT_EQ (link.pathGains (block, 0, 0)[block - 1], 1.0);
    EXPECT_EQ (link.chainCompensation (block, 1, 0.0), nullptr);
}
