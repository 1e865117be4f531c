/*
 * Runs the built bundle through the command-line host and checks what a host would see: identity
 * and factory, bus layouts, the parameter list, finite audio in several render setups, channel
 * counts taken from WAV files, a state round trip, and the audio written to disk. The info()
 * helper runs the host once in info mode and caches its JSON for every test that reads the static
 * description. Each render test launches its own host run. findParameter looks up entries by
 * display name in any parameter list the host prints.
 */
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The function-local static means the host runs only on the first call in the test process,
    // and later tests share its JSON. A failed run is reported only in the first caller, so every
    // caller asserts is_object before reading fields.
    const nlohmann::json& info()
    {
        static const nlohmann::json cached = []
        {
            auto run = runHost ({ "info", builtBundlePath(), "--json" });
            EXPECT_EQ (run.exitCode, 0) << run.out;
            return run.json;
        }();
        return cached;
    }

    // This is a linear search on the "name" field, and the first match wins. It returns a pointer
    // into the list, which stays valid while the list does, or nullptr when no entry matches.
    const nlohmann::json* findParameter (const nlohmann::json& list, const std::string& name)
    {
        for (const auto& p : list)
            if (p["name"] == name)
                return &p;
        return nullptr;
    }
}

TEST (HostPlugin, FactoryAndIdentity)
{
    const auto& i = info();
    ASSERT_TRUE (i.is_object()) << "the host printed no JSON";

    EXPECT_EQ (i["name"], "QEM-404 Meridane");
    EXPECT_EQ (i["manufacturer"], "Tollvane");
    EXPECT_EQ (i["version"], "1.3.0");
    EXPECT_EQ (i["format"], "VST3");
    EXPECT_EQ (i["isInstrument"], false);
    EXPECT_EQ (i["acceptsMidi"], false);
    EXPECT_EQ (i["producesMidi"], false);
    EXPECT_EQ (i["supportsDouble"], true);
    EXPECT_EQ (i["hasEditor"], true);
    // A single program is not published as a program list, so hosts see no program parameter.
    EXPECT_LE (i["numPrograms"].get<int>(), 1);

    const auto& factory = i["factory"];
    ASSERT_EQ (factory["ok"], true) << factory.dump();
    EXPECT_EQ (factory["vendor"], "Tollvane");
    EXPECT_EQ (factory["url"], "");
    EXPECT_EQ (factory["email"], "");

    // The framework version we build on registers the processor and the controller classes.
    const auto& classes = factory["classes"];
    // The checks index the classes by position, so the processor class must come first and the
    // controller second.
    ASSERT_EQ (classes.size(), 2u);
    EXPECT_EQ (classes[0]["category"], "Audio Module Class");
    EXPECT_EQ (classes[1]["category"], "Component Controller Class");
    for (const auto& c : classes)
    {
        EXPECT_EQ (c["name"], "QEM-404 Meridane");
        EXPECT_EQ (c["vendor"], "Tollvane");
        EXPECT_EQ (c["version"], "1.3.0");
        EXPECT_EQ (c["subCategories"], "Fx");
        EXPECT_EQ (c["sdkVersion"], "VST 3.7.2");
    }
}

TEST (HostPlugin, BusLayoutsAsHostsNegotiateThem)
{
    const auto& i = info();
    ASSERT_TRUE (i.is_object());
    EXPECT_EQ (i["inputChannels"], 2);
    EXPECT_EQ (i["outputChannels"], 2);

    // The map is keyed as "input -> output", for example "Mono -> Stereo". If the host omitted a
    // pair, at() throws and the test fails instead of quietly reading false.
    std::map<std::string, bool> accepted;
    for (const auto& l : i["layouts"])
        accepted[l["input"].get<std::string>() + " -> " + l["output"].get<std::string>()] = l["accepted"];

    EXPECT_TRUE (accepted.at ("Mono -> Mono"));
    EXPECT_TRUE (accepted.at ("Mono -> Stereo"));
    EXPECT_TRUE (accepted.at ("Stereo -> Stereo"));
    EXPECT_FALSE (accepted.at ("Stereo -> Mono"));
    EXPECT_FALSE (accepted.at ("5.1 Surround -> 5.1 Surround"));
}

TEST (HostPlugin, ParametersTheHostSees)
{
    const auto& i = info();
    ASSERT_TRUE (i.is_object());
    const auto& params = i["parameters"];

    // The plug-in's own bypass serves the host, so the wrapper adds neither bypass nor program.
    ASSERT_EQ (params.size(), 53u);
    EXPECT_EQ (params[0]["name"], "Input Trim");
    EXPECT_EQ (params[52]["name"], "Model Mode");
    // The bypass index the host reports must point at the plug-in's own bypass, not at one the
    // wrapper adds.
    EXPECT_EQ (i["bypassParameterIndex"], 39);
    EXPECT_EQ (params[39]["name"], "Main Bypass");

    // Units show up in one of two places. Some parameters put the unit in the value text, like
    // "50.0 %" with an empty label. Others keep bare text and put the unit in the label, like
    // "0.0" with "dB". Both must stay as they are.
    struct Case { const char* name; const char* defaultText; const char* label; };
    const Case cases[] = {
        { "Input Trim", "0.0", "dB" },
        { "Tube Drive", "50.0 %", "" },
        { "Hysteresis", "2.5", "" },
        { "LPF Resonance", "50.0", "%" },
        { "Analog Clip Ceiling", "0.0 dBFS", "" },
        { "Clip Drive", "0.0 dB", "" },
        { "Model Mode", "Hybrid-", "" },
        { "Oversampling", "2x", "" },
        { "Tube Bypass", "On", "" },
    };

    for (const auto& c : cases)
    {
        const auto* p = findParameter (params, c.name);
        ASSERT_NE (p, nullptr) << c.name;
        EXPECT_EQ ((*p)["defaultText"], c.defaultText) << c.name;
        EXPECT_EQ ((*p)["label"], c.label) << c.name;
        EXPECT_EQ ((*p)["automatable"], true) << c.name;
    }
}

TEST (HostPlugin, RendersFiniteAudioInBothPrecisionsAndAnyBlockSize)
{
    struct Case { std::vector<std::string> extra; };
    const Case cases[] = {
        { { "--precision", "32", "--block", "512" } },
        { { "--precision", "64", "--block", "512" } },
        { { "--precision", "32", "--block", "1" } },
        { { "--precision", "32", "--block", "4096", "--random-blocks", "1" } },
        { { "--precision", "64", "--block", "37", "--offline" } },
        { { "--channels", "1:2", "--block", "256" } },
        { { "--channels", "1:1", "--block", "256" } },
    };

    for (const auto& c : cases)
    {
        std::vector<std::string> args { "render", builtBundlePath(), "--signal", "sine", "--seconds", "0.5",
                                        "--level", "-6", "--json" };
        // The extra flags of each case follow the common ones, so a case can add to the shared
        // render setup.
        args.insert (args.end(), c.extra.begin(), c.extra.end());
        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.out;
        ASSERT_TRUE (run.json.is_object()) << run.out;

        // Half a second at the host's default rate gives 0.5 × 48000 = 24000 samples. The count
        // must hold for any block size, even 37, which does not divide 24000.
        EXPECT_EQ (run.json["samples"], 24000);
        for (const auto& channel : run.json["output"])
        {
            EXPECT_EQ (channel["finite"], true);
            // A -6 dB sine must come out well above -60 dB RMS, which rules out silent output as
            // well as NaN or infinite output.
            EXPECT_GT (channel["rmsDb"].get<double>(), -60.0);
        }
    }
}

TEST (HostPlugin, AWavFileBringsItsChannelsAndAChannelOptionThatContradictsItIsRefused)
{
    const auto mono = temporaryPath ("mono.wav");
    const auto stereo = temporaryPath ("stereo.wav");
    // The tone holds 4800 samples, which is 0.1 s at 48000 Hz. The mono file gets one channel and
    // the stereo file two.
    const std::vector<float> tone (4800, 0.25f);
    writeFloatWav (mono, { tone }, 48000);
    writeFloatWav (stereo, { tone, tone }, 48000);

    struct Case { std::string file; std::vector<std::string> channels; int inputs, outputs; };
    const Case cases[] = {
        { mono, {}, 1, 2 },                           // the file's count in, the default out
        { stereo, {}, 2, 2 },
        { mono, { "--channels", "1:1" }, 1, 1 },
        { stereo, { "--channels", "2:2" }, 2, 2 },
        { stereo, { "--channels", "1:1" }, 0, 0 },    // the file has two: refused, not fed in
        { mono, { "--channels", "2:2" }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        std::vector<std::string> args { "render", builtBundlePath(), "--in", c.file, "--json" };
        args.insert (args.end(), c.channels.begin(), c.channels.end());
        const auto run = runHost (args);
        // The trace names the file plus the value after --channels, for example "1:1", so a
        // failure shows which case broke.
        SCOPED_TRACE (c.file + (c.channels.empty() ? "" : " " + c.channels[1]));

        if (c.inputs == 0)
        {
            // A case with zero inputs must be refused. The host exits with 2 and names the clash
            // between the file and --channels.
            EXPECT_EQ (run.exitCode, 2) << run.out;
            EXPECT_NE (run.out.find ("but --channels asks for"), std::string::npos) << run.out;
            continue;
        }

        ASSERT_EQ (run.exitCode, 0) << run.out;
        EXPECT_EQ (run.json["input"].size(), (size_t) c.inputs);
        EXPECT_EQ (run.json["output"].size(), (size_t) c.outputs);
    }
}

TEST (HostPlugin, ParametersSetByIdAndStateSurvivesAFreshInstance)
{
    const auto state = temporaryPath ("state.bin");

    // Parameters are set by ID here and read back by display name. The clip ceiling is given as
    // text with its unit, "-6 dBFS", which checks that the host parses the unit.
    auto first = runHost ({ "render", builtBundlePath(), "--signal", "silence", "--seconds", "0.1",
                            "--param", "tubeDrive=75", "--param", "modelMode=Extreme",
                            "--param", "analogClipCeil=-6 dBFS", "--param", "outputTrim=-3.5",
                            "--state-out", state, "--print-params", "--json" });
    ASSERT_EQ (first.exitCode, 0) << first.out;

    auto second = runHost ({ "render", builtBundlePath(), "--signal", "silence", "--seconds", "0.1",
                             "--state-in", state, "--print-params", "--json" });
    ASSERT_EQ (second.exitCode, 0) << second.out;

    struct Case { const char* name; const char* text; };
    const Case cases[] = {
        { "Tube Drive", "75.0 %" },
        { "Model Mode", "Extreme" },
        { "Analog Clip Ceiling", "-6.0 dBFS" },
        { "Output Trim", "-3.5" },
        { "Transformer Tolerance", "50.0 %" },
    };

    // The first run shows that the IDs were applied. The second run shows that the values came
    // back from the state file alone. Transformer Tolerance is never set, so its default must
    // survive the round trip too.
    for (const auto* run : { &first, &second })
    {
        for (const auto& c : cases)
        {
            const auto* p = findParameter (run->json["parameters"], c.name);
            ASSERT_NE (p, nullptr) << c.name;
            EXPECT_EQ ((*p)["valueText"], c.text) << c.name;
        }
    }
}

TEST (HostPlugin, WritesTheRenderedAudio)
{
    const auto wav = temporaryPath ("impulse.wav");
    // The impulse comes after the fade-in that follows the start of playback.
    const auto run = runHost ({ "render", builtBundlePath(), "--signal", "impulse", "--impulse-at", "2000",
                                "--level", "-6", "--seconds", "0.25", "--rate", "44100", "--out", wav, "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.out;

    double rate = 0.0;
    // The sample rate comes back through the out-parameter. 0.25 s at 44100 Hz gives 11025 frames
    // per channel.
    const auto channels = readFloatWav (wav, &rate);
    ASSERT_EQ (channels.size(), 2u);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (channels[0].size(), 11025u);

    // The peak must land at the impulse position shifted by the reported latency. With a latency
    // of 0 the expected index is 2000, and with a latency of 64 it is 2064.
    const int latency = run.json["latency"];
    for (const auto& channel : run.json["output"])
        EXPECT_EQ (channel["peakIndex"].get<int>(), 2000 + latency);
}
