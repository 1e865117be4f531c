// Starts and restarts through the built bundle in the command-line host, as a DAW drives it: the
// first samples after preparation are not lost, and nothing heard before the master bypass comes
// back after it is released.

#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Channels = std::vector<std::vector<float>>;

    Channels renderWithoutDrift (std::vector<std::string> args)
    {
        const auto wav = temporaryPath ("render.wav");
        args.insert (args.begin(), { "render", builtBundlePath() });
        args.insert (args.end(), { "--out", wav, "--json", "--param", "amplitudeLfo=0", "--param", "tubeBypass=0" });
        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.out;
        return readFloatWav (wav);
    }

    double largestDifference (const Channels& a, size_t fromA, const Channels& b, size_t fromB, size_t count)
    {
        double worst = 0.0;
        for (size_t ch = 0; ch < a.size(); ++ch)
            for (size_t i = 0; i < count; ++i)
                worst = std::max (worst, (double) std::abs (a[ch][fromA + i] - b[ch][fromB + i]));
        return worst;
    }

    size_t peakIndex (const std::vector<float>& x)
    {
        size_t best = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (std::abs (x[i]) > std::abs (x[best]))
                best = i;
        return best;
    }
}

TEST (HostStart, TheFirstSamplesSoundAsAfterAnySilence)
{
    // An impulse at the very start, or 200 samples in, comes out as it does after 2.048 s of
    // silence (a whole number of host blocks of either size): a prepared plug-in loses nothing of
    // its first block and fades nothing in.
    constexpr int rate = 48000, latency = 97;
    constexpr size_t lead = 98304, length = 4800;

    for (const char* mode : { "Hybrid-", "Professional" })
        for (const char* block : { "64", "1024" })
            for (size_t at : { (size_t) 0, (size_t) 200 })
            {
                SCOPED_TRACE (testing::Message() << mode << ", blocks of " << block << ", impulse at " << at);
                const std::vector<std::string> common { "--signal", "impulse", "--level", "-6", "--block", block,
                                                        "--param", std::string ("modelMode=") + mode };

                auto args = common;
                args.insert (args.end(), { "--impulse-at", std::to_string (at), "--seconds", std::to_string ((double) length / rate) });
                const auto fresh = renderWithoutDrift (args);

                args = common;
                args.insert (args.end(), { "--impulse-at", std::to_string (lead + at),
                                           "--seconds", std::to_string ((double) (lead + length) / rate) });
                const auto afterSilence = renderWithoutDrift (args);

                ASSERT_EQ (fresh.size(), 2u);
                ASSERT_EQ (fresh[0].size(), length);
                ASSERT_EQ (afterSilence[0].size(), lead + length);
                EXPECT_EQ (peakIndex (fresh[0]), at + latency);
                EXPECT_GT (std::abs (fresh[0][at + latency]), 0.1f);
                EXPECT_LE (largestDifference (fresh, 0, afterSilence, lead, length), 1.0e-6);
            }
}

TEST (HostRestart, NothingFromBeforeTheBypassComesBackAfterItsRelease)
{
    // An impulse 24 samples before the master bypass is engaged is still inside the oversamplers,
    // the filters and the networks then. Released 1024 samples later, in 32-sample host blocks
    // (shorter than the latency), the plug-in must continue as if the impulse had never been: the
    // same as the same render without it, from the release on.
    for (const char* mode : { "Hybrid-", "Professional", "Standard" })
    {
        SCOPED_TRACE (mode);
        auto renderWith = [&] (const char* signal)
        {
            return renderWithoutDrift ({ "--signal", signal, "--impulse-at", "1000", "--level", "0", "--seconds", "0.5",
                             "--block", "32", "--param", std::string ("modelMode=") + mode,
                             "--set-at", "1024:bypass=1", "--set-at", "2048:bypass=0" });
        };

        const auto heard = renderWith ("impulse");
        const auto silent = renderWith ("silence");
        ASSERT_EQ (heard.size(), 2u);
        ASSERT_EQ (heard[0].size(), silent[0].size());
        EXPECT_EQ (largestDifference (heard, 2048, silent, 2048, heard[0].size() - 2048), 0.0);
    }
}
