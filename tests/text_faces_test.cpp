/*
 * Checks that the embedded Latin and Japanese typefaces load from the binary resource table and
 * fall back to the default font when a resource is missing. Also checks that the Japanese subset
 * carries a name of its own, and that FontCoverage reads each font's character map and rejects
 * malformed data. TextFaces is built through loadEmbedded from a resource lookup; fontFor,
 * needsJapaneseFace and drawsWhole then pick the face per text, using each face's coverage.
 * Several tests also read font tables straight from the resource bytes, so the checks do not
 * depend on TextFaces' own parsing.
 */
#include "BinaryData.h"
#include "tests/TextSamples.h"
#include "widgets/FontCoverage.h"
#include "widgets/TextFaces.h"

#include <gtest/gtest.h>

using namespace texttest;

namespace
{
    // Has the same signature as BinaryData::getNamedResource but serves only the Latin font; any
    // other name yields a null pointer with size 0, as if that resource were absent.
    const char* onlyPlayFace (const char* name, int& size)
    {
        if (juce::String (name) == "PlayRegular_ttf")
            return BinaryData::getNamedResource (name, size);
        size = 0;
        return nullptr;
    }

    // Builds coverage straight from the named resource's bytes; the size the lookup reports is the
    // length passed on.
    FontCoverage coverageOf (const char* resource)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (resource, size);
        return FontCoverage::fromFontData (data, (size_t) size);
    }

    // The name records (platform 3, UTF-16BE) of a font file, by name ID.
    std::map<int, juce::String> windowsNames (const char* resource)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (resource, size);
        // The name table starts with three 16-bit fields (format, record count, string storage
        // offset), followed by 12-byte records of platform, encoding, language, name ID, length
        // and offset.
        const auto table = findSfntTable (data, (size_t) size, "name");
        std::map<int, juce::String> names;

        if (table.size < 6)
            return names;

        auto u16 = [&] (size_t at) { return (int) ((table.data[at] << 8) | table.data[at + 1]); };
        const int count = u16 (2);
        const size_t strings = (size_t) u16 (4);

        for (int i = 0; i < count; ++i)
        {
            // Record i starts at 6 + 12 i; for example, record 2 starts at byte 30, its name ID is
            // read at 36, its length at 38 and its string offset at 40.
            const size_t record = 6 + (size_t) i * 12;
            if (u16 (record) != 3)
                continue;

            const size_t length = (size_t) u16 (record + 8), offset = strings + (size_t) u16 (record + 10);
            juce::String text;
            // The string is big-endian UTF-16, so a length of 10 bytes gives 5 characters; the
            // loop also stops at the end of the table.
            for (size_t k = 0; k + 1 < length && offset + k + 1 < table.size; k += 2)
                text += (juce::juce_wchar) u16 (offset + k);
            // A font may hold one record per language for the same ID; through std::map assignment
            // the last one read wins.
            names[u16 (record + 6)] = text;
        }

        return names;
    }
}

TEST (TextFaces, BothEmbeddedTypefacesLoadFromTheResourceTable)
{
    // A missing resource would quietly put every text in the system's default font.
    const auto faces = TextFaces::loadEmbedded (&BinaryData::getNamedResource);

    // ASSERT rather than EXPECT, so the name checks below never dereference a null typeface.
    ASSERT_NE (faces.getLatinTypeface(), nullptr);
    ASSERT_NE (faces.getJapaneseTypeface(), nullptr);
    EXPECT_EQ (faces.getLatinTypeface()->getName(), "Play");
    EXPECT_EQ (faces.getJapaneseTypeface()->getName(), "Meridane Sans JP");
    EXPECT_EQ (faces.latinFont (13.0f).getTypefaceName(), "Play");
    EXPECT_EQ (faces.japaneseFont (13.0f).getTypefaceName(), "Meridane Sans JP");
}

TEST (TextFaces, TheJapaneseSubsetGoesByANameOfItsOwn)
{
    // The subset is a modified font; the reserved name stays only in notices (copyright,
    // trademark, licence), never in the names it is presented under.
    const auto names = windowsNames ("IBMPlexSansJPRegular_ttf");
    ASSERT_FALSE (names.empty());

    // These are the OpenType name IDs for family, unique ID, full name, PostScript name,
    // typographic family and subfamily, compatible full name and WWS family and subfamily; an ID
    // the font does not carry is skipped.
    for (int id : { 1, 3, 4, 6, 16, 17, 18, 21, 22 })
    {
        if (names.count (id) == 0)
            continue;

        SCOPED_TRACE (id);
        EXPECT_FALSE (names.at (id).containsIgnoreCase ("Plex"));
        EXPECT_FALSE (names.at (id).contains ("IBM"));
    }

    EXPECT_EQ (names.at (1), "Meridane Sans JP");
    EXPECT_EQ (names.at (4), "Meridane Sans JP");
    EXPECT_TRUE (names.at (0).contains ("IBM")) << "the copyright notice stays";
}

TEST (TextFaces, MissingResourcesLeaveTheDefaultFont)
{
    // With a lookup that finds nothing, both typefaces stay null and every font request falls back
    // to a plain juce::Font of the requested height.
    const TextFaces none = TextFaces::loadEmbedded (&noResources);
    EXPECT_EQ (none.getLatinTypeface(), nullptr);
    EXPECT_EQ (none.getJapaneseTypeface(), nullptr);

    // The expected name comes from a default juce::Font of the same height, so the test holds
    // whatever the platform's default face is.
    const auto defaultName = juce::Font (13.0f).getTypefaceName();
    EXPECT_EQ (none.fontFor ("Tube", 13.0f).getTypefaceName(), defaultName);
    EXPECT_EQ (none.fontFor (utf8 ("チューブ"), 13.0f).getTypefaceName(), defaultName);
    EXPECT_FLOAT_EQ (none.fontFor ("Tube", 13.0f).getHeight(), 13.0f);
    EXPECT_FALSE (none.drawsWhole ("Tube"));

    // With only the Latin face loaded, Latin text uses it, while Japanese text goes to the default
    // font rather than to a Latin face that cannot draw it.
    const TextFaces playOnly = TextFaces::loadEmbedded (&onlyPlayFace);
    EXPECT_EQ (playOnly.fontFor ("Tube", 13.0f).getTypefaceName(), "Play");
    EXPECT_EQ (playOnly.fontFor (utf8 ("チューブ"), 13.0f).getTypefaceName(), defaultName);
}

TEST (TextFaces, PlayCoverageComesFromItsOwnCharacterMap)
{
    const auto play = coverageOf ("PlayRegular_ttf");
    ASSERT_FALSE (play.isEmpty());

    for (const char* has : { "A", "z", "0", "%", "\xce\x94", "\xc2\xb1", "\xe2\x80\x93", "\xe2\x80\x94", "\xe2\x80\xa6", "\xc3\xa9" })
        EXPECT_TRUE (play.coversAll (utf8 (has))) << has;

    // No-break space, arrows, the menu marks, kana, kanji, full-width forms.
    for (const char* lacks : { "\xc2\xa0", "\xe2\x86\x92", "\xe2\x96\xb6", "\xe2\x97\x80", "\xe2\x97\x8f", "\xe2\x97\x8b",
                               "\xe2\x96\xb2", "\xe2\x96\xbc", "\xe3\x81\x82", "\xe5\x87\xa6", "\xef\xbc\x81" })
        EXPECT_FALSE (play.coversAll (utf8 (lacks))) << lacks;

    // Line feeds and tabs count as covered even though a font maps no glyph to them.
    EXPECT_TRUE (play.coversAll ("Line feeds\nand\ttabs need no glyph"));
}

TEST (TextFaces, MalformedFontDataGivesNoCoverage)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("PlayRegular_ttf", size);

    // The inputs are, in turn: no data; 11 bytes, shorter than the 12-byte sfnt header; a real
    // header whose tables run past the 400 bytes given; and bytes that are not a font at all. Each
    // must give empty coverage, with no failure.
    EXPECT_TRUE (FontCoverage::fromFontData (nullptr, 0).isEmpty());
    EXPECT_TRUE (FontCoverage::fromFontData (data, 11).isEmpty());
    EXPECT_TRUE (FontCoverage::fromFontData (data, 400).isEmpty()) << "tables cut off";

    std::vector<char> garbage (4096, '\x7f');
    EXPECT_TRUE (FontCoverage::fromFontData (garbage.data(), garbage.size()).isEmpty());
}

TEST (TextFaces, ATextPlayCannotDrawWholeIsSetInTheJapaneseFace)
{
    const auto faces = TextFaces::loadEmbedded (&BinaryData::getNamedResource);

    // Latin text, including the empty string, stays in the Latin face; any one character that face
    // lacks moves the whole text to the Japanese face.
    const struct { const char* text; bool japanese; } cases[] = {
        { "Tube Drive", false },
        { "\xce\x94 Delta", false },                   // Play has the Greek capital
        { "-24.0 dB", false },
        { "", false },
        { "A\xe2\x86\x92" "B", true },                 // an arrow Play lacks
        { "Preset \xe3\x83\x86", true },               // one katakana among Latin
        { "\xe9\x96\xbe\xe5\x80\xa4", true },          // kanji
        { "\xef\xbc\xa1", true },                      // a full-width letter
        { "Take\xc2\xa0" "2", true },                  // no-break space
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (faces.needsJapaneseFace (utf8 (c.text)), c.japanese);
        EXPECT_EQ (faces.fontFor (utf8 (c.text), 13.0f).getTypefaceName(), c.japanese ? "Meridane Sans JP" : "Play");
        // Whichever face fontFor picks must cover every character of the text, so each case is
        // also expected to draw whole.
        EXPECT_TRUE (faces.drawsWhole (utf8 (c.text))) << "a face that has every glyph";
    }
}

TEST (TextFaces, ContainsJapaneseLooksForKanaKanjiAndFullWidthForms)
{
    // Only kana, the CJK ideograph range and the full-width and half-width forms count; the paired
    // cases below pin both edges of the ideograph range.
    const struct { const char* text; bool japanese; } cases[] = {
        { "", false }, { "Hello, world", false }, { "\xe2\x86\x92", false }, { "\xc3\xa9t\xc3\xa9", false },
        { "\xe3\x81\x82", true },            // U+3042 hiragana
        { "\xe3\x83\xbf", true },            // U+30FF, the last katakana
        { "\xe4\xb8\x80", true },            // U+4E00, the first ideograph
        { "\xe9\xbe\xaf", true },            // U+9FAF
        { "\xe9\xbe\xb0", false },           // U+9FB0, past the range
        { "\xef\xbd\xb1", true },            // U+FF71 half-width katakana
        { "abc \xe3\x82\xa2 def", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (containsJapanese (utf8 (c.text)), c.japanese) << c.text;
}

TEST (TextFaces, TheJapaneseFaceDrawsRealGlyphsNotTheMissingGlyphBox)
{
    const auto faces = TextFaces::loadEmbedded (&BinaryData::getNamedResource);
    const auto jp = faces.japaneseFont (20.0f);
    // U+E000 is a Private Use Area code point that the subset has no glyph for, so its outline is
    // the font's missing-glyph box and serves as the reference.
    const auto missing = outlineOf (jp, juce::String::charToString ((juce::juce_wchar) 0xE000)).getBounds();

    ASSERT_FALSE (missing.isEmpty()) << "the subset keeps a visible missing-glyph box";

    for (const char* text : { "\xe3\x81\x82", "\xe5\x87\xa6", "\xe3\x80\x82", "\xe2\x96\xb6", "\xe2\x86\x92", "A" })
    {
        const auto bounds = outlineOf (jp, utf8 (text)).getBounds();
        EXPECT_FALSE (bounds.isEmpty()) << text;
        // Non-empty ink alone would not prove a real glyph, because the missing-glyph box also has
        // ink; the bounds must also differ from that box.
        EXPECT_NE (bounds, missing) << text;
    }

    int size = 0;
    const char* data = BinaryData::getNamedResource ("IBMPlexSansJPRegular_ttf", size);
    // Checks the subset's own character map directly: every character of the Japanese sample must
    // be covered.
    EXPECT_TRUE (FontCoverage::fromFontData (data, (size_t) size).coversAll (warningJa));
}
