/*
 * Tests PresetFiles reading and writing and the processor's use of them. It covers the bytes and
 * attributes of a written file, the reason given for each refused read, and how loads treat bad
 * values. It also covers which state a load keeps or clears, safe preset names, a save cut short
 * by a full disk, the application-data folder, the versioned user default and the factory preset
 * file. Each test works inside TemporaryPresetFolders so files land in scratch folders. The
 * helpers build preset text from a root attribute string plus PARAM children, and list a folder's
 * files with hidden ones marked.
 */
#include "tests/HostileDocuments.h"
#include "tests/PresetTestSupport.h"

#include "plugin/StateDocument.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/resource.h>

namespace
{
    // The attribute text is pasted in unescaped, so callers can pass malformed values such as
    // "banana" or an entity reference on purpose.
    juce::String presetText (const juce::String& rootAttributes, const juce::String& children)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters " + rootAttributes + ">\n" + children + "\n</Parameters>\n";
    }

    // The value is not escaped or checked, which lets tests write "nan", "1e999" or "-inf".
    juce::String param (const char* id, const juce::String& value)
    {
        return "<PARAM id=\"" + juce::String (id) + "\" value=\"" + value + "\"/>";
    }

    // Files in a folder tree, as relative paths.
    juce::StringArray filesUnder (const juce::File& folder)
    {
        juce::StringArray names;
        // Visible files are listed first and hidden ones after with a prefix, so a hidden
        // temporary file left behind by a write shows up by name.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true))
            names.add (f.getRelativePathFrom (folder));
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
            if (f.isHidden())
                names.add ("hidden: " + f.getRelativePathFrom (folder));
        // Sorted case-sensitively, so comparisons do not depend on the order the file system
        // returns.
        names.sort (false);
        return names;
    }
}

TEST (PresetFiles, TheWrittenFileIsUtf8XmlWithCrLfAndEveryParameter)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();
    p->editorScale = 125;
    p->muteLfo = true;
    p->saveUserDefaultPreset();

    const auto bytes = fileBytes (folders.userDefaultFile());
    // The text is built from the raw bytes, so CR LF pairs are seen exactly as written.
    const juce::String text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.contains ("DOCTYPE"));
    EXPECT_TRUE (text.endsWith ("\r\n"));
    // Once every CR LF pair is removed, any remaining LF or CR must have stood alone.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "a bare line feed";
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1) << "a bare carriage return";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // One child element per processor parameter.
    EXPECT_EQ (xml->getNumChildElements(), p->getParameters().size());
    for (const char* key : { "row2Expanded", "editorScale", "helpMode", "refLevel", "proPlusEnabled", "muteExpansion",
                             "muteLfo", "muteHyst", "muteBloom", "muteClipCh", "muteClipSym", "userDefaultVersion" })
        EXPECT_TRUE (xml->hasAttribute (key)) << key;
    EXPECT_EQ (xml->getIntAttribute ("editorScale"), 125);
    EXPECT_EQ (xml->getIntAttribute ("muteLfo"), 1);
    // Version 3 is what a written user default carries. The version test below shows that files
    // below 3 are rewritten.
    EXPECT_EQ (xml->getIntAttribute ("userDefaultVersion"), 3);

    // Nothing but the two files of a first start, and no temporary file left behind.
    EXPECT_EQ (filesUnder (folders.presetFolder()), (juce::StringArray { "User Default.tlqp", "Vocal/Vocal Chain.tlqp" }));
}

TEST (PresetFiles, ReadingRefusesWhatIsNotOneOfOurDocuments)
{
    TemporaryPresetFolders folders;
    const auto file = folders.root.getChildFile ("test.tlqp");

    const juce::String valid = presetText ("", param ("tubeDrive", "20"));
    // A DOCTYPE that declares a file as an entity. secret.txt holds 90, so an expanded entity
    // would show up as editorScale 90.
    const juce::String external = "<?xml version=\"1.0\"?>\n<!DOCTYPE Parameters [<!ENTITY secret SYSTEM \""
                                  + folders.root.getChildFile ("secret.txt").getFullPathName() + "\">]>\n"
                                  "<Parameters editorScale=\"&secret;\"/>";
    folders.root.getChildFile ("secret.txt").replaceWithText ("90");

    // Each refusal says why, as the user who chose the file is told.
    using OutsideFiles::ReadFailure;
    struct Case { const char* what; juce::MemoryBlock bytes; ReadFailure failure; };
    const auto block = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };

    juce::MemoryBlock withBom ("\xEF\xBB\xBF", 3);
    withBom.append (valid.toRawUTF8(), valid.getNumBytesAsUTF8());

    juce::MemoryBlock notUtf8 = block (valid);
    // 0xFF never occurs in UTF-8, so this one byte makes an otherwise valid document invalid.
    static_cast<unsigned char*> (notUtf8.getData())[50] = 0xFF;

    const auto utf16Text = HostileDocuments::reencoded (valid.toStdString(), 2, false, true);
    const juce::MemoryBlock utf16 (utf16Text.data(), utf16Text.size());

    // The valid text is ASCII, so it plus maxFileBytes minus its length in spaces is exactly
    // maxFileBytes bytes. Adding one more space gives the case one byte over the limit.
    const auto padding = juce::String::repeatedString (" ", (int) PresetFiles::maxFileBytes);
    // declared is the declaration line with its newline and body is the rest, so a processing
    // instruction or a changed root can be placed between them.
    const auto declared = valid.upToFirstOccurrenceOf ("\n", true, false);
    const auto body = valid.fromFirstOccurrenceOf ("\n", false, false);

    // Each case is written to test.tlqp and must produce exactly one failure. A zero byte inside
    // reports otherEncoding, and 100000 unclosed nested elements report tooLarge.
    const Case cases[] = {
        { "a valid preset", block (valid), ReadFailure::none },
        { "with a byte-order mark", withBom, ReadFailure::none },
        { "declared as \"utf8\"", block (valid.replace ("UTF-8", "utf8")), ReadFailure::none },
        { "declared as \"UTF8\"", block (valid.replace ("UTF-8", "UTF8")), ReadFailure::none },
        { "declared as \"latin1\"", block (valid.replace ("UTF-8", "latin1")), ReadFailure::otherEncoding },
        { "in UTF-16", utf16, ReadFailure::otherEncoding },
        { "at the size limit", block (valid + padding.substring (0, (int) PresetFiles::maxFileBytes - valid.length())), ReadFailure::none },
        { "not XML", block ("tubeDrive = 20"), ReadFailure::notWellFormed },
        { "empty", juce::MemoryBlock(), ReadFailure::notWellFormed },
        { "one byte over the size limit", block (valid + padding.substring (0, (int) PresetFiles::maxFileBytes - valid.length() + 1)),
          ReadFailure::tooLarge },
        { "an external entity", block (external), ReadFailure::declarations },
        { "an internal entity", block ("<!DOCTYPE Parameters [<!ENTITY a \"&a;\">]><Parameters editorScale=\"&a;\"/>"), ReadFailure::declarations },
        { "a processing instruction", block (declared + "<?meridane fast?>" + body), ReadFailure::declarations },
        { "nested without end", block ("<Parameters>" + juce::String::repeatedString ("<a>", 100000) + "</Parameters>"), ReadFailure::tooLarge },
        { "another root", block (declared + body.replace ("Parameters", "Project")), ReadFailure::otherRoot },
        { "not UTF-8", notUtf8, ReadFailure::notUtf8 },
        { "a zero byte inside", [&] { auto b = block (valid); static_cast<char*> (b.getData())[60] = 0; return b; }(), ReadFailure::otherEncoding },
    };

    for (const auto& c : cases)
    {
        // (The framework deletes a file it is given no data for.)
        ASSERT_TRUE (c.bytes.isEmpty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Seeded with unreadable and -1, so a read that never fills the result fails the failure
        // check.
        OutsideFiles::ReadResult result { ReadFailure::unreadable, -1 };
        // A document comes back exactly when the expected failure is none.
        EXPECT_EQ (PresetFiles::read (file, &result) != nullptr, c.failure == ReadFailure::none) << c.what;
        EXPECT_EQ (result.failure, c.failure) << c.what;
    }

    // What is not a regular file of ours to read.
    struct Named { const char* what; juce::File file; ReadFailure failure; };
    const auto fifo = folders.root.getChildFile ("pipe.tlqp");
    // A named pipe, standing for a path that exists but is not a regular file.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const Named named[] = {
        { "missing", folders.root.getChildFile ("missing.tlqp"), ReadFailure::missing },
        { "below a file", file.getChildFile ("x.tlqp"), ReadFailure::missing },
        { "a folder", folders.root, ReadFailure::notRegularFile },
        { "a FIFO", fifo, ReadFailure::notRegularFile },
        { "no file at all", juce::File(), ReadFailure::missing },
    };

    for (const auto& n : named)
    {
        // Default-constructed here, since each case expects a specific failure to be filled in.
        OutsideFiles::ReadResult result;
        EXPECT_EQ (PresetFiles::read (n.file, &result), nullptr) << n.what;
        EXPECT_EQ (result.failure, n.failure) << n.what;
    }
}

TEST (PresetFiles, HostilePresetsLoadNothingHarmfulAndLoseNothing)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();
    setPlainValue (*p, "tubeDrive", 12.3f);
    setPlainValue (*p, "outputTrim", -2.0f);
    p->editorScale = 140;
    p->muteHyst = true;
    // Snapshot of every parameter. The refused loads must leave the state equivalent to it.
    const auto before = p->getValueTreeState().copyState();

    const auto file = folders.presetFolder().getChildFile ("hostile.tlqp");

    // Refused whole: nothing changes.
    for (const juce::String& text : { juce::String ("not xml"),
                                      juce::String ("<Preset>" + param ("tubeDrive", "20") + "</Preset>"),
                                      "<!DOCTYPE Parameters [<!ENTITY x SYSTEM \"/etc/hostname\">]>" + presetText ("editorScale=\"&x;\"", ""),
                                      presetText ("", param ("tubeDrive", "20")) + juce::String::repeatedString (" ", 1 << 20) })
    {
        // The four texts are: not XML, the wrong root, an external entity, and a valid document
        // followed by 1 << 20 (1048576) spaces.
        writeText (file, text);
        const auto stored = fileBytes (file);
        p->loadPresetFile (file);

        EXPECT_TRUE (p->getValueTreeState().copyState().isEquivalentTo (before)) << text.substring (0, 60);
        EXPECT_EQ (p->editorScale.load(), 140);
        EXPECT_TRUE (p->muteHyst.load());
        EXPECT_EQ (fileBytes (file), stored) << "the file itself is left as it was";
    }

    // Accepted with its bad values left out: non-finite numbers keep the parameter at its default,
    // unknown IDs do nothing, options are limited to their ranges.
    writeText (file, presetText ("editorScale=\"100000\" refLevel=\"-7\" row2Expanded=\"banana\"",
                                 param ("tubeDrive", "nan") + param ("outputTrim", "1e999") + param ("inputTrim", "-inf")
                                 + param ("transTolerance", "20") + param ("notAParameter", "5")
                                 + param ("hysteresis", "1e30")));
    // The document mixes good and bad values: nan, 1e999 and -inf for three parameters, 20 for
    // transTolerance, an unknown ID, 1e30 for hysteresis, and out-of-range or non-numeric options.
    p->loadPresetFile (file);

    // The non-finite value leaves tubeDrive at 50, the same value the user-default test expects
    // when nothing is applied.
    EXPECT_FLOAT_EQ (rawValue (*p, "tubeDrive"), 50.0f);
    EXPECT_FLOAT_EQ (rawValue (*p, "outputTrim"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (*p, "inputTrim"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (*p, "transTolerance"), 20.0f);
    // 1e30 is finite, so it is applied but limited to the range and comes out as 10.
    EXPECT_FLOAT_EQ (rawValue (*p, "hysteresis"), 10.0f);
    for (const auto& [id, value] : allPlainValues (*p))
        EXPECT_TRUE (std::isfinite (value)) << id;
    // The options are clamped to the bounds StateDocument names: 100000 becomes maxEditorScale and
    // -7 becomes minRefLevel.
    EXPECT_EQ (p->editorScale.load(), StateDocument::maxEditorScale);
    EXPECT_EQ (p->refLevel.load(), StateDocument::minRefLevel);
    // A non-numeric flag reads as false.
    EXPECT_FALSE (p->row2Expanded.load());
}

TEST (PresetFiles, LoadingKeepsTheModelModeTheOptionsItLacksAndFillsTheActiveSlot)
{
    TemporaryPresetFolders folders;
    auto source = makeProcessor();
    setPlainValue (*source, "modelMode", 4.0f); // Extreme
    setPlainValue (*source, "tubeDrive", 33.0f);
    const auto file = folders.presetFolder().getChildFile ("plain.tlqp");
    ASSERT_TRUE (PresetFiles::write (*source->getValueTreeState().copyState().createXml(), file).succeeded());

    auto p = makeProcessor();
    setPlainValue (*p, "modelMode", 0.0f); // Standard
    p->editorScale = 140;
    p->refLevel = 0;
    p->helpMode = true;
    p->muteBloom = true;
    // Slot B becomes active before the load, so the loaded values are expected in slotB.
    p->selectABSlot (true);

    // Cleared so the check below shows the load itself set it.
    p->muteFlagsChanged = false;
    p->loadPresetFile (file);

    // The target keeps its modelMode of 0 although the file holds 4.
    EXPECT_EQ (rawValue (*p, "modelMode"), 0.0f);
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 33.0f);
    EXPECT_EQ (p->editorScale.load(), 140);
    EXPECT_EQ (p->refLevel.load(), 0);
    EXPECT_TRUE (p->helpMode.load());
    EXPECT_FALSE (p->muteBloom.load()) << "a preset without mutes switches them off";
    EXPECT_TRUE (p->muteFlagsChanged.load());

    EXPECT_TRUE (p->abUsesB.load());
    // The active slot receives the loaded tubeDrive along with the kept modelMode.
    EXPECT_EQ (static_cast<float> (p->slotB.getChildWithProperty ("id", "tubeDrive").getProperty ("value")), 33.0f);
    EXPECT_EQ (static_cast<float> (p->slotB.getChildWithProperty ("id", "modelMode").getProperty ("value")), 0.0f);
}

TEST (PresetFiles, TheUndoHistoryIsClearedByLoadsOnly)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();
    const auto file = folders.presetFolder().getChildFile ("plain.tlqp");
    ASSERT_TRUE (PresetFiles::write (*p->getValueTreeState().copyState().createXml(), file).succeeded());

    auto edit = [&]
    {
        // Steps hysteresis up by 1 from its current value, so each call is a real change for the
        // undo history.
        setPlainValue (*p, "hysteresis", rawValue (*p, "hysteresis") + 1.0f);
        p->getValueTreeState().copyState(); // the change reaches the history
        // ASSERT_TRUE returns only from the lambda, so a failure here still lets the case run on.
        ASSERT_TRUE (p->undoManager.canUndo());
    };

    // Both slots hold settings, so that every switch replaces the live ones.
    p->selectABSlot (true);
    p->selectABSlot (false);

    struct Case { const char* what; std::function<void()> operation; bool clears; };
    const Case cases[] = {
        { "a preset file", [&] { p->loadPresetFile (file); }, true },
        { "the user default", [&] { p->loadUserDefaultPreset(); }, true },
        { "an A/B switch", [&] { p->selectABSlot (! p->abUsesB.load()); }, true },
        { "a factory preset", [&] { p->applyFactoryPreset ({ { "tubeDrive", 15.0f } }); }, false },
        { "an A/B copy", [&] { p->copyAToB(); }, false },
        { "a refused preset file", [&] { p->loadPresetFile (folders.root.getChildFile ("missing.tlqp")); }, false },
    };

    for (const auto& c : cases)
    {
        // Each case starts with a fresh edit, so canUndo is true going in and only the operation
        // can clear it.
        edit();
        c.operation();
        // A missing file is refused before anything changes, so its case keeps the history like a
        // factory preset or an A/B copy.
        EXPECT_EQ (p->undoManager.canUndo(), ! c.clears) << c.what;
    }
}

TEST (PresetFiles, PresetNamesAreFileNamesOnly)
{
    struct Case { juce::String name; bool safe; };
    const Case cases[] = {
        { "Lead Vocal", true },
        { juce::CharPointer_UTF8 ("\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab \xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84"), true },
        { "Take 2.final", true },
        { ".hidden", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "../escape", false },
        { "a/b", false },
        { "a\\b", false },
        { "tab\there", false },
        { "line\nbreak", false },
        { juce::String ("bell") + juce::String::charToString (7), false },
        { juce::String ("delete") + juce::String::charToString (0x7f), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetFiles::isSafeName (c.name), c.safe) << c.name;
}

TEST (PresetFiles, AnInterruptedSaveLeavesThePreviousFileIntact)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();
    const auto file = folders.presetFolder().getChildFile ("Keep Me.tlqp");
    ASSERT_TRUE (PresetFiles::write (*p->getValueTreeState().copyState().createXml(), file).succeeded());
    const auto previous = fileBytes (file);

    setPlainValue (*p, "tubeDrive", 99.0f);
    const auto newer = p->getValueTreeState().copyState().createXml();

    // The disk fills up part-way through the write: the file system refuses every byte past the
    // first 512 (without the signal that would otherwise end the process).
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    // The current limit is kept so it can be restored afterwards.
    rlimit oldLimit {};
    getrlimit (RLIMIT_FSIZE, &oldLimit);
    rlimit limit = oldLimit;
    limit.rlim_cur = 512;
    // RLIMIT_FSIZE now caps any file this process writes at 512 bytes. With SIGXFSZ ignored, a
    // write past that point fails instead of ending the process.
    setrlimit (RLIMIT_FSIZE, &limit);

    const bool written = PresetFiles::write (*newer, file).succeeded();

    // Restored right after the single write, so later writes, the retry included, are not limited.
    setrlimit (RLIMIT_FSIZE, &oldLimit);
    std::signal (SIGXFSZ, oldHandler);

    // The write reports failure, the old bytes remain, and the listing shows no partial or
    // temporary file.
    EXPECT_FALSE (written);
    EXPECT_EQ (fileBytes (file), previous);
    EXPECT_EQ (filesUnder (folders.presetFolder()),
               (juce::StringArray { "Keep Me.tlqp", "User Default.tlqp", "Vocal/Vocal Chain.tlqp" }))
        << "the partial file is gone";

    // With room on the disk the same write goes through.
    EXPECT_TRUE (PresetFiles::write (*newer, file).succeeded());
    // The bytes differ from the previous ones, so the retry wrote the newer settings.
    EXPECT_NE (fileBytes (file), previous);
}

TEST (PresetFiles, WithoutAnApplicationDataFolderNoPresetIsReadOrWritten)
{
    TemporaryPresetFolders elsewhere;
    // An empty application-data folder is forced for this scope.
    const PlatformFolders::ScopedOverride none { juce::File() };

    EXPECT_EQ (MeridaneProcessor::getPresetFolder(), juce::File());
    EXPECT_EQ (MeridaneProcessor::getUserDefaultPresetFile(), juce::File());

    // Records whether that root folder already existed, so the check fails only if this test
    // created it.
    const bool rootHadIt = juce::File ("/Tollvane").exists();
    auto p = makeProcessor();
    p->saveUserDefaultPreset();
    p->loadUserDefaultPreset();
    // Saving, loading and creating the factory files must all touch nothing when there is no
    // folder.
    p->createFactoryPresetFiles();

    EXPECT_EQ (juce::File ("/Tollvane").exists(), rootHadIt);
    EXPECT_FALSE (juce::File ("/Presets").exists());
    EXPECT_FALSE (elsewhere.root.getChildFile ("config").exists());
}

TEST (PresetFiles, TheApplicationDataFolderComesFromAUsableHome)
{
    // HOME is saved here and restored at the end, since setenv changes it for the whole process.
    const juce::String savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto home = makeScratchFolder ("meridane-home-");
    home.createDirectory();

    struct Case { const char* what; juce::String homeValue; bool hasFolder; };
    const Case cases[] = {
        { "a home folder", home.getFullPathName(), true },
        { "an empty home", "", false },
        { "the filesystem root as home", "/", false },
        { "a home that does not exist", home.getChildFile ("missing").getFullPathName(), false },
    };

    for (const auto& c : cases)
    {
        // Overwrites HOME for each case, and the folder is looked up after each change.
        setenv ("HOME", c.homeValue.toRawUTF8(), 1);
        const auto folder = PlatformFolders::applicationData();
        EXPECT_EQ (folder != juce::File(), c.hasFolder) << c.what;
        if (c.hasFolder)
        {
            // A usable home gives its .config folder.
            EXPECT_EQ (folder, home.getChildFile (".config")) << c.what;
        }
        // The preset folder follows: there is none whenever applicationData gives none.
        EXPECT_EQ (MeridaneProcessor::getPresetFolder() != juce::File(), c.hasFolder) << c.what;
    }

    setenv ("HOME", savedHome.toRawUTF8(), 1);
    home.deleteRecursively();
}

TEST (PresetFiles, TheUserDefaultAppliesFromVersionThreeAndIsRewrittenBelow)
{
    struct Case
    {
        const char* what;
        juce::String text;    // the file before construction (empty: no file)
        bool applied;
        bool rewritten;       // replaced by the new processor's settings
    };

    // Puts both the view options and the non-view options on the root, so the checks can tell
    // which kinds are applied.
    const auto document = [] (const juce::String& version)
    {
        return presetText (version + " refLevel=\"0\" proPlusEnabled=\"1\" editorScale=\"150\" row2Expanded=\"1\""
                           " helpMode=\"1\" muteClipSym=\"1\"",
                           param ("tubeDrive", "33") + param ("modelMode", "2"));
    };

    // "3.9" counts as version 3 or later. "abc", 2 or no version count as below 3 and get
    // rewritten. Broken XML, another root or a DOCTYPE are neither applied nor rewritten.
    const Case cases[] = {
        { "version 3", document ("userDefaultVersion=\"3\""), true, false },
        { "a later version", document ("userDefaultVersion=\"7\""), true, false },
        { "version \"3.9\"", document ("userDefaultVersion=\"3.9\""), true, false },
        { "version 2", document ("userDefaultVersion=\"2\""), false, true },
        { "no version", document (""), false, true },
        { "a version that is no number", document ("userDefaultVersion=\"abc\""), false, true },
        { "no file", {}, false, true },
        { "broken XML", "<Parameters userDefaultVersion=\"3\"><PARAM id=", false, false },
        { "another root", "<Preset userDefaultVersion=\"3\"/>", false, false },
        { "a document type", "<!DOCTYPE Parameters>" + document ("userDefaultVersion=\"3\""), false, false },
    };

    for (const auto& c : cases)
    {
        // Fresh folders for each case, so each processor sees only its own file.
        TemporaryPresetFolders folders;
        if (c.text.isNotEmpty())
            writeText (folders.userDefaultFile(), c.text);
        const auto before = fileBytes (folders.userDefaultFile());

        auto p = makeProcessor();

        // When nothing is applied, tubeDrive is 50, modelMode 6 and refLevel 1.
        EXPECT_EQ (rawValue (*p, "tubeDrive"), c.applied ? 33.0f : 50.0f) << c.what;
        EXPECT_EQ (rawValue (*p, "modelMode"), c.applied ? 2.0f : 6.0f) << c.what;
        EXPECT_EQ (p->refLevel.load(), c.applied ? 0 : 1) << c.what;
        EXPECT_EQ (p->proPlusEnabled.load(), c.applied) << c.what;
        EXPECT_EQ (p->muteClipSym.load(), c.applied) << c.what;
        // The view options of a user default are not applied.
        EXPECT_EQ (p->editorScale.load(), 100) << c.what;
        EXPECT_FALSE (p->row2Expanded.load()) << c.what;
        EXPECT_FALSE (p->helpMode.load()) << c.what;

        const auto after = fileBytes (folders.userDefaultFile());
        if (c.rewritten)
        {
            const auto xml = PresetFiles::read (folders.userDefaultFile());
            ASSERT_NE (xml, nullptr) << c.what;
            // A rewritten file carries version 3 and the new processor's tubeDrive of 50.
            EXPECT_EQ (xml->getIntAttribute ("userDefaultVersion"), 3) << c.what;
            EXPECT_EQ (xml->getChildByAttribute ("id", "tubeDrive")->getDoubleAttribute ("value"), 50.0) << c.what;
        }
        else
        {
            EXPECT_EQ (after, before) << c.what;
        }
    }
}

TEST (PresetFiles, TheUserDefaultLoadedAsAPresetIsAnOrdinaryPreset)
{
    TemporaryPresetFolders folders;
    writeText (folders.userDefaultFile(), presetText ("userDefaultVersion=\"1\" editorScale=\"125\" refLevel=\"0\"",
                                                      param ("tubeDrive", "33") + param ("modelMode", "4")));
    auto p = makeProcessor(); // rewrites the old file with its own settings
    // Written again after construction, so the load below reads the version 1 content rather than
    // the rewritten file.
    writeText (folders.userDefaultFile(), presetText ("userDefaultVersion=\"1\" editorScale=\"125\" refLevel=\"0\"",
                                                      param ("tubeDrive", "33") + param ("modelMode", "4")));

    p->loadPresetFile (MeridaneProcessor::getUserDefaultPresetFile());

    EXPECT_EQ (rawValue (*p, "tubeDrive"), 33.0f);
    EXPECT_EQ (rawValue (*p, "modelMode"), 6.0f) << "the model mode stays";
    // Loaded as a preset, the view option editorScale and refLevel do apply, unlike at
    // construction.
    EXPECT_EQ (p->editorScale.load(), 125);
    EXPECT_EQ (p->refLevel.load(), 0);
}

TEST (PresetFiles, TheFactoryFileIsWrittenOnceWithItsValuesOverTheDefaults)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();
    // This live change must not reach the factory file, which is checked against defaults only.
    setPlainValue (*p, "tubeDrive", 77.0f);

    const auto xml = PresetFiles::read (folders.factoryFile());
    ASSERT_NE (xml, nullptr);

    // Every ranged parameter at its default, converted to plain units, then overlaid with the 12
    // vocal chain values.
    std::map<juce::String, float> expected;
    for (auto* param : p->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            expected[ranged->paramID] = ranged->convertFrom0to1 (ranged->getDefaultValue());
    for (const auto& [id, value] : getVocalChainValues())
        expected[id] = value;

    EXPECT_EQ (getVocalChainValues().size(), 12u);
    // One child per expected ID, with no extra elements.
    EXPECT_EQ (xml->getNumChildElements(), (int) expected.size());
    for (const auto& [id, value] : expected)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), value) << id;
    }

    // An existing file is the user's now: never rewritten, whatever it holds.
    writeText (folders.factoryFile(), "edited by the user");
    // The new processor leaves the edited text as it is.
    auto another = makeProcessor();
    EXPECT_EQ (folders.factoryFile().loadFileAsString(), "edited by the user");

    // Loading it gives exactly its values.
    folders.factoryFile().deleteFile();
    // With the file deleted, this call writes it again.
    another->createFactoryPresetFiles();
    p->loadPresetFile (folders.factoryFile());
    for (const auto& [id, value] : expected)
        if (id != "modelMode")
        {
            EXPECT_FLOAT_EQ (rawValue (*p, id), value) << id;
        }
}
