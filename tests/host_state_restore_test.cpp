// The built bundle as a validator and a misbehaving host see it: after random values (between the
// steps of switches and choices), a save, other random values and a restore, every parameter holds
// what a fresh instance holds after the same restore; and values that are no number leave every
// parameter finite and where it was.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{
    const std::string linkSwitches = "bypassLinked,tubeLink,transLink,expansionLink,clipLink,hysteresisLink,filterLink,"
                                     "lpfLink,lowShelfLink,highShelfLink";
}

TEST (HostStateRestore, EveryParameterComesBackExactlyWithAndWithoutTheLinks)
{
    for (const auto& [links, seed] : { std::pair { "--keep-off", "31" }, std::pair { "--keep-on", "32" } })
    {
        const auto run = runHost ({ "restore-check", builtBundlePath(), "--home", freshHome(), "--seeds", "24", "--seed", seed,
                                    links, linkSwitches, "--json" },
                                  {}, { "timeout", "300" });
        ASSERT_EQ (run.exitCode, 0) << run.out;
        ASSERT_TRUE (run.json.is_object()) << run.out;
        ASSERT_EQ (run.json["rounds"].size(), 24u) << run.out;

        for (const auto& round : run.json["rounds"])
        {
            SCOPED_TRACE (testing::Message() << links << ", round " << round["round"]);
            EXPECT_EQ (round["compared"], 53);
            EXPECT_TRUE (round["mismatches"].empty()) << round["mismatches"].dump (1);
            EXPECT_TRUE (round["offStep"].empty()) << round["offStep"].dump (1);
            EXPECT_EQ (round["documentsMatch"], true);
        }
        EXPECT_EQ (run.json["mismatches"], 0);
    }
}

TEST (HostStateRestore, ValuesThatAreNoNumberLeaveEveryParameterFiniteAndWhereItWas)
{
    const auto home = freshHome();
    const auto info = runHost ({ "info", builtBundlePath(), "--home", home, "--json" });
    ASSERT_TRUE (info.json.is_object()) << info.out;

    // The same home, untouched: what every parameter holds before anything is sent.
    const auto baseline = runHost ({ "render", builtBundlePath(), "--home", home, "--signal", "silence", "--seconds", "0.05",
                                     "--print-params", "--print-plugin-state", "--json" });
    ASSERT_TRUE (baseline.json.is_object()) << baseline.out;

    // Each parameter in turn gets a value that is no number while the host plays, each at a block
    // boundary of its own (the host hands it to the plug-in's controller and to its audio
    // processing); before playing, every one gets NaN too. Then the host stays open, as a DAW does.
    auto sendEach = [&] (std::vector<const char*> values)
    {
        std::vector<std::string> args { "render", builtBundlePath(), "--home", home, "--signal", "noise", "--level", "-12",
                                        "--seconds", "1", "--block", "256", "--idle-after", "300",
                                        "--print-params", "--print-plugin-state", "--json" };
        int at = 0;
        for (const char* value : values)
            for (const auto& p : info.json["parameters"])
            {
                args.insert (args.end(), { "--set-norm-at", std::to_string (at) + ":" + p["id"].get<std::string>() + "=" + value });
                at += 256;
            }
        for (const auto& p : info.json["parameters"])
            args.insert (args.end(), { "--param-norm", p["id"].get<std::string>() + "=" + values.front() });

        auto run = runHost (args, {}, { "timeout", "120" });
        EXPECT_EQ (run.exitCode, 0) << run.out;
        EXPECT_TRUE (run.json.is_object()) << run.out;
        for (const auto& channel : run.json["output"])
            EXPECT_EQ (channel["finite"], true);
        return run;
    };

    // NaN: refused on every path; the host shows the value each parameter kept, which it was told,
    // and the plug-in saves the numbers it had.
    const auto nan = sendEach ({ "nan" });
    ASSERT_EQ (nan.json["parameters"].size(), baseline.json["parameters"].size());
    for (size_t i = 0; i < nan.json["parameters"].size(); ++i)
    {
        const auto& p = nan.json["parameters"][i];
        ASSERT_TRUE (p["value"].is_number()) << p.dump();
        EXPECT_NEAR (p["value"].get<double>(), baseline.json["parameters"][i]["value"].get<double>(), 1.0e-6) << p["name"];
        EXPECT_EQ (p["valueText"], baseline.json["parameters"][i]["valueText"]) << p["name"];
    }
    ASSERT_EQ (nan.json["pluginState"]["parameters"].size(), 53u) << nan.out;
    EXPECT_EQ (nan.json["pluginState"]["parameters"], baseline.json["pluginState"]["parameters"]);

    // Infinities: the framework's wrapper limits them to the ends of the range on the way to the
    // controller, the audio path refuses them; either way every parameter holds a number.
    const auto infinite = sendEach ({ "inf", "-inf" });
    for (const auto& p : infinite.json["parameters"])
        EXPECT_TRUE (p["value"].is_number() && std::isfinite (p["value"].get<double>())) << p.dump();
    ASSERT_EQ (infinite.json["pluginState"]["parameters"].size(), 53u) << infinite.out;
    for (const auto& [id, value] : infinite.json["pluginState"]["parameters"].items())
        EXPECT_TRUE (value.is_number() && std::isfinite (value.get<double>())) << id;
}
