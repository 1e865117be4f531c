// The editor's actions and drop-downs as a user operates them: switches, A/B, undo, preset files
// through the file dialogs, help, the settings menu's rows and their effect on the processor, the
// preset menu and the LPF-scale menu.
#include "editor/PresetFailureMessages.h"
#include "presets/PresetOptions.h"
#include "tests/EditorTestSupport.h"
#include "tests/HostileDocuments.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"
#include "update/LinkOpener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Links go to a list instead of the browser.
    struct OpenedLinks
    {
        // Each address a link would open is appended here in call order, so a test can compare the
        // whole list, as the settings test does with the update link followed by the manual.
        juce::StringArray addresses;
        // The replacement launcher captures this object, so an OpenedLinks must outlive every
        // click that can open a link; it returns true so the opener treats each launch as done.
        OpenedLinks() { LinkOpener::setLauncherForTesting ([this] (const juce::String& a) { addresses.add (a); return true; }); }
        // Clearing the launcher with an empty function at scope end keeps later tests from writing
        // into a destroyed list.
        ~OpenedLinks() { LinkOpener::setLauncherForTesting ({}); }
    };

    // The rows a panel shows at its top level or in one submenu: "text" or "text [x]" when
    // ticked, "---" for a separator, "text >" for a submenu.
    juce::StringArray rowsOf (const OptionsPanel& panel, const juce::String& key = {})
    {
        juce::StringArray rows;
        for (const auto& item : panel.getItems())
        {
            // At the top level (empty key) submenu headers are kept and only items with an empty
            // key pass; with a key, submenu headers are dropped and only items carrying that key
            // pass. For example, rowsOf (panel, "refLevel") yields just the two level rows, while
            // rowsOf (panel) shows "Reference Level >" in their place.
            if (item.kind == OptionsPanel::Submenu ? key.isNotEmpty() : item.key != key)
                continue;

            // Each kind maps to one string, so a whole panel compares as a single StringArray; a
            // ticked row that is also disabled reads "text [x] (disabled)", in that order.
            if (item.kind == OptionsPanel::Separator)
                rows.add ("---");
            else if (item.kind == OptionsPanel::Submenu)
                rows.add (item.text + " >");
            else
                rows.add (item.text + (item.checked ? " [x]" : "") + (item.enabled ? "" : " (disabled)"));
        }
        return rows;
    }

    // The first row whose text matches is returned, so when two rows share a text only the earlier
    // one is reachable by name.
    const OptionsPanel::Item& itemNamed (const OptionsPanel& panel, const juce::String& text)
    {
        for (const auto& item : panel.getItems())
            if (item.text == text)
                return item;
        // A row that is not there throws instead of returning a dangling reference; Google Test
        // catches the exception and fails the test that asked.
        throw std::runtime_error ("no row " + text.toStdString());
    }

    // The row's action runs directly, so the panel need not be visible or laid out; this is how
    // the tests pick rows after a choice has already closed the panel.
    void choose (const OptionsPanel& panel, const juce::String& text)
    {
        itemNamed (panel, text).action();
    }

    // An editor (its timer stopped) on a fresh processor, presets in folders of their own, and
    // file dialogs the test answers.
    struct EditorWithPresetDialogs
    {
        // Members are built in declaration order: the preset folders and dialog fakes exist before
        // the processor is made, since making a processor writes preset files, and the editor is
        // built after the processor it takes. They are destroyed in reverse, so the editor goes
        // before its processor.
        TemporaryPresetFolders folders;
        FakeFileDialogs dialogs;
        std::unique_ptr<MeridaneProcessor> processor = makeProcessor();
        std::unique_ptr<MeridaneEditor> editor = openEditor (*processor);
        EditorTestAccess access { *editor };

        // With the timer stopped, nothing changes between steps unless a test calls tick() itself.
        EditorWithPresetDialogs() { editor->stopTimer(); }

        // The tuple holds references, so a structured binding of its copy still names this
        // fixture's own members; processor stays a unique_ptr, so tests write *processor as
        // elsewhere.
        std::tuple<TemporaryPresetFolders&, FakeFileDialogs&, std::unique_ptr<MeridaneProcessor>&, EditorTestAccess&> parts()
        {
            return { folders, dialogs, processor, access };
        }
    };

    // The editor's newest message window, read and then dismissed: its title and its English and
    // Japanese paragraphs (all empty when it has none open).
    struct ShownMessage
    {
        juce::String title, english, japanese;
    };

    // The alert pointers the editor keeps read null once their window is gone, so a null newest
    // entry is treated like no window at all and yields three empty strings.
    ShownMessage dismissNewestMessage (EditorTestAccess& e)
    {
        if (e.ownAlerts().empty() || e.ownAlerts().back() == nullptr)
            return {};

        auto window = e.ownAlerts().back();
        // Body text is split at the first blank line: "A\n\nB" gives "A" as English and "B" as
        // Japanese. Without a blank line, all text lands in english and japanese stays empty.
        const auto text = window->getMessageText();
        ShownMessage shown { window->getName(), text.upToFirstOccurrenceOf ("\n\n", false, false),
                             text.fromFirstOccurrenceOf ("\n\n", false, false) };
        // Leaving the modal state closes the window; pumpUntil then runs the message loop until
        // the editor's pointer to it reads null, so the next case starts with no window open.
        window->exitModalState (0);
        pumpUntil ([&window] { return window == nullptr; });
        return shown;
    }

    // A message window that says what did not take place and why, in English and then Japanese.
    struct ExpectedMessage
    {
        const char* title;
        const char* englishLead;
        const char* japaneseLead;   // UTF-8
    };

    // The Japanese lead is kept as raw UTF-8 bytes and converted with fromUTF8 when compared, so
    // the source file's own encoding does not matter.
    const ExpectedMessage notSaved { "Save Preset", "The preset was not saved. ",
        "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x81\xaf\xe4\xbf\x9d\xe5\xad\x98\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xe3\x81\xa7\xe3\x81\x97\xe3\x81\x9f" };
    const ExpectedMessage notLoaded { "Load Preset", "The preset was not loaded. ",
        "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x81\xaf\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x81\xbe\xe3\x82\x8c\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xe3\x81\xa7\xe3\x81\x97\xe3\x81\x9f" };

    // Each language half must begin with its fixed lead and somewhere contain the case's reason.
    // An empty reason passes the contains check for any text, so such a case checks only title and
    // leads.
    void expectMessage (const ShownMessage& shown, const ExpectedMessage& expected, const char* english, const char* japanese)
    {
        EXPECT_EQ (shown.title, expected.title);
        EXPECT_TRUE (shown.english.startsWith (expected.englishLead)) << shown.english;
        EXPECT_TRUE (shown.english.contains (english)) << shown.english;
        EXPECT_TRUE (shown.japanese.startsWith (juce::String::fromUTF8 (expected.japaneseLead))) << shown.japanese;
        EXPECT_TRUE (shown.japanese.contains (juce::String::fromUTF8 (japanese))) << shown.japanese;
    }
}

TEST (EditorActions, SwitchesABCompareUndoAndHelp)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    editor->stopTimer();

    // A click on either half of a two-position switch flips its parameter and moves it.
    ASSERT_EQ (rawValue (*processor, "hpfTight"), 0.0f);
    // onClick is called directly, without a mouse event; each call flips the stored value between
    // 0 and 1 and moves the switch's target segment to match.
    e.hpfTightToggle().onClick();
    EXPECT_EQ (rawValue (*processor, "hpfTight"), 1.0f);
    EXPECT_EQ (e.hpfTightToggle().getTargetSegment(), 1);
    e.hpfTightToggle().onClick();
    EXPECT_EQ (rawValue (*processor, "hpfTight"), 0.0f);

    const float shelfBefore = rawValue (*processor, "highShelfPreTrans");
    e.highShelfPreTransToggle().onClick();
    // The expected value is derived from the value read before the click, so the check holds
    // whichever position the processor starts in.
    EXPECT_EQ (rawValue (*processor, "highShelfPreTrans"), shelfBefore > 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ (e.highShelfPreTransToggle().getTargetSegment(), shelfBefore > 0.5f ? 0 : 1);

    // A/B: switching to B, then copying copies B into A.
    setPlainValue (*processor, "tubeDrive", 3.0f);
    e.abToggle().onClick();
    EXPECT_TRUE (processor->abUsesB.load());
    // The copy button's text follows the slot in use: "B > A" while B is active, "A > B" while A
    // is.
    EXPECT_EQ (e.abCopyButton().getButtonText(), "B > A");
    setPlainValue (*processor, "tubeDrive", 7.0f);
    e.abCopyButton().onClick();
    EXPECT_EQ (e.abCopyFlash(), 10);
    e.abToggle().onClick();
    EXPECT_FALSE (processor->abUsesB.load());
    EXPECT_EQ (e.abCopyButton().getButtonText(), "A > B");
    EXPECT_FLOAT_EQ (rawValue (*processor, "tubeDrive"), 7.0f);

    // Undo and redo act on the processor's undo manager; both flash even with nothing to do.
    auto& state = processor->getValueTreeState().state;
    // Opening a transaction before and after the probe makes it a transaction of its own, so one
    // undo removes exactly the probe and not earlier setup changes.
    processor->undoManager.beginNewTransaction();
    state.setProperty ("undoProbe", 1, &processor->undoManager);
    processor->undoManager.beginNewTransaction();
    e.undoButton().onClick();
    EXPECT_FALSE (state.hasProperty ("undoProbe"));
    e.redoButton().onClick();
    EXPECT_TRUE (state.hasProperty ("undoProbe"));
    EXPECT_EQ (e.redoFlash(), 10);

    // The toggle state is set silently and onClick run by hand, as a real click would do in that
    // order; the bubble is shown by hand so that turning help off can be seen to hide it.
    e.helpButton().setToggleState (true, juce::dontSendNotification);
    e.helpButton().onClick();
    EXPECT_TRUE (processor->helpMode.load());
    e.helpBubbleLabel().setVisible (true);
    e.helpButton().setToggleState (false, juce::dontSendNotification);
    e.helpButton().onClick();
    EXPECT_FALSE (processor->helpMode.load());
    EXPECT_FALSE (e.helpBubbleLabel().isVisible());

    // The home button's link is caught by OpenedLinks and must be exactly the product page, one
    // entry.
    OpenedLinks links;
    e.homeButton().onClick();
    EXPECT_EQ (links.addresses, juce::StringArray { LinkOpener::productPageUrl() });
}

TEST (EditorActions, PresetSaveAndLoadGoThroughTheFileDialogs)
{
    EditorWithPresetDialogs t;
    auto [folders, dialogs, processor, e] = t.parts();

    setPlainValue (*processor, "inputTrim", 4.5f);
    // A save opens exactly one dialog; nothing is written until that dialog is answered.
    e.saveButton().onClick();
    ASSERT_EQ (dialogs.open.size(), 1u);
    const auto file = folders.presetFolder().getChildFile ("Bright.tlqp");
    dialogs.answer (file);
    EXPECT_TRUE (file.existsAsFile());

    // The box lists the new file from the next tick on.
    e.tick();
    EXPECT_NE (std::find (e.userPresetFiles().begin(), e.userPresetFiles().end(), file), e.userPresetFiles().end());

    setPlainValue (*processor, "inputTrim", -2.0f);
    e.loadButton().onClick();
    // An empty File stands for a cancelled dialog: inputTrim stays at -2 instead of being loaded.
    dialogs.answer (juce::File());   // cancelled: nothing changes
    EXPECT_FLOAT_EQ (rawValue (*processor, "inputTrim"), -2.0f);
    e.loadButton().onClick();
    dialogs.answer (file);
    // Loading the saved file brings back 4.5, the value in place when it was saved.
    EXPECT_FLOAT_EQ (rawValue (*processor, "inputTrim"), 4.5f);
}

TEST (EditorActions, ASaveThatFailsSaysWhyAndListsNothingNew)
{
    EditorWithPresetDialogs t;
    auto [folders, dialogs, processor, e] = t.parts();

    const auto folder = folders.presetFolder();
    const auto locked = folder.getChildFile ("Locked.tlqp");
    writeText (locked, "<Parameters/>");
    // Read-only through chmod, a relative symlink whose target Nowhere.tlqp is never made, and a
    // FIFO from mkfifo: these POSIX calls tie the test to POSIX systems.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (::symlink ("Nowhere.tlqp", folder.getChildFile ("Gone.tlqp").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.tlqp").getFullPathName().toRawUTF8(), 0644), 0);
    // The box is refreshed after the odd files exist, so the snapshot already lists whatever of
    // them it shows and a later difference can only come from a save.
    e.refreshPresetBox();
    const auto listed = e.userPresetFiles();

    struct Case { const char* what; juce::File chosen; const char* english; const char* japanese; };
    const Case cases[] = {
        { "a read-only file", locked, "\"Locked.tlqp\" is read-only.", "\xe8\xaa\xad\xe3\x81\xbf\xe5\x8f\x96\xe3\x82\x8a\xe5\xb0\x82\xe7\x94\xa8" },
        { "a link that leads nowhere", folder.getChildFile ("Gone.tlqp"), "\"Gone.tlqp\" is a link that leads nowhere, and is left as it is.",
          "\xe3\x81\x9d\xe3\x81\xae\xe3\x81\xbe\xe3\x81\xbe" },
        { "a FIFO", folder.getChildFile ("Pipe.tlqp"), "\"Pipe.tlqp\" is not a regular file",
          "\xe9\x80\x9a\xe5\xb8\xb8\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\xa7\xe3\x81\xaf\xe3\x81\xaa\xe3\x81\x84" },
        { "a name with a line break", folder.getChildFile ("line\nbreak"), "cannot be a preset", "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d" },
    };

    for (const auto& c : cases)
    {
        // The locked file's bytes are read before every case, so a case that wrote through the
        // read-only file would show up even if its message looked right.
        const auto before = fileBytes (locked);
        e.saveButton().onClick();
        dialogs.answer (c.chosen);

        // The editor's message window, in both languages, with the reason.
        SCOPED_TRACE (c.what);
        expectMessage (dismissNewestMessage (e), notSaved, c.english, c.japanese);

        // Nothing is marked saved, nothing new is listed, the file is as it was.
        EXPECT_FALSE (processor->presetListChanged.load()) << c.what;
        e.tick();
        EXPECT_EQ (e.userPresetFiles(), listed) << c.what;
        EXPECT_EQ (fileBytes (locked), before) << c.what;
    }

    // A save that works shows nothing.
    const auto alerts = e.ownAlerts().size();
    e.saveButton().onClick();
    dialogs.answer (folder.getChildFile ("Fine.tlqp"));
    EXPECT_EQ (e.ownAlerts().size(), alerts);
    EXPECT_TRUE (processor->presetListChanged.load());
}

namespace
{
    // Everything a preset load may change: the parameters, the options and mutes a preset carries,
    // the A/B slots and which one is in use.
    juce::String loadableSettings (MeridaneProcessor& processor)
    {
        // The parameter state is copied and the preset options are written onto the copy, so the
        // processor's live state is untouched; with both A/B slots and the slot letter appended,
        // equal strings mean a load changed nothing.
        auto tree = processor.getValueTreeState().copyState();
        PresetOptions::write (processor, tree);
        return tree.toXmlString() + processor.slotA.toXmlString() + processor.slotB.toXmlString()
             + (processor.abUsesB.load() ? "B" : "A");
    }

    // The declaration ends in CRLF; later cases split on "\n" after it to slip a DOCTYPE or
    // processing instruction between the declaration and the root.
    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const juce::String loudParameters = "<PARAM id=\"inputTrim\" value=\"9\"/>";
    // Every value here differs from what the tests set (inputTrim 9 against -2, scale 150), so
    // even a partial load would show in loadableSettings.
    const juce::String loudPreset = declaration + "<Parameters editorScale=\"150\" proPlusEnabled=\"1\">" + loudParameters + "</Parameters>";
}

TEST (EditorActions, APresetThatIsRefusedSaysWhyAndChangesNothing)
{
    EditorWithPresetDialogs t;
    auto [folders, dialogs, processor, e] = t.parts();

    const auto folder = folders.presetFolder();
    const auto write = [&folder] (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };
    // The UTF-8 bytes of a string go in as they are, without a terminating zero.
    const auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    const auto bytesOf = [] (const std::string& b) { return juce::MemoryBlock (b.data(), b.size()); };

    // An "é" in Latin-1 where the scale's "5" was.
    auto latin1 = text (loudPreset);
    // indexOf ("150") finds the scale attribute, and +1 steps to its "5"; that one byte becomes
    // 0xe9, which alone is not valid UTF-8, while the rest of the file stays readable.
    static_cast<char*> (latin1.getData())[loudPreset.indexOf ("150") + 1] = (char) 0xe9;

    // A directory with a preset's extension lets the dialog hand back something that exists but is
    // not a regular file.
    ASSERT_TRUE (folder.getChildFile ("Folder.tlqp").createDirectory());

    struct Case { const char* what; juce::File chosen; const char* english; const char* japanese; };
    // Each file is written once before the loop; the "gone" case names Gone.tlqp, which this test
    // never creates, and the huge case appends maxFileBytes spaces so the file exceeds the bound
    // by the preset's own length.
    const Case cases[] = {
        { "a document type declaration", write ("Doctype.tlqp", text (declaration + "<!DOCTYPE Parameters>" + loudPreset.fromFirstOccurrenceOf ("\n", false, false))),
          "\"Doctype.tlqp\" holds a document type declaration or a processing instruction", "\xe6\x96\x87\xe6\x9b\xb8\xe5\x9e\x8b\xe5\xae\xa3\xe8\xa8\x80" },
        { "a processing instruction", write ("Instruction.tlqp", text (declaration + "<?meridane fast?>" + loudPreset.fromFirstOccurrenceOf ("\n", false, false))),
          "holds a document type declaration or a processing instruction", "\xe5\x87\xa6\xe7\x90\x86\xe5\x91\xbd\xe4\xbb\xa4" },
        { "UTF-16", write ("Wide.tlqp", bytesOf (HostileDocuments::reencoded (loudPreset.replace ("UTF-8", "UTF-16").toStdString(), 2, false, true))),
          "\"Wide.tlqp\" is written in another encoding than UTF-8", "UTF-16" },
        { "Latin-1", write ("Latin.tlqp", latin1), "\"Latin.tlqp\" holds bytes that are not UTF-8 text", "UTF-8" },
        { "another root", write ("Project.tlqp", text (declaration + "<Project>" + loudParameters + "</Project>")),
          "\"Project.tlqp\" is an XML document, but not a preset.", "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x81\xa7\xe3\x81\xaf\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93" },
        { "not XML", write ("Notes.tlqp", text ("inputTrim = 9")), "\"Notes.tlqp\" is not well-formed XML.", "XML" },
        { "larger than the bound", write ("Huge.tlqp", text (loudPreset + juce::String::repeatedString (" ", (int) PresetFiles::maxFileBytes))),
          "\"Huge.tlqp\" is larger or more deeply nested than a preset can be", "1 MB" },
        { "a folder", folder.getChildFile ("Folder.tlqp"), "\"Folder.tlqp\" is not a regular file", "\xe9\x80\x9a\xe5\xb8\xb8" },
        { "gone", folder.getChildFile ("Gone.tlqp"), "\"Gone.tlqp\" cannot be found", "\xe8\xa6\x8b\xe3\x81\xa4\xe3\x81\x8b\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93" },
    };

    // inputTrim at -2 and slot B in use make the snapshot differ from anything the loud preset
    // would set, including which slot is active.
    setPlainValue (*processor, "inputTrim", -2.0f);
    processor->selectABSlot (true);
    const auto before = loadableSettings (*processor);

    for (const auto& c : cases)
    {
        e.loadButton().onClick();
        dialogs.answer (c.chosen);

        // The editor's message window, in both languages, with the reason; nothing changed.
        SCOPED_TRACE (c.what);
        expectMessage (dismissNewestMessage (e), notLoaded, c.english, c.japanese);

        // The full snapshot must match after every refusal, not only inputTrim, so a refused load
        // that touched slots or options would also fail here.
        EXPECT_EQ (loadableSettings (*processor), before) << c.what;
    }

    // A good preset loads, and says nothing.
    const auto alerts = e.ownAlerts().size();
    e.loadButton().onClick();
    // The same loud preset, written as clean UTF-8, loads: inputTrim becomes 9 and the editor
    // scale 150, with no new window.
    dialogs.answer (write ("Good.tlqp", text (loudPreset)));
    EXPECT_EQ (e.ownAlerts().size(), alerts);
    EXPECT_FLOAT_EQ (rawValue (*processor, "inputTrim"), 9.0f);
    EXPECT_EQ (processor->editorScale.load(), 150);
}

// The desktop's dialog answered a name that is not UTF-8: the framework could only have named
// another file, so nothing is read or written, and the editor says why.
TEST (EditorActions, ANameTheDialogGivesThatIsNotUtf8LoadsAndSavesNothing)
{
    EditorWithPresetDialogs t;
    auto [folders, dialogs, processor, e] = t.parts();

    const auto folder = folders.presetFolder();
    writeText (folder.getChildFile ("Good.tlqp"), loudPreset);
    setPlainValue (*processor, "inputTrim", -2.0f);
    e.refreshPresetBox();
    const auto before = loadableSettings (*processor);
    const auto listed = e.userPresetFiles();
    // Files are counted through the whole temporary tree, recursively, so a save that wrote
    // anywhere under it, not only in the preset folder, would change the count.
    const auto files = folders.root.findChildFiles (juce::File::findFiles, true).size();

    e.loadButton().onClick();
    // Both the load and the save get an answer whose name is not UTF-8; each must end in a message
    // naming that reason and leave settings, file count and listing as they were.
    dialogs.answerNameNotUtf8();
    expectMessage (dismissNewestMessage (e), notLoaded, "The name of the file chosen is not UTF-8 text, so nothing was read",
                   "\xe5\x90\x8d\xe5\x89\x8d\xe3\x81\x8c UTF-8");   // 名前が UTF-8
    EXPECT_EQ (loadableSettings (*processor), before);

    e.saveButton().onClick();
    dialogs.answerNameNotUtf8();
    expectMessage (dismissNewestMessage (e), notSaved, "The name of the file chosen is not UTF-8 text, so nothing was written",
                   "\xe4\xbd\x95\xe3\x82\x82\xe6\x9b\xb8\xe3\x81\x8d\xe8\xbe\xbc\xe3\x82\x93\xe3\x81\xa7\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93");   // 何も書き込んでいません
    EXPECT_EQ (folders.root.findChildFiles (juce::File::findFiles, true).size(), files);
    EXPECT_FALSE (processor->presetListChanged.load());
    e.tick();
    EXPECT_EQ (e.userPresetFiles(), listed);
}

TEST (EditorPresetMenu, APresetChosenInTheMenuOrBoxThatCannotBeReadSaysWhyAndChangesNothing)
{
    EditorWithPresetDialogs t;
    auto [folders, dialogs, processor, e] = t.parts();

    const auto folder = folders.presetFolder();
    writeText (folder.getChildFile ("Good.tlqp"), loudPreset);
    writeText (folder.getChildFile ("Doctype.tlqp"), declaration + "<!DOCTYPE Parameters>" + loudPreset.fromFirstOccurrenceOf ("\n", false, false));
    // Gone.tlqp is written so it is listed when the box refreshes; the box case deletes it
    // afterwards, so the box offers a file that is no longer there.
    writeText (folder.getChildFile ("Gone.tlqp"), loudPreset);
    e.refreshPresetBox();
    e.buildPresetMenu();

    choose (e.presetPanel(), "Good");
    const int goodId = e.presetBox().getSelectedId();
    // Ids above 1000 belong to user files, as boxIdOf's 1001 + index shows.
    ASSERT_GT (goodId, 1000);
    EXPECT_TRUE (e.ownAlerts().empty());
    setPlainValue (*processor, "inputTrim", -2.0f);
    const auto before = loadableSettings (*processor);

    // The menu: a file refused as it is. The box: a file listed and then removed, chosen in the
    // box's own list.
    const auto boxIdOf = [&e] (const char* name)
    {
        const auto& files = e.userPresetFiles();
        const auto found = std::find_if (files.begin(), files.end(), [name] (const juce::File& f) { return f.getFileName() == name; });
        // Ids count from 1001 in the box's file order: the first listed file is 1001, the third
        // 1003. A name not in the list gives 1001 + the list's size.
        return 1001 + (int) (found - files.begin());
    };
    const auto fromTheMenu = [&] { choose (e.presetPanel(), "Doctype"); };
    const auto fromTheBox = [&]
    {
        ASSERT_TRUE (folder.getChildFile ("Gone.tlqp").deleteFile());
        // The id is set silently and onChange run by hand, the same order in which a choice in the
        // box's own list arrives.
        e.presetBox().setSelectedId (boxIdOf ("Gone.tlqp"), juce::dontSendNotification);
        e.presetBox().onChange();
    };

    struct Case { const char* what; std::function<void()> choice; const char* english; };
    const Case cases[] = {
        { "the menu", fromTheMenu, "\"Doctype.tlqp\" holds a document type declaration" },
        { "the box", fromTheBox, "\"Gone.tlqp\" cannot be found" },
    };

    for (const auto& c : cases)
    {
        const auto alerts = e.ownAlerts().size();
        c.choice();
        // Exactly one new window per refused choice; an ASSERT here ends the test before
        // dismissNewestMessage could close a window from another case.
        ASSERT_EQ (e.ownAlerts().size(), alerts + 1) << c.what;
        SCOPED_TRACE (c.what);
        expectMessage (dismissNewestMessage (e), notLoaded, c.english, "");

        // The box still shows the preset chosen before, and its list is not asked for again.
        EXPECT_EQ (e.presetBox().getSelectedId(), goodId) << c.what;
        EXPECT_FALSE (e.presetPopupPending()) << c.what;
        EXPECT_EQ (loadableSettings (*processor), before) << c.what;
    }
}

TEST (EditorActions, TheSaveMessageNamesEachReasonInBothLanguages)
{
    using OutsideFiles::WriteFailure;
    // The path is never touched; saveFailureMessage only builds text from a result and a file
    // name.
    const juce::File file ("/home/user/.config/Tollvane/QEM-404/Presets/Lead.tlqp");

    struct Case { OutsideFiles::WriteResult result; const char* english; const char* japanese; };
    const Case cases[] = {
        { { WriteFailure::folderNotWritable, EACCES }, "The folder \"/home/user/.config/Tollvane/QEM-404/Presets\" is not writable.",
          "\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80\xe3\x83\xbc\xe3\x80\x8c/home/user/.config/Tollvane/QEM-404/Presets\xe3\x80\x8d" },
        { { WriteFailure::diskFull, ENOSPC }, "The disk is full.", "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf" },
        { { PresetFiles::failureFor (ENOSPC), ENOSPC }, "The disk is full.", "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf" },
        { { WriteFailure::readOnly, 0 }, "\"Lead.tlqp\" is read-only.", "\xe3\x80\x8cLead.tlqp\xe3\x80\x8d" },
        { { WriteFailure::folder, 0 }, "\"Lead.tlqp\" is a folder (or a link to one), and is left as it is.",
          "\xe3\x80\x8cLead.tlqp\xe3\x80\x8d\xe3\x81\xaf\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80\xe3\x83\xbc" },
        { { WriteFailure::danglingLink, 0 }, "\"Lead.tlqp\" is a link that leads nowhere", "\xe8\xa1\x8c\xe3\x81\x8d\xe5\x85\x88\xe3\x81\xae\xe3\x81\xaa\xe3\x81\x84" },
        { { WriteFailure::notRegularFile, 0 }, "\"Lead.tlqp\" is not a regular file (a FIFO, socket or device, or a link to one)",
          "FIFO" },
        { { WriteFailure::linkNotUtf8, 0 }, "\"Lead.tlqp\" is a link to a file whose path is not UTF-8 text", "UTF-8" },
        { { WriteFailure::unusableName, 0 }, "\"Lead.tlqp\" cannot be a preset", "\xe3\x80\x8cLead.tlqp\xe3\x80\x8d" },
        { { WriteFailure::otherError, EIO }, "Input/output error.", "Input/output error" },
    };

    for (const auto& c : cases)
    {
        const auto message = saveFailureMessage (c.result, file);
        const auto english = message.upToFirstOccurrenceOf ("\n\n", false, false);
        const auto japanese = message.fromFirstOccurrenceOf ("\n\n", false, false);
        EXPECT_TRUE (english.contains (c.english)) << message;
        EXPECT_TRUE (japanese.contains (juce::String::fromUTF8 (c.japanese))) << message;
    }

    // A default-constructed result means no failure, and its message is empty, so callers can show
    // nothing.
    EXPECT_TRUE (saveFailureMessage ({}, file).isEmpty());
}

// The reasons no file a test makes gives on demand: a file chosen as the superuser (whom the
// system lets read anything), memory that ran out, a file replaced twice while it was opened.
TEST (EditorActions, TheLoadMessageNamesAnUnreadableFileAndAMissingPresetFolder)
{
    using OutsideFiles::ReadFailure;
    const juce::File file ("/home/user/.config/Tollvane/QEM-404/Presets/Lead.tlqp");

    struct Case { OutsideFiles::ReadResult result; juce::File file; const char* english; const char* japanese; };
    const Case cases[] = {
        { { ReadFailure::unreadable, EACCES }, file, "\"Lead.tlqp\" cannot be read: Permission denied.",
          "\xe3\x80\x8cLead.tlqp\xe3\x80\x8d\xe3\x82\x92\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xef\xbc\x88Permission denied" },
        { { ReadFailure::missing, ENOENT }, juce::File(), "There is no preset folder", "\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80\xe3\x83\xbc" },
        { { ReadFailure::unreadable, ENOMEM }, file, "\"Lead.tlqp\" cannot be read: Cannot allocate memory.", "Cannot allocate memory" },
        { { ReadFailure::changedWhileRead, 0 }, file, "\"Lead.tlqp\" changed while it was read",
          "\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x81\xbf\xe4\xb8\xad\xe3\x81\xab\xe5\xa4\x89\xe6\x9b\xb4" },   // 読み込み中に変更
    };

    for (const auto& c : cases)
    {
        const auto message = loadFailureMessage (c.result, c.file);
        EXPECT_TRUE (message.upToFirstOccurrenceOf ("\n\n", false, false).contains (c.english)) << message;
        EXPECT_TRUE (message.fromFirstOccurrenceOf ("\n\n", false, false).contains (juce::String::fromUTF8 (c.japanese))) << message;
    }

    // As with saves, a default result gives an empty load message.
    EXPECT_TRUE (loadFailureMessage ({}, file).isEmpty());
}

TEST (EditorSettingsMenu, RowsInOrderWithTicksFromTheProcessor)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    // The fields are set before the rows are built, so the ticks come from the processor: refLevel
    // 0 ticks the -20 dBFS row and bounceModel 2 ticks Hybrid+.
    processor->editWhileBypassed = true;
    processor->refLevel = 0;
    processor->bounceModel = 2;
    processor->compatibleMode = false;
    e.buildOptionsMenu();

    EXPECT_EQ (rowsOf (e.settingsPanel()),
               juce::StringArray ({ "About", "---", "Window Size >", "Reference Level >", "---", "Secret Mode", "---",
                                    "Edit While Bypassed [x]", "Value Edit", "Clipper Bias Mode", "---", "OpenGL Renderer",
                                    "Compatible Mode", "---", "Bounce Quality >", "---", "Manual" }));
    EXPECT_EQ (rowsOf (e.settingsPanel(), "windowSize"),
               juce::StringArray ({ "75%", "80%", "90%", "100% (Default) [x]", "110%", "120%", "125%", "130%", "140%", "150%" }));
    EXPECT_EQ (rowsOf (e.settingsPanel(), "refLevel"), juce::StringArray ({ "-18 dBFS = +4 dBu (Default)", "-20 dBFS = +4 dBu [x]" }));
    EXPECT_EQ (rowsOf (e.settingsPanel(), "bounceQuality"),
               juce::StringArray ({ "Auto 4x Oversampling", "---", "Match Realtime", "Hybrid-", "Hybrid", "Hybrid+ [x]",
                                    "Professional", "Professional+", "Extreme" }));

    // An announced update comes first; its version text is shown plain and short.
    processor->latestVersion = juce::String ("1.4.0");
    // With an update announced, the next build puts its row first followed by a separator, ahead
    // of About.
    processor->updateUrl = "https://tollvane.example/products/update";
    processor->updateAvailable = true;
    e.buildOptionsMenu();
    EXPECT_EQ (rowsOf (e.settingsPanel())[0], "Update Available: v1.4.0");
    EXPECT_EQ (rowsOf (e.settingsPanel())[1], "---");

    OpenedLinks links;
    // Links open in the order chosen, so the list holds the update address first, then the manual.
    choose (e.settingsPanel(), "Update Available: v1.4.0");
    choose (e.settingsPanel(), "Manual");
    EXPECT_EQ (links.addresses, juce::StringArray (juce::String ("https://tollvane.example/products/update"), LinkOpener::manualUrl()));

    // Without their networks, the Hybrid choices are shown disabled (a stored choice keeps its tick).
    processor->models.filmSet24x20.tubeLoaded = processor->models.filmSet24x20.transformerLoaded = false;
    e.buildOptionsMenu();
    EXPECT_TRUE (rowsOf (e.settingsPanel(), "bounceQuality").contains ("Hybrid+ [x] (disabled)"));
}

TEST (EditorSettingsMenu, AnnouncedVersionsAreShownAsPlainShortText)
{
    // Traced: a line break and the ESC byte are dropped but the printable "[31m" stays; a space
    // and a direction override drop out of "9.9 ...evil"; 200 sevens are cut to 16; an empty text
    // stays empty.
    const std::pair<juce::String, juce::String> rows[] = {
        { "1.4.0", "1.4.0" },
        { "2.0.0-beta", "2.0.0-beta" },
        { juce::String::fromUTF8 ("1.4\n\x1b[31m0"), "1.4[31m0" },
        { juce::String::fromUTF8 ("9.9 \xe2\x80\xae""evil"), "9.9evil" },
        { juce::String::repeatedString ("7", 200), juce::String::repeatedString ("7", 16) },
        { {}, {} },
    };

    for (const auto& [announced, shown] : rows)
        EXPECT_EQ (MeridaneEditor::displayableVersion (announced), shown) << announced;
}

TEST (EditorSettingsMenu, EveryRowActsOnTheProcessor)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    editor->stopTimer();

    // The gear opens the panel (closing the preset panel), a second press closes it.
    e.togglePresetMenu();
    ASSERT_TRUE (e.presetPanel().isVisible());
    e.settingsButton().onClick();
    EXPECT_TRUE (e.settingsPanel().isVisible());
    EXPECT_FALSE (e.presetPanel().isVisible());
    EXPECT_TRUE (e.settingsOpen());
    e.settingsButton().onClick();
    EXPECT_FALSE (e.settingsPanel().isVisible());
    EXPECT_FALSE (e.settingsOpen());
    e.settingsButton().onClick();

    // Choosing a size resizes the editor at once, stores the scale in the processor and closes the
    // panel.
    choose (e.settingsPanel(), "125%");
    EXPECT_EQ (editor->getWidth(), 1348);
    EXPECT_EQ (editor->getHeight(), 738);
    EXPECT_EQ (processor->editorScale.load(), 125);
    EXPECT_FALSE (e.settingsPanel().isVisible());
    EXPECT_FALSE (e.settingsOpen());

    // The rows are rebuilt after the scale change so the following choices run the current rows'
    // actions.
    e.buildOptionsMenu();
    choose (e.settingsPanel(), "-20 dBFS = +4 dBu");
    EXPECT_EQ (processor->refLevel.load(), 0);
    choose (e.settingsPanel(), "-18 dBFS = +4 dBu (Default)");
    EXPECT_EQ (processor->refLevel.load(), 1);

    struct Flip { const char* row; std::atomic<bool>& field; };
    // Each Flip holds a reference to a processor field, so the loop reads the very atomic the row
    // writes; each row must invert it once.
    for (const auto& f : { Flip { "Edit While Bypassed", processor->editWhileBypassed }, Flip { "Value Edit", processor->showValues },
                           Flip { "Clipper Bias Mode", processor->clipBiasMode }, Flip { "Auto 4x Oversampling", processor->bounceAutoOS } })
    {
        const bool before = f.field.load();
        choose (e.settingsPanel(), f.row);
        EXPECT_EQ (f.field.load(), ! before) << f.row;
    }

    // The stored numbers are not in menu order: Extreme is 5 and Hybrid- is 6.
    choose (e.settingsPanel(), "Extreme");
    EXPECT_EQ (processor->bounceModel.load(), 5);
    choose (e.settingsPanel(), "Hybrid-");
    EXPECT_EQ (processor->bounceModel.load(), 6);

    const bool compatible = processor->compatibleMode.load();
    choose (e.settingsPanel(), "Compatible Mode");
    EXPECT_EQ (processor->compatibleMode.load(), ! compatible);
    // Compatible mode is kept both in the atomic and as a property of the parameter state tree,
    // and both must change together.
    EXPECT_EQ ((bool) processor->getValueTreeState().state.getProperty ("compatibleMode"), ! compatible);

    // The flag is forced on first so the row can only turn it off, and the context must then be
    // detached.
    processor->useOpenGL = true;
    choose (e.settingsPanel(), "OpenGL Renderer");
    EXPECT_FALSE (processor->useOpenGL.load());
    EXPECT_FALSE (e.openGLContext().isAttached());

    // Secret Mode off leaves the modes only it reaches.
    struct SecretCase { int mode; int after; };
    // Traced per case: Secret Mode is switched on, the mode set, Secret Mode switched off; modes 5
    // becomes 6, 4 and 3 become 2, while 1 and 0 stay.
    for (const auto& c : { SecretCase { 5, 6 }, SecretCase { 4, 2 }, SecretCase { 3, 2 }, SecretCase { 1, 1 }, SecretCase { 0, 0 } })
    {
        processor->proPlusEnabled = false;
        choose (e.settingsPanel(), "Secret Mode");   // on: nothing else changes
        setPlainValue (*processor, "modelMode", (float) c.mode);
        choose (e.settingsPanel(), "Secret Mode");   // off
        EXPECT_FALSE (processor->proPlusEnabled.load());
        EXPECT_EQ ((int) rawValue (*processor, "modelMode"), c.after) << c.mode;
    }
    // The last fallbacks seen, 6 and 2, remain the editor's remembered modes.
    EXPECT_EQ (e.rememberedHybridMode(), 6);
    EXPECT_EQ (e.rememberedProMode(), 2);

    // About opens a message window of this editor's own.
    choose (e.settingsPanel(), "About");
    ASSERT_EQ (e.ownAlerts().size(), 1u);
    ASSERT_NE (e.ownAlerts()[0], nullptr);
    // The window the editor kept is closed by hand; its pointer turns null once the message loop
    // has run.
    e.ownAlerts()[0]->exitModalState (0);
    pumpUntil ([&e] { return e.ownAlerts()[0] == nullptr; });
    EXPECT_EQ (e.ownAlerts()[0], nullptr);
}

TEST (EditorSettingsMenu, WindowSizeWithTheThirdRowShown)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor, { 100, true });
    EditorTestAccess e (*editor);
    e.buildOptionsMenu();
    // The size at 75% with the third row shown must come out at exactly 808 by 638.
    choose (e.settingsPanel(), "75%");
    EXPECT_EQ (editor->getWidth(), 808);
    EXPECT_EQ (editor->getHeight(), 638);
}

TEST (EditorPresetMenu, ListsFactoryAndUserPresetsWithTheBoxIds)
{
    TemporaryPresetFolders folders;
    auto processor = makeProcessor();   // writes the user default and Vocal/Vocal Chain
    const auto folder = folders.presetFolder();
    writeText (folder.getChildFile ("A.tlqp"), "<Parameters/>");
    // Files A, b and "Take 2.final" list as A, b, Take 2.final, so case is ignored in ordering
    // (plain byte order would put "Take" before "b"); only the last extension is removed.
    writeText (folder.getChildFile ("b.tlqp"), "<Parameters/>");
    writeText (folder.getChildFile ("Take 2.final.tlqp"), "<Parameters/>");
    // The text file and the file two folders down appear nowhere in the top-level rows.
    writeText (folder.getChildFile ("notes.txt"), "x");
    writeText (folder.getChildFile ("Deep").getChildFile ("Deeper").getChildFile ("x.tlqp"), "<Parameters/>");

    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    editor->stopTimer();
    e.buildPresetMenu();

    const auto rows = rowsOf (e.presetPanel());
    EXPECT_EQ (rows, juce::StringArray ({ "User Default", "Factory Default", "---", "Factory >", "---", "Vocal >", "A", "b",
                                          "Take 2.final" }));
    const auto factoryRows = rowsOf (e.presetPanel(), "factory");
    // The factory submenu holds 13 rows.
    EXPECT_EQ (factoryRows.size(), 13);
    EXPECT_EQ (rowsOf (e.presetPanel(), "user_Vocal"), juce::StringArray { "Vocal Chain" });

    // The menu uses the box's ids: choosing a file ticks it there and in the box.
    choose (e.presetPanel(), "b");
    EXPECT_EQ (e.presetBox().getText(), "b");
    EXPECT_EQ (e.presetBox().getSelectedId(), 1003);
    e.buildPresetMenu();
    EXPECT_TRUE (rowsOf (e.presetPanel()).contains ("b [x]"));

    // A factory preset leaves the model mode and oversampling as they were.
    setPlainValue (*processor, "modelMode", 2.0f);
    setPlainValue (*processor, "oversample", 1.0f);
    // The first factory row selects id 2 and leaves modelMode 2 and oversample 1 as set just
    // before.
    choose (e.presetPanel(), factoryRows[0]);
    EXPECT_EQ (e.presetBox().getSelectedId(), 2);
    EXPECT_EQ (rawValue (*processor, "modelMode"), 2.0f);
    EXPECT_EQ (rawValue (*processor, "oversample"), 1.0f);

    setPlainValue (*processor, "inputTrim", 5.0f);
    // Factory Default resets inputTrim to 0 and selects id 1.
    choose (e.presetPanel(), "Factory Default");
    EXPECT_EQ (rawValue (*processor, "inputTrim"), 0.0f);
    EXPECT_EQ (e.presetBox().getSelectedId(), 1);

    // The box's own list applies its choice and asks for the list again on the next tick, which
    // does nothing else.
    setPlainValue (*processor, "inputTrim", 5.0f);
    e.presetBox().setSelectedId (1002, juce::dontSendNotification);
    e.presetBox().onChange();
    EXPECT_TRUE (e.presetPopupPending());
    // The tick count is taken before and after, so the tick that clears the pending flag is shown
    // not to run a normal tick's work.
    const int ticks = e.tickCount();
    e.tick();
    EXPECT_FALSE (e.presetPopupPending());
    EXPECT_EQ (e.tickCount(), ticks);
    // Closes whatever list the box opened, so no popup outlives the test.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST (EditorPresetMenu, LpfScaleMenuTicksAndSetsInOneGesture)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    auto& lpfScale = parameter (*processor, "lpfScale");
    // Normalised 0.5 is the middle of three choices, so the second row is ticked.
    lpfScale.setValueNotifyingHost (0.5f);
    e.toggleLpfScaleMenu();
    ASSERT_TRUE (e.lpfScalePanel().isVisible());
    EXPECT_EQ (rowsOf (e.lpfScalePanel()), juce::StringArray ({ "18.98kHz", "37.95kHz [x]", "75.90kHz" }));

    // Counting gesture starts and ends shows the menu wraps its value change in one begin and one
    // end, as a host expects from a single user action.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begun = 0, ended = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
    } gestures;
    lpfScale.addListener (&gestures);
    choose (e.lpfScalePanel(), "75.90kHz");
    lpfScale.removeListener (&gestures);

    // The normalised value 1.0 is the third of the three choices.
    EXPECT_EQ (lpfScale.getValue(), 1.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_TRUE (e.lpfScalePanel().isVisible());   // a radio row leaves it open
}

TEST (EditorPresetMenu, LpfScaleMenuOffersTheScalesTheRateAllowsAndTicksTheOneThatHolds)
{
    // The low-pass runs at the host rate, so the rate alone decides, whatever the oversampling.
    struct Case
    {
        double rate;
        float oversample, lpfScale;
        juce::StringArray rows;
    };
    // Only the host rate decides which rows are enabled: 44.1 and 48 kHz allow the first, 96 kHz
    // the first two, 192 kHz all three. A scale asked for beyond that is ticked at the highest
    // allowed row, as in 48 kHz with scale 1.
    const Case cases[] = {
        { 44100.0, 0.0f, 0.0f, { "18.98kHz [x]", "37.95kHz (disabled)", "75.90kHz (disabled)" } },
        { 48000.0, 2.0f, 0.0f, { "18.98kHz [x]", "37.95kHz (disabled)", "75.90kHz (disabled)" } },
        { 48000.0, 1.0f, 1.0f, { "18.98kHz [x]", "37.95kHz (disabled)", "75.90kHz (disabled)" } },
        { 96000.0, 0.0f, 1.0f, { "18.98kHz", "37.95kHz [x]", "75.90kHz (disabled)" } },
        { 96000.0, 2.0f, 2.0f, { "18.98kHz", "37.95kHz [x]", "75.90kHz (disabled)" } },
        { 192000.0, 0.0f, 2.0f, { "18.98kHz", "37.95kHz", "75.90kHz [x]" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, oversampling " + juce::String (c.oversample) + ", scale " + juce::String (c.lpfScale));
        auto processor = makeProcessor();
        setPlainValue (*processor, "oversample", c.oversample);
        prepare (*processor, c.rate, 512);
        setPlainValue (*processor, "lpfScale", c.lpfScale);
        auto editor = openEditor (*processor);
        EditorTestAccess e (*editor);
        editor->stopTimer();

        e.toggleLpfScaleMenu();
        EXPECT_EQ (rowsOf (e.lpfScalePanel()), c.rows);

        // The box names each scale as the menu does; what the tick shows is what the low-pass runs at.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (e.lpfScaleBox().getItemText (i), e.lpfScalePanel().getItems()[(size_t) i].text);
        // held ends as the index of the last row ending in "[x]".
        int held = 0;
        for (int i = 0; i < c.rows.size(); ++i)
            held = c.rows[i].endsWith ("[x]") ? i : held;
        // The row text gives kHz: "37.95kHz" parses as 37.95, times 1000 is 37950 Hz, which the
        // cutoff must meet within 5 Hz.
        EXPECT_NEAR (processor->getLpfCutoffHz (c.rate), (double) e.lpfScalePanel().getItems()[(size_t) held].text.getDoubleValue() * 1000.0, 5.0);
    }
}

TEST (EditorPresetMenu, AnOpenLpfScaleMenuFollowsTheParameter)
{
    auto processor = makeProcessor();
    // At 96 kHz the first two scales are allowed, so the default first row is ticked and the third
    // disabled.
    prepare (*processor, 96000.0, 512);
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    editor->stopTimer();
    e.tick();

    e.toggleLpfScaleMenu();
    ASSERT_TRUE (e.lpfScalePanel().isVisible());
    EXPECT_EQ (rowsOf (e.lpfScalePanel()), juce::StringArray ({ "18.98kHz [x]", "37.95kHz", "75.90kHz (disabled)" }));

    // Chosen in the menu: the tick and the value move together, the menu stays open.
    choose (e.lpfScalePanel(), "37.95kHz");
    // The value is written on choice; the tick confirms that the menu's tick and the stored value
    // agree.
    e.tick();
    EXPECT_EQ (rawValue (*processor, "lpfScale"), 1.0f);
    EXPECT_EQ (rowsOf (e.lpfScalePanel()), juce::StringArray ({ "18.98kHz", "37.95kHz [x]", "75.90kHz (disabled)" }));

    // Moved by the host or a preset while the menu is open: the tick follows on the next tick.
    setPlainValue (*processor, "lpfScale", 0.0f);
    e.tick();
    EXPECT_TRUE (e.lpfScalePanel().isVisible());
    EXPECT_EQ (rowsOf (e.lpfScalePanel()), juce::StringArray ({ "18.98kHz [x]", "37.95kHz", "75.90kHz (disabled)" }));
    // The box follows the same tick and shows the first scale's text again.
    EXPECT_EQ (e.lpfScaleBox().getText(), "18.98kHz");
}
