// The framework the product is built with, patched: what it reads on the plug-in's behalf cannot
// hold the thread that asked. The desktop's list of folders (the framework's own file browser) is
// read only from a regular file of bounded size, without blocking.
#include "tests/FolderTestSupport.h"
#include "tests/ScopedEnvironment.h"
#include "tests/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

// Each case puts a different kind of entry at the settings path and checks whether the music
// folder is taken from it.
TEST (FrameworkOutsideFiles, TheDesktopsFolderListIsReadOnlyFromABoundedRegularFile)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-user-dirs-").getFullPathName().toStdString() };
    const auto home = scratch.path;
    // The desktop's folder list, looked for under HOME.
    const auto settings = home + "/.config/user-dirs.dirs";
    ASSERT_TRUE (makeFolder (home + "/.config") && makeFolder (home + "/Tunes"));
    // HOME points at the scratch folder, so "$HOME/Tunes" in the list resolves to the Tunes folder
    // made above.
    const ScopedEnvironment homeVariable ("HOME", home.c_str());

    const std::string names = "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n";
    // Builds a file of exactly `size` bytes: the names, a "#", size minus the names' length minus
    // 2 'x's, and a newline. padded (65536) is just 64 KiB and is read; padded (65537) is a byte
    // over and is not.
    const auto padded = [&] (size_t size) { return names + "#" + std::string (size - names.size() - 2, 'x') + "\n"; };

    struct Case
    {
        const char* what;
        std::function<bool()> make;
        // True when the music folder should come from the list; false when the framework should
        // fall back on the default.
        bool read;
    };
    const Case cases[] = {
        { "a regular file", [&] { return makeFile (settings, names); }, true },
        { "64 KiB", [&] { return makeFile (settings, padded (65536)); }, true },
        { "a link to a regular file", [&] { return makeFile (home + "/dirs", names) && makeLink (home + "/dirs", settings); }, true },
        { "a byte over 64 KiB", [&] { return makeFile (settings, padded (65537)); }, false },
        { "not UTF-8", [&] { return makeFile (settings, names + "# caf\xe9\n"); }, false },
        { "a FIFO", [&] { return makeFifo (settings); }, false },
        { "a link to /dev/zero", [&] { return makeLink ("/dev/zero", settings); }, false },
        { "a sparse file of 3 GB", [&] { return makeFile (settings) && ::truncate (settings.c_str(), 3LL << 30) == 0; }, false },
        { "a folder", [&] { return makeFolder (settings); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears what the last case left there, whether a file, link, FIFO or folder.
        std::filesystem::remove_all (settings);
        ASSERT_TRUE (c.make());

        FifoWatch watch ({ settings }, std::chrono::seconds (10));
        const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
        EXPECT_FALSE (watch.finish()) << "the read waited on the FIFO";

        // A list that is not read leaves the default "Music" under the home folder.
        EXPECT_EQ (music.getFullPathName().toStdString(), home + (c.read ? "/Tunes" : "/Music"));
    }
}
