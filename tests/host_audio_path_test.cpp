// The audio path through the built VST3 bundle, loaded and driven by the command-line host as a
// DAW would: reported latency against the delay an impulse takes, the master bypass, host block
// sizes and sample precision.

#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>

namespace
{
    using Channels = std::vector<std::vector<float>>;

    // Every stage and filter off, so the output is the delayed input.
    const std::vector<std::string> stagesOff {
        "--param", "tubeBypass=1", "--param", "transBypass=1", "--param", "clipBypass=1",
        "--param", "lowShelfBypass=1", "--param", "highShelfBypass=1", "--param", "hpfBypass=1",
        "--param", "lpfBypass=1", "--param", "amplitudeLfo=0",
    };

    HostRun renderTo (std::vector<std::string> args, const std::string& wav)
    {
        args.insert (args.begin(), { "render", builtBundlePath() });
        args.insert (args.end(), { "--out", wav, "--json" });
        return runHost (args);
    }

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    double maxDifference (const Channels& a, const Channels& b, size_t from)
    {
        double worst = 0.0;
        for (size_t ch = 0; ch < a.size(); ++ch)
            for (size_t i = from; i < a[ch].size(); ++i)
                worst = std::max (worst, (double) std::abs (a[ch][i] - b[ch][i]));
        return worst;
    }
}

TEST (HostAudioPath, ReportedLatencyIsTheDelayAnImpulseTakes)
{
    struct Case { const char* rate; const char* factor; int latency; bool clipper; const char* precision; };
    const Case cases[] = {
        { "44100", "1x", 0, false, "32" }, { "44100", "2x", 97, false, "32" }, { "44100", "4x", 97, false, "32" },
        { "48000", "1x", 0, false, "32" }, { "48000", "2x", 97, false, "32" }, { "48000", "4x", 97, false, "32" },
        { "96000", "1x", 0, false, "32" }, { "96000", "2x", 97, false, "32" }, { "96000", "4x", 97, false, "32" },
        { "44100", "2x", 97, true, "32" }, { "48000", "4x", 97, true, "32" }, { "96000", "1x", 0, true, "32" },
        { "48000", "2x", 97, true, "64" }, { "96000", "4x", 97, false, "64" },
    };

    constexpr int at = 4000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz " << c.factor << (c.clipper ? " clipper on" : "") << " " << c.precision << "-bit");
        std::vector<std::string> args { "--signal", "impulse", "--impulse-at", std::to_string (at), "--level", "-12",
                                        "--seconds", "0.15", "--rate", c.rate, "--precision", c.precision,
                                        "--param", std::string ("oversample=") + c.factor };
        args.insert (args.end(), stagesOff.begin(), stagesOff.end());
        if (c.clipper)
            args.insert (args.end(), { "--param", "clipBypass=0" });

        const auto run = renderTo (args, temporaryPath ("impulse.wav"));
        ASSERT_EQ (run.exitCode, 0) << run.out;
        EXPECT_EQ (run.json["latency"], c.latency);
        for (const auto& channel : run.json["output"])
            EXPECT_EQ (channel["peakIndex"].get<int>(), at + c.latency);
    }
}

TEST (HostAudioPath, MasterBypassReproducesItsInputBitExactly)
{
    // At 1x the bypassed output is the input itself; fed back in as a file, and at 2x and 4x, it
    // comes out again exactly, delayed by the reported latency.
    const std::vector<std::string> common { "--param", "bypass=1", "--rate", "48000", "--block", "256",
                                            "--random-blocks", "1", "--param", "outputTrim=-6" };

    const auto first = temporaryPath ("bypass-1x.wav");
    auto args = common;
    args.insert (args.end(), { "--signal", "noise", "--level", "-10", "--seconds", "0.5", "--seed", "9", "--param", "oversample=1x" });
    const auto run1 = renderTo (args, first);
    ASSERT_EQ (run1.exitCode, 0) << run1.out;
    EXPECT_EQ (run1.json["latency"], 0);
    const auto reference = readFloatWav (first);
    ASSERT_EQ (reference.size(), 2u);
    ASSERT_GT (run1.json["output"][0]["rmsDb"].get<double>(), -20.0);

    struct Case { std::vector<std::string> source; const char* factor; };
    const Case cases[] = {
        { { "--signal", "noise", "--level", "-10", "--seconds", "0.5", "--seed", "9" }, "2x" },
        { { "--signal", "noise", "--level", "-10", "--seconds", "0.5", "--seed", "9" }, "4x" },
        { { "--in", first }, "2x" },
        { { "--in", first, "--precision", "64" }, "4x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        auto a = common;
        a.insert (a.end(), c.source.begin(), c.source.end());
        a.insert (a.end(), { "--param", std::string ("oversample=") + c.factor });
        const auto wav = temporaryPath ("bypass.wav");
        const auto run = renderTo (a, wav);
        ASSERT_EQ (run.exitCode, 0) << run.out;
        ASSERT_EQ (run.json["latency"], 97);

        const auto output = readFloatWav (wav);
        ASSERT_EQ (output.size(), 2u);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i + 97 < output[ch].size(); ++i)
                ASSERT_TRUE (sameBits (output[ch][i + 97], reference[ch][i])) << "channel " << ch << " sample " << i;
    }
}

TEST (HostAudioPath, HostBlockSizesAndPrecisionDoNotChangeTheSound)
{
    // A programme with content across the band through the default settings (drift off: it is
    // random by design; hysteresis off: its gate switches by thresholds, which a rounding
    // difference can move by a sample, so it has its own block-size and precision checks in the
    // processor tests), with a switch that starts a transition at a fixed sample. The host cuts
    // its blocks there, as hosts do at automation points, so it is a block boundary for every
    // block size. From the first sample on, the block sizes must not change the sound: the start
    // fades nothing in, and the transition's silence and fade are counted in samples.
    constexpr int rate = 48000;
    const size_t length = 60000;
    const std::string switchAt = "24000";

    Channels input (2, std::vector<float> (length, 0.0f));
    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / rate;
        input[0][i] = (float) (0.3 * std::sin (2.0 * M_PI * 110.0 * t) + 0.15 * std::sin (2.0 * M_PI * 2750.0 * t)) + 0.05f * uniform (random);
        input[1][i] = (float) (0.25 * std::sin (2.0 * M_PI * 190.0 * t + 1.0)) + 0.05f * uniform (random);
    }
    const auto inputWav = temporaryPath ("programme.wav");
    writeFloatWav (inputWav, input, rate);

    auto renderWith = [&] (std::vector<std::string> options, const std::string& mode)
    {
        options.insert (options.end(), { "--in", inputWav, "--param", "amplitudeLfo=0", "--param", "tubeBypass=0",
                                         "--param", "hysteresis=0", "--param", "modelMode=" + mode,
                                         "--set-at", switchAt + ":hpfTight=1" });
        const auto wav = temporaryPath ("programme-out.wav");
        const auto run = renderTo (options, wav);
        EXPECT_EQ (run.exitCode, 0) << run.out;
        return readFloatWav (wav);
    };

    // The convolution networks work on whole blocks, whose float sums round differently when
    // blocks are cut elsewhere. 64-bit processing differs by float rounding accumulated over the
    // filters.
    struct Mode { const char* name; double blockTolerance; };
    const Mode modes[] = { { "Professional", 1.0e-6 }, { "Standard", 1.0e-6 }, { "Hybrid-", 1.0e-5 } };

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        const auto reference = renderWith ({ "--block", "512" }, mode.name);
        ASSERT_EQ (reference.size(), 2u);
        ASSERT_EQ (reference[0].size(), length);

        double energy = 0.0;
        for (size_t i = 0; i < length; ++i)
            energy += reference[0][i] * reference[0][i];
        EXPECT_GT (energy / (double) length, 1.0e-3);

        struct Case { std::vector<std::string> options; double tolerance; };
        const Case cases[] = {
            { { "--block", "1" }, mode.blockTolerance },
            { { "--block", "37" }, mode.blockTolerance },
            { { "--block", "4096" }, mode.blockTolerance },
            { { "--block", "4096", "--random-blocks", "1", "--seed", "3" }, mode.blockTolerance },
            { { "--block", "512", "--precision", "64" }, 2.0e-5 },
        };

        for (const auto& c : cases)
        {
            const auto output = renderWith (c.options, mode.name);
            ASSERT_EQ (output.size(), 2u);
            EXPECT_LE (maxDifference (reference, output, 0), c.tolerance)
                << c.options[1] << (c.options.size() > 2 ? " " + c.options[2] : "");
        }
    }
}
