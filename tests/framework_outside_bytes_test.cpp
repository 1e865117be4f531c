// The framework the product is built with, patched: file names and environment values that are
// not valid UTF-8 never become its text. Listings (the directory iterator every search goes
// through, and the list behind the framework's own file browser) skip such names; such an
// environment value (HOME, TMPDIR, any other the framework reads) counts as unset.
#include "tests/ScopedEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // A folder of the test's own: good names beside names no UTF-8 reader accepts, in it and in
    // a folder of its own (itself named well) and in a folder named badly.
    struct FolderWithBadNames
    {
        const std::string path = std::filesystem::temp_directory_path() / ("meridane-bad-names-" + std::to_string (getpid()));
        const juce::File root { path };

        FolderWithBadNames()
        {
            std::filesystem::remove_all (path);
            const std::vector<std::string> names { "\xe9.tlqp", "Ser\xef" "f.tlqp", std::string (180, '\xe8') + ".tlqp",
                                                   "\xff\xfe\x80\x01 bytes.tlqp", "\xc0\xaf overlong.tlqp",
                                                   "\xed\xa0\x80 surrogate.tlqp", "Good.tlqp", "Caf\xc3\xa9.tlqp" };
            for (const auto& folder : { path, path + "/Sub", path + "/Caf\xe9" })
            {
                ::mkdir (folder.c_str(), 0755);
                for (const auto& name : names)
                    std::ofstream (folder + "/" + name) << "x";
            }
        }

        // (The framework cannot name what is to be removed.)
        ~FolderWithBadNames()
        {
            std::error_code ignored;
            std::filesystem::remove_all (path, ignored);
        }

        // What a listing should find: the well-named entries, relative to the root.
        static std::set<juce::String> wellNamed()
        {
            return { "Good.tlqp", juce::CharPointer_UTF8 ("Caf\xc3\xa9.tlqp"), "Sub", "Sub/Good.tlqp",
                     juce::CharPointer_UTF8 ("Sub/Caf\xc3\xa9.tlqp") };
        }
    };

    std::set<juce::String> relativeNames (const juce::Array<juce::File>& files, const juce::File& root)
    {
        std::set<juce::String> names;
        for (const auto& f : files)
            names.insert (f.getRelativePathFrom (root));
        return names;
    }
}

TEST (FrameworkOutsideBytes, ListingsSkipNamesThatAreNotUtf8)
{
    const FolderWithBadNames folder;
    const auto expected = FolderWithBadNames::wellNamed();

    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.root, true, "*", juce::File::findFilesAndDirectories))
        found.add (entry.getFile());
    EXPECT_EQ (relativeNames (found, folder.root), expected);

    EXPECT_EQ (relativeNames (folder.root.findChildFiles (juce::File::findFiles, false, "*.tlqp"), folder.root),
               (std::set<juce::String> { "Good.tlqp", juce::CharPointer_UTF8 ("Caf\xc3\xa9.tlqp") }));

    // The list behind the framework's own file browser.
    juce::TimeSliceThread thread ("listing");
    thread.startThread();
    juce::DirectoryContentsList list (nullptr, thread);
    list.setDirectory (folder.root, true, true);
    for (int i = 0; i < 500 && list.isStillLoading(); ++i)
        juce::Thread::sleep (10);
    ASSERT_FALSE (list.isStillLoading());

    juce::Array<juce::File> listed;
    for (int i = 0; i < list.getNumFiles(); ++i)
        listed.add (list.getFile (i));
    EXPECT_EQ (relativeNames (listed, folder.root),
               (std::set<juce::String> { "Good.tlqp", juce::CharPointer_UTF8 ("Caf\xc3\xa9.tlqp"), "Sub" }));
    thread.stopThread (2000);
}

TEST (FrameworkOutsideBytes, EnvironmentValuesThatAreNotUtf8CountAsUnset)
{
    // The user database's home folder is what the framework falls back on without HOME.
    std::optional<juce::File> databaseHome;
    if (const auto* entry = getpwuid (getuid()); entry != nullptr && entry->pw_dir != nullptr)
        databaseHome = juce::File (juce::CharPointer_UTF8 (entry->pw_dir));

    {
        const ScopedEnvironment home ("HOME", "/tmp/Caf\xc3\xa9");
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(),
                   juce::String (juce::CharPointer_UTF8 ("/tmp/Caf\xc3\xa9")));
    }
    for (const char* bad : { "/tmp/Caf\xe9", "/tmp/\xff\xfe", "/tmp/\xc0\xaf" })
    {
        const ScopedEnvironment home ("HOME", bad);
        const auto resolved = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        EXPECT_EQ (resolved, databaseHome.value_or (juce::File()));
        EXPECT_EQ (juce::File ("~/.fonts").getParentDirectory(), resolved);

        const ScopedEnvironment temporary ("TMPDIR", bad);
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), juce::File ("/tmp"));

        const ScopedEnvironment data ("XDG_DATA_HOME", bad);
        EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", "unset"), "unset");
    }

    const ScopedEnvironment data ("XDG_DATA_HOME", "/srv/d\xc3\xa4ta");
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", "unset"),
               juce::String (juce::CharPointer_UTF8 ("/srv/d\xc3\xa4ta")));
}
