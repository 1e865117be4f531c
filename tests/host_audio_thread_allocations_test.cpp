// The audio thread as a DAW drives it through the bundle: every allocation and free it makes inside
// the plug-in's process calls is counted by the host (the whole C allocator, aligned new and delete
// included), over every model mode and oversampling factor, with the level tools measuring and
// parameters moving. There must be none.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
    // A render of `seconds` in which the model mode steps through all seven modes twice, the
    // oversampling factor turns over at its own pace, both level tools measure from the start (for
    // three seconds, then hand their results over) and the continuous controls move every
    // `movePeriod` seconds (the host ends a block at each change).
    std::vector<std::string> busySession (double rate, double seconds, double movePeriod)
    {
        std::vector<std::string> args { "--rate", std::to_string ((int) rate), "--seconds", std::to_string (seconds),
                                        "--signal", "noise", "--level", "-12", "--count-allocations", "--json",
                                        "--param-norm", "tubeBypass=0", "--param-norm", "compensateGain=1",
                                        "--param-norm", "loudnessMatch=1", "--param-norm", "analogExpansion=0.6",
                                        "--param-norm", "amplitudeLfo=0.8" };
        const auto at = [rate] (double t) { return std::to_string ((long long) (t * rate)); };
        const auto set = [&args] (const std::string& when, const std::string& id, double value)
        {
            args.push_back ("--set-norm-at");
            args.push_back (when + ":" + id + "=" + std::to_string (value));
        };

        const double modeStep = seconds / 14.0;
        for (int i = 0; i < 14; ++i)
            set (at (i * modeStep), "modelMode", (i % 7) / 6.0);
        for (int i = 0; seconds > i * 0.3; ++i)
            set (at (i * 0.3), "oversample", ((i + 1) % 3) / 2.0);

        std::mt19937 random (7);
        std::uniform_real_distribution<double> value (0.0, 1.0);
        for (double t = movePeriod; t < seconds; t += movePeriod)
            for (const char* id : { "tubeDrive", "transTolerance", "hysteresis", "hysteresisBloom", "dryWet",
                                    "lpfResonance", "hpfResonance", "analogClipChar", "lowShelfGain", "outputTrim" })
                set (at (t), id, value (random));
        return args;
    }

    nlohmann::json countedRender (const std::vector<std::string>& options)
    {
        std::vector<std::string> args { "render", builtBundlePath() };
        args.insert (args.end(), options.begin(), options.end());
        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.out;
        return run.json["audioThreadAllocations"];
    }
}

TEST (HostAudioThreadAllocations, NoneInsideProcessAtAnyRateBlockSizeOrMode)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
    };

    auto session = [] (double rate, std::vector<std::string> extra, double movePeriod = 0.05)
    {
        auto args = busySession (rate, 3.4, movePeriod);
        args.insert (args.end(), extra.begin(), extra.end());
        return args;
    };

    const Case cases[] = {
        { "44.1 kHz, blocks of 1 to 4096", session (44100, { "--block", "4096", "--random-blocks", "1" }) },
        { "48 kHz, blocks of 1 to 4096", session (48000, { "--block", "4096", "--random-blocks", "1" }) },
        { "48 kHz, 64-bit, blocks of 1 to 4096", session (48000, { "--block", "4096", "--random-blocks", "1", "--precision", "64" }) },
        { "96 kHz, blocks of 1 to 4096", session (96000, { "--block", "4096", "--random-blocks", "1" }) },
        { "48 kHz, blocks of 4096", session (48000, { "--block", "4096" }, 0.25) },
        { "48 kHz, blocks of 1", { "--rate", "48000", "--block", "1", "--seconds", "0.2", "--signal", "noise",
                                   "--count-allocations", "--json", "--param-norm", "tubeBypass=0",
                                   "--set-norm-at", "4800:modelMode=0.5", "--set-norm-at", "6000:oversample=1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto counted = countedRender (c.options);
        ASSERT_TRUE (counted.is_object());
        EXPECT_GT (counted["blocks"].get<long>(), 10);
        EXPECT_EQ (counted["allocations"], 0) << counted.dump();
        EXPECT_EQ (counted["frees"], 0) << counted.dump();
    }
}

// The counted path hands the plug-in each change under the VST3 ID of the parameter the host
// found, however the command named it: by the plug-in's own ID or by the VST3 ID the info command
// lists. Both paths then render the same.
TEST (HostAudioThreadAllocations, AChangeNamedByItsVst3IdTakesEffectOnEitherPath)
{
    const auto info = runHost ({ "info", builtBundlePath(), "--json" });
    ASSERT_EQ (info.exitCode, 0) << info.out;
    std::string outputTrimId;
    for (const auto& parameter : info.json["parameters"])
        if (parameter["name"] == "Output Trim")
            outputTrimId = parameter["id"].get<std::string>();
    ASSERT_FALSE (outputTrimId.empty());

    auto rmsOf = [] (const std::string& named, bool counted)
    {
        std::vector<std::string> args { "render", builtBundlePath(), "--rate", "48000", "--block", "256", "--seconds", "0.5",
                                        "--signal", "sine", "--level", "-12", "--json" };
        if (! named.empty())
            args.insert (args.end(), { "--set-at", "12000:" + named + "=-24" });
        if (counted)
            args.push_back ("--count-allocations");
        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.out;
        return run.json["output"][0]["rmsDb"].get<double>();
    };

    const double unchanged = rmsOf ("", true);
    const double byName = rmsOf ("outputTrim", false);
    EXPECT_LT (byName, unchanged - 2.0);   // half the render 24 dB down: about 3 dB less in all
    for (bool counted : { false, true })
        for (const auto& named : { std::string ("outputTrim"), outputTrimId })
        {
            SCOPED_TRACE (named + (counted ? ", counted" : ""));
            EXPECT_NEAR (rmsOf (named, counted), byName, 0.01);
        }

    // A name the plug-in does not know is refused on either path.
    for (bool counted : { false, true })
    {
        std::vector<std::string> args { "render", builtBundlePath(), "--seconds", "0.1", "--signal", "sine",
                                        "--set-at", "100:noSuchParameter=1" };
        if (counted)
            args.push_back ("--count-allocations");
        const auto run = runHost (args);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_NE (run.out.find ("unknown parameter noSuchParameter"), std::string::npos) << run.out;
    }
}
