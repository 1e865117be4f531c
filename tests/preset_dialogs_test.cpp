/*
 * Drives the processor's load and save preset dialogs through FakeFileDialogs, which records each
 * request and lets the test answer it later. The tests cover where and how the dialogs open, and
 * how a chosen name becomes a .tlqp file holding the settings from the moment the dialog opened.
 * They also cover names that are refused, saving over the user default, and answers that arrive
 * after the dialog's owner is gone. Each test keeps the returned dialog handle alive until it
 * answers, because resetting a handle closes its dialog.
 */
#include "tests/PresetTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    // The test below pins the combined flag values: 5 for load and 6 for save.
    constexpr int loadFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
}

TEST (PresetDialogs, TheDialogsOpenWhereAndHowTheyShould)
{
    TemporaryPresetFolders folders;
    FakeFileDialogs dialogs;
    auto p = makeProcessor();

    // Requests are recorded in call order, so index 0 is the load dialog and index 1 the save
    // dialog.
    auto load = p->loadPresetWithDialog();
    auto save = p->savePresetWithDialog();
    ASSERT_EQ (dialogs.requests.size(), 2u);

    EXPECT_EQ (dialogs.requests[0].title, "Load Preset");
    EXPECT_EQ (dialogs.requests[0].startLocation, folders.presetFolder());
    EXPECT_EQ (dialogs.requests[0].pattern, "*.tlqp");
    EXPECT_EQ (dialogs.requests[0].flags, loadFlags);
    EXPECT_EQ (loadFlags, 5);

    EXPECT_EQ (dialogs.requests[1].title, "Save Preset");
    EXPECT_EQ (dialogs.requests[1].startLocation, folders.presetFolder());
    EXPECT_EQ (dialogs.requests[1].pattern, "*.tlqp");
    EXPECT_EQ (dialogs.requests[1].flags, saveFlags);
    EXPECT_EQ (saveFlags, 6);

    // Without a preset folder the load dialog starts in the documents folder.
    folders.presetFolder().deleteRecursively();
    auto fromDocuments = p->loadPresetWithDialog();
    // back() is the third request, the one just opened without a preset folder.
    EXPECT_EQ (dialogs.requests.back().startLocation, folders.documents);

    // Cancelled dialogs change nothing.
    setPlainValue (*p, "tubeDrive", 12.0f);
    const auto files = folders.root.findChildFiles (juce::File::findFiles, true).size();
    // Each empty answer cancels one open request. Three answers cover the first two dialogs and
    // the one opened from the documents folder.
    dialogs.answer ({});
    dialogs.answer ({});
    dialogs.answer ({});
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 12.0f);
    EXPECT_EQ (folders.root.findChildFiles (juce::File::findFiles, true).size(), files);
    // The flag stays false because no save happened.
    EXPECT_FALSE (p->presetListChanged.load());
}

TEST (PresetDialogs, SavingNamesTheFileAsAPresetWithTheSettingsOfTheMomentItOpened)
{
    TemporaryPresetFolders folders;
    FakeFileDialogs dialogs;
    auto p = makeProcessor();
    const auto folder = folders.presetFolder();

    // chosen is the name typed into the dialog and written is the file expected. Any extension
    // other than .tlqp (in any letter case) is replaced: Notes.txt becomes Notes.tlqp,
    // Setup.tlqp.exe becomes Setup.tlqp.tlqp, .hidden is taken whole as an extension and becomes
    // .tlqp, and Upper.TLQP is kept.
    struct Case { const char* chosen; const char* written; };
    const Case cases[] = {
        { "Lead", "Lead.tlqp" },
        { "Lead2.tlqp", "Lead2.tlqp" },
        { "Notes.txt", "Notes.tlqp" },
        { "Setup.tlqp.exe", "Setup.tlqp.tlqp" },
        { "Upper.TLQP", "Upper.TLQP" },
        { ".hidden", ".tlqp" },
        { "Take 2.final", "Take 2.tlqp" },
    };

    for (const auto& c : cases)
    {
        setPlainValue (*p, "tubeDrive", 30.0f);
        // Options outside the parameter tree are set too, to show they are also captured when the
        // dialog opens.
        p->editorScale = 125;
        p->muteHyst = true;
        const auto dialog = p->savePresetWithDialog();

        // Changes while the dialog is open are not in the file.
        setPlainValue (*p, "tubeDrive", 90.0f);
        // Cleared before answering, so the later check shows that this save set it.
        p->presetListChanged = false;
        dialogs.answer (folder.getChildFile (c.chosen));

        const auto written = folder.getChildFile (c.written);
        const auto xml = PresetFiles::read (written);
        ASSERT_NE (xml, nullptr) << c.chosen;
        // The file holds 30, not the 90 set while the dialog was open.
        EXPECT_EQ (xml->getChildByAttribute ("id", "tubeDrive")->getDoubleAttribute ("value"), 30.0) << c.chosen;
        EXPECT_EQ (xml->getIntAttribute ("editorScale"), 125) << c.chosen;
        EXPECT_EQ (xml->getIntAttribute ("muteHyst"), 1) << c.chosen;
        // Each of these option keys must be present, whatever its value.
        for (const char* key : { "row2Expanded", "helpMode", "refLevel", "proPlusEnabled", "muteExpansion", "muteLfo",
                                 "muteBloom", "muteClipCh", "muteClipSym" })
            EXPECT_TRUE (xml->hasAttribute (key)) << c.chosen << " " << key;
        EXPECT_TRUE (p->presetListChanged.load()) << c.chosen;
        // Deleted so the next case starts with the file absent.
        written.deleteFile();
    }
}

TEST (PresetDialogs, AChosenNameMustBeAFileNameAndAnyLanguageWorks)
{
    TemporaryPresetFolders folders;
    FakeFileDialogs dialogs;
    auto p = makeProcessor();
    const auto folder = folders.presetFolder();
    // Counts both files and folders, so a refused name that created a folder would show up too.
    const auto filesBefore = folders.root.findChildFiles (juce::File::findFiles | juce::File::findDirectories, true).size();

    // What a dialog hands back when the user types such a name into it.
    const juce::String refused[] {
        "a/b",                                             // into a folder that does not exist
        "..",                                              // the folder above
        juce::String ("bell") + juce::String::charToString (7),
        "line\nbreak",
        "carriage\rreturn",
    };

    for (const auto& name : refused)
    {
        const auto dialog = p->savePresetWithDialog();
        p->presetListChanged = false;
        // The path is joined by hand rather than through getChildFile, so the name reaches the
        // answer unchanged, slashes and control characters included.
        dialogs.answer (juce::File (folder.getFullPathName() + "/" + name));
        EXPECT_FALSE (p->presetListChanged.load()) << name;
    }

    EXPECT_EQ (folders.root.findChildFiles (juce::File::findFiles | juce::File::findDirectories, true).size(), filesBefore)
        << "nothing was created anywhere";
    // A name that resolves above the preset folder must not leave a file beside that folder.
    EXPECT_FALSE (folder.getSiblingFile ("Presets.tlqp").exists());

    // A Japanese name saves and loads like any other.
    const juce::String japanese (juce::CharPointer_UTF8 ("\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab \xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84"));
    setPlainValue (*p, "tubeDrive", 64.0f);
    auto save = p->savePresetWithDialog();
    // Chosen without an extension, so .tlqp is appended as in the naming cases.
    dialogs.answer (folder.getChildFile (japanese));

    const auto saved = folder.getChildFile (japanese + ".tlqp");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (p->presetListChanged.load());

    setPlainValue (*p, "tubeDrive", 10.0f);
    auto load = p->loadPresetWithDialog();
    dialogs.answer (saved);
    // Loading the saved file back through the load dialog restores 64.
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 64.0f);
}

TEST (PresetDialogs, SavedOverTheUserDefaultItStaysTheUserDefault)
{
    TemporaryPresetFolders folders;
    FakeFileDialogs dialogs;

    {
        // This processor is destroyed at the end of the block, before the next one is made.
        auto p = makeProcessor();
        setPlainValue (*p, "tubeDrive", 71.0f);
        const auto dialog = p->savePresetWithDialog();
        // Answering with the user default's own path writes the preset there.
        dialogs.answer (folders.userDefaultFile());
    }

    // The next instance starts from it instead of replacing it.
    const auto saved = fileBytes (folders.userDefaultFile());
    auto next = makeProcessor();
    EXPECT_EQ (rawValue (*next, "tubeDrive"), 71.0f);
    EXPECT_EQ (fileBytes (folders.userDefaultFile()), saved);
}

TEST (PresetDialogs, ADialogClosedByItsOwnerAnswersNothing)
{
    TemporaryPresetFolders folders;
    FakeFileDialogs dialogs;
    auto p = makeProcessor();
    const auto target = folders.presetFolder().getChildFile ("Unconfirmed.tlqp");
    writeText (target, "<Parameters><PARAM id=\"tubeDrive\" value=\"12\"/></Parameters>");
    const auto before = fileBytes (target);

    setPlainValue (*p, "tubeDrive", 42.0f);
    auto save = p->savePresetWithDialog();
    auto load = p->loadPresetWithDialog();
    // Each live handle keeps one dialog open.
    EXPECT_EQ (dialogs.stillOpen(), 2u);

    // The owner (the editor) goes, and its dialogs with it.
    save.reset();
    load.reset();
    EXPECT_EQ (dialogs.stillOpen(), 0u);

    // A choice that arrives all the same writes nothing and loads nothing.
    dialogs.answer (target);
    dialogs.answer (target);
    EXPECT_EQ (fileBytes (target), before);
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 42.0f);
    EXPECT_FALSE (p->presetListChanged.load());
}
