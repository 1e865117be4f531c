// The bundle under home folders and user-dirs.dirs settings that name the file-system root in
// disguise ("/.", "/tmp/..", "//.", "/./."), or nothing usable (relative, empty, not UTF-8), or a
// usable folder by a roundabout path. Run as an unprivileged user, as a DAW is: where no folder
// is left the plug-in keeps no presets, where one is left they go there and nowhere else, and
// nothing new ever appears at the root.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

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

    // The host as the unprivileged user "nobody" where the tests run as root (CI does).
    std::vector<std::string> asUnprivilegedUser()
    {
        if (::geteuid() != 0)
            return {};
        return { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
    }

    // A folder the unprivileged user may write in.
    std::string scratchFolder (const std::string& name)
    {
        const auto path = temporaryPath (name);
        fs::create_directories (path);
        fs::permissions (path, fs::perms::all);
        return path;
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

        const auto before = rootEntries();
        const auto run = runHost ({ "render", builtBundlePath(), "--signal", "silence", "--seconds", "0.05", "--json" },
                                  { "HOME=" + c.home }, launcher);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.out;

        EXPECT_EQ (rootEntries(), before) << c.what << ": nothing new at the root";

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
