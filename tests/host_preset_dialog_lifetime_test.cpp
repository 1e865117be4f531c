// The preset Load and Save dialogs of the bundle's editor, opened by a real click and left open
// while the DAW closes the plug-in's window, or releases the plug-in altogether (closing the
// project, removing the plug-in). The dialog goes with the editor, the host exits cleanly, and
// nothing is written: no preset file made or changed, the user default untouched. The framework's
// own file browser is made to open (a desktop dialog helper, where one is installed, is not found
// on the host's PATH), since that is the dialog whose lifetime the framework gets wrong.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace
{
    // Every file under the folder with its bytes.
    std::map<std::string, std::string> snapshot (const std::string& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator (folder))
        {
            std::ifstream in (entry.path(), std::ios::binary);
            files[entry.path().string()] = entry.is_regular_file() ? std::string { std::istreambuf_iterator<char> (in), {} } : "(folder)";
        }
        return files;
    }

    struct Case
    {
        const char* name;
        const char* what;
        std::string script;
        bool closesWindowFirst;
    };

    // Places in the window at its base size (1078 by 590): the Save and Load buttons.
    const std::string openSave = "wait 200; click 394 20; wait 600; key a; key b; ";   // a name typed, never confirmed
    const std::string openLoad = "wait 200; click 430 20; wait 600; ";
    const std::string closeWindow = "close; wait 800";

    void PrintTo (const Case& c, std::ostream* out) { *out << c.name; }

    class HostPresetDialogLifetime : public testing::TestWithParam<Case> {};
}

TEST_P (HostPresetDialogLifetime, TheDialogGoesWithTheEditorAndNothingIsWritten)
{
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    const auto& c = GetParam();
    const auto home = temporaryPath ("dialog-home");
    const auto presets = home + "/.config/Tollvane/QEM-404/Presets";
    fs::create_directories (presets);
    std::ofstream (presets + "/Kept.tlqp") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                              "<Parameters><PARAM id=\"tubeDrive\" value=\"42\"/></Parameters>\r\n";

    // A first instance writes the user default and the factory file, as on a first start.
    const auto first = runHost ({ "render", builtBundlePath(), "--home", home, "--signal", "silence", "--seconds", "0.05" });
    ASSERT_EQ (first.exitCode, 0) << first.out;
    const auto before = snapshot (presets);
    ASSERT_EQ (before.count (presets + "/User Default.tlqp"), 1u);

    const auto noHelpers = temporaryPath ("empty-path");
    fs::create_directories (noHelpers);

    const auto run = runHost ({ "editor", builtBundlePath(), "--home", home, "--seconds", "0.3", "--script", c.script }, {},
                              { "timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "env", "PATH=" + noHelpers });
    EXPECT_EQ (run.exitCode, 0) << c.what << ": the host did not exit cleanly\n" << run.out.substr (0, 3000);
    ASSERT_TRUE (run.json.is_object()) << run.out.substr (0, 3000);

    const auto& steps = run.json["steps"];
    ASSERT_GE (steps.size(), 3u) << run.out;
    EXPECT_EQ (steps[0]["windows"], 1);
    EXPECT_EQ (steps[1]["windows"], 2) << c.what << ": the dialog opened as a window of its own";

    if (c.closesWindowFirst)
    {
        EXPECT_EQ (steps.back()["windows"], 0) << c.what << ": the dialog went with the editor";
        EXPECT_EQ (run.json["showing"], false);
    }

    // Nothing of the processor changed, nothing on disk.
    for (const auto& step : steps)
        EXPECT_EQ (step["stateHash"], steps[0]["stateHash"]) << c.what << ": " << step["step"];
    EXPECT_EQ (snapshot (presets), before) << c.what;
}

namespace
{
    const Case cases[] {
        { "SaveThenEditorClosed", "the save dialog open as the editor closes", openSave + closeWindow, true },
        { "SaveThenReleased", "the save dialog open as the plug-in is released", openSave, false },
        { "LoadThenEditorClosed", "the load dialog open as the editor closes", openLoad + closeWindow, true },
        { "LoadThenReleased", "the load dialog open as the plug-in is released", openLoad, false },
    };

    std::string nameOf (const testing::TestParamInfo<Case>& info) { return info.param.name; }
}

INSTANTIATE_TEST_SUITE_P (LoadAndSave, HostPresetDialogLifetime, testing::ValuesIn (cases), nameOf);
