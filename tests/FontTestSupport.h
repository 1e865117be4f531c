#pragma once

// Font files as a user might install them, made at test time: copies of the product's own fonts
// under another family name, with another character map and kerning, and Type 1 fonts written
// here. Plain standard C++, so that the host-level tests use them too.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace TestFonts
{
    inline std::string fontFile (const char* name)
    {
        return std::string (MERIDANE_SOURCE_DIR) + "/resources/fonts/" + name;
    }

    inline std::string readBytes (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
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

    inline std::string bigEndianBytes (uint32_t value, size_t width)
    {
        std::string bytes (width, '\0');
        putBigEndian (bytes, 0, value, width);
        return bytes;
    }

    // A font's table directory: its version, the number of tables at byte 4, and a record of 16
    // bytes for each table from byte 12 (tag, checksum, offset, length).
    inline size_t tableCount (const std::string& font) { return bigEndian (font, 4, 2); }
    inline size_t tableRecord (size_t table) { return 12 + 16 * table; }

    // A copy of a font whose table `tag` is `content`, put after its tables (a record of its own
    // is added to the directory where the font has none).
    inline std::string withTable (std::string font, const char* tag, const std::string& content)
    {
        size_t table = 0;
        while (table < tableCount (font) && font.compare (tableRecord (table), 4, tag) != 0)
            ++table;

        if (table == tableCount (font))
        {
            font.insert (tableRecord (table), std::string (tag, 4) + std::string (12, '\0'));
            putBigEndian (font, 4, (uint32_t) table + 1, 2);
            for (size_t other = 0; other < table; ++other)
                putBigEndian (font, tableRecord (other) + 8, bigEndian (font, tableRecord (other) + 8) + 16);
        }

        font.resize ((font.size() + 3) & ~size_t (3), '\0');
        putBigEndian (font, tableRecord (table) + 8, (uint32_t) font.size());
        putBigEndian (font, tableRecord (table) + 12, (uint32_t) content.size());
        return font + content;
    }

    // A name table that calls the font `family`, style Regular, in the records a Windows font
    // names itself by (UTF-16, big-endian).
    inline std::string nameTable (const std::string& family)
    {
        const std::vector<std::pair<uint32_t, std::string>> names { { 1, family }, { 2, "Regular" }, { 4, family }, { 6, family } };
        std::string records, strings;
        for (const auto& [id, text] : names)
        {
            std::string wide;
            for (const char c : text)
                wide += std::string (1, '\0') + c;
            records += bigEndianBytes (3, 2) + bigEndianBytes (1, 2) + bigEndianBytes (0x409, 2) + bigEndianBytes (id, 2)
                     + bigEndianBytes ((uint32_t) wide.size(), 2) + bigEndianBytes ((uint32_t) strings.size(), 2);
            strings += wide;
        }
        return bigEndianBytes (0, 2) + bigEndianBytes ((uint32_t) names.size(), 2)
             + bigEndianBytes ((uint32_t) (6 + records.size()), 2) + records + strings;
    }

    // A character map that gives every code point, 0 to 10FFFF, the one glyph `glyph` (a subtable
    // of the format that maps ranges to one glyph each).
    inline std::string everyCharacterTo (uint32_t glyph)
    {
        const auto subtable = bigEndianBytes (13, 2) + bigEndianBytes (0, 2) + bigEndianBytes (28, 4) + bigEndianBytes (0, 4)
                            + bigEndianBytes (1, 4) + bigEndianBytes (0, 4) + bigEndianBytes (0x10ffff, 4) + bigEndianBytes (glyph, 4);
        return bigEndianBytes (0, 2) + bigEndianBytes (1, 2) + bigEndianBytes (3, 2) + bigEndianBytes (10, 2)
             + bigEndianBytes (12, 4) + subtable;
    }

    // A kerning table of one pair: `left` before `right` moves by `amount` font units.
    inline std::string kerningPair (uint32_t left, uint32_t right, int16_t amount)
    {
        return bigEndianBytes (0, 2) + bigEndianBytes (1, 2)
             + bigEndianBytes (0, 2) + bigEndianBytes (14 + 6, 2) + bigEndianBytes (1, 2)
             + bigEndianBytes (1, 2) + bigEndianBytes (6, 2) + bigEndianBytes (0, 2) + bigEndianBytes (0, 2)
             + bigEndianBytes (left, 2) + bigEndianBytes (right, 2) + bigEndianBytes ((uint16_t) amount, 2);
    }

    // One of the product's TrueType fonts under another family name.
    inline std::string renamed (const char* file, const std::string& family)
    {
        return withTable (readBytes (fontFile (file)), "name", nameTable (family));
    }

    // A Type 1 font in its binary form (PFB) of the family `family`: its clear text, then its
    // private part encrypted as the format asks, then the zeros that close it, each in a segment
    // of its own (0x80, the segment's kind, its length in four bytes, little-endian), and an end
    // mark. Each of its glyphs calls subroutine 0 before it gives its width; subroutine k calls
    // subroutine k + 1 `calls` times, `levels` deep: calls to the power of levels calls in all.
    inline std::string type1WithNestedCalls (const std::string& family, int calls, int levels)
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
        // A charstring: its operators after the four bytes every encrypted one begins with.
        // Numbers from -107 to 107 are one byte each: the number plus 139.
        const auto charString = [&] (const std::string& code) { return encrypted (std::string (4, '\0') + code, 4330); };
        const auto number = [] (int n) { return std::string (1, (char) (n + 139)); };
        const char callsubr = 10, subroutineReturn = 11, hsbw = 13, endchar = 14;

        std::string subroutines = "/Subrs " + std::to_string (levels) + " array\n";
        for (int k = 0; k < levels; ++k)
        {
            std::string code;
            if (k + 1 < levels)
                for (int call = 0; call < calls; ++call)
                    code += number (k + 1) + callsubr;
            const auto body = charString (code + subroutineReturn);
            subroutines += "dup " + std::to_string (k) + " " + std::to_string (body.size()) + " RD " + body + " NP\n";
        }
        subroutines += "ND\n";

        const auto glyph = charString (number (0) + callsubr + number (0) + "\xf8\x88" + hsbw + endchar);
        const auto glyphEntry = [&] (const char* name) { return std::string ("/") + name + " " + std::to_string (glyph.size()) + " RD " + glyph + " ND\n"; };

        const auto clear = "%!PS-AdobeFont-1.0: " + family + "-Regular 001.000\n"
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
        const auto secret = encrypted (std::string (4, '\0') +
            "dup /Private 8 dict dup begin\n"
            "/RD {string currentfile exch readstring pop} executeonly def\n"
            "/ND {noaccess def} executeonly def\n"
            "/NP {noaccess put} executeonly def\n"
            "/BlueValues [] def\n"
            "/MinFeature {16 16} def\n"
            "/password 5839 def\n"
            + subroutines +
            "2 index /CharStrings 3 dict dup begin\n"
            + glyphEntry (".notdef") + glyphEntry ("space") + glyphEntry ("A") +
            "end\nend\nreadonly put\nnoaccess put\n"
            "dup /FontName get exch definefont pop\n"
            "mark currentfile closefile\n", 55665);
        std::string closing;
        for (int line = 0; line < 8; ++line)
            closing += std::string (64, '0') + "\n";
        closing += "cleartomark\n";

        const auto segment = [] (int kind, const std::string& bytes)
        {
            std::string header { '\x80', (char) kind };
            for (int i = 0; i < 4; ++i)
                header += (char) (bytes.size() >> (8 * i));
            return header + bytes;
        };
        return segment (1, clear) + segment (2, secret) + segment (1, closing) + "\x80\x03";
    }
}
