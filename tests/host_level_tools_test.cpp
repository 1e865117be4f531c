// The level tools through the built bundle in the command-line host: the host switches "Compensate
// Gain" on while it plays, and after the measurement the plug-in has written the input trim, and
// switched the one-shot control off and the loudness match on, as the host sees its parameters.

#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

    // Noise at -30 dBFS RMS reads 3 dB higher, as a sine of that RMS would peak.
    const auto noise = playAndCompensate ("noise", {});
    EXPECT_EQ (valueText (noise, "Input Trim"), "9.0");

    // With the clipper after the output trim the loudness match stays off.
    const auto clipped = playAndCompensate ("sine", { "--param", "clipPostOutput=On" });
    EXPECT_EQ (valueText (clipped, "Input Trim"), "12.0");
    EXPECT_EQ (valueText (clipped, "Loudness Match"), "Off");
}
