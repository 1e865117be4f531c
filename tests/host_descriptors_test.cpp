// The plug-in's file descriptors, as a DAW at its limits and the programs the plug-in starts see
// them: a host that has used up its open files still gets its render, its release and its unload
// (the message thread's wake-up descriptor may be missing then), and a program the plug-in starts
// (a desktop's file dialog) holds none of the plug-in's descriptors.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    // The host under a limit of open files, set before it starts as a shell's "ulimit -n" does,
    // and ended should it not finish: a thread that nothing wakes holds the unload for good.
    std::vector<std::string> withOpenFileLimit (int limit, std::vector<std::string> display = {})
    {
        std::vector<std::string> launcher { "timeout", "60" };
        launcher.insert (launcher.end(), display.begin(), display.end());
        launcher.insert (launcher.end(), { "prlimit", "--nofile=" + std::to_string (limit), "--" });
        return launcher;
    }

    // Where the descriptors run out depends on what the host holds before the plug-in loads (and
    // what it inherited): every limit from one the module cannot even load at to one everything
    // fits in, so that one of them leaves the plug-in's message thread without its wake-up
    // descriptor.
    constexpr int lowestLimit = 4, highestLimit = 14;

    // A run that ended by itself: finished, or stopped with a message saying why (the program or
    // the module could not be loaded, no display). Not ended by the time limit (status 124), and
    // not by a signal.
    bool endedSayingWhy (const HostRun& run)
    {
        return run.exitCode == 0
            || ((run.exitCode == 1 || run.exitCode == 2 || run.exitCode == 127) && run.out.find ("error") != std::string::npos);
    }

    // What a program's descriptors lead to ("pipe:[1234]", "/dev/null", ...), by number, from
    // "ls -l /proc/.../fd" or from this process itself.
    std::map<int, std::string> descriptorTargets (const std::string& listing)
    {
        std::map<int, std::string> targets;
        const std::regex line (R"((\d+) -> (.*))");
        std::istringstream lines (listing);
        for (std::string text; std::getline (lines, text);)
            if (std::smatch m; std::regex_search (text, m, line))
                targets[std::stoi (m[1])] = m[2];
        return targets;
    }

    std::map<int, std::string> ownDescriptorTargets()
    {
        std::map<int, std::string> targets;
        for (const auto& entry : fs::directory_iterator ("/proc/self/fd"))
        {
            std::error_code failed;
            const auto target = fs::read_symlink (entry.path(), failed);
            if (! failed)
                targets[std::stoi (entry.path().filename().string())] = target.string();
        }
        return targets;
    }
}

TEST (HostDescriptors, AtTheLimitOfOpenFilesRenderReleaseAndUnloadStillEnd)
{
    for (int limit = lowestLimit; limit <= highestLimit; ++limit)
    {
        SCOPED_TRACE ("open-file limit " + std::to_string (limit));

        const auto render = runHost ({ "render", builtBundlePath(), "--seconds", "0.1", "--json" }, {}, withOpenFileLimit (limit));
        EXPECT_TRUE (endedSayingWhy (render)) << render.out;

        const auto idle = runHost ({ "idle", builtBundlePath(), "--seconds", "0.2" }, {}, withOpenFileLimit (limit));
        EXPECT_TRUE (endedSayingWhy (idle)) << idle.out;
        std::cout << "limit " << limit << ": render " << render.exitCode << ", idle " << idle.exitCode;
        if (idle.exitCode == 0)
        {
            std::cout << ", release " << idle.json["releaseMs"] << " ms, unload " << idle.json["unloadMs"] << " ms";
            EXPECT_LT (idle.json["unloadMs"].get<double>(), 1000.0);
            EXPECT_EQ (idle.json["pluginThreadsLeft"], 0);
        }
        std::cout << std::endl;
    }
}

TEST (HostDescriptors, AtTheLimitOfOpenFilesTheEditorOpensOrSaysWhyNot)
{
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    // The display server of its own is outside the limit; the host's connection to it is not.
    const std::vector<std::string> display { "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24" };
    for (int limit = lowestLimit; limit <= highestLimit; ++limit)
    {
        SCOPED_TRACE ("open-file limit " + std::to_string (limit));
        const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.2" }, {}, withOpenFileLimit (limit, display));
        EXPECT_TRUE (endedSayingWhy (run)) << run.out;
        std::cout << "limit " << limit << ": " << run.exitCode << " " << run.out.substr (run.out.rfind ('\n', run.out.size() - 2) + 1);
    }
}

TEST (HostDescriptors, AProgramThePluginStartsHoldsNoneOfItsDescriptors)
{
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    // A desktop's dialog helper that lists the descriptors it was started with instead of showing
    // a dialog (the framework starts it for Load Preset where one is installed), and a `which`
    // that finds no other helper.
    const auto bin = fs::path (temporaryPath ("bin"));
    const auto listing = fs::path (temporaryPath ("descriptors.txt"));
    fs::create_directories (bin);
    std::ofstream (bin / "zenity") << "#!/bin/sh\nexec ls -l /proc/self/fd/ > '" << listing.string() << "'\n";
    std::ofstream (bin / "which") << "#!/bin/sh\ncase \"$1\" in kdialog) exit 1;; esac\nexec /usr/bin/which \"$@\"\n";
    fs::permissions (bin / "zenity", fs::perms::owner_all);
    fs::permissions (bin / "which", fs::perms::owner_all);
    const std::string path = bin.string() + ":" + std::getenv ("PATH");

    // Load Preset, the button right of the preset box.
    const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.3", "--script", "wait 300; click 430 20; wait 1500" },
                              { "PATH=" + path }, { "timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24" });
    ASSERT_EQ (run.exitCode, 0) << run.out;

    std::ifstream in (listing);
    const std::string text { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    const auto inherited = descriptorTargets (text);
    ASSERT_FALSE (inherited.empty()) << "the helper did not run";

    // Beyond its standard streams and the listing's own folder, the helper may hold only what this
    // test process itself holds (and passed on to the host): nothing the host or the plug-in made.
    const auto own = ownDescriptorTargets();
    std::set<std::string> ownTargets;
    for (const auto& [fd, target] : own)
        ownTargets.insert (target);
    ownTargets.insert ("/dev/null");   // what the framework opens for the helper's unused streams

    for (const auto& [fd, target] : inherited)
        if (fd > 2 && target.rfind ("/proc/", 0) != 0)
            EXPECT_EQ (ownTargets.count (target), 1u) << "descriptor " << fd << " -> " << target << "\n" << text;
}
