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

    ChainSettings trimSettings (float inputTrim, float outputTrim, bool unity)
    {
        ChainSettings s;
        s.inputTrim = inputTrim;
        s.outputTrim = outputTrim;
        s.unityMode = unity;
        return s;
    }

    double gainOfTrim (double db) { return std::pow (10.0, db / 20.0); }

    // The input section's 5 ms ramp in equal steps of dB, sample by sample, from one trim to another.
    std::vector<double> inputRamp (double fromDb, double toDb, int length)
    {
        juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> smoother;
        smoother.reset (hostRate, 0.005);
        smoother.setCurrentAndTargetValue (gainOfTrim (fromDb));
        smoother.setTargetValue (gainOfTrim (toDb));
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
        const auto s = trimSettings (-9.0f, 4.5f, unity);
        const float outputTrim = juce::Decibels::decibelsToGain (4.5f);
        const double inputGain = gainOfTrim (-9.0);

        TrimLink link;
        link.prepare (hostRate, block, longestLatency, s, inputGain);
        const std::vector<double> input ((size_t) block, inputGain);

        for (int k = 0; k < 5; ++k)
        {
            link.follow (input.data(), inputGain, block, s, outputTrim);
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
        auto s = trimSettings (24.0f, -3.0f, true);
        TrimLink link;
        link.prepare (hostRate, block, longestLatency, s, gainOfTrim (24.0));

        // Steady, then the ramp down, then steady again: the whole history of applied gains.
        std::vector<double> applied ((size_t) (block * 4), gainOfTrim (24.0));
        const auto ramp = inputRamp (24.0, -24.0, block * 8);
        applied.insert (applied.end(), ramp.begin(), ramp.end());

        s.inputTrim = -24.0f;
        for (int start = block * 4; start < (int) applied.size(); start += block)
        {
            const bool before = start < block * 4;
            link.follow (applied.data() + start, gainOfTrim (before ? 24.0 : -24.0), block,
                         before ? trimSettings (24.0f, -3.0f, true) : s, outputTrim);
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
            auto s = trimSettings (-12.0f, 0.0f, true);
            TrimLink link;
            link.prepare (hostRate, block, longestLatency, s, gainOfTrim (-12.0));

            std::vector<double> applied ((size_t) (block * 4), gainOfTrim (-12.0));
            const auto ramp = inputRamp (-12.0, 36.0, block * 8);
            applied.insert (applied.end(), ramp.begin(), ramp.end());

            for (int start = block * 4; start < (int) applied.size(); start += block)
            {
                s.inputTrim = start < block * 4 ? -12.0f : 36.0f;
                link.follow (applied.data() + start, gainOfTrim (s.inputTrim), block, s, 1.0f);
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
    const auto s = trimSettings (0.0f, 0.0f, false);
    TrimLink link;
    link.prepare (hostRate, block, longestLatency, s, 1.0);

    const std::vector<double> input ((size_t) block, 1.0);
    const float lower = juce::Decibels::decibelsToGain (-24.0f);
    std::vector<double> now, late;
    for (int k = 0; k < 8; ++k)
    {
        link.follow (input.data(), 1.0, block, s, k == 0 ? 1.0f : lower);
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
    auto s = trimSettings (-12.0f, 0.0f, false);
    TrimLink link;
    link.prepare (hostRate, block, longestLatency, s, gainOfTrim (-12.0));
    const std::vector<double> input ((size_t) block, gainOfTrim (-12.0));

    s.unityMode = true;
    std::vector<double> path, chain;
    for (int k = 0; k < 6; ++k)
    {
        link.follow (input.data(), gainOfTrim (-12.0), block, s, 1.0f);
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
        link.follow (input.data(), gainOfTrim (-12.0), block, s, 1.0f);
        link.pathGains (block, 0, 0);
        link.chainCompensation (block, 1, 0.0);
    }
    EXPECT_EQ (link.pathGains (block, 0, 0)[block - 1], 1.0);
    EXPECT_EQ (link.chainCompensation (block, 1, 0.0), nullptr);
}

// "Unity Gain" switched in the same block as a move of the input trim (a preset, an A/B switch,
// automation): at every sample a path hands on, the net gain (the input gain its sample was
// trimmed with, times the path's compensation) moves one way from one setting's net gain to the
// other's, on the paths and in the chain. And where a stage between the trim and the compensation
// saturates (here a hard ceiling at 0 dBFS, for tones of several levels), the output stays below
// the louder of the two settings held: a compensation that moved with the trim's ramp (its dB
// scaled by the switch's ramp) would pass above both settings, by 6 dB for +24 dB on to 0 dB off
// even without the ceiling, and by some 3 dB for -24 dB off to +24 dB on with it.
TEST (TrimLink, ASwitchMadeWithAMoveOfTheTrimPassesOnlyBetweenTheTwoSettings)
{
    struct Setting { double trim; bool unity; double net() const { return unity ? 0.0 : trim; } };
    struct Row { Setting from, to; };
    const Row rows[] = {
        { { 24.0, true }, { 0.0, false } },   { { 0.0, false }, { 24.0, true } },
        { { 0.0, true }, { 24.0, false } },   { { 24.0, false }, { 0.0, true } },
        { { -12.0, false }, { 12.0, true } }, { { 12.0, true }, { -12.0, false } },
        { { 0.0, false }, { -12.0, true } },  { { -12.0, true }, { 0.0, false } },
        { { 24.0, true }, { -24.0, false } }, { { -24.0, false }, { 24.0, true } },
        { { 24.0, false }, { -24.0, true } }, { { -24.0, true }, { 24.0, false } },
    };

    for (int latency : { 0, 40 })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (testing::Message() << row.from.trim << (row.from.unity ? " on" : " off") << " -> "
                                             << row.to.trim << (row.to.unity ? " on" : " off") << ", latency " << latency);
            TrimLink link;
            link.prepare (hostRate, block, longestLatency, trimSettings ((float) row.from.trim, 0.0f, row.from.unity),
                          gainOfTrim (row.from.trim));

            std::vector<double> applied ((size_t) (block * 4), gainOfTrim (row.from.trim));
            const auto ramp = inputRamp (row.from.trim, row.to.trim, block * 8);
            applied.insert (applied.end(), ramp.begin(), ramp.end());

            const double lowest = std::min (row.from.net(), row.to.net()), highest = std::max (row.from.net(), row.to.net());
            const double toneLevels[] = { -30.0, -18.0, -6.0 };
            const auto saturated = [] (double tone, double trim, double compensation) { return std::min (tone + trim, 0.0) + compensation; };
            double lastNet = row.from.net();
            for (int start = 0; start < (int) applied.size(); start += block)
            {
                const auto& setting = start < block * 4 ? row.from : row.to;
                link.follow (applied.data() + start, gainOfTrim (setting.trim), block,
                             trimSettings ((float) setting.trim, 0.0f, setting.unity), 1.0f);
                const double* gains = link.pathGains (block, latency, 0);
                const double* chain = link.chainCompensation (block, 1, (double) latency);
                for (int i = 0; i < block; ++i)
                {
                    const int t = start + i;
                    const double trimmedWith = t >= latency ? applied[(size_t) (t - latency)] : applied[0];
                    const double net = 20.0 * std::log10 (gains[i] * trimmedWith);
                    ASSERT_GE (net, lowest - 1.0e-9) << t;
                    ASSERT_LE (net, highest + 1.0e-9) << t;
                    // One way only: from the first setting's net gain to the second's.
                    ASSERT_GE ((net - lastNet) * (row.to.net() - row.from.net()), -1.0e-9) << t;
                    lastNet = net;
                    const double chainNet = 20.0 * std::log10 ((chain != nullptr ? chain[i] : 1.0) * trimmedWith);
                    ASSERT_NEAR (chainNet, net, 1.0e-9) << t;

                    const double trimDb = 20.0 * std::log10 (trimmedWith), compensationDb = 20.0 * std::log10 (gains[i]);
                    for (double tone : toneLevels)
                    {
                        const double louder = std::max (saturated (tone, row.from.trim, row.from.unity ? -row.from.trim : 0.0),
                                                        saturated (tone, row.to.trim, row.to.unity ? -row.to.trim : 0.0));
                        ASSERT_LE (saturated (tone, trimDb, compensationDb), louder + 1.0e-9) << t << ", tone at " << tone << " dBFS";
                    }
                }
            }
            EXPECT_NEAR (lastNet, row.to.net(), 1.0e-9);
        }
}
