// Load Preset of the built bundle as a user meets it: a file the user chose that is refused says
// why in the editor's message window and changes nothing; a good one loads without a word.
#include "tests/HostTestSupport.h"
#include "tests/HostileDocuments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
}

TEST (HostPresetLoads, ARefusedFileSaysWhyAndChangesNothingAGoodOneLoadsSilently)
{
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    const fs::path home = temporaryPath ("load-home");
    const auto presets = home / ".config/Tollvane/QEM-404/Presets";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const std::string loud = "<Parameters editorScale=\"125\"><PARAM id=\"inputTrim\" value=\"9\"/></Parameters>\r\n";
    writeBytes (presets / "User Default.tlqp", declaration + "<Parameters userDefaultVersion=\"3\"/>\r\n");
    writeBytes (presets / "Vocal/Vocal Chain.tlqp", declaration + "<Parameters/>\r\n");
    writeBytes (presets / "Doctype.tlqp", declaration + "<!DOCTYPE Parameters>\r\n" + loud);
    writeBytes (presets / "Wide.tlqp", HostileDocuments::reencoded ("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + loud, 2, false, true));
    writeBytes (presets / "Project.tlqp", declaration + "<Project><PARAM id=\"inputTrim\" value=\"9\"/></Project>\r\n");
    writeBytes (presets / "Good.tlqp", declaration + loud);

    // The desktop's file dialog answers with the next file of a list, one per opening.
    const auto bin = standInDialogHelper ("zenity", (presets / "Doctype.tlqp").string() + "\n" + (presets / "Wide.tlqp").string() + "\n"
                                                        + (presets / "Project.tlqp").string() + "\n" + (presets / "Good.tlqp").string() + "\n");

    // Load Preset (the button right of the preset box) four times; each refusal's message is
    // dismissed with Return before the next. The steps after which the answer shows are noted.
    const auto shots = fs::path (temporaryPath ("load-shots"));
    fs::create_directories (shots);
    const auto shot = (shots / "load-refused.png").string();
    std::vector<std::string> steps { "wait 300" };
    std::vector<size_t> answered, dismissed;
    for (int i = 0; i < 4; ++i)
    {
        steps.insert (steps.end(), { "click 430 20", "wait 1500" });
        answered.push_back (steps.size() - 1);
        if (i == 0)
            steps.push_back ("shot " + shot);
        if (i < 3)
        {
            steps.insert (steps.end(), { "key Return", "wait 500" });
            dismissed.push_back (steps.size() - 1);
        }
    }
    const auto run = runEditorScript (steps, home.string(), bin);
    ASSERT_FALSE (HasFailure());
    const auto& done = run.json["steps"];
    const auto untouched = done[0]["stateHash"];

    // Three refusals: a message window each time, gone once dismissed, and nothing changed.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (done[answered[i]]["windows"], 2) << "the message window, refusal " << i;
        EXPECT_EQ (done[dismissed[i]]["windows"], 1) << "the message dismissed, refusal " << i;
        EXPECT_EQ (done[dismissed[i]]["stateHash"], untouched) << "refusal " << i;
    }

    // The good one: no window, and its settings.
    EXPECT_EQ (done[answered[3]]["windows"], 1);
    EXPECT_NE (done[answered[3]]["stateHash"], untouched);

    // The screenshot, for a person to look at: the message in both languages over the editor.
    ASSERT_TRUE (fs::exists (shot));
    fs::create_directories (MERIDANE_SCREENSHOT_DIR);
    fs::copy_file (shot, std::string (MERIDANE_SCREENSHOT_DIR) + "/host-editor-load-refused.png", fs::copy_options::overwrite_existing);
}
