// The bundle under home folders and user-dirs.dirs settings that name the file-system root in
// disguise ("/.", "/tmp/..", "//.", "/./."), or nothing usable (relative, empty, not UTF-8), or a
// usable folder by a roundabout path. Run as an unprivileged user, as a DAW is: where no folder
// is left the plug-in keeps no presets, where one is left they go there and nowhere else, and
// nothing new ever appears at the root. Such a user cannot make anything at the root anyway, so
// what the process tries to create is watched from inside it (probes/file_watch.c): an attempt
// at the root, or at a preset folder anywhere but the one expected, fails the test even though
// the system refused it.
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
