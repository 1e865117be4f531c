// The framework the product is built with, patched: what it walks and reads on the plug-in's
// behalf cannot hold the thread that asked. The font scan (the editor's first opening) hands only
// regular files to FreeType, reads each folder once and keeps to its depth and count, scans each
// file once however many names lead to it, leaves alone a file that claims more than a bound
// (FreeType would read it on every face it opens), and still finds real fonts, collections whole
// and Type 1 fonts included; the desktop's list of folders (the framework's own file browser) is
// read only from a regular file of bounded size, without blocking.
#include "tests/FolderTestSupport.h"
#include "tests/FontTestSupport.h"
#include "tests/ScopedEnvironment.h"
#include "tests/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <sys/inotify.h>
#include <unistd.h>

using namespace TestFonts;

namespace
{
    bool copyFile (const std::string& from, const std::string& to)
    {
        std::error_code failed;
        return std::filesystem::copy_file (from, to, failed);
    }

    bool hasStyle (const juce::String& family, const juce::String& style)
    {
        return juce::Font::findAllTypefaceStyles (family).contains (style);
    }

    // Counts the times a file is opened, by any of its names, while the count lives. Its closes
    // are watched too, so that two opens in a row are never merged into one report.
    class OpenCount
    {
    public:
        explicit OpenCount (const std::string& path)
            : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
        {
            watching = fd >= 0 && ::inotify_add_watch (fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) >= 0;
        }

        ~OpenCount()
        {
            if (fd >= 0)
                ::close (fd);
        }

        bool isWatching() const { return watching; }

        int opens()
        {
            alignas (inotify_event) char events[4096];
            for (ssize_t got; (got = ::read (fd, events, sizeof (events))) > 0;)
                for (ssize_t at = 0; at < got;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (events + at);
                    counted += (event->mask & IN_OPEN) != 0;
                    at += (ssize_t) (sizeof (inotify_event) + event->len);
                }
            return counted;
        }

    private:
        const int fd;
        bool watching = false;
        int counted = 0;
    };
}

TEST (FrameworkOutsideFiles, TheFontScanPassesWhatWouldHoldItAndFindsRealFonts)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-fonts-").getFullPathName().toStdString() };
    const auto fonts = scratch.path + "/fonts";
    const auto elsewhere = scratch.path + "/elsewhere";

    // Beside a folder of real fonts and a link to a real font file elsewhere: a FIFO named as a
    // font, two links back to the folder, and a link to "/".
    ASSERT_TRUE (makeFolder (fonts) && makeFolder (fonts + "/Real") && makeFolder (elsewhere));
    ASSERT_TRUE (copyFile (fontFile ("Play-Regular.ttf"), fonts + "/Real/Play-Regular.ttf"));
    ASSERT_TRUE (copyFile (fontFile ("IBMPlexSansJP-Regular.ttf"), elsewhere + "/IBMPlexSansJP-Regular.ttf"));
    ASSERT_TRUE (makeLink (elsewhere + "/IBMPlexSansJP-Regular.ttf", fonts + "/Plex.ttf"));
    ASSERT_TRUE (makeFifo (fonts + "/x.ttf"));
    ASSERT_TRUE (makeLink (".", fonts + "/a") && makeLink (".", fonts + "/b"));
    ASSERT_TRUE (makeLink ("/", fonts + "/root"));

    // Fonts as deep as the scan goes (8 levels of folders) and one level deeper.
    std::string deep = scratch.path + "/deep";
    ASSERT_TRUE (makeFolder (deep));
    for (int level = 1; level <= 9; ++level)
    {
        deep += "/" + std::to_string (level);
        ASSERT_TRUE (makeFolder (deep));
        if (level == 8)
        {
            ASSERT_TRUE (copyFile (fontFile ("IBMPlexSansJP-Bold.ttf"), deep + "/IBMPlexSansJP-Bold.ttf"));
        }
    }
    ASSERT_TRUE (copyFile (fontFile ("Play-Bold.ttf"), deep + "/Play-Bold.ttf"));

    // Nothing may open the FIFO: FreeType's open would wait for ever.
    FifoWatch watch ({ fonts + "/x.ttf" }, std::chrono::seconds (20));
    juce::Typeface::scanFolderForFonts (juce::File (fonts));
    juce::Typeface::scanFolderForFonts (juce::File (scratch.path + "/deep"));
    EXPECT_FALSE (watch.finish()) << "the scan waited on the FIFO";

    EXPECT_TRUE (hasStyle ("Play", "Regular"));
    EXPECT_TRUE (hasStyle ("Meridane Sans JP", "Regular")) << "a link to a font file is a font";
    EXPECT_TRUE (hasStyle ("Meridane Sans JP", "Bold")) << "8 levels down";
    EXPECT_FALSE (hasStyle ("Play", "Bold")) << "9 levels down";
}

TEST (FrameworkOutsideFiles, TheFontScanLeavesAloneWhatClaimsTooMuchAndStillFindsCollectionsAndType1)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-faces-").getFullPathName().toStdString() };
    const auto regular = readBytes (fontFile ("Play-Regular.ttf"));
    const auto bold = readBytes (fontFile ("Play-Bold.ttf"));
    const auto family = [&] (const char* name) { return renamed (regular, "Play", name); };
    const auto bytes = [] (std::string b) { return [=] (const std::string& p) { return makeFile (p, b); }; };

    // A Type 1 font whose clear text is padded (with zeros, PostScript's white space, as a hole
    // in the file) until FreeType reads `read` bytes of it: a font FreeType takes.
    const auto type1 = [] (const char* name, uint64_t read) { return [=] (const std::string& p) { return makeType1 (p, type1Font (name, read)); }; };
    constexpr uint64_t MiB = 1u << 20;

    // Each alone in a folder of its own, scanned on its own. A real collection: two fonts, each
    // with its own tables. A collection is opened whole up to 256 faces; one that claims more is
    // not opened at all, since each open would read its whole table of faces. A Type 1 font is
    // opened while FreeType reads at most 1 MiB of it. The bound of 20,000 faces in all is the
    // same count carried from file to file; showing it takes 20,000 opens, seconds of FreeType,
    // so bench/font-collection-open.sh measures it (links to a collection of 200,000 faces)
    // instead.
    struct Case
    {
        const char* what;
        std::function<bool (const std::string& path)> make;
        std::vector<std::pair<const char*, const char*>> found, notFound;   // family and style
    };
    const Case cases[] = {
        { "a collection of two fonts", bytes (collection ({ family ("Mq01"), renamed (bold, "Play", "Mq02") }, { 0, 1 })),
          { { "Mq01", "Regular" }, { "Mq02", "Bold" } }, {} },
        { "256 faces, the last one another font", bytes (collection ({ family ("Mq03"), family ("Mq04") }, faceFonts (256, { { 255, 1 } }))),
          { { "Mq03", "Regular" }, { "Mq04", "Regular" } }, {} },
        { "a collection claiming 300 faces", bytes (collection ({ family ("Mq05"), family ("Mq06") }, faceFonts (300, { { 1, 1 } }))),
          {}, { { "Mq05", "Regular" }, { "Mq06", "Regular" } } },
        { "a Type 1 font", type1 ("Mq07", 2000), { { "Mq07", "Regular" } }, {} },
        { "a Type 1 font read in 1 MiB", type1 ("Mq08", MiB), { { "Mq08", "Regular" } }, {} },
        { "a Type 1 font read in a byte more", type1 ("Mq09", MiB + 1), {}, { { "Mq09", "Regular" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = scratch.path + "/" + std::to_string (&c - cases);
        ASSERT_TRUE (makeFolder (folder) && c.make (folder + "/font.ttf"));

        for (const auto& faces : { c.found, c.notFound })
            for (const auto& [name, style] : faces)
                ASSERT_FALSE (hasStyle (name, style)) << name << " before the scan";

        juce::Typeface::scanFolderForFonts (juce::File (folder));

        for (const auto& [name, style] : c.found)
            EXPECT_TRUE (hasStyle (name, style)) << name;
        for (const auto& [name, style] : c.notFound)
            EXPECT_FALSE (hasStyle (name, style)) << name;
    }
}

TEST (FrameworkOutsideFiles, TheFontScanOpensAFileOnceHoweverManyNamesLeadToIt)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-names-").getFullPathName().toStdString() };
    const auto font = renamed (readBytes (fontFile ("Play-Regular.ttf")), "Play", "Mq10");

    // The same font in two folders: by one name, and by four (itself, a link, a hard link, and a
    // link in a sub-folder). Every open of either file shows in its own count; a scan opens the
    // file of four names as often as the file of one.
    const auto one = scratch.path + "/one";
    const auto four = scratch.path + "/four";
    ASSERT_TRUE (makeFolder (one) && makeFile (one + "/font.ttf", font));
    ASSERT_TRUE (makeFolder (four) && makeFile (four + "/font.ttf", font));
    ASSERT_TRUE (makeLink ("font.ttf", four + "/link.ttf"));
    ASSERT_TRUE (::link ((four + "/font.ttf").c_str(), (four + "/hard.ttf").c_str()) == 0);
    ASSERT_TRUE (makeFolder (four + "/Sub") && makeLink ("../hard.ttf", four + "/Sub/again.ttf"));

    const auto opensInAScan = [] (const std::string& folder)
    {
        OpenCount count (folder + "/font.ttf");
        EXPECT_TRUE (count.isWatching());
        juce::Typeface::scanFolderForFonts (juce::File (folder));
        return count.opens();
    };

    const auto byOneName = opensInAScan (one);
    EXPECT_GE (byOneName, 1);
    EXPECT_EQ (opensInAScan (four), byOneName);
    EXPECT_TRUE (hasStyle ("Mq10", "Regular"));
}

TEST (FrameworkOutsideFiles, TheDesktopsFolderListIsReadOnlyFromABoundedRegularFile)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-user-dirs-").getFullPathName().toStdString() };
    const auto home = scratch.path;
    const auto settings = home + "/.config/user-dirs.dirs";
    ASSERT_TRUE (makeFolder (home + "/.config") && makeFolder (home + "/Tunes"));
    const ScopedEnvironment homeVariable ("HOME", home.c_str());

    const std::string names = "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n";
    const auto padded = [&] (size_t size) { return names + "#" + std::string (size - names.size() - 2, 'x') + "\n"; };

    struct Case
    {
        const char* what;
        std::function<bool()> make;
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
        std::filesystem::remove_all (settings);
        ASSERT_TRUE (c.make());

        FifoWatch watch ({ settings }, std::chrono::seconds (10));
        const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
        EXPECT_FALSE (watch.finish()) << "the read waited on the FIFO";

        EXPECT_EQ (music.getFullPathName().toStdString(), home + (c.read ? "/Tunes" : "/Music"));
    }
}
