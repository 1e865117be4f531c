// What a preset write does to the file it replaces: its permission bits stay, a file marked
// read-only (directly or at the end of its link) stays as it is whoever runs the plug-in, a hard
// link gets a new file under the written name, and every write that does not take place says why
// and leaves the file exactly as it was (the automatic rewrite of an old user default included).
#include "tests/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::string systemPath (const juce::File& file) { return file.getFullPathName().toStdString(); }

    juce::String octal (mode_t mode)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "%04o", (unsigned) mode);
        return text;
    }

    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (systemPath (file).c_str(), &info) == 0 ? (info.st_mode & 07777) : (mode_t) 0;
    }

    struct stat statOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (systemPath (file).c_str(), &info);
        return info;
    }

    juce::String oldUserDefault (float tubeDrive)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Parameters userDefaultVersion=\"2\">"
               "<PARAM id=\"tubeDrive\" value=\"" + juce::String (tubeDrive) + "\"/></Parameters>\r\n";
    }

    int versionOf (const juce::File& file)
    {
        const auto xml = PresetFiles::read (file);
        return xml != nullptr ? xml->getIntAttribute ("userDefaultVersion") : -1;
    }

    // Every entry of a folder, hidden temporary files left behind included.
    int entriesIn (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    }
}

TEST (PresetWrites, ARewriteKeepsTheModeAndAReadOnlyFileStaysAsItIs)
{
    struct Case
    {
        mode_t mode;
        bool throughLink;   // the user default is a link to the file
        bool rewritten;
    };

    const Case cases[] = {
        { 0600, false, true }, { 0640, false, true }, { 0664, false, true }, { 0644, false, true }, { 0660, false, true },
        { 0444, false, false }, { 0400, false, false }, { 0464, false, false },
        { 0600, true, true }, { 0640, true, true }, { 0664, true, true },
        { 0444, true, false }, { 0400, true, false },
    };

    for (const auto& c : cases)
    {
        const auto what = octal (c.mode) + (c.throughLink ? " at the end of a link" : "");
        TemporaryPresetFolders folders;
        const auto file = c.throughLink ? folders.root.getChildFile ("Elsewhere.tlqp") : folders.userDefaultFile();
        writeText (file, oldUserDefault (71.0f));
        ASSERT_EQ (::chmod (systemPath (file).c_str(), c.mode), 0);
        if (c.throughLink)
        {
            ASSERT_TRUE (folders.presetFolder().createDirectory());
            ASSERT_EQ (::symlink (systemPath (file).c_str(), systemPath (folders.userDefaultFile()).c_str()), 0);
        }
        const auto before = fileBytes (file);

        // A new instance rewrites a user default of an older version with its own settings.
        auto p = makeProcessor();

        EXPECT_EQ (modeOf (file), c.mode) << what;
        EXPECT_EQ (versionOf (file), c.rewritten ? PresetFiles::userDefaultVersion : 2) << what;
        if (! c.rewritten)
        {
            EXPECT_EQ (fileBytes (file), before) << what;
        }

        // Rewritten or not, the instance works at its own settings (an older user default is never
        // applied), and nothing is left beside the file.
        EXPECT_EQ (rawValue (*p, "tubeDrive"), 50.0f) << what;
        EXPECT_EQ (entriesIn (folders.presetFolder()), 2) << what << ": the user default and the factory folder only";
        EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.part").isEmpty()) << what;

        // A save through the writer says the same.
        const auto result = PresetFiles::write (*p->getValueTreeState().copyState().createXml(), folders.userDefaultFile());
        EXPECT_EQ (result.failure, c.rewritten ? OutsideFiles::WriteFailure::none : OutsideFiles::WriteFailure::readOnly) << what;
        EXPECT_EQ (modeOf (file), c.mode) << what;
    }
}

TEST (PresetWrites, AHardLinkedFileIsReplacedUnderTheWrittenNameOnly)
{
    TemporaryPresetFolders folders;
    const auto other = folders.root.getChildFile ("Shared.tlqp");
    writeText (folders.userDefaultFile(), oldUserDefault (71.0f));
    ASSERT_EQ (::chmod (systemPath (folders.userDefaultFile()).c_str(), 0640), 0);
    ASSERT_EQ (::link (systemPath (folders.userDefaultFile()).c_str(), systemPath (other).c_str()), 0);
    const auto before = fileBytes (other);

    const auto p = makeProcessor();

    // The written name holds a new file with the old one's mode; the other name keeps the old
    // file, content and all: a rename never leaves either name half written.
    EXPECT_EQ (versionOf (folders.userDefaultFile()), PresetFiles::userDefaultVersion);
    EXPECT_EQ (modeOf (folders.userDefaultFile()), 0640u);
    EXPECT_EQ (fileBytes (other), before);
    EXPECT_EQ (statOf (other).st_nlink, 1u);
    EXPECT_EQ (statOf (folders.userDefaultFile()).st_nlink, 1u);
    EXPECT_NE (statOf (other).st_ino, statOf (folders.userDefaultFile()).st_ino);
}

TEST (PresetWrites, ANewFileTakesTheModeTheFileCreationMaskGives)
{
    TemporaryPresetFolders folders;
    ASSERT_TRUE (folders.presetFolder().createDirectory());
    const juce::XmlElement element ("Parameters");

    for (const mode_t mask : { (mode_t) 022, (mode_t) 077, (mode_t) 002 })
    {
        const auto file = folders.presetFolder().getChildFile ("New " + octal (mask) + ".tlqp");
        const auto previous = ::umask (mask);
        const auto result = PresetFiles::write (element, file);
        ::umask (previous);

        ASSERT_TRUE (result.succeeded());
        EXPECT_EQ (modeOf (file), 0666u & ~mask) << mask;
    }
}

TEST (PresetWrites, EveryWriteThatDoesNotTakePlaceSaysWhy)
{
    using OutsideFiles::WriteFailure;
    TemporaryPresetFolders folders;
    const auto folder = folders.root.getChildFile ("Writes");
    ASSERT_TRUE (folder.createDirectory());
    const juce::XmlElement element ("Parameters");

    writeText (folder.getChildFile ("Locked.tlqp"), "old");
    ASSERT_EQ (::chmod (systemPath (folder.getChildFile ("Locked.tlqp")).c_str(), 0444), 0);
    ASSERT_EQ (::symlink ("Missing.tlqp", systemPath (folder.getChildFile ("Dangling.tlqp")).c_str()), 0);
    ASSERT_TRUE (folder.getChildFile ("Folder.tlqp").createDirectory());
    ASSERT_EQ (::symlink ("Folder.tlqp", systemPath (folder.getChildFile ("To folder.tlqp")).c_str()), 0);
    ASSERT_EQ (::symlink ("Looped.tlqp", systemPath (folder.getChildFile ("Looped.tlqp")).c_str()), 0);
    ASSERT_EQ (::mkfifo (systemPath (folder.getChildFile ("Pipe.tlqp")).c_str(), 0644), 0);
    ASSERT_EQ (::symlink ("/dev/null", systemPath (folder.getChildFile ("Device.tlqp")).c_str()), 0);
    // A file whose name is Latin-1, reached through a link with a name of UTF-8.
    const auto latin1 = systemPath (folder) + "/Caf\xe9.tlqp";
    ASSERT_EQ (::close (::open (latin1.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    ASSERT_EQ (::symlink (latin1.c_str(), systemPath (folder.getChildFile ("Cafe.tlqp")).c_str()), 0);

    const auto entriesBefore = entriesIn (folder);

    struct Case { juce::File target; WriteFailure failure; };
    const Case cases[] = {
        { folder.getChildFile ("Locked.tlqp"), WriteFailure::readOnly },
        { folder.getChildFile ("Dangling.tlqp"), WriteFailure::danglingLink },
        { folder.getChildFile ("Looped.tlqp"), WriteFailure::danglingLink },
        { folder.getChildFile ("Folder.tlqp"), WriteFailure::folder },
        { folder.getChildFile ("To folder.tlqp"), WriteFailure::folder },
        { folder.getChildFile ("Pipe.tlqp"), WriteFailure::notRegularFile },
        { folder.getChildFile ("Device.tlqp"), WriteFailure::notRegularFile },
        { folder.getChildFile ("Cafe.tlqp"), WriteFailure::linkNotUtf8 },
        { folder.getChildFile ("Missing folder").getChildFile ("x.tlqp"), WriteFailure::otherError },
        { juce::File(), WriteFailure::unusableName },
    };

    for (const auto& c : cases)
    {
        const auto result = PresetFiles::write (element, c.target);
        EXPECT_EQ (result.failure, c.failure) << c.target.getFullPathName();
        EXPECT_FALSE (result.succeeded());
    }
    EXPECT_EQ (folder.getChildFile ("Locked.tlqp").loadFileAsString(), "old");
    EXPECT_EQ (entriesIn (folder), entriesBefore) << "nothing made, nothing left behind";

    // What the system's errors mean to the user.
    struct Error { int number; WriteFailure failure; };
    for (const auto& e : { Error { EACCES, WriteFailure::folderNotWritable }, Error { EPERM, WriteFailure::folderNotWritable },
                           Error { EROFS, WriteFailure::folderNotWritable }, Error { ENOSPC, WriteFailure::diskFull },
                           Error { EDQUOT, WriteFailure::diskFull }, Error { EIO, WriteFailure::otherError },
                           Error { ENOENT, WriteFailure::otherError }, Error { EFBIG, WriteFailure::otherError } })
        EXPECT_EQ (PresetFiles::failureFor (e.number), e.failure) << e.number;
}
