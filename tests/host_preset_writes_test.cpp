// Preset writes of the built bundle as an unprivileged user runs it: the user default of an older
// version, which every new instance rewrites, keeps its mode (plain, at the end of a link, as one
// of two hard links), a read-only one is left as it is while the instance works at its own
// settings, a full disk leaves it as it was, and Save Preset into a folder the user may not write
// shows why in the editor's message window and lists nothing new.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
    const std::string oldUserDefault = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                       "<Parameters userDefaultVersion=\"2\"><PARAM id=\"tubeDrive\" value=\"71\"/></Parameters>\r\n";

    std::string presetsFolderOf (const std::string& home) { return home + "/.config/Tollvane/QEM-404/Presets"; }

    struct stat statOf (const std::string& path, bool followLinks = true)
    {
        struct stat info {};
        (followLinks ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info));
        return info;
    }

    // Temporary files left beside a preset show as hidden ".part" files.
    bool hasLeftovers (const std::string& folder)
    {
        for (const auto& entry : fs::directory_iterator (folder))
            if (entry.path().extension() == ".part")
                return true;
        return false;
    }

    HostRun renderAt (const std::string& home, const std::vector<std::string>& launcher)
    {
        return runHost ({ "render", builtBundlePath(), "--home", home, "--signal", "sine", "--seconds", "0.05",
                          "--print-plugin-state", "--json" },
                        {}, launcher);
    }

    // An instance that came up and works: it rendered finite audio, at its own settings (an older
    // user default is never applied).
    void expectWorkingAtItsOwnSettings (const HostRun& run, const std::string& what)
    {
        ASSERT_EQ (run.exitCode, 0) << what << ": " << run.out.substr (0, 2000);
        ASSERT_TRUE (run.json.is_object()) << what << ": " << run.out.substr (0, 2000);
        EXPECT_EQ (run.json["pluginState"]["parameters"]["tubeDrive"], 50.0) << what;
        for (const auto& channel : run.json["output"])
        {
            EXPECT_EQ (channel["finite"], true) << what;
            EXPECT_GT (channel["rmsDb"].get<double>(), -60.0) << what;
        }
    }
}

TEST (HostPresetWrites, AsAnUnprivilegedUserAnOldUserDefaultKeepsItsModeAndAReadOnlyOneStays)
{
    enum Shape { plain, atALinksEnd, hardLinked };
    struct Case
    {
        mode_t mode;
        Shape shape;
        bool rewritten;
    };

    const Case cases[] = {
        { 0600, plain, true }, { 0640, plain, true }, { 0664, plain, true }, { 0444, plain, false },
        { 0600, atALinksEnd, true }, { 0640, atALinksEnd, true }, { 0664, atALinksEnd, true }, { 0444, atALinksEnd, false },
        { 0640, hardLinked, true }, { 0444, hardLinked, false },
    };

    for (const auto& c : cases)
    {
        std::ostringstream what;
        what << std::oct << c.mode << (c.shape == atALinksEnd ? " at the end of a link" : c.shape == hardLinked ? " hard-linked" : "");

        const auto home = temporaryPath ("writes-home");
        const auto userDefault = presetsFolderOf (home) + "/User Default.tlqp";
        const auto file = c.shape == atALinksEnd ? home + "/Kept/Mine.tlqp" : userDefault;
        const auto otherName = home + "/Kept/Other name.tlqp";
        writeBytes (file, oldUserDefault);
        fs::create_directories (presetsFolderOf (home));
        fs::create_directories (home + "/Kept");
        if (c.shape == atALinksEnd)
            ASSERT_EQ (::symlink (file.c_str(), userDefault.c_str()), 0);
        if (c.shape == hardLinked)
            ASSERT_EQ (::link (file.c_str(), otherName.c_str()), 0);
        handToUnprivilegedUser (home);
        ASSERT_EQ (::chmod (file.c_str(), c.mode), 0);

        const auto run = renderAt (home, asUnprivilegedUser());
        expectWorkingAtItsOwnSettings (run, what.str());

        EXPECT_EQ (statOf (file).st_mode & 07777, c.mode) << what.str();
        const auto after = readBytes (file);
        if (c.rewritten)
            EXPECT_NE (after.find ("userDefaultVersion=\"3\""), std::string::npos) << what.str();
        else
            EXPECT_EQ (after, oldUserDefault) << what.str();

        if (c.shape == atALinksEnd)
            EXPECT_TRUE (S_ISLNK (statOf (userDefault, false).st_mode)) << what.str();

        // A rewrite puts a new file under the user default's name; the other name keeps the old.
        if (c.shape == hardLinked)
        {
            EXPECT_EQ (readBytes (otherName), oldUserDefault) << what.str();
            EXPECT_EQ (statOf (otherName).st_ino == statOf (file).st_ino, ! c.rewritten) << what.str();
        }

        EXPECT_FALSE (hasLeftovers (presetsFolderOf (home))) << what.str();
        EXPECT_FALSE (hasLeftovers (home + "/Kept")) << what.str();
    }
}

TEST (HostPresetWrites, AFullDiskLeavesAnOldUserDefaultAsItWas)
{
    // A file system of its own that fills up: a small one mounted in a mount namespace of this
    // test's own, which needs the superuser.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system takes the superuser";
    if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of its own: " << std::strerror (errno);

    const auto home = temporaryPath ("full-home");
    fs::create_directories (home);
    ASSERT_EQ (::mount ("tmpfs", home.c_str(), "tmpfs", 0, "size=256k,mode=0755"), 0) << std::strerror (errno);

    const auto userDefault = presetsFolderOf (home) + "/User Default.tlqp";
    writeBytes (userDefault, oldUserDefault);
    fs::create_directories (presetsFolderOf (home) + "/Vocal");
    {
        // Everything left taken, to the last block.
        std::ofstream filler (home + "/filler", std::ios::binary);
        const std::string block (4096, 'x');
        while (filler.write (block.data(), (std::streamsize) block.size()))
            filler.flush();
    }

    const auto run = renderAt (home, {});
    expectWorkingAtItsOwnSettings (run, "full disk");
    EXPECT_EQ (readBytes (userDefault), oldUserDefault);
    EXPECT_FALSE (hasLeftovers (presetsFolderOf (home)));

    ::umount2 (home.c_str(), MNT_DETACH);
}

TEST (HostPresetWrites, SavePresetIntoAFolderTheUserMayNotWriteSaysSoAndListsNothingNew)
{
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    // The preset folder and its two files are another user's (the superuser's where the tests run
    // as such; the host then runs as "nobody"), readable to all and writable by none but them.
    const auto home = temporaryPath ("save-home");
    const auto presets = presetsFolderOf (home);
    writeBytes (presets + "/User Default.tlqp",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Parameters userDefaultVersion=\"3\"/>\r\n");
    writeBytes (presets + "/Vocal/Vocal Chain.tlqp", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Parameters/>\r\n");
    writeBytes (presets + "/Kept.tlqp", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Parameters/>\r\n");
    const auto shots = temporaryPath ("save-shots");
    fs::create_directories (shots);
    handToUnprivilegedUser (home);
    handToUnprivilegedUser (shots);
    if (::geteuid() == 0)
    {
        ASSERT_EQ (::chown (presets.c_str(), 0, 0), 0);
    }
    fs::permissions (presets, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                              | fs::perms::others_read | fs::perms::others_exec);
    if (::geteuid() != 0)
        fs::permissions (presets, fs::perms::owner_write, fs::perm_options::remove);

    // The preset menu opened and closed; Save Preset, a name typed into the file box of the
    // framework's own file browser (no desktop dialog helper on the host's PATH; the browser is
    // centred on the 1600 by 1000 screen) and confirmed; the message shown, then dismissed; the
    // menu opened again. Places in the window at its base size; the watched area is the open
    // menu's, grown by a row should a preset be added.
    const auto shot = shots + "/save-failed.png";
    const std::string script = "wait 300; watch 170 38 196 200; click 268 20; wait 300; key Escape; wait 300; "
                               "click 394 20; wait 1000; click 766 646; key x; key y; key Return; wait 1000; shot " + shot + "; "
                               "key Return; wait 500; click 268 20; wait 300; key Escape; wait 300";
    const auto noHelpers = temporaryPath ("empty-path");
    fs::create_directories (noHelpers);

    std::vector<std::string> launcher { "timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24 -ac" };
    for (const auto& word : asUnprivilegedUser())
        launcher.push_back (word);
    launcher.insert (launcher.end(), { "env", "PATH=" + noHelpers });

    const auto run = runHost ({ "editor", builtBundlePath(), "--home", home, "--seconds", "0.3", "--script", script }, {}, launcher);
    ASSERT_EQ (run.exitCode, 0) << run.out.substr (0, 3000);
    ASSERT_TRUE (run.json.is_object()) << run.out.substr (0, 3000);

    const auto& steps = run.json["steps"];
    ASSERT_EQ (steps.size(), 20u) << run.out.substr (0, 3000);
    EXPECT_EQ (steps[7]["windows"], 2) << "the save dialog";
    EXPECT_GT (steps[11]["changedPixels"].get<int>() + steps[12]["changedPixels"].get<int>(), 10000) << "the dialog gave way";
    EXPECT_EQ (steps[13]["windows"], 2) << "the message window";
    EXPECT_EQ (steps[15]["windows"], 1) << "the message dismissed";

    // The menu shows what it showed before the save, and the folder holds what it held.
    EXPECT_NE (steps[3]["watched"], steps[1]["watched"]) << "the menu opened";
    EXPECT_EQ (steps[17]["watched"], steps[3]["watched"]) << "the preset menu";
    EXPECT_FALSE (fs::exists (presets + "/xy.tlqp"));
    EXPECT_FALSE (hasLeftovers (presets));

    // The screenshot, for a person to look at: the message in both languages over the editor.
    ASSERT_TRUE (fs::exists (shot));
    fs::create_directories (MERIDANE_SCREENSHOT_DIR);
    fs::copy_file (shot, std::string (MERIDANE_SCREENSHOT_DIR) + "/host-editor-save-failed.png", fs::copy_options::overwrite_existing);
}
