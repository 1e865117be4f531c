// The framework the product is built with, patched: what it walks and reads on the plug-in's
// behalf cannot hold the thread that asked. The font scan (the editor's first opening) hands only
// regular files to FreeType, reads each folder once and keeps to its depth and count, opens at
// most 256 faces of a file and 20,000 in all, and still finds real fonts, collections included;
// the desktop's list of folders (the framework's own file browser) is read only from a regular
// file of bounded size, without blocking.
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

TEST (FrameworkOutsideFiles, TheFontScanOpensABoundedNumberOfFacesAndStillFindsCollections)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-faces-").getFullPathName().toStdString() };
    const auto regular = readBytes (fontFile ("Play-Regular.ttf"));
    const auto bold = readBytes (fontFile ("Play-Bold.ttf"));
    const auto family = [&] (const char* name) { return renamed (regular, "Play", name); };

    // Each alone in a folder of its own, scanned on its own. A real collection: two fonts, each
    // with its own tables. A file of 300 faces, of which the scan opens the first 256 (up to
    // index 255). The bound of 20,000 faces in all is the same count carried from file to file;
    // showing it takes 20,000 opens, seconds of FreeType, so bench/font-collection-open.sh
    // measures it (a thousand links to a collection of 200,000 faces) instead.
    struct Case
    {
        const char* what;
        std::string collection;
        std::vector<std::pair<const char*, const char*>> found, notFound;   // family and style
    };
    const Case cases[] = {
        { "a collection of two fonts", collection ({ family ("Mq01"), renamed (bold, "Play", "Mq02") }, { 0, 1 }),
          { { "Mq01", "Regular" }, { "Mq02", "Bold" } }, {} },
        { "256 faces of a file", collection ({ regular, family ("Mq03"), family ("Mq04") }, faceFonts (300, { { 255, 1 }, { 256, 2 } })),
          { { "Mq03", "Regular" } }, { { "Mq04", "Regular" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = scratch.path + "/" + std::to_string (&c - cases);
        ASSERT_TRUE (makeFolder (folder) && makeFile (folder + "/faces.ttf", c.collection));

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
