// The build's guard around the framework patches (framework-patches/FrameworkPatches.cmake), run as
// the configuration runs it, on copies of Debian's framework files: they are patched, and a file
// that differs from the one its patch was written for stops the build instead.
#include "tests/ShellCommand.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
    const char* const frameworkDir = MERIDANE_JUCE_MODULES_DIR;

    const std::array<const char*, 7> patchedFiles {
        "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp",
        "juce_audio_processors/format_types/juce_VST3Common.h",
        "juce_core/native/juce_linux_CommonFile.cpp",
        "juce_core/native/juce_linux_Files.cpp",
        "juce_core/native/juce_posix_SharedCode.h",
        "juce_graphics/native/juce_linux_Fonts.cpp",
        "juce_audio_plugin_client/utility/juce_LinuxMessageThread.h",
    };

    std::string readFile (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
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
            for (const auto* file : patchedFiles)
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

    ShellCommandResult applyPatches (const FrameworkCopy& copy)
    {
        auto run = runShellCommand (std::string (MERIDANE_CMAKE_COMMAND) + " -DMODULES_DIR=" + copy.modules.string()
                                    + " -DSHADOW_DIR=" + copy.shadow.string() + " -P " + MERIDANE_SOURCE_DIR
                                    + "/framework-patches/FrameworkPatches.cmake");

        // CMake wraps its messages: one space for every run of white space.
        std::string flowing;
        for (const char c : run.out)
            if (! std::isspace ((unsigned char) c) || (! flowing.empty() && flowing.back() != ' '))
                flowing += std::isspace ((unsigned char) c) ? ' ' : c;
        run.out = flowing;
        return run;
    }
}

TEST (FrameworkPatches, DebiansFilesArePatchedInTheShadowFolderAndEverythingElseIsLinked)
{
    if (! fs::exists (fs::path (frameworkDir) / patchedFiles[0]))
        GTEST_SKIP() << "the framework's modules are not where the build found them";

    const FrameworkCopy copy;
    const auto run = applyPatches (copy);
    ASSERT_EQ (run.exitCode, 0) << run.out;

    for (const auto* file : patchedFiles)
    {
        SCOPED_TRACE (file);
        const auto patched = copy.shadow / file;
        ASSERT_TRUE (fs::is_regular_file (fs::symlink_status (patched)));
        const auto text = readFile (patched);
        EXPECT_NE (text, readFile (copy.modules / file));
        EXPECT_NE (text.find ("Meridane:"), std::string::npos);
        EXPECT_EQ (readFile (copy.modules / file), readFile (fs::path (frameworkDir) / file));   // the original stays as it was
    }

    const auto untouched = copy.shadow / "juce_core/native/juce_untouched.cpp";
    ASSERT_TRUE (fs::is_symlink (untouched));
    EXPECT_EQ (fs::read_symlink (untouched), copy.modules / "juce_core/native/juce_untouched.cpp");

    // A second configuration leaves the patched copies alone.
    const auto written = fs::last_write_time (copy.shadow / patchedFiles[0]);
    ASSERT_EQ (applyPatches (copy).exitCode, 0);
    EXPECT_EQ (fs::last_write_time (copy.shadow / patchedFiles[0]), written);
}

TEST (FrameworkPatches, AFrameworkFileThatDiffersStopsTheBuild)
{
    if (! fs::exists (fs::path (frameworkDir) / patchedFiles[0]))
        GTEST_SKIP() << "the framework's modules are not where the build found them";

    for (const auto* file : patchedFiles)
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
    fs::remove (copy.modules / patchedFiles[2]);
    const auto run = applyPatches (copy);
    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.out.find ("does not exist"), std::string::npos) << run.out;
}
