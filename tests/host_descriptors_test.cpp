// The plug-in's file descriptors, as a DAW at its limits and the programs the plug-in starts see
// them: a host that has used up its open files still gets its render, its release and its unload
// (the message thread's wake-up descriptor may be missing then), a message queue that alone could
// not get its descriptors is still served promptly, and a program the plug-in starts (a desktop's
// file dialog) holds none of the plug-in's descriptors.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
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

    // A line of the socketpair probe's log (probes/socketpair_fault.c): the call's number, whether
    // the probe failed it, and the program or library that made it.
    struct SocketpairCall
    {
        int number = 0;
        bool failed = false;
        fs::path maker;
    };

    std::vector<SocketpairCall> socketpairCalls (const std::string& log)
    {
        std::vector<SocketpairCall> calls;
        std::ifstream in (log);
        for (std::string line; std::getline (in, line);)
        {
            std::istringstream fields (line);
            SocketpairCall call;
            std::string outcome, maker;
            if (fields >> call.number >> outcome && std::getline (fields >> std::ws, maker))
            {
                call.failed = outcome == "failed";
                call.maker = maker;
                calls.push_back (call);
            }
        }
        return calls;
    }

    bool sameFile (const fs::path& a, const fs::path& b)
    {
        std::error_code failed;
        return fs::equivalent (a, b, failed);
    }

    template <typename Run>
    double secondsTaken (Run&& run)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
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
    if (! haveDisplayServer())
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

TEST (HostDescriptors, AMessageQueueWithoutItsDescriptorsIsServedPromptly)
{
    // Each framework in the process makes its message queue's socket pair as it starts: the
    // host's first, then the plug-in's each time its module is loaded, for the scan that reads
    // its description and again for the instance the host plays. One of them alone fails, as
    // where another thread took the last free descriptor a moment before (a limit of open files
    // would refuse the other descriptors too). Messages posted to that queue woke nothing, and
    // it was served only when its thread's sleep ran out after 2 s, once or more in each step:
    // a short render took 4 to 8 s instead of half a second, the idle command's whole run 5 to 8 s
    // instead of 2, and the release and unload of the instance played 3 to 5 s instead of a few
    // milliseconds.
    struct Case
    {
        int failing;   // the socketpair call that fails, counted from 1 (0: none)
        bool plugins;  // made by the plug-in's module (else by the host)
        std::string whose;
    };
    const Case cases[] {
        { 0, false, "no queue's" },
        { 1, false, "the host's queue's" },
        { 2, true, "the plug-in's queue's in the scan" },
        { 3, true, "the plug-in's queue's in the instance played" },
    };

    // The figures without a failure, taken the same way on the same machine just before, are the
    // yardstick: a run may take that long and two seconds more (the machine may be busy
    // with other work), where the fault added at least one 2 s sleep.
    double ordinaryRenderSeconds = 0.0, ordinaryIdleSeconds = 0.0;
    constexpr double allowance = 2.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.whose + " socket pair failing (call " + std::to_string (c.failing) + ")");

        // Each run its own log of the calls: the failed one is the one meant, made by the program
        // or the module whose queue the case names, and the probe was loaded at all.
        const auto withProbe = [&] (const std::string& log) {
            return std::vector<std::string> { std::string ("LD_PRELOAD=") + MERIDANE_SOCKETPAIR_FAULT,
                                              "MERIDANE_FAILED_SOCKETPAIR=" + std::to_string (c.failing),
                                              "MERIDANE_SOCKETPAIR_LOG=" + log };
        };
        const auto checkCalls = [&] (const std::string& log) {
            const auto calls = socketpairCalls (log);
            ASSERT_GE (calls.size(), 3u) << "the probe was not loaded, or the queues were made otherwise";
            for (const auto& call : calls)
            {
                EXPECT_EQ (call.failed, call.number == c.failing) << "call " << call.number;
                if (call.number == c.failing)
                    EXPECT_TRUE (c.plugins ? sameFile (call.maker.parent_path(), MERIDANE_VST3_BINARY_DIR)
                                           : sameFile (call.maker, MERIDANE_HOST_EXE))
                        << "call " << call.number << " was made by " << call.maker;
            }
        };
        const std::vector<std::string> hangGuard { "timeout", "60" };

        const auto wav = temporaryPath ("render.wav");
        const auto renderLog = temporaryPath ("render-socketpairs.log");
        HostRun render;
        const auto renderSeconds = secondsTaken ([&] {
            render = runHost ({ "render", builtBundlePath(), "--seconds", "0.01", "--out", wav, "--json" },
                              withProbe (renderLog), hangGuard);
        });

        const auto idleLog = temporaryPath ("idle-socketpairs.log");
        HostRun idle;
        const auto idleSeconds = secondsTaken ([&] {
            idle = runHost ({ "idle", builtBundlePath(), "--seconds", "0.2" }, withProbe (idleLog), hangGuard);
        });
        std::cout << c.whose << " socket pair failing: render " << renderSeconds << " s, idle " << idleSeconds
                  << " s (release " << idle.json["releaseMs"] << " ms, unload " << idle.json["unloadMs"] << " ms)" << std::endl;

        ASSERT_EQ (render.exitCode, 0) << render.out;
        const auto output = readFloatWav (wav);
        ASSERT_EQ (output.size(), 2u);
        EXPECT_EQ (output[0].size(), 480u);
        checkCalls (renderLog);

        ASSERT_EQ (idle.exitCode, 0) << idle.out;
        EXPECT_LT (idle.json["releaseMs"].get<double>(), 1000.0);
        EXPECT_LT (idle.json["unloadMs"].get<double>(), 1000.0);
        EXPECT_EQ (idle.json["pluginThreadsLeft"], 0);
        checkCalls (idleLog);

        if (c.failing == 0)
        {
            ordinaryRenderSeconds = renderSeconds;
            ordinaryIdleSeconds = idleSeconds;
            continue;
        }
        EXPECT_LT (renderSeconds, ordinaryRenderSeconds + allowance);
        EXPECT_LT (idleSeconds, ordinaryIdleSeconds + allowance);
    }
}

TEST (HostDescriptors, AProgramThePluginStartsHoldsNoneOfItsDescriptors)
{
    if (! haveDisplayServer())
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
