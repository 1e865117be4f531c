// A preset folder far past what the preset menu lists: 400 sub-folders of 2,001 presets. The
// bundle's editor opens and its preset menu fills about as soon and with about as much memory as
// with an empty folder. The bounds are generous, to catch only the old pathology (the menu took
// seconds and the host half a gigabyte more); bench/preset_menu_bench.cpp measures the real cost.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
    struct Opened
    {
        double seconds = 0;     // the whole host run: editor opened, menu opened, all closed
        double menuMs = 0;      // from the step before to the menu showing
        double residentMb = 0;  // the host's most memory
    };

    Opened openEditorAndMenu (const std::string& home)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto run = runHost ({ "editor", builtBundlePath(), "--home", home, "--seconds", "0.2", "--script",
                                    "wait 100; click 268 20; wait 100" },
                                  {}, { "timeout", "300", "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24" });
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        EXPECT_EQ (run.exitCode, 0) << run.out.substr (0, 2000);
        if (! run.json.is_object() || run.json["steps"].size() != 3)
        {
            ADD_FAILURE() << run.out.substr (0, 2000);
            return {};
        }

        const auto& steps = run.json["steps"];
        EXPECT_GT (steps[1]["changedPixels"].get<int>(), 10000) << "the menu opened";
        return { seconds, steps[1]["at"].get<double>() - steps[0]["at"].get<double>(),
                 run.json["maxResidentKb"].get<double>() / 1024.0 };
    }
}

TEST (HostPresetMenuBound, FourHundredFoldersOfPresetsOpenAsSoonAsAnEmptyFolder)
{
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    const auto emptyHome = temporaryPath ("empty-home");
    fs::create_directories (emptyHome + "/.config/Tollvane/QEM-404/Presets");

    const auto home = temporaryPath ("large-home");
    const auto presets = home + "/.config/Tollvane/QEM-404/Presets";
    for (int f = 0; f < 400; ++f)
    {
        const auto folder = presets + "/Folder " + std::to_string (1000 + f).substr (1);
        fs::create_directories (folder);
        for (int i = 0; i < 2001; ++i)
        {
            const auto path = folder + "/Preset " + std::to_string (100000 + i).substr (1) + ".tlqp";
            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE (fd, 0) << path;
            ::close (fd);
        }
    }

    const auto empty = openEditorAndMenu (emptyHome);
    const auto large = openEditorAndMenu (home);
    std::cout << "empty folder: " << empty.seconds << " s, menu " << empty.menuMs << " ms, " << empty.residentMb << " MB\n"
              << "400 x 2,001:  " << large.seconds << " s, menu " << large.menuMs << " ms, " << large.residentMb << " MB" << std::endl;

    EXPECT_LT (large.seconds, empty.seconds + 4.0);
    EXPECT_LT (large.menuMs, empty.menuMs + 2500.0);
    EXPECT_LT (large.residentMb, empty.residentMb + 150.0);

    fs::remove_all (home);
}
