// The bundle in the command-line host with a preset folder a user should never have: names that
// are not UTF-8, FIFOs (one of them the user default), a socket and a folder under preset names,
// links that loop, and 10,000 presets. The plug-in loads and plays, its editor opens in a real
// window and its preset menu opens; nothing waits, nothing crashes.
#include "tests/FolderTestSupport.h"
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
    // A host that waits longer than this has been held up for good.
    const std::vector<std::string> heldUpAfter { "timeout", "120" };
}

TEST (HostPresetFolders, WithAHostileFolderThePluginPlaysAndItsEditorAndMenuOpen)
{
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    const auto home = temporaryPath ("hostile-home");
    const auto presets = home + "/.config/Tollvane/QEM-404/Presets";
    std::filesystem::create_directories (presets);
    const std::string preset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Parameters><PARAM id=\"tubeDrive\" value=\"42\"/></Parameters>\r\n";
    ASSERT_TRUE (HostileFolders::makeHostilePresetFolder (presets, preset, 10000, true));

    // Construction reads the user default, a FIFO here: it must not wait for a writer.
    const auto played = runHost ({ "render", builtBundlePath(), "--home", home, "--signal", "sine", "--seconds", "0.5", "--json" }, {},
                                 heldUpAfter);
    ASSERT_EQ (played.exitCode, 0) << played.out;
    ASSERT_TRUE (played.json.is_object()) << played.out;

    // The editor lists the folder into its preset box when it opens, and again into the menu
    // that the click on the box opens; a click outside closes it.
    std::filesystem::create_directories (MERIDANE_SCREENSHOT_DIR);
    const auto screenshot = (std::filesystem::path (MERIDANE_SCREENSHOT_DIR) / "host-editor-hostile-preset-folder.png").string();
    auto launcher = heldUpAfter;
    launcher.insert (launcher.end(), { "xvfb-run", "-a", "-s", "-screen 0 2560x1440x24" });

    const auto run = runHost ({ "editor", builtBundlePath(), "--home", home, "--seconds", "0.5", "--script",
                                "wait 200;click 268 20;click 540 290", "--out", screenshot },
                              {}, launcher);
    ASSERT_EQ (run.exitCode, 0) << run.out;
    ASSERT_TRUE (run.json.is_object()) << run.out;

    const auto& steps = run.json["steps"];
    ASSERT_EQ (steps.size(), 3u) << run.out;
    EXPECT_EQ (steps[0]["windows"], 1);
    EXPECT_GT (steps[1]["changedPixels"].get<int>(), 10000);      // the menu is open
    EXPECT_EQ (steps[1]["stateHash"], steps[0]["stateHash"]);
    EXPECT_EQ (steps[2]["changedPixels"], steps[1]["changedPixels"]);   // and closed again

    // The user default is still the user's FIFO: not replaced, not written to.
    struct stat info {};
    ASSERT_EQ (::stat ((presets + "/User Default.tlqp").c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}
