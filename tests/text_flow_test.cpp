/*
 * Tests TextFlow, which takes text runs through add, breaks them into lines with layout for a
 * given width, and then reports each line's text, width, pieces and glyphs, the total size, and
 * draws the result. Layout must run after all adds and before any query or draw. Latin text breaks
 * greedily at spaces, Japanese text breaks between characters with line-start and line-end rules
 * for punctuation, and an over-long word is split between characters. When runs are added with a
 * TextFaces and a height, each line is set in the face that covers it, with the Japanese face
 * scaled to match the Latin face's letter size.
 */
#include "BinaryData.h"
#include "tests/TextSamples.h"
#include "widgets/TextFlow.h"

#include <gtest/gtest.h>

using namespace texttest;

namespace
{
    const TextFaces& faces()
    {
        // A function-local static loads the faces once, and all tests in this file share them.
        static const auto loaded = TextFaces::loadEmbedded (&BinaryData::getNamedResource);
        return loaded;
    }

    juce::StringArray linesOf (const TextFlow& flow)
    {
        juce::StringArray lines;
        for (int i = 0; i < flow.getNumLines(); ++i)
            lines.add (flow.getLineText (i));
        return lines;
    }

    // Breaks drop the spaces they fall on, so comparisons ignore spaces and line feeds to check
    // only that no other character was lost or added.
    juce::String withoutSpaces (const juce::String& s) { return s.removeCharacters (" \n"); }

    // Every line fits, and the first word of each next line would not have fitted on the line
    // before it: the filling is greedy.
    void expectGreedyFit (const TextFlow& flow, const juce::Font& font, float maxWidth)
    {
        for (int i = 0; i < flow.getNumLines(); ++i)
        {
            SCOPED_TRACE ("line " + juce::String (i) + ": " + flow.getLineText (i));
            // The 0.001 slack allows for floating-point rounding in the measured widths.
            EXPECT_LE (flow.getLineWidth (i), maxWidth + 0.001f);
            EXPECT_FALSE (flow.getLineText (i).startsWithChar (' '));
            EXPECT_FALSE (flow.getLineText (i).endsWithChar (' '));

            if (i + 1 < flow.getNumLines())
            {
                const auto firstWord = flow.getLineText (i + 1).upToFirstOccurrenceOf (" ", false, false);
                // If the current line plus a space plus the next line's first word still fitted,
                // greedy filling would have kept that word on this line.
                EXPECT_GT (flow.getLineWidth (i) + font.getStringWidthFloat (" ") + font.getStringWidthFloat (firstWord), maxWidth);
            }
        }
    }
}

TEST (TextFlow, LatinWrapsAtSpacesGreedily)
{
    const auto font = faces().latinFont (14.0f);
    TextFlow flow;
    flow.add (warningEn, font);
    flow.layout (220.0f);

    ASSERT_GT (flow.getNumLines(), 3);
    EXPECT_EQ (linesOf (flow).joinIntoString (" "), warningEn);
    expectGreedyFit (flow, font, 220.0f);
    // Lines stack at exactly the font height each, with no extra leading.
    EXPECT_FLOAT_EQ (flow.getHeight(), (float) flow.getNumLines() * font.getHeight());
}

TEST (TextFlow, JapaneseWrapsBetweenCharacters)
{
    const auto font = faces().japaneseFont (15.0f);
    TextFlow flow;
    flow.add (warningJa, font);
    flow.layout (200.0f);

    ASSERT_GT (flow.getNumLines(), 4);
    // Japanese lines are joined with no separator, because a break between characters removes
    // nothing.
    EXPECT_EQ (withoutSpaces (linesOf (flow).joinIntoString ("")), withoutSpaces (warningJa));

    for (int i = 0; i < flow.getNumLines(); ++i)
    {
        EXPECT_LE (flow.getLineWidth (i), 200.001f) << i;
        if (i + 1 < flow.getNumLines())
        {
            // Every line but the last must be filled past 170 of the 200 units; breaking only at
            // the text's spaces would leave much shorter lines.
            EXPECT_GT (flow.getLineWidth (i), 170.0f) << "lines are filled, not broken at the few spaces; line " << i;
        }
        EXPECT_FALSE (flow.getLineText (i).startsWith (utf8 ("、"))) << i;
        EXPECT_FALSE (flow.getLineText (i).startsWith (utf8 ("。"))) << i;
    }
}

TEST (TextFlow, ClosingMarksNeverStartALineAndOpeningBracketsNeverEndOne)
{
    const auto font = faces().japaneseFont (20.0f);
    const float em = font.getStringWidthFloat (utf8 ("あ"));
    // These asserts make the marks exactly one em wide, so that a width of n em plus 0.5 holds
    // exactly n characters; that is what the expected lines below rely on.
    ASSERT_FLOAT_EQ (font.getStringWidthFloat (utf8 ("。")), em) << "full-width marks";
    ASSERT_FLOAT_EQ (font.getStringWidthFloat (utf8 ("「")), em);

    const struct { const char* text; int charsPerLine; std::vector<const char*> lines; } cases[] = {
        // The full stop would start line 2: it takes the character before it along.
        { "あいうえお。", 5, { "あいうえ", "お。" } },
        { "あいうえお、かきくけこ。", 5, { "あいうえ", "お、かきく", "けこ。" } },
        // Several closing marks in a row travel together.
        { "あいうえ」。", 5, { "あいう", "え」。" } },
        // The opening bracket would end line 1: it moves down with what it opens.
        { "あいう「えお」", 4, { "あいう", "「えお」" } },
        // A plain run fills every line.
        { "あいうえおかき", 3, { "あいう", "えおか", "き" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        TextFlow flow;
        flow.add (utf8 (c.text), font);
        // The extra 0.5 keeps n characters from failing to fit through rounding, while n plus 1
        // still cannot fit.
        flow.layout (em * (float) c.charsPerLine + 0.5f);

        ASSERT_EQ (flow.getNumLines(), (int) c.lines.size());
        for (int i = 0; i < flow.getNumLines(); ++i)
            EXPECT_EQ (flow.getLineText (i), utf8 (c.lines[(size_t) i]));
    }
}

TEST (TextFlow, LineFeedsBreakAndADoubleOneLeavesOneEmptyLine)
{
    const auto font = faces().latinFont (13.0f);

    // A trailing line feed adds no empty last line, but a leading one does. Spaces next to a line
    // feed are trimmed, and empty text gives no lines and a height of 0.
    const struct { const char* text; std::vector<const char*> lines; } cases[] = {
        { "Version 1.3.0\n\nDeveloped", { "Version 1.3.0", "", "Developed" } },
        { "one\ntwo", { "one", "two" } },
        { "trailing\n", { "trailing" } },
        { "\nleading", { "", "leading" } },
        { "a  \n  b", { "a", "b" } },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        TextFlow flow;
        flow.add (c.text, font);
        flow.layout (500.0f);

        ASSERT_EQ (flow.getNumLines(), (int) c.lines.size());
        for (int i = 0; i < flow.getNumLines(); ++i)
            EXPECT_EQ (flow.getLineText (i), c.lines[(size_t) i]);
        EXPECT_FLOAT_EQ (flow.getHeight(), (float) c.lines.size() * font.getHeight());
    }
}

TEST (TextFlow, AWordWiderThanTheLineBreaksBetweenCharacters)
{
    const auto font = faces().latinFont (14.0f);
    TextFlow flow;
    flow.add ("Supercalifragilistic is long", font);
    // At 40 units and size 14, the long word cannot fit on one line, so it must be split between
    // characters.
    flow.layout (40.0f);

    ASSERT_GT (flow.getNumLines(), 3);
    EXPECT_EQ (withoutSpaces (linesOf (flow).joinIntoString ("")), "Supercalifragilisticislong");

    for (int i = 0; i < flow.getNumLines(); ++i)
        EXPECT_LE (flow.getLineWidth (i), 40.001f) << flow.getLineText (i);

    // Narrower than one character: one character per line, never an empty line.
    TextFlow narrow;
    narrow.add ("abc", font);
    // Even at a width of 1, each line takes one character rather than none, so layout always moves
    // forward.
    narrow.layout (1.0f);
    EXPECT_EQ (linesOf (narrow).joinIntoString ("|"), "a|b|c");
}

TEST (TextFlow, EachLineIsSetInTheFaceThatDrawsItWhole)
{
    // The Japanese face at the height that looks as large as Play's: 15 beside 13.
    TextFlow flow;
    // This overload chooses the face for each line; for Japanese lines the height becomes 15 for a
    // requested 13.
    flow.add (warningEn + "\n\n" + warningJa, faces(), 13.0f);
    flow.layout (300.0f);

    bool sawPlay = false, sawJapanese = false;

    for (int i = 0; i < flow.getNumLines(); ++i)
    {
        const auto& pieces = flow.getLinePieces (i);
        // The empty line left by the double line feed has no pieces to check.
        if (pieces.empty())
            continue;

        const auto face = pieces.front().font.getTypefaceName();
        const bool japaneseLine = containsJapanese (flow.getLineText (i));
        EXPECT_EQ (face, japaneseLine ? "Meridane Sans JP" : "Play") << flow.getLineText (i);
        EXPECT_NEAR (pieces.front().font.getHeight(), japaneseLine ? 15.0f : 13.0f, 1.0e-5f);

        // A line is never mixed: each of its pieces uses the face of its first piece.
        for (const auto& piece : pieces)
            EXPECT_EQ (piece.font.getTypefaceName(), face);

        sawPlay = sawPlay || ! japaneseLine;
        sawJapanese = sawJapanese || japaneseLine;
    }

    EXPECT_TRUE (sawPlay && sawJapanese);
}

TEST (TextFlow, LatinLettersLookAsLargeInEitherFace)
{
    // "CPU" on a line of Play and on a line the Japanese face sets: the letters the two lines share
    // stand about as tall (the Japanese face alone at Play's height draws them a seventh smaller).
    auto capitalHeight = [] (const TextFlow& flow, int line)
    {
        auto glyphs = flow.getLineGlyphs (line);
        float height = 0.0f;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            // Only the capitals C, P and U are measured; they appear on both lines.
            if (! juce::String::charToString (glyphs.getGlyph (i).getCharacter()).containsAnyOf ("CPU"))
                continue;

            // The ink, not the line box.
            juce::Path outline;
            glyphs.getGlyph (i).createPath (outline);
            height = juce::jmax (height, outline.getBounds().getHeight());
        }
        return height;
    };

    // The sizes 10.5, 14 and 21 check that the size match holds in proportion, not only at one
    // size.
    for (const float height : { 14.0f * 0.75f, 14.0f, 14.0f * 1.5f })
    {
        TextFlow flow;
        flow.add (juce::String ("CPU load\n") + juce::String (juce::CharPointer_UTF8 ("CPU \xe6\x80\xa7\xe8\x83\xbd")), faces(), height);
        flow.layout (1000.0f);
        ASSERT_EQ (flow.getNumLines(), 2);

        const float play = capitalHeight (flow, 0), japanese = capitalHeight (flow, 1);
        ASSERT_GT (play, 0.0f);
        // The Japanese line's capitals must be within 6% of the Latin line's height.
        EXPECT_NEAR (japanese / play, 1.0f, 0.06f) << height;

        TextFlow unscaled;
        unscaled.add (juce::CharPointer_UTF8 ("CPU \xe6\x80\xa7\xe8\x83\xbd"), faces().japaneseFont (height));
        unscaled.layout (1000.0f);
        EXPECT_LT (capitalHeight (unscaled, 0) / play, 0.92f) << height;
    }
}

TEST (TextFlow, WhatIsMeasuredIsWhatIsDrawn)
{
    TextFlow flow;
    // Two adds build one flow: the Latin text ends with a blank line, and the Japanese text
    // follows it.
    flow.add (warningEn + "\n\n", faces(), 14.0f);
    flow.add (warningJa, faces(), 14.0f);
    flow.layout (260.0f);

    // Glyph advances stay inside the measured lines, and the lines stack to the measured height.
    for (int i = 0; i < flow.getNumLines(); ++i)
    {
        auto glyphs = flow.getLineGlyphs (i);
        for (int k = 0; k < glyphs.getNumGlyphs(); ++k)
        {
            const auto& g = glyphs.getGlyph (k);
            EXPECT_GE (g.getLeft(), -0.001f);
            EXPECT_LE (g.getRight(), flow.getLineWidth (i) + 0.001f);
            EXPECT_GT (g.getBaselineY(), 0.0f);
            EXPECT_LE (g.getBaselineY(), flow.getHeight());
        }
    }

    // And the ink falls inside the measured box.
    const int margin = 20;
    // A 20-pixel margin on every side lets ink drawn outside the measured box land on the image,
    // where it is counted.
    const int w = (int) std::ceil (flow.getWidth()), h = (int) std::ceil (flow.getHeight());
    juce::Image image (juce::Image::ARGB, w + 2 * margin, h + 2 * margin, true);
    {
        juce::Graphics g (image);
        flow.draw (g, juce::Rectangle<float> ((float) margin, (float) margin, (float) w, (float) h), juce::Colours::white);
    }

    int inside = 0, outside = 0;
    // The box is widened by one pixel on each side to allow for antialiasing at its edges.
    const auto box = juce::Rectangle<int> (margin - 1, margin - 1, w + 2, h + 2);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
                (box.contains (x, y) ? inside : outside) += 1;

    EXPECT_GT (inside, 1000);
    EXPECT_EQ (outside, 0);
}

TEST (TextFlow, CentredLinesSitInTheMiddleOfTheArea)
{
    TextFlow flow;
    flow.add ("short\na somewhat longer line", faces().latinFont (14.0f));
    flow.layout (400.0f);

    juce::Image image (juce::Image::ARGB, 400, 40, true);
    {
        juce::Graphics g (image);
        flow.draw (g, { 0.0f, 0.0f, 400.0f, 40.0f }, juce::Colours::white, TextFlow::Align::centred);
    }

    // Ink of the first line, left and right of the middle, balances.
    int left = 0, right = 0;
    // Only rows down to the bottom of the first line's glyphs are scanned; in
    // GlyphArrangement::getBoundingBox, a count of -1 means all glyphs, so the longer second line
    // is excluded.
    for (int y = 0; y < (int) flow.getLineGlyphs (0).getBoundingBox (0, -1, true).getBottom(); ++y)
        for (int x = 0; x < 400; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
                (x < 200 ? left : right) += 1;

    ASSERT_GT (left + right, 50);
    // A centred line puts about as much ink left of x = 200 as right of it; the share on the left
    // must fall between 0.35 and 0.65.
    EXPECT_NEAR ((float) left / (float) (left + right), 0.5f, 0.15f);
}
