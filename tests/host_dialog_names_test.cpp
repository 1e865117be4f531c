// The names the desktop's file dialog gives the bundle's editor, with a stand-in for each dialog
// helper the framework runs (zenity, or kdialog where zenity is missing): a name that is not
// UTF-8 is neither read nor written under another name, and the editor says why; a name too long
// for a line is shortened in the message; a UTF-8 name loads and saves as before.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    std::set<std::string> namesIn (const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator (folder))
            names.insert (entry.path().filename().string());
        return names;
    }

    class HostDialogNames : public testing::TestWithParam<const char*> {};
}

TEST_P (HostDialogNames, ANameThatIsNotUtf8IsNeitherReadNorWrittenUnderAnother)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    const std::string helper = GetParam();
    const fs::path home = temporaryPath ("names-home-" + helper);
    const auto presets = home / ".config/Tollvane/QEM-404/Presets";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const auto preset = [&] (const char* trim)
    {
        return declaration + "<Parameters><PARAM id=\"inputTrim\" value=\"" + trim + "\"/></Parameters>\r\n";
    };

    // The name the user chose, whose bytes are not UTF-8, and beside it the file whose UTF-8 name
    // is those bytes read as Windows-1252 ("ÿþ.tlqp"): the one the framework used to take instead.
    const std::string chosenName = "\xff\xfe.tlqp";
    const std::string otherName = "\xc3\xbf\xc3\xbe.tlqp";
    writeBytes (presets / "User Default.tlqp", declaration + "<Parameters userDefaultVersion=\"3\"/>\r\n");
    writeBytes (presets / "Vocal/Vocal Chain.tlqp", declaration + "<Parameters/>\r\n");
    writeBytes (presets / chosenName, preset ("6"));
    writeBytes (presets / otherName, preset ("-9"));
    writeBytes (presets / "Good.tlqp", preset ("3"));
    const auto chosenBefore = readBytes (presets / chosenName), otherBefore = readBytes (presets / otherName);
    const auto namesBefore = namesIn (presets);

    // The helper answers with the next line of a list, one per opening, bytes as they are.
    const std::string longName = "Start" + std::string (290, 'a') + "End.tlqp";   // 300 characters, longer than a file name can be
    const auto bin = standInDialogHelper (helper, (presets / chosenName).string() + "\n" + (presets / chosenName).string() + "\n"
                                                      + (presets / longName).string() + "\n" + (presets / "Good.tlqp").string() + "\n"
                                                      + (presets / "Saved.tlqp").string() + "\n");

    // Load, Save and Load again (the long name), each refused with a message dismissed with
    // Return; then Load and Save of UTF-8 names. The steps after which the answer shows are noted.
    const auto shots = fs::path (temporaryPath ("names-shots-" + helper));
    fs::create_directories (shots);
    const auto shot = (shots / "long-name.png").string();
    const std::string load = "click 430 20", save = "click 394 20";
    std::vector<std::string> steps { "wait 300" };
    std::vector<size_t> answered;
    for (const auto& click : { load, save, load, load, save })
    {
        steps.insert (steps.end(), { click, "wait 1500" });
        answered.push_back (steps.size() - 1);
        if (answered.size() == 3)
            steps.push_back ("shot " + shot);
        if (answered.size() <= 3)
            steps.insert (steps.end(), { "key Return", "wait 500" });
    }
    const auto run = runEditorScript (steps, home.string(), bin);
    ASSERT_FALSE (HasFailure());
    const auto& done = run.json["steps"];
    const auto untouched = done[0]["stateHash"];

    // The refused load, the refused save and the long name: a message window each, nothing changed.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (done[answered[i]]["windows"], 2) << "the message window, answer " << i;
        EXPECT_EQ (done[answered[i]]["stateHash"], untouched) << "answer " << i;
    }

    // Nothing read, nothing written: both files as they were, and no file more than before.
    EXPECT_EQ (readBytes (presets / chosenName), chosenBefore);
    EXPECT_EQ (readBytes (presets / otherName), otherBefore);

    // UTF-8 names, as before: the good preset loads without a word, and the save writes its file.
    EXPECT_EQ (done[answered[3]]["windows"], 1);
    EXPECT_NE (done[answered[3]]["stateHash"], untouched);
    EXPECT_EQ (done[answered[4]]["windows"], 1);
    auto namesAfter = namesBefore;
    namesAfter.insert ("Saved.tlqp");
    EXPECT_EQ (namesIn (presets), namesAfter);

    // The screenshot of the long name's message, for a person to look at.
    if (helper == "zenity")
    {
        ASSERT_TRUE (fs::exists (shot));
        fs::create_directories (MERIDANE_SCREENSHOT_DIR);
        fs::copy_file (shot, std::string (MERIDANE_SCREENSHOT_DIR) + "/host-editor-long-name.png", fs::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P (Helpers, HostDialogNames, testing::Values ("zenity", "kdialog"),
                          [] (const testing::TestParamInfo<const char*>& info) { return std::string (info.param); });
