// The preset folder as users really leave it: names that are not UTF-8, FIFOs, sockets and
// folders under preset names, links that loop, thousands of presets. What the folder lists, what
// the box and the menu show of it, what a load reads, and that nothing waits or crashes.
#include "editor/PresetBoxItems.h"
#include "presets/PresetListing.h"
#include "tests/EditorTestSupport.h"
#include "tests/FolderTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/ScopedEnvironment.h"
#include "tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    const std::string goodPreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                   "<Parameters><PARAM id=\"tubeDrive\" value=\"42\"/></Parameters>\r\n";

    std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    juce::StringArray namesOf (const std::vector<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getFileName());
        return names;
    }

    juce::StringArray folderNamesOf (const PresetListing::Listing& listing)
    {
        juce::StringArray names;
        for (const auto& sub : listing.subFolders)
            names.add (sub.name);
        return names;
    }
}

TEST (PresetListing, ListsValidNamesOfRegularFilesAndEachFolderOnce)
{
    using namespace HostileFolders;
    TemporaryPresetFolders folders;
    const auto presets = folders.presetFolder();
    ASSERT_TRUE (presets.createDirectory());
    const auto p = pathOf (presets);
    const RemovedAtScopeEnd removed { p };

    ASSERT_TRUE (makeHostilePresetFolder (p, goodPreset, 3, true));

    // A folder outside, reached through two links, and a link to a real sub-folder; a preset
    // reached through a link; a file name and a folder name with characters beyond ASCII.
    const auto outside = folders.root.getChildFile ("Shared");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (makeFile (pathOf (outside) + "/Borrowed.tlqp", goodPreset));
    ASSERT_TRUE (makeLink (pathOf (outside), p + "/Shared B"));
    ASSERT_TRUE (makeLink (pathOf (outside), p + "/Shared A"));
    ASSERT_TRUE (makeLink (p + "/Kept", p + "/A link to Kept"));
    ASSERT_TRUE (makeLink (p + "/Good.tlqp", p + "/Linked.tlqp"));
    ASSERT_TRUE (makeFile (p + "/Caf\xC3\xA9.tlqp", goodPreset));
    ASSERT_TRUE (makeFolder (p + "/\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB"));
    ASSERT_TRUE (makeFile (p + "/\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB/Take.tlqp", goodPreset));
    ASSERT_TRUE (makeFolder (p + "/Empty"));
    ASSERT_TRUE (makeFile (p + "/~Tilde.tlqp", goodPreset));     // not a home folder
    ASSERT_TRUE (makeFolder (p + "/~"));
    ASSERT_TRUE (makeFile (p + "/~/Home.tlqp", goodPreset));
    ASSERT_TRUE (makeFile (p + "/Kept/notes.txt", "x"));

    const auto listing = PresetListing::scan (presets);

    // Each folder once, under its own name: "A link to Kept" is Kept, "Shared B" is "Shared A";
    // "Loop" is the preset folder and "Up" holds no presets; the folder named in bytes that are
    // not UTF-8 is not there, nor is the folder named like a preset.
    const juce::StringArray expectedFolders { juce::String ("Kept"), juce::String ("Shared A"), juce::String ("~"),
                                              juce::String::fromUTF8 ("\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB") };
    ASSERT_EQ (folderNamesOf (listing), expectedFolders);
    EXPECT_EQ (namesOf (listing.subFolders[0].files), juce::StringArray { "Inside.tlqp" });
    EXPECT_EQ (listing.subFolders[1].files.front(), presets.getChildFile ("Shared A/Borrowed.tlqp"));
    EXPECT_EQ (listing.subFolders[2].files.front().getFullPathName(), presets.getFullPathName() + "/~/Home.tlqp");

    // Regular files only (a link to one counts), the user default apart, sorted without regard to
    // case; the FIFO, the socket, the folder "d.tlqp", the dangling link and the names that are
    // not UTF-8 are not there.
    const juce::StringArray expectedFiles { juce::String::fromUTF8 ("Caf\xC3\xA9.tlqp"), juce::String ("Good.tlqp"), juce::String ("Linked.tlqp"),
                                            juce::String ("Preset 00000.tlqp"), juce::String ("Preset 00001.tlqp"), juce::String ("Preset 00002.tlqp"),
                                            juce::String ("~Tilde.tlqp") };
    EXPECT_EQ (namesOf (listing.rootFiles), expectedFiles);
    EXPECT_EQ (listing.rootFiles.back().getParentDirectory(), presets);
    EXPECT_TRUE (listing.rootFiles.back().existsAsFile());
    EXPECT_EQ (listing.entriesNotListed, 0u);
}

TEST (PresetListing, EachMenuLevelListsAtMostTheCapAndCountsTheRest)
{
    using namespace HostileFolders;
    TemporaryPresetFolders folders;
    const auto presets = folders.presetFolder();
    ASSERT_TRUE (presets.getChildFile ("Big").createDirectory());
    ASSERT_TRUE (presets.getChildFile ("Small").createDirectory());
    const auto p = pathOf (presets);
    const auto cap = PresetListing::maxEntriesPerLevel;

    ASSERT_TRUE (makePresets (p + "/Big", (int) cap + 1));
    ASSERT_TRUE (makePresets (p + "/Small", 1));
    ASSERT_TRUE (makePresets (p, (int) cap + 500));

    const auto listing = PresetListing::scan (presets);

    // A sub-folder: the first ones in order, and how many more.
    ASSERT_EQ (listing.subFolders.size(), 2u);
    EXPECT_EQ (listing.subFolders[0].files.size(), cap);
    EXPECT_EQ (listing.subFolders[0].files.back().getFileName(), "Preset 01999.tlqp");
    EXPECT_EQ (listing.subFolders[0].filesNotListed, 1u);
    EXPECT_EQ (listing.subFolders[1].filesNotListed, 0u);

    // The top level: the two sub-folders count, the root's files fill the rest.
    EXPECT_EQ (listing.rootFiles.size(), cap - 2);
    EXPECT_EQ (listing.entriesNotListed, 502u);

    // The box and the menu end each cut level with the note, and list the same files.
    juce::ComboBox box;
    const auto files = fillPresetBox (box, { {}, presets });
    EXPECT_EQ (files.size(), cap + 1 + cap - 2);

    juce::StringArray headers;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
        if (it.getItem().isSectionHeader)
            headers.add (it.getItem().text);
    EXPECT_EQ (headers, juce::StringArray ({ "1 more not listed", "502 more not listed" }));
}

TEST (PresetListing, TheWholeMenuListsAtMostTheBoundInItsOrderAndCountsTheRest)
{
    using namespace HostileFolders;
    TemporaryPresetFolders folders;
    const auto presets = folders.presetFolder();
    ASSERT_TRUE (presets.createDirectory());
    const auto p = pathOf (presets);
    const auto cap = PresetListing::maxEntriesPerLevel;
    ASSERT_EQ (PresetListing::maxListedEntries, 5 * (cap + 1) - 5);

    // Eight sub-folders of cap + 1 presets, a folder without any after them, three root files.
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE (makeFolder (p + "/Folder " + std::to_string (i)));
        ASSERT_TRUE (makePresets (p + "/Folder " + std::to_string (i), (int) cap + 1));
    }
    ASSERT_TRUE (makeFolder (p + "/Folder 9 without presets"));
    ASSERT_TRUE (makeFile (p + "/Folder 9 without presets/notes.txt"));
    ASSERT_TRUE (makePresets (p, 3, "Root "));

    const auto listing = PresetListing::scan (presets);

    // Four whole folders (each row and its cap), then the fifth cut where the bound is reached.
    ASSERT_EQ (listing.subFolders.size(), 5u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (listing.subFolders[(size_t) i].files.size(), cap) << i;
        EXPECT_EQ (listing.subFolders[(size_t) i].filesNotListed, 1u) << i;
    }
    EXPECT_EQ (listing.subFolders[4].name, "Folder 4");
    EXPECT_EQ (listing.subFolders[4].files.size(), PresetListing::maxListedEntries - 4 * (cap + 1) - 1);
    EXPECT_EQ (listing.subFolders[4].files.back().getFileName(), "Preset 01994.tlqp");
    EXPECT_EQ (listing.subFolders[4].filesNotListed, 6u);

    // Past the bound: the four folders (not read, so the one without presets counts too) and the
    // three root files, counted at the top.
    EXPECT_TRUE (listing.rootFiles.empty());
    EXPECT_EQ (listing.entriesNotListed, 7u);

    juce::ComboBox box;
    const auto files = fillPresetBox (box, { {}, presets });
    EXPECT_EQ (files.size() + listing.subFolders.size(), PresetListing::maxListedEntries);

    juce::StringArray headers;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
        if (it.getItem().isSectionHeader)
            headers.add (it.getItem().text);
    EXPECT_EQ (headers, juce::StringArray ({ "1 more not listed", "1 more not listed", "1 more not listed", "1 more not listed",
                                             "6 more not listed", "7 more not listed" }));
}

TEST (PresetListing, AFolderIsReadOnlyUpToItsBoundOfNames)
{
    using namespace HostileFolders;
    TemporaryPresetFolders folders;
    const auto presets = folders.presetFolder();
    const auto huge = presets.getChildFile ("Huge");
    ASSERT_TRUE (huge.createDirectory());
    const auto bound = PresetListing::maxNamesPerFolder;
    const auto cap = PresetListing::maxEntriesPerLevel;
    ASSERT_GT (bound, 5 * cap);

    auto notes = [] (const juce::File& presetFolder)
    {
        juce::ComboBox box;
        fillPresetBox (box, { {}, presetFolder });
        juce::StringArray headers;
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
            if (it.getItem().isSectionHeader)
                headers.add (it.getItem().text);
        return headers;
    };

    // Exactly the bound: read whole, so the first in name order are listed and the rest counted.
    ASSERT_TRUE (makePresets (pathOf (huge), (int) bound));
    auto listing = PresetListing::scan (presets);
    ASSERT_EQ (listing.subFolders.size(), 1u);
    EXPECT_TRUE (listing.subFolders[0].readWhole);
    EXPECT_EQ (listing.subFolders[0].files.size(), cap);
    EXPECT_EQ (listing.subFolders[0].files.front().getFileName(), "Preset 00000.tlqp");
    EXPECT_EQ (listing.subFolders[0].filesNotListed, bound - cap);
    EXPECT_EQ (notes (presets), juce::StringArray { juce::String (bound - cap) + " more not listed" });

    // One name more, of a file that is no preset even: the folder is read up to the bound and no
    // further, the menu lists in name order the first of the names read, and its note says that
    // there may be more than it counted.
    ASSERT_TRUE (makeFile (pathOf (huge) + "/notes.txt"));
    listing = PresetListing::scan (presets);
    ASSERT_EQ (listing.subFolders.size(), 1u);
    const auto& sub = listing.subFolders[0];
    EXPECT_FALSE (sub.readWhole);
    EXPECT_EQ (sub.files.size(), cap);
    EXPECT_TRUE (std::is_sorted (sub.files.begin(), sub.files.end(), [] (const juce::File& a, const juce::File& b)
                                 { return PresetListing::sortsBefore (a.getFileName(), b.getFileName()); }));
    EXPECT_GE (sub.filesNotListed, bound - cap - 1);
    EXPECT_LE (sub.filesNotListed, bound - cap);
    EXPECT_EQ (notes (presets), juce::StringArray { juce::String (sub.filesNotListed) + " or more not listed" });

    // The same for the preset folder itself.
    const auto top = PresetListing::scan (huge);
    EXPECT_FALSE (top.readWhole);
    EXPECT_EQ (top.rootFiles.size(), cap);
    EXPECT_EQ (notes (huge), juce::StringArray { juce::String (top.entriesNotListed) + " or more not listed" });

    // A folder read only in part whose names read hold no preset still says that more may exist.
    EXPECT_EQ (notListedNote (0, false), "More not listed");
    EXPECT_EQ (notListedNote (7, true), "7 more not listed");
    EXPECT_FALSE (hasEntriesNotListed (0, true));
    EXPECT_TRUE (hasEntriesNotListed (0, false));
}

TEST (PresetFolders, EditorBoxAndMenuWithAHostileFolderAndTenThousandPresets)
{
    using namespace HostileFolders;
    TemporaryPresetFolders folders;
    const auto presets = folders.presetFolder();
    ASSERT_TRUE (presets.createDirectory());
    const RemovedAtScopeEnd removed { pathOf (presets) };
    ASSERT_TRUE (makeHostilePresetFolder (pathOf (presets), goodPreset, 10000, false));

    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    editor->stopTimer();

    // The box: the presets of Kept and of the factory's Vocal folder, then the root's presets up
    // to the cap, which the two sub-folders count towards.
    const auto cap = PresetListing::maxEntriesPerLevel;
    ASSERT_EQ (e.userPresetFiles().size(), cap);
    EXPECT_EQ (e.userPresetFiles()[0], presets.getChildFile ("Kept/Inside.tlqp"));
    EXPECT_EQ (e.userPresetFiles()[1], folders.factoryFile());
    EXPECT_EQ (e.userPresetFiles()[2], presets.getChildFile ("Good.tlqp"));

    // The menu opens with the same presets under the same ids, and the note at the end.
    e.togglePresetMenu();
    ASSERT_TRUE (e.presetPanel().isVisible());

    std::vector<const OptionsPanel::Item*> userRows;
    for (const auto& item : e.presetPanel().getItems())
        if (item.kind == OptionsPanel::Radio && item.radioGroup == 500 && ! item.key.startsWith ("factory") && item.text != "User Default"
            && item.text != "Factory Default")
            userRows.push_back (&item);

    ASSERT_EQ (userRows.size(), e.userPresetFiles().size());
    EXPECT_EQ (userRows[0]->text, "Inside");
    EXPECT_EQ (userRows[0]->key, "user_Kept");
    EXPECT_EQ (userRows[1]->text, "Vocal Chain");
    EXPECT_EQ (userRows[2]->text, "Good");
    EXPECT_EQ (userRows.back()->text, "Preset 01996");

    const auto& last = e.presetPanel().getItems().back();
    EXPECT_EQ (last.text, juce::String (10000 + 1 - (cap - 2)) + " more not listed");
    EXPECT_FALSE (last.enabled);

    // Scrolled to its end, as a person sees it.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0e6f;
    e.presetPanel().mouseWheelMove (mouseEventAt (e.presetPanel(), { 10.0f, 10.0f }), wheel);
    EXPECT_GT (e.presetPanel().getScrollOffset(), 0.0f);
    saveScreenshot (renderComponent (*editor), "editor-preset-menu-at-its-cap");

    // Choosing a row loads its file and shows it in the box.
    userRows[2]->action();
    EXPECT_EQ (e.presetBox().getSelectedId(), 1003);
    EXPECT_FLOAT_EQ (rawValue (*processor, "tubeDrive"), 42.0f);
    e.presetPanel().dismiss();
}

TEST (PresetFolders, LoadingAFifoAFolderOrADeviceChangesNothingAndNeverWaits)
{
    using namespace HostileFolders;
    TemporaryPresetFolders folders;
    const auto presets = folders.presetFolder();
    ASSERT_TRUE (presets.createDirectory());
    const auto p = pathOf (presets);
    ASSERT_TRUE (makeFifo (p + "/x.tlqp"));
    ASSERT_TRUE (makeFolder (p + "/d.tlqp"));
    ASSERT_TRUE (makeLink ("/dev/zero", p + "/zero.tlqp"));
    ASSERT_TRUE (makeLink (p + "/x.tlqp", p + "/fifo-link.tlqp"));

    auto processor = makeProcessor();
    setPlainValue (*processor, "tubeDrive", 17.0f);

    FifoWatch watch ({ p + "/x.tlqp" }, std::chrono::seconds (20));

    for (const char* name : { "x.tlqp", "d.tlqp", "zero.tlqp", "fifo-link.tlqp" })
    {
        processor->loadPresetFile (presets.getChildFile (name));
        EXPECT_FLOAT_EQ (rawValue (*processor, "tubeDrive"), 17.0f) << name;
    }

    EXPECT_FALSE (watch.finish()) << "a load waited on the FIFO";
}

TEST (PresetFolders, AFifoAsUserDefaultNeitherHoldsUpConstructionNorIsReplaced)
{
    using namespace HostileFolders;
    TemporaryPresetFolders folders;
    ASSERT_TRUE (folders.presetFolder().createDirectory());
    const auto fifo = pathOf (folders.userDefaultFile());
    ASSERT_TRUE (makeFifo (fifo));

    FifoWatch watch ({ fifo }, std::chrono::seconds (20));
    auto processor = makeProcessor();
    EXPECT_FALSE (watch.finish()) << "construction waited on the user default";

    // Not ours to replace: it stays what the user made it, and nothing was applied.
    struct stat info {};
    ASSERT_EQ (::stat (fifo.c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (rawValue (*processor, "tubeDrive"), parameter (*processor, "tubeDrive").convertFrom0to1 (parameter (*processor, "tubeDrive").getDefaultValue()));
    EXPECT_TRUE (folders.factoryFile().existsAsFile());
}

TEST (PresetFolders, HomeAndUserDirsBecomeFoldersOnlyFromValidBytes)
{
    using namespace HostileFolders;
    // Without the tests' redirection: the folders as the system gives them.
    const auto home = makeScratchFolder ("meridane-home-");
    ASSERT_TRUE (home.getChildFile (".config").createDirectory());
    const auto config = home.getChildFile ("Settings");
    ASSERT_TRUE (config.createDirectory());
    const auto userDirs = pathOf (home.getChildFile (".config/user-dirs.dirs"));

    struct Case { const char* what; std::string homeValue; std::string userDirs; bool fifo; juce::File expected; };
    const Case cases[] = {
        { "the home's .config", pathOf (home), "", false, home.getChildFile (".config") },
        { "a home that is not UTF-8", pathOf (home) + "/\xC0" + asciiTail, "", false, juce::File() },
        { "a home with a lone continuation byte", "\x80" + pathOf (home) + asciiTail, "", false, juce::File() },
        { "a relative home", "relative/home", "", false, juce::File() },
        { "user-dirs names the folder", pathOf (home), "XDG_CONFIG_HOME=\"$HOME/Settings\"\n", false, config },
        { "user-dirs line not UTF-8, then a good one", pathOf (home),
          "XDG_CONFIG_HOME=\"$HOME/\xC0" "abc\"\r\nXDG_CONFIG_HOME=\"$HOME/Settings\"\r\n", false, config },
        { "user-dirs names a missing folder", pathOf (home), "XDG_CONFIG_HOME=\"$HOME/missing\"\n", false, home.getChildFile (".config") },
        { "user-dirs is a FIFO", pathOf (home), "", true, home.getChildFile (".config") },

        // The root in disguise, or a folder by a roundabout path: normalised before anything is
        // built on it, and never the root, not even through a link.
        { "home /.", "/.", "", false, juce::File() },
        { "home /tmp/..", "/tmp/..", "", false, juce::File() },
        { "home //.", "//.", "", false, juce::File() },
        { "home /./.", "/./.", "", false, juce::File() },
        { "an empty home", "", "", false, juce::File() },
        { "a home linked to the root", pathOf (home) + "/root-link", "", false, juce::File() },
        { "a home by a roundabout path", pathOf (home) + "/./Settings//../.", "", false, home.getChildFile (".config") },
        { "user-dirs names /.", pathOf (home), "XDG_CONFIG_HOME=\"/.\"\n", false, juce::File() },
        { "user-dirs names //.", pathOf (home), "XDG_CONFIG_HOME=\"//.\"\n", false, juce::File() },
        { "user-dirs climbs to the root", pathOf (home), "XDG_CONFIG_HOME=\"$HOME/../../../../../../../../..\"\n", false, juce::File() },
        { "user-dirs names a link to the root", pathOf (home), "XDG_CONFIG_HOME=\"$HOME/root-link\"\n", false, juce::File() },
        { "user-dirs by a roundabout path", pathOf (home), "XDG_CONFIG_HOME=\"$HOME/./Settings//.\"\n", false, config },
        { "user-dirs names a relative folder", pathOf (home), "XDG_CONFIG_HOME=\"Settings\"\n", false, home.getChildFile (".config") },
    };
    ASSERT_EQ (::symlink ("/", pathOf (home.getChildFile ("root-link")).c_str()), 0);

    for (const auto& c : cases)
    {
        ::unlink (userDirs.c_str());
        if (c.fifo)
        {
            ASSERT_TRUE (makeFifo (userDirs));
        }
        else if (! c.userDirs.empty())
        {
            ASSERT_TRUE (makeFile (userDirs, c.userDirs));
        }

        const ScopedEnvironment homeVariable ("HOME", c.homeValue.c_str());
        FifoWatch watch ({ userDirs }, std::chrono::seconds (10));

        EXPECT_EQ (PlatformFolders::applicationData(), c.expected) << c.what;
        EXPECT_EQ (MeridaneProcessor::getPresetFolder(), PresetFiles::presetFolderIn (c.expected)) << c.what;
        EXPECT_FALSE (watch.finish()) << c.what;
    }

    home.deleteRecursively (false);
}
