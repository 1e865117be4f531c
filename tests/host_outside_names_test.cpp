// Names from outside the plug-in that are not UTF-8, met through the bundle where users meet them:
// files unpacked from a Windows archive (Latin-1 names) or random bytes in a preset folder, listed
// by the framework's own file browser. (Font folders holding such names, and home and data folders
// named so, are met in host_fonts_test.cpp.)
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
        fs::create_directories (folder / "Caf\xe9 Folder");
        for (const auto& name : badNames (extension))
        {
            std::ofstream (folder / name, std::ios::binary) << content;
            std::ofstream (folder / "Caf\xe9 Folder" / name, std::ios::binary) << content;
        }
        std::ofstream (folder / ("Good" + extension), std::ios::binary) << content;
        return folder;
    }
}

TEST (HostOutsideNames, LoadAndSavePresetOpenListAndCloseOnAFolderHoldingNamesThatAreNotUtf8)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    const auto root = temporaryFolder ("presets");
    const auto home = root / "home";
    folderWithBadNames (home / ".config/Tollvane/QEM-404/Presets", ".tlqp",
                        R"(<?xml version="1.0" encoding="UTF-8"?><Parameters/>)");

    // The framework's own file browser is what lists the folder; a desktop's dialog helper, where
    // one is installed, would take its place. A `which` that finds neither makes the framework
    // choose its own on every machine.
    const auto bin = temporaryFolder ("bin");
    std::ofstream (bin / "which") << "#!/bin/sh\ncase \"$1\" in zenity|kdialog) exit 1;; esac\nexec /usr/bin/which \"$@\"\n";
    fs::permissions (bin / "which", fs::perms::owner_all);
    const std::string path = bin.string() + ":" + std::getenv ("PATH");

    // Save Preset and Load Preset, the buttons right of the preset box, each opened, left to list
    // the folder, and closed with Escape.
    const std::string script = "wait 300; click 394 20; wait 1500; key Escape; wait 300;"
                               "click 430 20; wait 1500; key Escape; wait 300";

    const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.3", "--script", script },
                              { "HOME=" + home.string(), "PATH=" + path }, virtualDisplay());
    ASSERT_EQ (run.exitCode, 0) << run.out;
    const auto& steps = run.json["steps"];
    ASSERT_EQ (steps.size(), 9u) << run.out;
    EXPECT_EQ (steps[0]["windows"], 1);
    EXPECT_EQ (steps[2]["windows"], 2) << "the save dialog is open";
    EXPECT_EQ (steps[4]["windows"], 1) << "the save dialog has closed";
    EXPECT_EQ (steps[6]["windows"], 2) << "the load dialog is open";
    EXPECT_EQ (steps[8]["windows"], 1) << "the load dialog has closed";
}
