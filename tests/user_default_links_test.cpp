// The user default kept as something other than a plain file: a link to a file elsewhere is
// rewritten at its end and stays a link; a dangling link, a link to a folder and a folder of that
// name are the user's and are never replaced.
#include "tests/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::string fullPathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // lstat reports on the name itself rather than what it points at, so a dangling link still
    // counts; a name with nothing at it gives false.
    bool isLink (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (fullPathOf (file).c_str(), &info) == 0 && S_ISLNK (info.st_mode);
    }

    std::string linkTarget (const juce::File& file)
    {
        char buffer[4096] {};
        // readlink does not add a terminating zero, so one byte is kept back. It returns -1 for a
        // missing name or one that is not a link, so both give an empty string.
        const auto n = ::readlink (fullPathOf (file).c_str(), buffer, sizeof (buffer) - 1);
        return n > 0 ? std::string (buffer, (size_t) n) : std::string();
    }

    // Every entry of the folders, hidden ones and dangling links too: a temporary file left
    // behind shows here.
    juce::StringArray entriesOf (std::initializer_list<juce::File> folders)
    {
        juce::StringArray names;
        for (const auto& folder : folders)
            if (DIR* dir = ::opendir (fullPathOf (folder).c_str()))
            {
                while (const dirent* d = ::readdir (dir))
                    if (std::string_view (d->d_name) != "." && std::string_view (d->d_name) != "..")
                        names.add (juce::String::fromUTF8 (d->d_name));
                ::closedir (dir);
            }
        // Sorting makes two listings comparable whatever order readdir gave them in.
        names.sort (false);
        return names;
    }

    juce::String userDefaultText (int version, float tubeDrive)
    {
        // The cases treat version 3 as current and version 2 as old. Only an old file is expected
        // to be rewritten to the default tubeDrive.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Parameters userDefaultVersion=\"" + juce::String (version)
             + "\"><PARAM id=\"tubeDrive\" value=\"" + juce::String (tubeDrive) + "\"/></Parameters>\r\n";
    }
}

TEST (UserDefaultLinks, ALinkToAFileIsRewrittenAtItsEndAndAnythingElseIsLeftAlone)
{
    TemporaryPresetFolders folders;
    const auto presets = folders.presetFolder();
    const auto userDefault = folders.userDefaultFile();
    const auto elsewhere = folders.root.getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto linkedFile = elsewhere.getChildFile ("Mine.tlqp");
    // The parameter's default in plain units, converted from its 0 to 1 default. It is the drive
    // expected wherever the user default is not applied.
    const float defaultDrive = [] { auto p = makeProcessor(); auto& drive = parameter (*p, "tubeDrive"); return drive.convertFrom0to1 (drive.getDefaultValue()); }();

    struct Case
    {
        const char* what;
        std::function<void()> make;      // what "User Default.tlqp" is before construction
        float driveAfter;                // tubeDrive of the new processor
        bool rewritten;                  // the file at the link's end now holds version 3
    };

    const Case cases[] = {
        { "a link to a current file: applied, left as it is",
          [&] { writeText (linkedFile, userDefaultText (3, 71.0f)); ::symlink (fullPathOf (linkedFile).c_str(), fullPathOf (userDefault).c_str()); },
          71.0f, false },
        { "a link to an old file: rewritten at its end, still a link",
          [&] { writeText (linkedFile, userDefaultText (2, 71.0f)); ::symlink (fullPathOf (linkedFile).c_str(), fullPathOf (userDefault).c_str()); },
          defaultDrive, true },
        { "a relative link through a second link to an old file",
          [&] {
              // Reaching the file takes two hops. The user default names Second.link by a bare
              // name, and Second.link's relative target is resolved from the folder that holds it.
              writeText (linkedFile, userDefaultText (2, 71.0f));
              ::symlink ("../../../../Elsewhere/Mine.tlqp", fullPathOf (presets.getChildFile ("Second.link")).c_str());
              ::symlink ("Second.link", fullPathOf (userDefault).c_str());
          },
          defaultDrive, true },
        { "a dangling link", [&] { ::symlink (fullPathOf (linkedFile).c_str(), fullPathOf (userDefault).c_str()); }, defaultDrive, false },
        { "a link to a folder", [&] { ::symlink (fullPathOf (elsewhere).c_str(), fullPathOf (userDefault).c_str()); }, defaultDrive, false },
        { "a folder", [&] { userDefault.createDirectory(); }, defaultDrive, false },
    };

    for (const auto& c : cases)
    {
        // deleteRecursively (false) does not follow links, so nothing at Elsewhere is deleted
        // through them. unlink removes a link at the user default's name without touching its end.
        presets.deleteRecursively (false);
        ::unlink (fullPathOf (userDefault).c_str());
        // Deleted so each case starts without the linked file; the dangling case depends on its
        // absence.
        linkedFile.deleteFile();
        ASSERT_TRUE (presets.createDirectory());
        c.make();

        // Snapshot taken before construction, so the checks below compare against what the case
        // built. For a folder or non-link, target is empty both times.
        const bool wasLink = isLink (userDefault);
        const auto target = linkTarget (userDefault);
        const auto entriesBefore = entriesOf ({ presets, elsewhere });
        const auto linkedBefore = linkedFile.loadFileAsString();

        // Constructing the processor is the step that reads the user default and may rewrite it.
        auto p = makeProcessor();
        EXPECT_EQ (rawValue (*p, "tubeDrive"), c.driveAfter) << c.what;

        // What the name is stays what it was: the same link, or the folder.
        EXPECT_EQ (isLink (userDefault), wasLink) << c.what;
        EXPECT_EQ (linkTarget (userDefault), target) << c.what;
        // The expectation comes from the case's name. Both "a link to a folder" and "a folder"
        // expect a directory at the name.
        EXPECT_EQ (userDefault.isDirectory(), juce::String (c.what).contains ("folder")) << c.what;

        if (c.rewritten)
        {
            const auto xml = PresetFiles::read (linkedFile);
            ASSERT_NE (xml, nullptr) << c.what;
            EXPECT_EQ (xml->getIntAttribute ("userDefaultVersion"), PresetFiles::userDefaultVersion) << c.what;
            // The rewritten file must carry the parameter's default, the same value the processor
            // ended up with.
            EXPECT_EQ (xml->getChildByAttribute ("id", "tubeDrive")->getDoubleAttribute ("value"), defaultDrive) << c.what;
        }
        else
        {
            EXPECT_EQ (linkedFile.loadFileAsString(), linkedBefore) << c.what;
            // linkedBefore is empty only where no linked file was made before construction. There
            // the file must still be absent afterwards.
            EXPECT_EQ (linkedFile.existsAsFile(), linkedBefore.isNotEmpty()) << c.what << ": nothing made at a dangling link's end";
        }

        // Nothing new beside the link or its end (the factory file's folder apart), no temporary
        // file left behind.
        auto entriesAfter = entriesOf ({ presets, elsewhere });
        entriesAfter.removeString ("Vocal");
        // Equal listings mean nothing was created beside the link or at its end.
        EXPECT_EQ (entriesAfter, entriesBefore) << c.what;
    }
}

TEST (UserDefaultLinks, AWriteReportsWhetherItTookPlace)
{
    TemporaryPresetFolders folders;
    const auto folder = folders.root.getChildFile ("Writes");
    ASSERT_TRUE (folder.createDirectory());
    juce::XmlElement element ("Parameters");

    const auto file = folder.getChildFile ("File.tlqp");
    const auto link = folder.getChildFile ("Link.tlqp");
    const auto dangling = folder.getChildFile ("Dangling.tlqp");
    const auto linkToFolder = folder.getChildFile ("ToFolder.tlqp");
    const auto subFolder = folder.getChildFile ("Folder.tlqp");
    const auto fifo = folder.getChildFile ("Fifo.tlqp");
    writeText (file, "old");
    ::symlink ("File.tlqp", fullPathOf (link).c_str());
    ::symlink ("Missing.tlqp", fullPathOf (dangling).c_str());
    ::symlink (fullPathOf (folders.root).c_str(), fullPathOf (linkToFolder).c_str());
    subFolder.createDirectory();
    // A named pipe, neither a plain file nor a folder, to be among the refused names.
    ASSERT_EQ (::mkfifo (fullPathOf (fifo).c_str(), 0600), 0);

    // Writing to a name that does not exist yet must succeed.
    EXPECT_TRUE (PresetFiles::write (element, folder.getChildFile ("New.tlqp")).succeeded());
    EXPECT_TRUE (PresetFiles::write (element, file).succeeded());
    // The file is reset to text that does not parse. The read below can then only succeed if the
    // write through the link replaced it.
    writeText (file, "old");
    EXPECT_TRUE (PresetFiles::write (element, link).succeeded());
    EXPECT_NE (PresetFiles::read (file), nullptr);
    // The write went to the link's end and left the link itself in place.
    EXPECT_TRUE (isLink (link));

    // Each of these must report failure rather than replace or follow what stands at the name.
    for (const auto& refused : { dangling, linkToFolder, subFolder, fifo })
        EXPECT_FALSE (PresetFiles::write (element, refused).succeeded()) << refused.getFileName();

    // A write at a dangling link must not create the missing file at its end.
    EXPECT_FALSE (folder.getChildFile ("Missing.tlqp").exists());
    EXPECT_TRUE (isLink (dangling) && isLink (linkToFolder));
    EXPECT_TRUE (subFolder.isDirectory());
    struct stat info {};
    EXPECT_TRUE (::lstat (fullPathOf (fifo).c_str(), &info) == 0 && S_ISFIFO (info.st_mode));
    // Seven entries: the six made above plus New.tlqp. Any more would be a temporary file left
    // behind.
    EXPECT_EQ (entriesOf ({ folder }).size(), 7) << entriesOf ({ folder }).joinIntoString (", ");
}

TEST (UserDefaultLinks, SavedOverThroughTheDialogTheLinkStaysAndItsEndHoldsTheUserDefault)
{
    TemporaryPresetFolders folders;
    FakeFileDialogs dialogs;
    const auto linkedFile = folders.root.getChildFile ("Mine.tlqp");
    writeText (linkedFile, userDefaultText (3, 20.0f));
    folders.presetFolder().createDirectory();
    ASSERT_EQ (::symlink (fullPathOf (linkedFile).c_str(), fullPathOf (folders.userDefaultFile()).c_str()), 0);

    auto p = makeProcessor();
    setPlainValue (*p, "tubeDrive", 66.0f);
    // The returned dialog is held while the fake answer below picks the user default's own name.
    const auto dialog = p->savePresetWithDialog();
    dialogs.answer (folders.userDefaultFile());

    // Saving over the name keeps it a link instead of replacing it with a plain file.
    EXPECT_TRUE (isLink (folders.userDefaultFile()));
    const auto xml = PresetFiles::read (linkedFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("userDefaultVersion"), PresetFiles::userDefaultVersion);
    // The value set just before the save reached the file at the link's end, in place of the 20 it
    // held.
    EXPECT_EQ (xml->getChildByAttribute ("id", "tubeDrive")->getDoubleAttribute ("value"), 66.0);
}
