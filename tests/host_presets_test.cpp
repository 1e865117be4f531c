#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>

namespace fs = std::filesystem;

namespace
{
    fs::path presetFolderIn (const std::string& home)
    {
        return fs::path (home) / ".config" / "Tollvane" / "QEM-404" / "Presets";
    }

    // One short silent render under the given home; extra arguments as the test needs.
    HostRun renderIn (const std::string& home, std::vector<std::string> extra)
    {
        std::vector<std::string> args { "render", builtBundlePath(), "--home", home, "--signal", "silence",
                                        "--seconds", "0.05", "--print-plugin-state", "--json" };
        args.insert (args.end(), extra.begin(), extra.end());
        auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.out;
        EXPECT_TRUE (run.json.is_object()) << run.out;
        return run;
    }

    const nlohmann::json& pluginState (const HostRun& run) { return run.json["pluginState"]; }

    double valueOf (const HostRun& run, const std::string& id)
    {
        return pluginState (run)["parameters"][id].get<double>();
    }

    const nlohmann::json* hostParameter (const HostRun& run, const std::string& name)
    {
        for (const auto& p : run.json["parameters"])
            if (p["name"] == name)
                return &p;
        return nullptr;
    }

    // The options a host state carries, each away from its default.
    const std::map<std::string, std::string> changedOptions {
        { "row2Expanded", "1" }, { "editorScale", "125" }, { "helpMode", "0" }, { "refLevel", "0" },
        { "proPlusEnabled", "1" }, { "editWhileBypassed", "1" }, { "showValues", "1" }, { "bounceAutoOS", "1" },
        { "bounceModel", "3" }, { "clipBiasMode", "1" }, { "proWarningShown", "1" }, { "useOpenGL", "0" },
        { "muteExpansion", "1" }, { "muteLfo", "1" }, { "muteHyst", "1" }, { "muteBloom", "1" },
        { "muteClipCh", "1" }, { "muteClipSym", "1" },
    };

    std::string optionsDocument()
    {
        std::string xml = "<Parameters";
        for (const auto& [key, value] : changedOptions)
            xml += " " + key + "=\"" + value + "\"";
        return xml + "/>";
    }
}

TEST (HostPresets, EveryParameterAndOptionSurvivesSaveAndLoadIntoAFreshInstance)
{
    const auto home = freshHome();
    const auto defaults = renderIn (home, {});

    // The host sets every parameter away from its default (the link master aside: with it on, the
    // linked stages must stay bypassed; the second case covers it), the options arrive with a
    // state, since only the editor sets them otherwise.
    const auto info = runHost ({ "info", builtBundlePath(), "--json" });
    ASSERT_TRUE (info.json.is_object()) << info.out;

    const auto optionsFile = temporaryPath ("options.xml");
    writeBytes (optionsFile, optionsDocument());

    struct Case { const char* what; bool master; };
    for (const auto& c : { Case { "master off, everything else changed", false },
                           Case { "master on with every stage linked", true } })
    {
        std::vector<std::string> extra { "--plugin-state-xml", optionsFile };
        for (const auto& p : info.json["parameters"])
        {
            const double normalisedDefault = p["default"];
            double value = p["boolean"].get<bool>() ? (normalisedDefault > 0.5 ? 0.0 : 1.0)
                                                     : (normalisedDefault > 0.5 ? 0.2 : 0.8);
            const std::string name = p["name"];
            if (name == "Bypass Linked")
                value = c.master ? 1.0 : 0.0;
            extra.insert (extra.end(), { "--param-norm", p["id"].get<std::string>() + "=" + std::to_string (value) });
        }

        const auto state = temporaryPath ("state.bin");
        extra.insert (extra.end(), { "--state-out", state });
        const auto first = renderIn (home, extra);
        const auto second = renderIn (home, { "--state-in", state });

        const auto& saved = pluginState (first);
        const auto& restored = pluginState (second);
        ASSERT_TRUE (saved.is_object()) << first.out;
        ASSERT_TRUE (restored.is_object()) << second.out;
        EXPECT_EQ (restored["parameters"], saved["parameters"]) << c.what;
        EXPECT_EQ (saved["parameters"].size(), 53u);

        int changed = 0;
        for (const auto& [id, value] : saved["parameters"].items())
            changed += value != pluginState (defaults)["parameters"][id] ? 1 : 0;
        EXPECT_EQ (changed, c.master ? 50 : 52) << c.what; // with the master on, the linked bypasses that default to on stay on

        for (const auto& [key, value] : changedOptions)
        {
            EXPECT_EQ (saved["properties"][key], value) << c.what << " " << key;
            EXPECT_EQ (restored["properties"][key], value) << c.what << " " << key;
        }
    }
}

TEST (HostPresets, AStateFromABuildWithFewerParametersGivesDefaultsForTheMissingOnes)
{
    // This instance starts from a user default that moves the two parameters the old state lacks.
    const auto home = freshHome();
    renderIn (home, {});
    const auto userDefault = presetFolderIn (home) / "User Default.tlqp";
    auto text = readBytes (userDefault);
    text = std::regex_replace (text, std::regex ("id=\"hystSubLPF\" value=\"[^\"]*\""), "id=\"hystSubLPF\" value=\"0\"");
    text = std::regex_replace (text, std::regex ("id=\"lpfScale\" value=\"[^\"]*\""), "id=\"lpfScale\" value=\"2\"");
    writeBytes (userDefault, text);

    const auto before = renderIn (home, {});
    ASSERT_EQ (valueOf (before, "hystSubLPF"), 0.0);
    ASSERT_EQ (valueOf (before, "lpfScale"), 2.0);

    // Every parameter of today but those two.
    std::string old = "<Parameters editorScale=\"110\">";
    for (const auto& [id, value] : pluginState (before)["parameters"].items())
        if (id != "hystSubLPF" && id != "lpfScale")
            old += "<PARAM id=\"" + id + "\" value=\"" + (id == "tubeDrive" ? std::string ("33") : std::to_string (value.get<double>())) + "\"/>";
    old += "</Parameters>";
    const auto oldState = temporaryPath ("old.xml");
    writeBytes (oldState, old);

    const auto loaded = renderIn (home, { "--plugin-state-xml", oldState });
    EXPECT_EQ (valueOf (loaded, "tubeDrive"), 33.0);
    EXPECT_EQ (valueOf (loaded, "hystSubLPF"), 2.0);
    EXPECT_EQ (valueOf (loaded, "lpfScale"), 0.0);
    EXPECT_EQ (pluginState (loaded)["properties"]["editorScale"], "110");
}

TEST (HostPresets, AFreshHomeGetsItsPresetFilesAndTheNextInstanceStartsFromTheUserDefault)
{
    const auto home = freshHome();
    const auto first = renderIn (home, {});
    EXPECT_EQ (valueOf (first, "tubeDrive"), 50.0);

    const auto folder = presetFolderIn (home);
    const auto userDefault = readBytes (folder / "User Default.tlqp");
    const auto factory = readBytes (folder / "Vocal" / "Vocal Chain.tlqp");

    for (const auto* text : { &userDefault, &factory })
    {
        ASSERT_FALSE (text->empty());
        EXPECT_EQ (text->rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
        EXPECT_EQ (std::regex_search (*text, std::regex ("[^\r]\n")), false) << "every line ends in CR LF";
    }
    EXPECT_NE (userDefault.find ("userDefaultVersion=\"3\""), std::string::npos);
    EXPECT_NE (factory.find ("<PARAM id=\"tubeDrive\" value=\"12"), std::string::npos);

    // Nothing else was written into the maker's folder (no temporary file left behind either).
    // Other libraries the host loads may keep caches of their own under the home folder.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator (fs::path (home) / ".config" / "Tollvane"))
        if (entry.is_regular_file())
            files.push_back (fs::relative (entry.path(), folder).string());
    std::sort (files.begin(), files.end());
    EXPECT_EQ (files, (std::vector<std::string> { "User Default.tlqp", "Vocal/Vocal Chain.tlqp" }));

    // The user's own default is what the next instance starts from; the factory file is theirs too.
    writeBytes (folder / "User Default.tlqp",
                std::regex_replace (userDefault, std::regex ("id=\"tubeDrive\" value=\"[^\"]*\""), "id=\"tubeDrive\" value=\"33\""));
    writeBytes (folder / "Vocal" / "Vocal Chain.tlqp", "edited");

    const auto second = renderIn (home, {});
    EXPECT_EQ (valueOf (second, "tubeDrive"), 33.0);
    EXPECT_EQ (readBytes (folder / "Vocal" / "Vocal Chain.tlqp"), "edited");
}

TEST (HostPresets, HostileStatesAndUserDefaultsLoadNothingAndLoseNothing)
{
    const auto home = freshHome();
    renderIn (home, {});
    const auto folder = presetFolderIn (home);

    // A stored session to come back to.
    const auto good = temporaryPath ("good.bin");
    renderIn (home, { "--param", "tubeDrive=64", "--state-out", good });

    std::mt19937 random (14);
    std::string noise (3000, '\0');
    for (auto& c : noise)
        c = (char) (random() & 0xff);

    const auto valid = readBytes (good);
    const std::string hostile[] {
        noise,
        std::string ("\x56\x43\x32\x21", 4) + noise,      // the wrapper's tag, then noise
        "\x56\x43\x32\x21\xff\xff\xff\x7f<Parameters",      // a length far beyond the block
    };

    for (const auto& bytes : hostile)
    {
        const auto file = temporaryPath ("hostile.bin");
        writeBytes (file, bytes);
        const auto run = renderIn (home, { "--state-in", good, "--plugin-state-in", file });
        EXPECT_EQ (valueOf (run, "tubeDrive"), 64.0);
        for (const auto& channel : run.json["output"])
            EXPECT_EQ (channel["finite"], true);
    }

    // A user default that reaches for a file through an entity is neither applied nor replaced.
    const auto userDefaultPath = folder / "User Default.tlqp";
    const std::string entity = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Parameters [<!ENTITY x SYSTEM \"/etc/hostname\">]>\r\n"
                               "<Parameters userDefaultVersion=\"3\" editorScale=\"&x;\"><PARAM id=\"tubeDrive\" value=\"77\"/></Parameters>\r\n";
    writeBytes (userDefaultPath, entity);
    const auto run = renderIn (home, {});
    EXPECT_EQ (valueOf (run, "tubeDrive"), 50.0);
    EXPECT_EQ (readBytes (userDefaultPath), entity);
}

TEST (HostPresets, TheHostSeesTheBypassTheLinkRulesSet)
{
    // The host switches the master and a link on, then tries to switch the linked stage back in.
    // The plug-in keeps the stage bypassed; the host must end up showing that, not what it sent.
    const auto run = renderIn (freshHome(), { "--param", "bypassLinked=1", "--param", "clipLink=1",
                                              "--param", "lpfLink=1", "--param", "lpfBypass=0", "--print-params" });

    for (const auto& [name, id] : { std::pair<std::string, std::string> { "Clipper Bypass", "clipBypass" },
                                    { "LPF Bypass", "lpfBypass" } })
    {
        EXPECT_EQ (valueOf (run, id), 1.0) << id;
        const auto* p = hostParameter (run, name);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ ((*p)["valueText"], "On") << name;
    }

    // Stages that are not linked keep what the host set.
    const auto* hpf = hostParameter (run, "HPF Bypass");
    ASSERT_NE (hpf, nullptr);
    EXPECT_EQ ((*hpf)["valueText"], "Off");
}
