#pragma once

// Font files made for the tests of the font scan and of what it looks at in a file: copies of the
// product's own fonts under other family names, collections of them, Type 1 fonts written here,
// and the same with claims of their own. Plain standard C++ and POSIX, so that the tests of the
// framework-free checks use them too.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace TestFonts
{
    inline std::string fontFile (const char* name)
    {
        return std::string (MERIDANE_SOURCE_DIR) + "/resources/fonts/" + name;
    }

    // A family name of four letters, as long as "Play", that no other call in the process
    // gives: the framework keeps what it listed for the whole process, so a test that runs again
    // (--gtest_repeat) or after another names families of its own each time.
    inline std::string freshFamily()
    {
        static std::atomic<int> made { 0 };
        int n = made++;
        std::string family = "Q";
        for (int letter = 0; letter < 3; ++letter, n /= 26)
            family += (char) ('a' + n % 26);
        return family;
    }

    inline std::string readBytes (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }

    // bytes, then a hole up to size bytes in all, then tail: a file that claims a size at no cost
    // on disk.
    inline bool makeSparseFile (const std::string& path, const std::string& bytes, uint64_t size, const std::string& tail = {})
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool made = ::pwrite (fd, bytes.data(), bytes.size(), 0) == (ssize_t) bytes.size()
                          && ::ftruncate (fd, (off_t) (size - tail.size())) == 0
                          && ::pwrite (fd, tail.data(), tail.size(), (off_t) (size - tail.size())) == (ssize_t) tail.size();
        return ::close (fd) == 0 && made;
    }

    // The font formats' fields are big-endian.
    inline uint32_t bigEndian (const std::string& bytes, size_t at, size_t width = 4)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value = (value << 8) | (uint8_t) bytes[at + i];
        return value;
    }

    inline void putBigEndian (std::string& bytes, size_t at, uint32_t value, size_t width = 4)
    {
        for (size_t i = 0; i < width; ++i)
            bytes[at + i] = (char) (value >> (8 * (width - 1 - i)));
    }

    // A font's table directory: its version, the number of tables at byte 4, and a record of 16
    // bytes for each table from byte 12 (tag, checksum, offset, length).
    inline size_t tableCount (const std::string& font) { return bigEndian (font, 4, 2); }
    inline size_t tableRecord (size_t table) { return 12 + 16 * table; }

    // Where the font's table `tag` starts (0 when it has none).
    inline size_t tableOffset (const std::string& font, const char* tag)
    {
        for (size_t table = 0; table < tableCount (font); ++table)
            if (font.compare (tableRecord (table), 4, tag) == 0)
                return bigEndian (font, tableRecord (table) + 8);
        return 0;
    }

    // A copy of a font whose directory holds count tables: its own, then empty ones of tags of
    // their own.
    inline std::string withTables (const std::string& font, size_t count)
    {
        const size_t had = tableCount (font);
        const size_t added = 16 * (count - had);
        std::string out = font.substr (0, tableRecord (had)) + std::string (added, '\0') + font.substr (tableRecord (had));
        putBigEndian (out, 4, (uint32_t) count, 2);
        for (size_t table = 0; table < count; ++table)
        {
            if (table < had)
                putBigEndian (out, tableRecord (table) + 8, bigEndian (out, tableRecord (table) + 8) + (uint32_t) added);
            else
                putBigEndian (out, tableRecord (table), 0x7a000000 | (uint32_t) table);
        }
        return out;
    }

    // A copy of a font whose 'name' table claims `names` name records, and in the table's second
    // format (languageTags given) that many language tags after them. Only the claims change: the
    // records are whatever bytes lie there.
    inline std::string withNameRecords (std::string font, size_t names, std::optional<size_t> languageTags = {})
    {
        const size_t name = tableOffset (font, "name");
        putBigEndian (font, name, languageTags ? 1 : 0, 2);
        putBigEndian (font, name + 2, (uint32_t) names, 2);
        if (languageTags)
        {
            const size_t at = name + 6 + 12 * names;
            if (font.size() < at + 2)
                font.resize (at + 2, '\0');
            putBigEndian (font, at, (uint32_t) *languageTags, 2);
        }
        return font;
    }

    // A copy of a font whose character map is `map`, put after its tables.
    inline std::string withCharacterMap (std::string font, const std::string& map)
    {
        font.resize ((font.size() + 3) & ~size_t (3), '\0');
        for (size_t table = 0; table < tableCount (font); ++table)
            if (font.compare (tableRecord (table), 4, "cmap") == 0)
            {
                putBigEndian (font, tableRecord (table) + 8, (uint32_t) font.size());
                putBigEndian (font, tableRecord (table) + 12, (uint32_t) map.size());
            }
        return font + map;
    }

    // A character map of `records` encoding records that all point at one subtable.
    inline std::string characterMap (size_t records, const std::string& subtable)
    {
        std::string map (4 + 8 * records, '\0');
        putBigEndian (map, 2, (uint32_t) records, 2);
        for (size_t record = 0; record < records; ++record)
        {
            putBigEndian (map, 4 + 8 * record, 3, 2);
            putBigEndian (map, 4 + 8 * record + 2, 10, 2);
            putBigEndian (map, 4 + 8 * record + 4, (uint32_t) map.size());
        }
        return map + subtable;
    }

    // A subtable of the format that maps ranges of characters ("groups"), claiming `groups`
    // groups and holding one.
    inline std::string groupsSubtable (uint32_t groups)
    {
        std::string subtable (28, '\0');
        putBigEndian (subtable, 0, 12, 2);
        putBigEndian (subtable, 4, 16 + 12 * groups);
        putBigEndian (subtable, 12, groups);
        putBigEndian (subtable, 16, 0x41);
        putBigEndian (subtable, 20, 0x41);
        putBigEndian (subtable, 24, 1);
        return subtable;
    }

    // A variation subtable of `selectors` selectors whose default tables are one table claiming
    // `ranges` ranges.
    inline std::string variationSubtable (uint32_t selectors, uint32_t ranges)
    {
        std::string subtable (10 + 11 * (size_t) selectors, '\0');
        const auto shared = (uint32_t) subtable.size();
        putBigEndian (subtable, 0, 14, 2);
        putBigEndian (subtable, 6, selectors);
        for (uint32_t selector = 0; selector < selectors; ++selector)
        {
            putBigEndian (subtable, 10 + 11 * selector, 0xfe00 + selector, 3);
            putBigEndian (subtable, 10 + 11 * selector + 3, shared);
        }
        subtable += std::string (4, '\0');
        putBigEndian (subtable, shared, ranges);
        putBigEndian (subtable, 2, (uint32_t) subtable.size());
        return subtable;
    }

    // The font as a WOFF: its header, a directory of its tables and each table packed with zlib
    // where that makes it smaller.
    inline std::string woffOf (const std::string& font)
    {
        const size_t tables = tableCount (font);
        std::string header (44, '\0'), directory, data;
        header.replace (0, 4, "wOFF");
        header.replace (4, 4, font, 0, 4);
        putBigEndian (header, 12, (uint32_t) tables, 2);
        uint32_t unpacked = 12 + 16 * (uint32_t) tables;
        for (size_t table = 0; table < tables; ++table)
        {
            const auto record = tableRecord (table);
            const auto content = font.substr (bigEndian (font, record + 8), bigEndian (font, record + 12));
            std::string packed (compressBound ((uLong) content.size()), '\0');
            uLongf packedSize = (uLongf) packed.size();
            compress2 ((Bytef*) packed.data(), &packedSize, (const Bytef*) content.data(), (uLong) content.size(), 9);
            packed.resize (packedSize);
            if (packed.size() >= content.size())
                packed = content;

            std::string entry (20, '\0');
            entry.replace (0, 4, font, record, 4);
            putBigEndian (entry, 4, (uint32_t) (44 + 20 * tables + data.size()));
            putBigEndian (entry, 8, (uint32_t) packed.size());
            putBigEndian (entry, 12, (uint32_t) content.size());
            putBigEndian (entry, 16, bigEndian (font, record + 4));
            directory += entry;
            data += packed + std::string ((4 - packed.size() % 4) % 4, '\0');
            unpacked += ((uint32_t) content.size() + 3) & ~3u;
        }
        putBigEndian (header, 8, (uint32_t) (44 + directory.size() + data.size()));
        putBigEndian (header, 16, unpacked);
        return header + directory + data;
    }

    // Bytes in the brotli format without packing them (meta-blocks of stored bytes), which any
    // brotli decoder unpacks as it does a packed stream.
    inline std::string storedBrotli (const std::string& bytes)
    {
        std::string out;
        uint32_t bits = 0, count = 0;
        const auto put = [&] (uint32_t value, uint32_t width)
        {
            bits |= value << count;
            for (count += width; count >= 8; count -= 8, bits >>= 8)
                out += (char) (bits & 0xff);
        };
        const auto align = [&] { if (count > 0) put (0, 8 - count); };

        put (0, 1);                                  // a window of 64 KiB
        for (size_t at = 0; at < bytes.size(); at += 65536)
        {
            const auto length = (uint32_t) std::min<size_t> (65536, bytes.size() - at);
            put (0, 1);                              // not the last meta-block
            put (0, 2);                              // its length in four nibbles
            put (length - 1, 16);
            put (1, 1);                              // stored
            align();
            out += bytes.substr (at, length);
        }
        put (1, 1);                                  // the last meta-block, empty
        put (1, 1);
        align();
        return out;
    }

    // The font as a WOFF2 of one font: every table untransformed (the glyph data and their
    // locations next to each other, as FreeType takes them), in one stream.
    inline std::string woff2Of (const std::string& font)
    {
        std::vector<size_t> order;
        for (size_t table = 0; table < tableCount (font); ++table)
            if (font.compare (tableRecord (table), 4, "loca") != 0)
            {
                order.push_back (table);
                if (font.compare (tableRecord (table), 4, "glyf") == 0)
                    for (size_t loca = 0; loca < tableCount (font); ++loca)
                        if (font.compare (tableRecord (loca), 4, "loca") == 0)
                            order.push_back (loca);
            }

        std::string directory, stream;
        uint32_t unpacked = 12 + 16 * (uint32_t) order.size();
        for (const auto table : order)
        {
            const auto record = tableRecord (table);
            const auto length = bigEndian (font, record + 12);
            const bool glyphData = font.compare (record, 4, "glyf") == 0 || font.compare (record, 4, "loca") == 0;
            directory += (char) (0x3f | (glyphData ? 0xc0 : 0)) + font.substr (record, 4);
            std::string number;
            for (uint32_t rest = length; ; rest >>= 7)
            {
                number.insert (number.begin(), (char) ((rest & 0x7f) | (number.empty() ? 0 : 0x80)));
                if (rest < 0x80)
                    break;
            }
            directory += number;
            stream += font.substr (bigEndian (font, record + 8), length);
            unpacked += (length + 3) & ~3u;
        }

        const auto packed = storedBrotli (stream);
        std::string header (48, '\0');
        header.replace (0, 4, "wOF2");
        header.replace (4, 4, font, 0, 4);
        putBigEndian (header, 12, (uint32_t) order.size(), 2);
        putBigEndian (header, 16, unpacked);
        putBigEndian (header, 20, (uint32_t) packed.size());
        putBigEndian (header, 24, 0x00010000);
        auto file = header + directory + packed;
        file.resize ((file.size() + 3) & ~size_t (3), '\0');
        putBigEndian (file, 8, (uint32_t) file.size());
        return file;
    }

    // A copy of a font whose names say `family` wherever they said `was` (as long), in both of the
    // encodings a name table holds (a byte a character, and UTF-16 big-endian): a family that no
    // installed font and no other test has.
    inline std::string renamed (std::string font, const std::string& was, const std::string& family)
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

            const size_t begin = bigEndian (font, tableRecord (table) + 8);
            const size_t end = begin + bigEndian (font, tableRecord (table) + 12);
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
    inline std::string collection (const std::vector<std::string>& fonts, const std::vector<size_t>& faces)
    {
        std::string file (12 + 4 * faces.size(), '\0');
        file.replace (0, 4, "ttcf");
        putBigEndian (file, 4, 0x00010000);
        putBigEndian (file, 8, (uint32_t) faces.size());

        std::vector<uint32_t> starts;
        for (auto font : fonts)
        {
            file.resize ((file.size() + 3) & ~size_t (3), '\0');
            const auto start = (uint32_t) file.size();
            for (size_t table = 0; table < tableCount (font); ++table)
                putBigEndian (font, tableRecord (table) + 8, bigEndian (font, tableRecord (table) + 8) + start);
            starts.push_back (start);
            file += font;
        }

        for (size_t face = 0; face < faces.size(); ++face)
            putBigEndian (file, 12 + 4 * face, starts[faces[face]]);
        return file;
    }

    // Which font each of count faces is: font 0, and from each (first face, font) of `others` on,
    // that font.
    inline std::vector<size_t> faceFonts (size_t count, const std::vector<std::pair<size_t, size_t>>& others)
    {
        std::vector<size_t> faces (count, 0);
        for (const auto& [first, font] : others)
            std::fill (faces.begin() + (long) first, faces.end(), font);
        return faces;
    }

    // A Type 1 font in its binary form (PFB) of the family `family`, style Regular, with a space
    // and .notdef for glyphs: its clear text, then its private part encrypted as the format asks,
    // then the zeros that close it, each in a segment of its own (0x80, the segment's kind, its
    // length in four bytes, little-endian), and an end mark. Zeros (PostScript's white space) may
    // pad the clear text, as a hole in the file that makeType1 writes.
    struct Type1
    {
        std::string clear, secret, closing;
        uint64_t padding = 0;

        static std::string segmentHeader (int kind, uint64_t length)
        {
            std::string header { '\x80', (char) kind };
            for (int i = 0; i < 4; ++i)
                header += (char) (length >> (8 * i));
            return header;
        }

        std::string head() const { return segmentHeader (1, clear.size() + padding) + clear; }
        std::string tail() const { return segmentHeader (2, secret.size()) + secret + segmentHeader (1, closing.size()) + closing + "\x80\x03"; }

        // What FreeType reads of it: the first segment and the binary one after it, with their
        // headers.
        uint64_t bytesRead() const { return 6 + clear.size() + padding + 6 + secret.size(); }
    };

    inline Type1 type1Font (const std::string& family)
    {
        const auto encrypted = [] (const std::string& plain, uint16_t key)
        {
            std::string out;
            for (const char p : plain)
            {
                const auto c = (uint8_t) ((uint8_t) p ^ (key >> 8));
                key = (uint16_t) ((c + key) * 52845u + 22719u);
                out += (char) c;
            }
            return out;
        };

        Type1 font;
        font.clear = "%!PS-AdobeFont-1.0: " + family + "-Regular 001.000\n"
            "12 dict begin\n"
            "/FontInfo 3 dict dup begin\n"
            "/FullName (" + family + " Regular) readonly def\n"
            "/FamilyName (" + family + ") readonly def\n"
            "/Weight (Regular) readonly def\n"
            "end readonly def\n"
            "/FontName /" + family + "-Regular def\n"
            "/Encoding StandardEncoding def\n"
            "/PaintType 0 def\n"
            "/FontType 1 def\n"
            "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
            "/FontBBox {0 0 500 700} readonly def\n"
            "currentdict end\n"
            "currentfile eexec\n";

        // "0 500 hsbw endchar", after the four bytes every encrypted glyph begins with.
        const auto glyph = encrypted (std::string (4, '\0') + "\x8b\xf8\x88\x0d\x0e", 4330);
        const auto charString = [&] (const char* name) { return std::string ("/") + name + " 9 RD " + glyph + " ND\n"; };
        font.secret = encrypted (std::string (4, '\0') +
            "dup /Private 8 dict dup begin\n"
            "/RD {string currentfile exch readstring pop} executeonly def\n"
            "/ND {noaccess def} executeonly def\n"
            "/NP {noaccess put} executeonly def\n"
            "/BlueValues [] def\n"
            "/MinFeature {16 16} def\n"
            "/password 5839 def\n"
            "2 index /CharStrings 2 dict dup begin\n"
            + charString (".notdef") + charString ("space") +
            "end\nend\nreadonly put\nnoaccess put\n"
            "dup /FontName get exch definefont pop\n"
            "mark currentfile closefile\n", 55665);

        for (int line = 0; line < 8; ++line)
            font.closing += std::string (64, '0') + "\n";
        font.closing += "cleartomark\n";
        return font;
    }

    // The font padded until FreeType reads `read` bytes of it.
    inline Type1 type1Font (const std::string& family, uint64_t read)
    {
        auto font = type1Font (family);
        font.padding = read - font.bytesRead();
        return font;
    }

    inline bool makeType1 (const std::string& path, const Type1& font)
    {
        const auto head = font.head();
        const auto tail = font.tail();
        return makeSparseFile (path, head, head.size() + font.padding + tail.size(), tail);
    }
}
