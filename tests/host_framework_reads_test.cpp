// What the framework reads on the plug-in's behalf, met through the bundle where users meet it:
// the desktop's list of folders that its own file browser (Load Preset and Save Preset, where no
// desktop dialog helper is installed) reads. It may not hold the host's thread, however the user's
// folders look.
#include "tests/FolderTestSupport.h"
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST (HostFrameworkReads, LoadAndSavePresetOpenAndCloseWhateverTheDesktopsFolderListIs)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    // The framework's own file browser is what reads ~/.config/user-dirs.dirs; a desktop's dialog
    // helper, where one is installed, would take its place. A `which` that finds neither makes
    // the framework choose its own on every machine.
    const auto bin = temporaryFolder ("bin");
    std::ofstream (bin / "which") << "#!/bin/sh\ncase \"$1\" in zenity|kdialog) exit 1;; esac\nexec /usr/bin/which \"$@\"\n";
    fs::permissions (bin / "which", fs::perms::owner_all);
    const std::string path = bin.string() + ":" + std::getenv ("PATH");

    // A FIFO (an open waits for a writer), a link to /dev/zero (a read never ends) and a sparse
    // file of 3 GB (takes no room on disk; read whole, 3 GB of memory).
    using namespace HostileFolders;
    struct Case
    {
        const char* name;
        bool (*make) (const std::string& path);
    };
    const Case cases[] = {
        { "FIFO", [] (const std::string& p) { return makeFifo (p); } },
        { "link to /dev/zero", [] (const std::string& p) { return makeLink ("/dev/zero", p); } },
        { "sparse 3 GB", [] (const std::string& p) { return makeFile (p) && ::truncate (p.c_str(), 3LL << 30) == 0; } },
    };

    // Save Preset and Load Preset, the buttons right of the preset box, each opened, left to list
    // the folder, and closed with Escape.
    const std::string script = "wait 300; click 394 20; wait 1500; key Escape; wait 300;"
                               "click 430 20; wait 1500; key Escape; wait 300";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto home = temporaryFolder ("home");
        fs::create_directories (home / ".config");
        ASSERT_TRUE (c.make ((home / ".config/user-dirs.dirs").string()));

        const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.3", "--script", script },
                                  { "HOME=" + home.string(), "PATH=" + path }, virtualDisplay());
        ASSERT_EQ (run.exitCode, 0) << run.out;
        const auto& steps = run.json["steps"];
        ASSERT_EQ (steps.size(), 9u) << run.out;
        EXPECT_EQ (steps[2]["windows"], 2) << "the save dialog is open";
        EXPECT_EQ (steps[4]["windows"], 1) << "the save dialog has closed";
        EXPECT_EQ (steps[6]["windows"], 2) << "the load dialog is open";
        EXPECT_EQ (steps[8]["windows"], 1) << "the load dialog has closed";

        // The file is not read at all: the host holds what an editor holds (about 120 MB), far
        // from the file's size.
        std::cout << c.name << ": most memory held " << run.json["maxResidentKb"] << " KB" << std::endl;
        EXPECT_LT (run.json["maxResidentKb"].get<long>(), 1000000L);
    }
}
