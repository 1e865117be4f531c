// The build's guard around the framework patches (framework-patches/FrameworkPatches.cmake), run as
// the configuration runs it, on copies of Debian's framework files: they are patched, a file that
// differs from the one its patch was written for stops the build instead, and dropping a patch on
// an existing build tree leaves the shadow folders as a fresh configuration would make them.
#include "tests/ShellCommand.h"

#include "FrameworkPatchList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    const char* const frameworkDir = MERIDANE_JUCE_MODULES_DIR;

    // The list the build applies, taken apart: the patch and the framework file it changes.
    struct Patch
    {
        std::string name, file;
    };

    std::vector<Patch> patches()
    {
        std::vector<Patch> list;
        for (const std::string entry : frameworkPatchList)
        {
            const auto first = entry.find ('|');
            const auto second = entry.find ('|', first + 1);
            list.push_back ({ entry.substr (0, first), entry.substr (first + 1, second - first - 1) });
        }
        return list;
    }

    // Each framework file once, in the list's order.
    std::vector<std::string> patchedFiles()
    {
        std::vector<std::string> files;
        for (const auto& patch : patches())
            if (std::find (files.begin(), files.end(), patch.file) == files.end())
                files.push_back (patch.file);
        return files;
    }

    std::string readPatchFile (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    size_t occurrences (const std::string& text, const std::string& word)
    {
        size_t n = 0;
        for (auto at = text.find (word); at != std::string::npos; at = text.find (word, at + 1))
            ++n;
        return n;
    }

    // A folder of the test's own holding a copy of the framework files the patches name, with a
    // sibling module file that no patch touches.
    struct FrameworkCopy
    {
        fs::path root = fs::temp_directory_path() / ("meridane-framework-patches-" + std::to_string (getpid()));
        fs::path modules = root / "modules";
        fs::path shadow = root / "shadow";

        FrameworkCopy()
        {
            fs::remove_all (root);
            for (const auto& file : patchedFiles())
            {
                fs::create_directories ((modules / file).parent_path());
                fs::copy_file (fs::path (frameworkDir) / file, modules / file);
            }
            std::ofstream (modules / "juce_core/native/juce_untouched.cpp") << "// not patched\n";
        }

        ~FrameworkCopy()
        {
            std::error_code ignored;
            fs::remove_all (root, ignored);
        }
    };

    // The configuration's step, into the given shadow folder, as if the patches named in leaveOut
    // had been dropped from the list.
    ShellCommandResult applyPatches (const FrameworkCopy& copy, const fs::path& shadow, const std::string& leaveOut = {})
    {
        auto run = runShellCommand (std::string (MERIDANE_CMAKE_COMMAND) + " -DMODULES_DIR=" + copy.modules.string()
                                    + " -DSHADOW_DIR=" + shadow.string() + " -DLEAVE_OUT=" + leaveOut
                                    + " -P " + MERIDANE_SOURCE_DIR + "/framework-patches/FrameworkPatches.cmake");

        // CMake wraps its messages: one space for every run of white space.
        std::string flowing;
        for (const char c : run.out)
            if (! std::isspace ((unsigned char) c) || (! flowing.empty() && flowing.back() != ' '))
                flowing += std::isspace ((unsigned char) c) ? ' ' : c;
        run.out = flowing;
        return run;
    }

    ShellCommandResult applyPatches (const FrameworkCopy& copy)
    {
        return applyPatches (copy, copy.shadow);
    }

    // What a shadow folder holds: every entry by its path, as a folder, a link and its target, or
    // a file and its text. Links are not followed.
    std::map<std::string, std::string> describeShadow (const fs::path& shadow)
    {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator (shadow))
        {
            const auto path = fs::relative (entry.path(), shadow).string();
            if (entry.is_symlink())
                entries[path] = "link to " + fs::read_symlink (entry.path()).string();
            else if (entry.is_directory())
                entries[path] = "folder";
            else
                entries[path] = "file " + readPatchFile (entry.path());
        }
        return entries;
    }
}

TEST (FrameworkPatches, DebiansFilesArePatchedInTheShadowFolderAndEverythingElseIsLinked)
{
    if (! fs::exists (fs::path (frameworkDir) / patches().front().file))
        GTEST_SKIP() << "the framework's modules are not where the build found them";

    const FrameworkCopy copy;
    const auto run = applyPatches (copy);
    ASSERT_EQ (run.exitCode, 0) << run.out;

    for (const auto& file : patchedFiles())
    {
        SCOPED_TRACE (file);
        const auto patched = copy.shadow / file;
        ASSERT_TRUE (fs::is_regular_file (fs::symlink_status (patched)));
        const auto text = readPatchFile (patched);
        EXPECT_NE (text, readPatchFile (copy.modules / file));

        // Every patch on the file is in the copy, each with its one comment.
        const auto list = patches();
        const auto patchesOfFile = std::count_if (list.begin(), list.end(), [&] (const Patch& p) { return p.file == file; });
        EXPECT_EQ (occurrences (text, "Meridane:"), (size_t) patchesOfFile);
        EXPECT_EQ (readPatchFile (copy.modules / file), readPatchFile (fs::path (frameworkDir) / file));   // the original stays as it was
    }

    const auto untouched = copy.shadow / "juce_core/native/juce_untouched.cpp";
    ASSERT_TRUE (fs::is_symlink (untouched));
    EXPECT_EQ (fs::read_symlink (untouched), copy.modules / "juce_core/native/juce_untouched.cpp");

    // A second configuration leaves the patched copies alone.
    const auto first = copy.shadow / patchedFiles().front();
    const auto written = fs::last_write_time (first);
    ASSERT_EQ (applyPatches (copy).exitCode, 0);
    EXPECT_EQ (fs::last_write_time (first), written);
}

TEST (FrameworkPatches, AFrameworkFileThatDiffersStopsTheBuild)
{
    if (! fs::exists (fs::path (frameworkDir) / patches().front().file))
        GTEST_SKIP() << "the framework's modules are not where the build found them";

    for (const auto& file : patchedFiles())
    {
        SCOPED_TRACE (file);
        const FrameworkCopy copy;
        std::ofstream (copy.modules / file, std::ios::app) << "// another build of the framework\n";

        const auto run = applyPatches (copy);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_NE (run.out.find ("differs from that file"), std::string::npos) << run.out;
        EXPECT_NE (run.out.find (file), std::string::npos) << run.out;
        EXPECT_FALSE (fs::exists (copy.shadow / file));
    }

    // A framework without the file stops it as well.
    const FrameworkCopy copy;
    fs::remove (copy.modules / patchedFiles().back());
    const auto run = applyPatches (copy);
    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.out.find ("does not exist"), std::string::npos) << run.out;
}

// Dropping a patch is removing its line from the list: on a build tree that has every patch, the
// next configuration must leave exactly what a configuration without that patch makes (a folder
// that led only to the dropped patch's file becomes a link again, a module no patch names any
// more goes, a file with other patches keeps only theirs), and taking the patch back must make
// the whole set again. This also shows that each patch on a file applies without the others.
TEST (FrameworkPatches, DroppingAPatchLeavesTheShadowFoldersAsAFreshConfigurationMakesThem)
{
    if (! fs::exists (fs::path (frameworkDir) / patches().front().file))
        GTEST_SKIP() << "the framework's modules are not where the build found them";

    const FrameworkCopy copy;
    ASSERT_EQ (applyPatches (copy).exitCode, 0);
    const auto everyPatch = describeShadow (copy.shadow);

    for (const auto& patch : patches())
    {
        SCOPED_TRACE (patch.name);
        const auto fresh = copy.root / ("without-" + patch.name);
        const auto run = applyPatches (copy, fresh, patch.name);
        ASSERT_EQ (run.exitCode, 0) << run.out;
        const auto withoutIt = describeShadow (fresh);
        ASSERT_NE (withoutIt, everyPatch);

        const auto dropped = applyPatches (copy, copy.shadow, patch.name);
        ASSERT_EQ (dropped.exitCode, 0) << dropped.out;
        EXPECT_EQ (describeShadow (copy.shadow), withoutIt);

        const auto takenBack = applyPatches (copy, copy.shadow);
        ASSERT_EQ (takenBack.exitCode, 0) << takenBack.out;
        EXPECT_EQ (describeShadow (copy.shadow), everyPatch);
    }
}
