// The level tools through the built bundle in the command-line host: the host switches "Compensate
// Gain" on while it plays, and after the measurement the plug-in has written the input trim, and
// switched the one-shot control off and the loudness match on, as the host sees its parameters.

#include "tests/HostTestSupport.h"
#include "tests/PinkFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace
{
    std::string valueText (const HostRun& run, const std::string& name)
    {
        for (const auto& p : run.json["parameters"])
            if (p["name"] == name)
                return p["valueText"];
        return "(no parameter " + name + ")";
    }

    // Half a second of a steady tone, then "Compensate Gain" on: the measurement ends three seconds
    // later, before the render does. The host then stays up a while, as a DAW does, so the
    // plug-in's message thread can write the result.
    HostRun playAndCompensate (const std::string& signal, std::vector<std::string> extra)
    {
        const auto home = temporaryPath ("home");
        fs::create_directories (home);
        std::vector<std::string> args { "render", builtBundlePath(), "--home", home, "--signal", signal,
                                        "--level", "-30", "--seconds", "4", "--set-at", "24000:compensateGain=On",
                                        "--idle-after", "1500", "--print-params", "--json" };
        args.insert (args.end(), extra.begin(), extra.end());
        auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.out;
        EXPECT_TRUE (run.json.is_object()) << run.out;
        return run;
    }
}

TEST (HostLevelTools, CompensateGainOnAMinus30DecibelInputSetsTheInputTrim)
{
    // A sine's level is its peak: -30 dBFS is 12 dB below the reference level of -18 dBFS.
    const auto sine = playAndCompensate ("sine", {});
    EXPECT_EQ (valueText (sine, "Input Trim"), "12.0");
    EXPECT_EQ (valueText (sine, "Compensate Gain"), "Off");
    EXPECT_EQ (valueText (sine, "Loudness Match"), "On");

    // With the reference level -20 dBFS, from the saved options.
    const auto options = temporaryPath ("reference-20.xml");
    std::ofstream (options) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters refLevel=\"0\"/>\n";
    const auto lower = playAndCompensate ("sine", { "--plugin-state-xml", options });
    EXPECT_EQ (valueText (lower, "Input Trim"), "10.0");

    // Noise at -30 dBFS RMS reads 3 dB higher, as a sine of that RMS would peak; the host's noise
    // differs between the channels, and the louder of each chunk's two readings counts, a tenth
    // of a decibel above either.
    const auto noise = playAndCompensate ("noise", {});
    EXPECT_EQ (valueText (noise, "Input Trim"), "8.9");

    // With the clipper after the output trim the loudness match stays off.
    const auto clipped = playAndCompensate ("sine", { "--param", "clipPostOutput=On" });
    EXPECT_EQ (valueText (clipped, "Input Trim"), "12.0");
    EXPECT_EQ (valueText (clipped, "Loudness Match"), "Off");
}

//==================================================================================================
namespace
{
    using Channels = std::vector<std::vector<float>>;

    // The input trim "Compensate Gain" sets for this input (at 48 kHz, switched on 0.5 s in), in
    // dB; with the stages off, which the measurement does not hear.
    double compensatedTrim (const Channels& input, int blockSize)
    {
        const auto in = temporaryPath ("level.wav");
        writeFloatWav (in, input, 48000);
        const auto home = temporaryPath ("home");
        fs::create_directories (home);
        const auto run = runHost ({ "render", builtBundlePath(), "--home", home, "--in", in, "--rate", "48000",
                                    "--block", std::to_string (blockSize), "--set-at", "24000:compensateGain=On",
                                    "--param", "transBypass=On", "--param", "clipBypass=On",
                                    "--idle-after", "1500", "--print-params", "--json" });
        EXPECT_EQ (run.exitCode, 0) << run.out;
        for (const auto& p : run.json["parameters"])
            if (p["name"] == "Input Trim")
                return p["value"].get<double>() * 48.0 - 24.0;
        ADD_FAILURE() << "no input trim in " << run.out;
        return 0.0;
    }

    // Pink noise at the given RMS.
    std::vector<float> pinkNoise (size_t length, double rms, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> white (-1.0, 1.0);
        testsignals::PinkFilter pink;
        std::vector<double> s (length);
        double sum = 0.0;
        for (auto& v : s)
        {
            v = pink (white (random));
            sum += v * v;
        }
        std::vector<float> out (length);
        const double scale = rms / std::sqrt (sum / (double) length);
        for (size_t i = 0; i < length; ++i)
            out[i] = (float) (s[i] * scale);
        return out;
    }
}

// The measurement reads the louder channel's level chunk by chunk, in chunks counted in samples:
// a tone reads the same on both channels, on one of them, or moving from one to the other every
// quarter second, whatever the host's block size. (Before, the channels were averaged over the
// whole run first: the tone moving between them read 3 dB low and set +12 dB instead of +9 dB,
// and the chunks were the host's blocks.)
TEST (HostLevelTools, CompensateGainReadsTheLouderChannelWhateverTheBlocks)
{
    constexpr int rate = 48000;
    const size_t length = 4 * rate;
    // -30 dBFS RMS: a sine of -27 dBFS peak, 9 dB below the reference level.
    const double peak = std::pow (10.0, -27.0 / 20.0);

    auto tone = [&] (const char* placement)
    {
        const std::string where (placement);
        Channels x (2, std::vector<float> (length, 0.0f));
        for (size_t i = 0; i < length; ++i)
        {
            const auto v = (float) (peak * std::sin (2.0 * M_PI * 440.0 * (double) i / rate));
            const bool left = where == "both" || where == "left" || (where == "alternating" && (i / (rate / 4)) % 2 == 0);
            const bool right = where == "both" || where == "right" || (where == "alternating" && (i / (rate / 4)) % 2 == 1);
            x[0][i] = left ? v : 0.0f;
            x[1][i] = right ? v : 0.0f;
        }
        return x;
    };

    for (const char* placement : { "both", "left", "right", "alternating" })
        for (const int block : { 32, 512, 4096 })
            EXPECT_NEAR (compensatedTrim (tone (placement), block), 9.0, 0.1) << placement << ", blocks of " << block;
}

// Pink noise with independent channels reads a little louder than the same noise on both: in each
// chunk the louder of two noisy readings counts. By as much as the chunks' spread allows, under a
// decibel; never quieter.
TEST (HostLevelTools, CompensateGainOnIndependentPinkNoiseReadsAtMostADecibelAboveIdenticalChannels)
{
    constexpr size_t length = 4 * 48000;
    const auto left = pinkNoise (length, std::pow (10.0, -30.0 / 20.0), 11);
    const auto right = pinkNoise (length, std::pow (10.0, -30.0 / 20.0), 12);

    const double identical = compensatedTrim ({ left, left }, 512);
    const double independent = compensatedTrim ({ left, right }, 512);
    EXPECT_NEAR (identical, 9.0, 0.2);
    EXPECT_LE (independent, identical);
    EXPECT_GE (independent, identical - 1.0);
}
