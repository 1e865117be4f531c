// The framework the product is built with, patched: what it walks and reads on the plug-in's
// behalf cannot hold the thread that asked. The font scan (the editor's first opening) hands only
// regular files to FreeType, reads each folder once and keeps to its depth and count, opens at
// most 256 faces of a file and 20,000 in all, and still finds real fonts, collections included;
// the desktop's list of folders (the framework's own file browser) is read only from a regular
// file of bounded size, without blocking.
#include "tests/FolderTestSupport.h"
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

namespace
{
    std::string fontFile (const char* name)
    {
        return std::string (MERIDANE_SOURCE_DIR) + "/resources/fonts/" + name;
    }

    bool copyFile (const std::string& from, const std::string& to)
    {
        std::error_code failed;
        return std::filesystem::copy_file (from, to, failed);
    }

    bool hasStyle (const juce::String& family, const juce::String& style)
    {
        return juce::Font::findAllTypefaceStyles (family).contains (style);
    }

    std::string readBytes (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }

    // The font formats' fields are big-endian.
    uint32_t bigEndian32 (const std::string& bytes, size_t at)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = (value << 8) | (uint8_t) bytes[at + i];
        return value;
    }

    void putBigEndian32 (std::string& bytes, size_t at, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = (char) (value >> (24 - 8 * i));
    }

    // A font's table directory: its version, the number of tables at byte 4, and a record of 16
    // bytes for each table from byte 12 (tag, checksum, offset, length).
    size_t tableCount (const std::string& font) { return (size_t) ((uint8_t) font[4] << 8 | (uint8_t) font[5]); }
    size_t tableRecord (size_t table) { return 12 + 16 * table; }

    // A copy of a font whose names say `family` wherever they said `was` (as long), in both of the
    // encodings a name table holds (a byte a character, and UTF-16 big-endian): a family that no
    // installed font and no other test has.
    std::string renamed (std::string font, const std::string& was, const std::string& family)
    {
        const auto wide = [] (const std::string& narrow)
        {
            std::string text;
            for (const char c : narrow)
                text += std::string (1, '\0') + c;
            return text;
        };

        for (size_t table = 0; table < tableCount (font); ++table)
        {
            if (font.compare (tableRecord (table), 4, "name") != 0)
                continue;

            const size_t begin = bigEndian32 (font, tableRecord (table) + 8);
            const size_t end = begin + bigEndian32 (font, tableRecord (table) + 12);
            for (const auto& [from, to] : { std::pair (was, family), std::pair (wide (was), wide (family)) })
                for (auto at = font.find (from, begin); at != std::string::npos && at + from.size() <= end; at = font.find (from, at + 1))
                    font.replace (at, from.size(), to);
        }
        return font;
    }

    // A TrueType collection whose face i is fonts[faces[i]]: the header ("ttcf", version 1.0, the
    // number of faces and each face's offset), then each font's table directory and tables once.
    // A directory's table offsets count from the start of the file, so those of each copy move by
    // where it lands.
    std::string collection (const std::vector<std::string>& fonts, const std::vector<size_t>& faces)
    {
        std::string file (12 + 4 * faces.size(), '\0');
        file.replace (0, 4, "ttcf");
        putBigEndian32 (file, 4, 0x00010000);
        putBigEndian32 (file, 8, (uint32_t) faces.size());

        std::vector<uint32_t> starts;
        for (auto font : fonts)
        {
            file.resize ((file.size() + 3) & ~size_t (3), '\0');
            const auto start = (uint32_t) file.size();
            for (size_t table = 0; table < tableCount (font); ++table)
                putBigEndian32 (font, tableRecord (table) + 8, bigEndian32 (font, tableRecord (table) + 8) + start);
            starts.push_back (start);
            file += font;
        }

        for (size_t face = 0; face < faces.size(); ++face)
            putBigEndian32 (file, 12 + 4 * face, starts[faces[face]]);
        return file;
    }

    // Which font each of count faces is: font 0, and from each (first face, font) of `others` on,
    // that font.
    std::vector<size_t> faceFonts (size_t count, const std::vector<std::pair<size_t, size_t>>& others)
    {
        std::vector<size_t> faces (count, 0);
        for (const auto& [first, font] : others)
            std::fill (faces.begin() + (long) first, faces.end(), font);
        return faces;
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
