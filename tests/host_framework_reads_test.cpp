// What the framework walks and reads on the plug-in's behalf, met through the bundle where users
// meet it: the font folders it scans when the editor first opens, and the desktop's list of
// folders that its own file browser (Load Preset and Save Preset, where no desktop dialog helper
// is installed) reads. Neither may hold the host's thread, however the user's folders look.
#include "tests/FolderTestSupport.h"
#include "tests/FontTestSupport.h"
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    bool haveDisplayServer()
    {
        return std::system ("command -v xvfb-run > /dev/null 2>&1") == 0;
    }

    // A display of its own, and an end to a run that would otherwise wait for good.
    const std::vector<std::string> virtualDisplay { "timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1920x1080x24" };

    // The test's own folder, named so that the host runs of parallel tests never meet.
    fs::path scratch (const std::string& name)
    {
        const fs::path folder = temporaryPath (name);
        fs::create_directories (folder);
        return folder;
    }

    std::string screenshotPath (const std::string& name)
    {
        fs::create_directories (MERIDANE_SCREENSHOT_DIR);
        return (fs::path (MERIDANE_SCREENSHOT_DIR) / (name + ".png")).string();
    }
}

TEST (HostFrameworkReads, TheEditorOpensBesideFontFoldersThatWouldHoldTheScan)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    // A font folder with a FIFO named as a font (FreeType's open would wait for a writer), two
    // links back to itself, a link to "/", and real fonts beside them.
    using namespace HostileFolders;
    const auto root = scratch ("fonts");
    const auto fonts = (root / "fonts").string();
    ASSERT_TRUE (makeFolder (fonts) && makeFolder (fonts + "/Real"));
    for (const char* font : { "Play-Regular.ttf", "Play-Bold.ttf" })
        fs::copy_file (fs::path (MERIDANE_SOURCE_DIR) / "resources/fonts" / font, fs::path (fonts) / "Real" / font);
    ASSERT_TRUE (makeFifo (fonts + "/x.ttf"));
    ASSERT_TRUE (makeLink (".", fonts + "/a") && makeLink (".", fonts + "/b") && makeLink ("/", fonts + "/root"));

    // The folder as ~/.fonts, which the framework scans in every home, and as JUCE_FONT_PATH,
    // which replaces every other folder.
    const auto home = root / "home";
    fs::create_directories (home);
    fs::create_symlink (fonts, home / ".fonts");

    struct Case
    {
        const char* name;
        std::vector<std::string> environment;
    };
    const Case cases[] = {
        { "home-fonts", { "HOME=" + home.string() } },
        { "font-path", { "JUCE_FONT_PATH=" + fonts } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto screenshot = screenshotPath (std::string ("host-editor-hostile-fonts-") + c.name);
        const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.5", "--out", screenshot }, c.environment, virtualDisplay);
        ASSERT_EQ (run.exitCode, 0) << run.out;
        EXPECT_EQ (run.json["width"], 1078) << run.out;
        EXPECT_EQ (run.json["showing"], true) << run.out;
        // Painted with its own faces, not a flat window.
        EXPECT_GT (run.json["colours"].get<int>(), 2000) << run.out;
        std::cout << c.name << ": opened in " << run.json["openMs"] << " ms" << std::endl;
    }
}

TEST (HostFrameworkReads, TheTestHostPrintsTheTypefacesTheScanFoundInAFontFolder)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    // A real collection of two fonts and a Type 1 font, beside a font whose character map FreeType
    // would check 65,535 times, a bitmap font in text and gzip data, both named as bitmap fonts:
    // each of its own family. The folder is JUCE_FONT_PATH, which replaces every other folder.
    using namespace HostileFolders;
    using namespace TestFonts;
    const auto fonts = scratch ("typefaces");
    const auto play = readBytes (fontFile ("Play-Regular.ttf"));
    const auto first = freshFamily(), second = freshFamily(), type1 = freshFamily(), greedy = freshFamily();
    ASSERT_TRUE (makeFile ((fonts / "two.ttf").string(),
                           collection ({ renamed (play, "Play", first), renamed (readBytes (fontFile ("Play-Bold.ttf")), "Play", second) }, { 0, 1 })));
    ASSERT_TRUE (makeType1 ((fonts / "type1.pfb").string(), type1Font (type1)));
    ASSERT_TRUE (makeFile ((fonts / "greedy.ttf").string(), withCharacterMap (renamed (play, "Play", greedy), characterMap (65535, groupsSubtable (1)))));
    ASSERT_TRUE (makeFile ((fonts / "bitmap.pcf").string(), "STARTFONT 2.1\nFONT -misc-mq-medium-r-normal--8-80-75-75-c-50-iso10646-1\n"));
    ASSERT_TRUE (makeFile ((fonts / "packed.pcf").string(), std::string ("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)));

    const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.2", "--typefaces" }, { "JUCE_FONT_PATH=" + fonts.string() }, virtualDisplay);
    ASSERT_EQ (run.exitCode, 0) << run.out;

    std::set<std::string> listed;
    for (const auto& typeface : run.json["typefaces"])
        for (const auto& style : typeface["styles"])
            listed.insert (typeface["family"].get<std::string>() + " " + style.get<std::string>());
    EXPECT_EQ (listed, (std::set<std::string> { first + " Regular", second + " Bold", type1 + " Regular" })) << run.out;
}

TEST (HostFrameworkReads, LoadAndSavePresetOpenAndCloseWhateverTheDesktopsFolderListIs)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    // The framework's own file browser is what reads ~/.config/user-dirs.dirs; a desktop's dialog
    // helper, where one is installed, would take its place. A `which` that finds neither makes
    // the framework choose its own on every machine.
    const auto bin = scratch ("bin");
    std::ofstream (bin / "which") << "#!/bin/sh\ncase \"$1\" in zenity|kdialog) exit 1;; esac\nexec /usr/bin/which \"$@\"\n";
    fs::permissions (bin / "which", fs::perms::owner_all);
    const std::string path = bin.string() + ":" + std::getenv ("PATH");

    // A FIFO (an open waits for a writer), a link to /dev/zero (a read never ends) and a sparse
    // file of 3 GB (takes no room on disk; read whole, 3 GB of memory).
    using namespace HostileFolders;
    struct Case
    {
        const char* name;
        bool (*make) (const std::string& path);
    };
    const Case cases[] = {
        { "FIFO", [] (const std::string& p) { return makeFifo (p); } },
        { "link to /dev/zero", [] (const std::string& p) { return makeLink ("/dev/zero", p); } },
        { "sparse 3 GB", [] (const std::string& p) { return makeFile (p) && ::truncate (p.c_str(), 3LL << 30) == 0; } },
    };

    // Save Preset and Load Preset, the buttons right of the preset box, each opened, left to list
    // the folder, and closed with Escape.
    const std::string script = "wait 300; click 394 20; wait 1500; key Escape; wait 300;"
                               "click 430 20; wait 1500; key Escape; wait 300";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto home = scratch ("home");
        fs::create_directories (home / ".config");
        ASSERT_TRUE (c.make ((home / ".config/user-dirs.dirs").string()));

        const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.3", "--script", script },
                                  { "HOME=" + home.string(), "PATH=" + path }, virtualDisplay);
        ASSERT_EQ (run.exitCode, 0) << run.out;
        const auto& steps = run.json["steps"];
        ASSERT_EQ (steps.size(), 9u) << run.out;
        EXPECT_EQ (steps[2]["windows"], 2) << "the save dialog is open";
        EXPECT_EQ (steps[4]["windows"], 1) << "the save dialog has closed";
        EXPECT_EQ (steps[6]["windows"], 2) << "the load dialog is open";
        EXPECT_EQ (steps[8]["windows"], 1) << "the load dialog has closed";

        // The file is not read at all: the host holds what an editor holds (about 120 MB), far
        // from the file's size.
        std::cout << c.name << ": most memory held " << run.json["maxResidentKb"] << " KB" << std::endl;
        EXPECT_LT (run.json["maxResidentKb"].get<long>(), 1000000L);
    }
}
