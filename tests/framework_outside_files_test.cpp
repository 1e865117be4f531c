// The framework the product is built with, patched: what it walks and reads on the plug-in's
// behalf cannot hold the thread that asked. The font scan (the editor's first opening) hands only
// regular files to FreeType, reads each folder once and keeps to its depth and count, scans each
// file once however many names lead to it, leaves alone a file that claims more than a bound
// (FreeType would read it on every face it opens), and still finds real fonts, collections whole
// and Type 1 fonts included; the desktop's list of folders (the framework's own file browser) is
// read only from a regular file of bounded size, without blocking.
#include "outside/FontScan.h"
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
    // Scans started while it lives wait as long as they take, so that what a test expects a scan
    // to find does not depend on the machine's speed; the stated budgets come back at its end.
    struct WholeScans
    {
        WholeScans()
        {
            auto budgets = FontScan::budgets();
            budgets.wait = std::chrono::minutes (10);
            FontScan::ForTests::setBudgets (budgets);
        }

        ~WholeScans() { FontScan::ForTests::setBudgets ({}); }

        WholeScans (const WholeScans&) = delete;
        WholeScans& operator= (const WholeScans&) = delete;
    };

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
    // font, two links back to the folder, and a link to "/". The fonts are the product's own
    // under families of this run's own.
    const WholeScans whole;
    const auto play = freshFamily(), plex = "Meridane " + freshFamily() + " JP";
    const auto asPlay = [&] (const char* file) { return renamed (readBytes (fontFile (file)), "Play", play); };
    const auto asPlex = [&] (const char* file) { return renamed (readBytes (fontFile (file)), "Meridane Sans JP", plex); };
    ASSERT_TRUE (makeFolder (fonts) && makeFolder (fonts + "/Real") && makeFolder (elsewhere));
    ASSERT_TRUE (makeFile (fonts + "/Real/Play-Regular.ttf", asPlay ("Play-Regular.ttf")));
    ASSERT_TRUE (makeFile (elsewhere + "/IBMPlexSansJP-Regular.ttf", asPlex ("IBMPlexSansJP-Regular.ttf")));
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
            ASSERT_TRUE (makeFile (deep + "/IBMPlexSansJP-Bold.ttf", asPlex ("IBMPlexSansJP-Bold.ttf")));
        }
    }
    ASSERT_TRUE (makeFile (deep + "/Play-Bold.ttf", asPlay ("Play-Bold.ttf")));

    // Nothing may open the FIFO: FreeType's open would wait for ever.
    FifoWatch watch ({ fonts + "/x.ttf" }, std::chrono::seconds (20));
    juce::Typeface::scanFolderForFonts (juce::File (fonts));
    juce::Typeface::scanFolderForFonts (juce::File (scratch.path + "/deep"));
    EXPECT_FALSE (watch.finish()) << "the scan waited on the FIFO";

    EXPECT_TRUE (hasStyle (play, "Regular"));
    EXPECT_TRUE (hasStyle (plex, "Regular")) << "a link to a font file is a font";
    EXPECT_TRUE (hasStyle (plex, "Bold")) << "8 levels down";
    EXPECT_FALSE (hasStyle (play, "Bold")) << "9 levels down";
}

TEST (FrameworkOutsideFiles, TheFontScanLeavesAloneWhatClaimsTooMuchAndStillFindsCollectionsAndType1)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-faces-").getFullPathName().toStdString() };
    const auto regular = readBytes (fontFile ("Play-Regular.ttf"));
    const auto bold = readBytes (fontFile ("Play-Bold.ttf"));
    const auto family = [&] (const std::string& name) { return renamed (regular, "Play", name); };
    const WholeScans whole;
    std::vector<std::string> names;
    for (int n = 0; n < 11; ++n)
        names.push_back (freshFamily());
    const auto q = [&] (int n) { return names[(size_t) n - 1].c_str(); };
    const auto bytes = [] (std::string b) { return [=] (const std::string& p) { return makeFile (p, b); }; };

    // A Type 1 font whose clear text is padded (with zeros, PostScript's white space, as a hole
    // in the file) until FreeType reads `read` bytes of it: a font FreeType takes.
    const auto type1 = [] (const char* name, uint64_t read) { return [=] (const std::string& p) { return makeType1 (p, type1Font (name, read)); }; };
    constexpr uint64_t MiB = 1u << 20;

    // Each alone in a folder of its own, scanned on its own. A real collection: two fonts, each
    // with its own tables. A collection is opened whole up to 256 faces; one that claims more is
    // not opened at all, since each open would read its whole table of faces. A Type 1 font is
    // opened while FreeType reads at most 1 MiB of it. A WOFF and a WOFF2 are unpacked by
    // FreeType from the descriptor that was checked. The bound of 20,000 faces in all is the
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
        { "a collection of two fonts", bytes (collection ({ family (q (1)), renamed (bold, "Play", q (2)) }, { 0, 1 })),
          { { q (1), "Regular" }, { q (2), "Bold" } }, {} },
        { "256 faces, the last one another font", bytes (collection ({ family (q (3)), family (q (4)) }, faceFonts (256, { { 255, 1 } }))),
          { { q (3), "Regular" }, { q (4), "Regular" } }, {} },
        { "a collection claiming 300 faces", bytes (collection ({ family (q (5)), family (q (6)) }, faceFonts (300, { { 1, 1 } }))),
          {}, { { q (5), "Regular" }, { q (6), "Regular" } } },
        { "a Type 1 font", type1 (q (7), 2000), { { q (7), "Regular" } }, {} },
        { "a Type 1 font read in 1 MiB", type1 (q (8), MiB), { { q (8), "Regular" } }, {} },
        { "a Type 1 font read in a byte more", type1 (q (9), MiB + 1), {}, { { q (9), "Regular" } } },
        { "a WOFF", bytes (woffOf (family (q (10)))), { { q (10), "Regular" } }, {} },
        { "a WOFF2", bytes (woff2Of (family (q (11)))), { { q (11), "Regular" } }, {} },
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
    const WholeScans whole;
    const auto family = freshFamily();
    const auto font = renamed (readBytes (fontFile ("Play-Regular.ttf")), "Play", family);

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
    EXPECT_TRUE (hasStyle (family, "Regular"));
}

namespace
{
    // A copy of a font with control values that claim `claimed` bytes after its end: written to
    // a sparse file, it holds them at no cost on disk. FreeType allocates what the table claims
    // before it reads it.
    std::string withControlValues (const std::string& font, uint64_t claimed)
    {
        auto out = withTables (font, tableCount (font) + 1);
        out.resize ((out.size() + 3) & ~size_t (3), '\0');
        const auto record = tableRecord (tableCount (out) - 1);
        out.replace (record, 4, "cvt ");
        putBigEndian (out, record + 8, (uint32_t) out.size());
        putBigEndian (out, record + 12, (uint32_t) claimed);
        return out;
    }

    // A scratch folder for a scan's fonts, copies of the product's own under families of the
    // test's own, with whole scans while it lives.
    struct ScratchFonts
    {
        explicit ScratchFonts (const char* prefix)
            : scratch { makeScratchFolder (prefix).getFullPathName().toStdString() }
        {
        }

        std::string as (const std::string& family) const { return renamed (play, "Play", family); }

        const RemovedAtScopeEnd scratch;
        const WholeScans whole;
        const std::string play = readBytes (fontFile ("Play-Regular.ttf"));
    };

    // Where the scan's hook renames a FIFO over a file, and at which face.
    std::string swapFrom, swapTo;

    void swapAtFirstFace (const std::string& path, int index)
    {
        if (index == 0 && path == swapTo)
            ::rename (swapFrom.c_str(), swapTo.c_str());
    }
}

TEST (FrameworkOutsideFiles, AFaceWhoseOpenWouldPassTheMemoryBudgetIsLeftOutAndTheScanGoesOn)
{
    using namespace HostileFolders;
    const ScratchFonts fonts ("meridane-budget-");
    const auto& folder = fonts.scratch.path;
    const auto greedy = freshFamily(), plain = freshFamily(), after = freshFamily();

    // Face 0 claims control values of 1 GB (FreeType would take gigabytes for them); face 1 of
    // the same file, and a font in another file, are plain.
    const auto file = collection ({ withControlValues (fonts.as (greedy), 1u << 30), fonts.as (plain) }, { 0, 1 });
    ASSERT_TRUE (makeSparseFile (folder + "/a.ttf", file, file.size() + (1u << 30)));
    ASSERT_TRUE (makeFile (folder + "/b.ttf", fonts.as (after)));

    juce::Typeface::scanFolderForFonts (juce::File (folder));

    EXPECT_FALSE (hasStyle (greedy, "Regular"));
    EXPECT_TRUE (hasStyle (plain, "Regular"));
    EXPECT_TRUE (hasStyle (after, "Regular"));
}

TEST (FrameworkOutsideFiles, AFileReplacedByAFifoAfterItsCheckIsNeitherOpenedNorWaitedFor)
{
    using namespace HostileFolders;
    const ScratchFonts fonts ("meridane-swap-");
    const auto& folder = fonts.scratch.path;
    const auto first = freshFamily(), second = freshFamily(), kept = freshFamily();
    ASSERT_TRUE (makeFile (folder + "/kept.ttf", fonts.as (kept)));

    // A collection of two faces, replaced by a FIFO once its first face is about to be opened:
    // both faces come from the file that was checked, and the FIFO is never opened.
    swapTo = folder + "/fonts.ttf";
    swapFrom = folder + "/fifo";
    ASSERT_TRUE (makeFile (swapTo, collection ({ fonts.as (first), fonts.as (second) }, { 0, 1 })));
    ASSERT_TRUE (makeFifo (swapFrom));

    FifoWatch watch ({ swapTo }, std::chrono::seconds (10));
    FontScan::ForTests::setFaceHook (swapAtFirstFace);
    juce::Typeface::scanFolderForFonts (juce::File (folder));
    FontScan::ForTests::setFaceHook (nullptr);

    EXPECT_TRUE (hasStyle (first, "Regular"));
    EXPECT_TRUE (hasStyle (second, "Regular"));

    // Drawing with a listed face opens its file again: the FIFO now in its place is not the file
    // that was scanned, and is closed unread (a typeface that opened its face takes its name).
    const juce::Font font (first, "Regular", 14.0f);
    EXPECT_TRUE (font.getTypefacePtr()->getName().isEmpty());
    EXPECT_EQ (juce::Font (kept, "Regular", 14.0f).getTypefacePtr()->getName(), juce::String (kept)) << "a file left as it was";
    EXPECT_FALSE (watch.finish()) << "the scan or a drawing waited on the FIFO";
}

TEST (FrameworkOutsideFiles, AListedFaceWithoutACharacterMapIsDrawnWithoutEndingTheHost)
{
    using namespace HostileFolders;
    const ScratchFonts fonts ("meridane-no-map-");
    const auto family = freshFamily();

    // No character map, and no glyph names for FreeType to make one from: a scalable face with
    // no character map at all, which the framework took the first of when it drew with it.
    auto font = fonts.as (family);
    for (size_t table = 0; table < tableCount (font); ++table)
        if (font.compare (tableRecord (table), 4, "cmap") == 0)
            font.replace (tableRecord (table), 4, "zmap");
    putBigEndian (font, tableOffset (font, "post"), 0x00030000);
    ASSERT_TRUE (makeFile (fonts.scratch.path + "/font.ttf", font));

    juce::Typeface::scanFolderForFonts (juce::File (fonts.scratch.path));
    ASSERT_TRUE (hasStyle (family, "Regular"));

    const juce::Font drawn (family, "Regular", 14.0f);
    EXPECT_EQ (drawn.getTypefacePtr()->getName(), juce::String (family));
    EXPECT_GE (drawn.getStringWidthFloat ("Mq"), 0.0f);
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
