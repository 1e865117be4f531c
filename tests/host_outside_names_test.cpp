// Names from outside the plug-in that are not UTF-8, met through the bundle where users meet them:
// font files unpacked from a Windows archive (Latin-1 names) or random bytes in the font folders
// the framework scans when the editor opens, a home or data folder whose own name is such bytes,
// and a preset folder holding such names listed by the framework's own file browser.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    bool haveDisplayServer()
    {
        return std::system ("command -v xvfb-run > /dev/null 2>&1") == 0;
    }

    const std::vector<std::string> virtualDisplay { "xvfb-run", "-a", "-s", "-screen 0 1920x1080x24" };

    // Bytes no UTF-8 reader accepts, as names: short and long Latin-1, and random bytes (no '/', no NUL).
    std::vector<std::string> badNames (const std::string& extension)
    {
        std::string randomBytes;
        std::mt19937 random (31);
        while (randomBytes.size() < 120)
            if (const char c = (char) (random() % 255 + 1); c != '/')
                randomBytes += c;
        randomBytes[0] = (char) 0xff;

        std::string longLatin1;
        while (longLatin1.size() < 200)
            longLatin1 += "Caf\xe9 Cr\xe8me ";

        return { "\xe9" + extension, "Ser\xef" "f" + extension, longLatin1 + extension, randomBytes + extension };
    }

    // A folder holding those names, a good file beside them and a folder with such a name that
    // holds more of them.
    fs::path folderWithBadNames (const fs::path& folder, const std::string& extension, const std::string& content)
    {
        fs::create_directories (folder / "Caf\xe9 Fonts");
        for (const auto& name : badNames (extension))
        {
            std::ofstream (folder / name, std::ios::binary) << content;
            std::ofstream (folder / "Caf\xe9 Fonts" / name, std::ios::binary) << content;
        }
        std::ofstream (folder / ("Good" + extension), std::ios::binary) << content;
        return folder;
    }

    // The test's own folder, named so that the host runs of parallel tests never meet.
    fs::path scratch (const std::string& name)
    {
        const fs::path folder = temporaryPath (name);
        fs::create_directories (folder);
        return folder;
    }
}

TEST (HostOutsideNames, TheEditorOpensWhateverTheFontFoldersAndTheirVariablesHold)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    const std::string notAFont = "not a font file";
    const auto root = scratch ("fonts");

    // The folders the framework's font scan visits: ~/.fonts and ~/.local/share/fonts under HOME,
    // XDG_DATA_HOME/fonts, and JUCE_FONT_PATH in place of them all.
    const auto home = root / "home";
    folderWithBadNames (home / ".fonts", ".ttf", notAFont);
    folderWithBadNames (home / ".local/share/fonts", ".otf", notAFont);
    const auto data = root / "data";
    folderWithBadNames (data / "fonts", ".ttf", notAFont);
    const auto fontPath = folderWithBadNames (root / "font-path", ".ttf", notAFont);

    // The same, in folders whose own names are not UTF-8.
    const auto latin1Home = root / "h\xf6me";
    folderWithBadNames (latin1Home / ".fonts", ".ttf", notAFont);
    const auto latin1Data = root / "d\xe4ta";
    folderWithBadNames (latin1Data / "fonts", ".ttf", notAFont);
    const auto latin1FontPath = folderWithBadNames (root / "font-path\xe9", ".ttf", notAFont);

    struct Case
    {
        const char* name;
        std::vector<std::string> environment;
    };
    const Case cases[] = {
        { "home font folders", { "HOME=" + home.string() } },
        { "XDG_DATA_HOME", { "XDG_DATA_HOME=" + data.string() } },
        { "JUCE_FONT_PATH", { "JUCE_FONT_PATH=" + fontPath.string() } },
        { "HOME not UTF-8", { "HOME=" + latin1Home.string() } },
        { "XDG_DATA_HOME not UTF-8", { "XDG_DATA_HOME=" + latin1Data.string() } },
        { "JUCE_FONT_PATH not UTF-8", { "JUCE_FONT_PATH=" + latin1FontPath.string() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.3" }, c.environment, virtualDisplay);
        ASSERT_EQ (run.exitCode, 0) << run.out;
        EXPECT_EQ (run.json["width"], 1078) << run.out;
        EXPECT_EQ (run.json["showing"], true) << run.out;
    }
}

TEST (HostOutsideNames, LoadAndSavePresetOpenListAndCloseOnAFolderHoldingNamesThatAreNotUtf8)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    const auto root = scratch ("presets");
    const auto home = root / "home";
    folderWithBadNames (home / ".config/Tollvane/QEM-404/Presets", ".tlqp",
                        R"(<?xml version="1.0" encoding="UTF-8"?><Parameters/>)");

    // The framework's own file browser is what lists the folder; a desktop's dialog helper, where
    // one is installed, would take its place. A `which` that finds neither makes the framework
    // choose its own on every machine.
    const auto bin = scratch ("bin");
    std::ofstream (bin / "which") << "#!/bin/sh\ncase \"$1\" in zenity|kdialog) exit 1;; esac\nexec /usr/bin/which \"$@\"\n";
    fs::permissions (bin / "which", fs::perms::owner_all);
    const std::string path = bin.string() + ":" + std::getenv ("PATH");

    // Save Preset and Load Preset, the buttons right of the preset box, each opened, left to list
    // the folder, and closed with Escape.
    const std::string script = "wait 300; click 394 20; wait 1500; key Escape; wait 300;"
                               "click 430 20; wait 1500; key Escape; wait 300";

    const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.3", "--script", script },
                              { "HOME=" + home.string(), "PATH=" + path }, virtualDisplay);
    ASSERT_EQ (run.exitCode, 0) << run.out;
    const auto& steps = run.json["steps"];
    ASSERT_EQ (steps.size(), 9u) << run.out;
    EXPECT_EQ (steps[0]["windows"], 1);
    EXPECT_EQ (steps[2]["windows"], 2) << "the save dialog is open";
    EXPECT_EQ (steps[4]["windows"], 1) << "the save dialog has closed";
    EXPECT_EQ (steps[6]["windows"], 2) << "the load dialog is open";
    EXPECT_EQ (steps[8]["windows"], 1) << "the load dialog has closed";
}
