// The bundle's editor as a DAW shows it: loaded through the VST3 interfaces by the command-line
// host, opened in a real window, and read back from the display.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
    std::string screenshotPath (const std::string& name)
    {
        std::filesystem::create_directories (MERIDANE_SCREENSHOT_DIR);
        return (std::filesystem::path (MERIDANE_SCREENSHOT_DIR) / (name + ".png")).string();
    }

    bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

    void expectEditorShown (const HostRun& run, const std::string& screenshot)
    {
        ASSERT_EQ (run.exitCode, 0) << run.out;
        ASSERT_TRUE (run.json.is_object()) << run.out;
        // The base size: 1078 by 590 with the third row closed.
        EXPECT_EQ (run.json["width"], 1078);
        EXPECT_EQ (run.json["height"], 590);
        EXPECT_EQ (run.json["showing"], true);
        // Painted, not a black or flat window: the glows alone give thousands of colours.
        EXPECT_GT (run.json["colours"].get<int>(), 2000);
        EXPECT_TRUE (std::filesystem::file_size (screenshot) > 10000);
    }
}

TEST (HostEditorOnScreen, OpensInARealWindowAtItsBaseSize)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    const auto screenshot = screenshotPath ("host-editor-100");
    const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "1.5", "--out", screenshot });
    expectEditorShown (run, screenshot);
}

TEST (HostEditor, OpensOnADisplayWithoutOpenGL)
{
    // A display server of its own, without the GL extension: the editor paints in software.
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    const auto screenshot = screenshotPath ("host-editor-100-without-opengl");
    const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "1.5", "--out", screenshot }, {},
                              { "xvfb-run", "-a", "-s", "-extension GLX -screen 0 1280x1024x24" });
    expectEditorShown (run, screenshot);
}

TEST (HostEditor, FollowsItsWindowDraggedToAnotherSize)
{
    // A display server of its own, large enough for the largest window.
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    struct Case { const char* name; const char* asked; int width, height; };
    const Case cases[] = {
        { "host-editor-75", "808x442", 808, 442 },       // the smallest window, 75 %
        { "host-editor-150", "1617x885", 1617, 885 },    // the largest, 150 %
        { "host-editor-too-large", "2400x1300", 1617, 885 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        const auto screenshot = screenshotPath (c.name);
        const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "1.5", "--size", c.asked, "--out", screenshot }, {},
                                  { "xvfb-run", "-a", "-s", "-screen 0 2560x1440x24" });
        ASSERT_EQ (run.exitCode, 0) << run.out;
        ASSERT_TRUE (run.json.is_object()) << run.out;
        EXPECT_EQ (run.json["width"], c.width);
        // The framework's plug-in side holds the drag to the window's limits and aspect and
        // rounds the height up to whole pixels: 808 wide gives 808 / (1078 / 590) = 442.2 -> 443.
        EXPECT_NEAR (run.json["height"].get<int>(), c.height, 1);
        EXPECT_GT (run.json["colours"].get<int>(), 2000);
    }
}
