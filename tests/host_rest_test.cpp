// The sound depends on the music, not on the instance's history: the built bundle in the
// command-line host, as a DAW drives it, with the drift off (it is random by design), the tube
// stage on (so both stages' networks run) and every other control at its default (the hysteresis
// on). Every model mode at 1x, 2x and 4x, at 44.1 and
// 96 kHz, on stereo material with different content per channel (noise on one side, a low tone
// and noise on the other, so the hysteresis divides and gates):
// - a fresh instance, and instances that idled 0.5 s, 1 s and 2 s on silence before the music,
//   give the same output (before, the hysteresis turned last-bit differences of the networks'
//   rest into differences up to -34 dBFS, and a fresh instance differed from one that idled);
// - host blocks of 1, 37, 512 and 4096 samples, and blocks of random length, give the same
//   output from the first sample on.
// The renders are short, and the idle silence costs little: networks at rest stop stepping. Each
// factor's renders run in one run of the host, every one with a fresh instance.

#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    using Channels = std::vector<std::vector<float>>;

    // Noise on the left, a 70 Hz tone under quieter noise on the right, after leadIn samples of
    // silence.
    Channels material (int rate, size_t leadIn)
    {
        const size_t length = (size_t) (0.25 * rate);
        Channels x (2, std::vector<float> (leadIn + length, 0.0f));
        std::mt19937 random (7);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (size_t i = 0; i < length; ++i)
        {
            x[0][leadIn + i] = 0.1f * uniform (random);
            x[1][leadIn + i] = (float) (0.3 * std::sin (2.0 * M_PI * 70.0 * (double) i / rate)) + 0.05f * uniform (random);
        }
        return x;
    }

    double largestDifferenceFromStart (const Channels& a, size_t fromA, const Channels& b, size_t count)
    {
        double worst = 0.0;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < count; ++i)
                worst = std::max (worst, (double) std::abs (a[ch][fromA + i] - b[ch][i]));
        return worst;
    }

    using Configuration = std::tuple<int, const char*>;

    class HostRest : public ::testing::TestWithParam<Configuration>
    {
    };
}

TEST_P (HostRest, IdleSilenceAndHostBlocksLeaveTheSoundAsItIs)
{
    const auto [rate, mode] = GetParam();
    const auto cache = temporaryPath ("plugin-cache.xml");

    const auto music = material (rate, 0);
    const size_t length = music[0].size();
    const auto musicWav = temporaryPath ("material.wav");
    writeFloatWav (musicWav, music, rate);

    const std::vector<double> idles { 0.5, 1.0, 2.0 };
    std::vector<std::string> idledWavs;
    for (const double idle : idles)
    {
        idledWavs.push_back (temporaryPath ("idled.wav"));
        writeFloatWav (idledWavs.back(), material (rate, (size_t) (idle * rate)), rate);
    }

    const std::vector<std::vector<std::string>> blocks {
        { "--block", "1" }, { "--block", "37" }, { "--block", "4096" },
        { "--block", "4096", "--random-blocks", "1", "--seed", "3" },
    };

    for (const std::string oversample : { "1x", "2x", "4x" })
    {
        SCOPED_TRACE (oversample);

        // Every render a fresh instance, all in one run of the host: the music in 512-sample
        // blocks, after each idle time, then in the other block sizes.
        std::vector<std::string> args { "render", builtBundlePath(), "--rate", std::to_string (rate), "--plugin-cache", cache,
                                        "--param", "amplitudeLfo=0", "--param", "tubeBypass=0",
                                        "--param", std::string ("modelMode=") + mode, "--param", "oversample=" + oversample,
                                        "--block", "512", "--in", musicWav };
        std::vector<std::string> outputs;
        auto take = [&] (std::vector<std::string> options)
        {
            if (! outputs.empty())
                args.push_back ("--then");
            outputs.push_back (temporaryPath ("output.wav"));
            options.insert (options.end(), { "--out", outputs.back() });
            args.insert (args.end(), options.begin(), options.end());
        };
        take ({});
        for (const auto& wav : idledWavs)
            take ({ "--in", wav });
        for (const auto& block : blocks)
        {
            auto options = block;
            options.insert (options.end(), { "--in", musicWav, "--random-blocks", block.size() > 2 ? "1" : "0" });
            take (options);
        }
        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.out;

        const auto fresh = readFloatWav (outputs[0]);
        ASSERT_EQ (fresh.size(), 2u);
        ASSERT_EQ (fresh[0].size(), length);

        double energy = 0.0;
        for (const auto& channel : fresh)
            for (const auto v : channel)
                energy += (double) v * v;
        EXPECT_GT (energy / (double) length, 1.0e-3) << "the music comes through";

        for (size_t k = 0; k < idles.size(); ++k)
        {
            const auto leadIn = (size_t) (idles[k] * rate);
            const auto idled = readFloatWav (outputs[1 + k]);
            ASSERT_EQ (idled[0].size(), leadIn + length);
            EXPECT_LE (largestDifferenceFromStart (idled, leadIn, fresh, length), 1.0e-6) << "after " << idles[k] << " s of silence";
        }

        for (size_t k = 0; k < blocks.size(); ++k)
        {
            const auto output = readFloatWav (outputs[1 + idles.size() + k]);
            ASSERT_EQ (output[0].size(), length);
            EXPECT_EQ (largestDifferenceFromStart (output, 0, fresh, length), 0.0)
                << "blocks of " << blocks[k][1] << (blocks[k].size() > 2 ? " (random)" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryModelModeAtTwoRates, HostRest,
                          ::testing::Combine (::testing::Values (44100, 96000),
                                              ::testing::Values ("Standard", "Hybrid-", "Hybrid", "Hybrid+", "Professional",
                                                                 "Professional+", "Extreme")),
                          [] (const ::testing::TestParamInfo<Configuration>& info)
                          {
                              std::string name;
                              for (const char* c = std::get<1> (info.param); *c != 0; ++c)
                                  name += *c == '+' ? std::string ("Plus") : *c == '-' ? std::string ("Minus")
                                                                                       : std::string (1, *c);
                              return name + "At" + std::to_string (std::get<0> (info.param));
                          });
