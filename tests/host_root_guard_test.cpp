// The bundle under home folders and user-dirs.dirs settings that name the file-system root in
// disguise ("/.", "/tmp/..", "//.", "/./."), or nothing usable (relative, empty, not UTF-8), or a
// usable folder by a roundabout path. Run as an unprivileged user, as a DAW is: where no folder
// is left the plug-in keeps no presets, where one is left they go there and nowhere else, and
// nothing new ever appears at the root, neither when it plays nor when its editor opens (the
// framework asked the desktop's settings programs for the display's scale and theme there, and
// gsettings made dconf's cache under HOME). Such a user cannot make anything at the root anyway,
// so what the process tries to create, and every program it starts, is watched from inside it
// (probes/file_watch.c): an attempt at the root, or at a preset folder anywhere but the one
// expected, fails the test even though the system refused it.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
    // The root's entries: whatever the plug-in makes there shows as a new one.
    std::set<std::string> rootEntries()
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator ("/"))
            names.insert (entry.path().filename().string());
        return names;
    }

    // A folder the unprivileged user may write in.
    std::string scratchFolder (const std::string& name)
    {
        const auto path = temporaryPath (name);
        fs::create_directories (path);
        fs::permissions (path, fs::perms::all);
        return path;
    }

    // Every creation the host attempted, as the watch noted it: paths written out plainly ("/." and
    // "/tmp/.." as the root they name).
    std::vector<std::pair<std::string, fs::path>> attemptsIn (const std::string& log)
    {
        std::vector<std::pair<std::string, fs::path>> attempts;
        std::ifstream in (log);
        for (std::string line; std::getline (in, line);)
            if (const auto space = line.find (' '); space != std::string::npos)
                attempts.emplace_back (line.substr (0, space), fs::path (line.substr (space + 1)).lexically_normal());
        return attempts;
    }

    bool isUnder (const fs::path& path, const fs::path& folder)
    {
        const auto relative = path.lexically_relative (folder.lexically_normal());
        return ! relative.empty() && *relative.begin() != "..";
    }

    std::vector<std::string> filesUnder (const std::string& folder)
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator (folder))
            if (entry.is_regular_file())
                files.push_back (fs::relative (entry.path(), folder).string());
        std::sort (files.begin(), files.end());
        return files;
    }
}

TEST (HostRootGuard, PresetsGoOnlyWhereAFolderIsLeftAndNeverToTheRoot)
{
    const auto launcher = asUnprivilegedUser();
    const auto presetFiles = std::vector<std::string> { "Tollvane/QEM-404/Presets/User Default.tlqp",
                                                        "Tollvane/QEM-404/Presets/Vocal/Vocal Chain.tlqp" };

    struct Case
    {
        const char* what;
        std::string home;          // HOME's value; "" is an empty HOME
        std::string userDirs;      // the line of .config/user-dirs.dirs in the scratch home, if any
        std::string configFolder;  // where the presets go below "Tollvane": "" for nowhere
    };

    const auto scratch = scratchFolder ("root-guard");
    const auto logFolder = scratchFolder ("root-guard-log");
    const auto home = scratch + "/home";
    fs::create_directories (home + "/.config");
    fs::create_directories (home + "/Settings");
    for (const auto& folder : { home, home + "/.config", home + "/Settings" })
        fs::permissions (folder, fs::perms::all);

    const Case cases[] = {
        { "HOME /.", "/.", "", "" },
        { "HOME /tmp/..", "/tmp/..", "", "" },
        { "HOME //.", "//.", "", "" },
        { "HOME /./.", "/./.", "", "" },
        { "a relative HOME", "tmp", "", "" },
        { "an empty HOME", "", "", "" },
        { "a HOME that is not UTF-8", "/tmp/\xC0" "abc", "", "" },
        { "a HOME by a roundabout path", scratch + "/./home//../home/.", "", home + "/.config" },
        { "XDG_CONFIG_HOME /.", home, "XDG_CONFIG_HOME=\"/.\"", "" },
        { "XDG_CONFIG_HOME /tmp/..", home, "XDG_CONFIG_HOME=\"/tmp/..\"", "" },
        { "XDG_CONFIG_HOME //.", home, "XDG_CONFIG_HOME=\"//.\"", "" },
        { "XDG_CONFIG_HOME $HOME/..//..", home, "XDG_CONFIG_HOME=\"$HOME/../../../../../../../../..\"", "" },
        { "XDG_CONFIG_HOME by a roundabout path", home, "XDG_CONFIG_HOME=\"$HOME/./Settings//.\"", home + "/Settings" },
        { "a relative XDG_CONFIG_HOME", home, "XDG_CONFIG_HOME=\"Settings\"", home + "/.config" },
        { "an empty XDG_CONFIG_HOME", home, "XDG_CONFIG_HOME=\"\"", home + "/.config" },
    };

    for (const auto& c : cases)
    {
        fs::remove_all (home + "/.config/Tollvane");
        fs::remove_all (home + "/Settings/Tollvane");
        fs::remove (home + "/.config/user-dirs.dirs");
        if (! c.userDirs.empty())
            std::ofstream (home + "/.config/user-dirs.dirs") << c.userDirs << "\n";

        const auto log = logFolder + "/created.log";
        fs::remove (log);
        std::ofstream { log };
        fs::permissions (log, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));

        const auto before = rootEntries();
        const auto run = runHost ({ "render", builtBundlePath(), "--signal", "silence", "--seconds", "0.05", "--json" },
                                  { "HOME=" + c.home, "MERIDANE_CREATE_LOG=" + log, std::string ("LD_PRELOAD=") + MERIDANE_FILE_WATCH },
                                  launcher);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.out;

        EXPECT_EQ (rootEntries(), before) << c.what << ": nothing new at the root";

        // Nothing attempted at the root, and no preset folder attempted but the expected one.
        const auto attempts = attemptsIn (log);
        ASSERT_TRUE (std::any_of (attempts.begin(), attempts.end(), [] (const auto& a) { return a.first == "loaded"; }))
            << c.what << ": the watch was not loaded";
        for (const auto& [what, path] : attempts)
        {
            if (what == "loaded")
                continue;
            EXPECT_NE (path.parent_path(), fs::path ("/")) << c.what << ": " << what << " " << path;
            if (path.string().find ("Tollvane") != std::string::npos)
                EXPECT_TRUE (! c.configFolder.empty() && isUnder (path, c.configFolder)) << c.what << ": " << what << " " << path;
        }

        const auto written = filesUnder (scratch);
        std::vector<std::string> expected;
        if (! c.configFolder.empty())
            for (const auto& file : presetFiles)
                expected.push_back (fs::relative (c.configFolder + "/" + file, scratch).string());
        if (! c.userDirs.empty())
            expected.push_back ("home/.config/user-dirs.dirs");
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (written, expected) << c.what;
    }
}

TEST (HostRootGuard, OpeningTheEditorStartsNoProgramAndMakesNothingButPresets)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    const auto scratch = scratchFolder ("editor-root-guard");
    const auto logFolder = scratchFolder ("editor-root-guard-log");
    const auto home = scratch + "/home";
    fs::create_directories (home);
    fs::permissions (home, fs::perms::all);
    const auto presets = home + "/.config/Tollvane/QEM-404/Presets";

    struct Case
    {
        const char* what;
        std::string home;
        bool keepsPresets;   // the plug-in writes its two preset files under this home
    };
    const Case cases[] = {
        { "HOME /tmp/..", "/tmp/..", false },
        { "a relative HOME", "tmp", false },
        { "a HOME that is not UTF-8", "/tmp/\xC0" "abc", false },
        { "a usable HOME", home, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fs::remove_all (home + "/.config");
        fs::remove_all (home + "/.cache");

        const auto log = logFolder + "/created.log";
        fs::remove (log);
        std::ofstream { log };
        fs::permissions (log, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));

        // The unprivileged user starts the display server too, so that the host may reach it; the
        // watch is loaded into the host alone, and into whatever program the host starts.
        auto launcher = asUnprivilegedUser();
        for (const auto& word : virtualDisplay())
            launcher.push_back (word);
        launcher.insert (launcher.end(), { "env", std::string ("LD_PRELOAD=") + MERIDANE_FILE_WATCH, "MERIDANE_CREATE_LOG=" + log });

        const auto before = rootEntries();
        const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.5" }, { "HOME=" + c.home }, launcher);
        ASSERT_EQ (run.exitCode, 0) << run.out;
        EXPECT_EQ (run.json["showing"], true) << run.out;

        EXPECT_EQ (rootEntries(), before) << "nothing new at the root";

        // One process, the host's: the watch notes each program it is loaded into.
        const auto attempts = attemptsIn (log);
        std::vector<fs::path> programs;
        for (const auto& [what, path] : attempts)
            if (what == "loaded")
                programs.push_back (path);
        EXPECT_EQ (programs, std::vector<fs::path> { fs::canonical (MERIDANE_HOST_EXE) }) << "the programs the watch was loaded into";

        // Nothing attempted but the preset folder and the folders on the way to it, and those only
        // where a usable home holds them.
        for (const auto& [what, path] : attempts)
            if (what != "loaded")
                EXPECT_TRUE (c.keepsPresets && isUnder (path, home) && (isUnder (path, presets) || isUnder (presets, path)))
                    << what << " " << path;

        EXPECT_EQ (filesUnder (scratch).size(), c.keepsPresets ? 2u : 0u);
    }
}
