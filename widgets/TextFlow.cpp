/*
 * Wraps runs of text, each in its own font, into measured lines. layout tokenises every run into
 * words, single CJK characters, spaces and line breaks. It groups adjacent text tokens that may
 * not be split into units and feeds units and spaces to LineFiller, which fills lines greedily and
 * calls back once for each finished line. The callback sizes the line from the fonts of its
 * pieces, stacks it below the previous lines and builds the glyph arrangement that draw and the
 * getters reuse. Runs survive layout, so the same text can be laid out again at another width;
 * clear drops both runs and lines.
 */
#include "widgets/TextFlow.h"

namespace
{
    // Characters between which a line may break without a space: CJK ideographs, kana, CJK
    // punctuation, Hangul and the half-/full-width forms.
    bool isCjk (juce::juce_wchar c)
    {
        return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
            || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
    }

    bool isCharacterIn (juce::juce_wchar c, const wchar_t* set)
    {
        for (auto* p = set; *p != 0; ++p)
            if ((juce::juce_wchar) *p == c)
                return true;

        return false;
    }

    // Closing marks, small kana and the like, which a Japanese line never starts with.
    bool mayNotStartLine (juce::juce_wchar c)
    {
        return isCharacterIn (c, L"、。，．）」』】〕〉》！？ー・：；ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々…‥”’,.!?:;)]}%");
    }

    // Opening brackets, which a line never ends with.
    bool mayNotEndLine (juce::juce_wchar c)
    {
        return isCharacterIn (c, L"「『（【〔〈《“‘([{");
    }

    enum class Kind { text, space, lineBreak };

    // run indexes both the source run and layout's fonts vector; cjk marks a single-character
    // token; width is measured in the run's font when tokenising.
    struct Token
    {
        Kind kind;
        juce::String text;
        int run;
        bool cjk;
        float width;
    };

    // Appends to tokens, so layout collects every run into one vector; a word is flushed at the
    // end of its run and never spans two runs.
    void tokenise (const juce::String& text, const juce::Font& font, int run, std::vector<Token>& tokens)
    {
        juce::String word;

        auto flushWord = [&]
        {
            if (word.isNotEmpty())
                tokens.push_back ({ Kind::text, word, run, false, font.getStringWidthFloat (word) });
            word.clear();
        };

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            // Dropping '\r' makes "\r\n" a single line break.
            if (c == '\r')
                continue;

            if (c == '\n')
            {
                flushWord();
                tokens.push_back ({ Kind::lineBreak, {}, run, false, 0.0f });
            }
            else if (c == ' ' || c == '\t')
            {
                flushWord();
                // A tab becomes an ordinary one-space token.
                tokens.push_back ({ Kind::space, " ", run, false, font.getStringWidthFloat (" ") });
            }
            else if (isCjk (c))
            {
                flushWord();
                const auto glyph = juce::String::charToString (c);
                tokens.push_back ({ Kind::text, glyph, run, true, font.getStringWidthFloat (glyph) });
            }
            else
            {
                // Other characters build up a word until a space, break or CJK character ends it:
                // "abc日本" gives "abc", "日", "本".
                word += c;
            }
        }

        flushWord();
    }

    bool mayBreakBetween (const Token& before, const Token& after)
    {
        // Breaks are only possible where a CJK token is involved. For "日本。", 。 may not start a
        // line, so 本 and 。 stay in one unit. Two Latin words from adjacent runs, such as "ab" then
        // "cd", also stay together as one unit.
        return (before.cjk || after.cjk)
            && ! mayNotEndLine (before.text.getLastCharacter())
            && ! mayNotStartLine (after.text[0]);
    }

    struct Placed
    {
        // A space piece is kept in the line's text but not in its pieces or glyphs; x is the
        // piece's start within the line.
        juce::String text;
        int run;
        float x;
        bool isSpace;
    };

    // Greedy line filling over units (runs of tokens with no break between them) and spaces.
    class LineFiller
    {
    public:
        using FinishLine = std::function<void (const std::vector<Placed>&, float width, int fallbackRun)>;

        LineFiller (const std::vector<juce::Font>& fontsIn, float maxWidthIn, FinishLine finishIn)
            : fonts (fontsIn), maxWidth (maxWidthIn), finish (std::move (finishIn)) {}

        void space (const Token& t)
        {
            // Spaces at the start of a line are dropped. Other spaces wait and are placed only if
            // a unit follows on the same line, so spaces at the end of a line vanish.
            if (! pieces.empty())
                pendingSpaces.push_back (&t);
        }

        void unit (const std::vector<const Token*>& tokens)
        {
            float unitWidth = 0.0f;
            for (auto* t : tokens)
                unitWidth += t->width;

            // The width check counts the pending spaces too. With maxWidth 100, x 80, one space of
            // 5 and a unit of 20, the total is 105 > 100, so the line ends, the space is dropped
            // and the unit starts the next line at x 0.
            if (! pieces.empty() && x + pendingWidth() + unitWidth > maxWidth)
                endLine (tokens.front()->run);

            // A unit is split only when it is wider than a whole empty line; otherwise it moves to
            // the next line intact.
            if (pieces.empty() && unitWidth > maxWidth)
            {
                placeCharacterByCharacter (tokens);
                return;
            }

            placePendingSpaces();

            for (auto* t : tokens)
                place (t->text, t->run, t->width);
        }

        void lineBreak (int run) { endLine (run); }

        void end()
        {
            // Only a line with content is finished here, so "a\n" gives one line while "a\n\n"
            // gives "a" and one empty line.
            if (! pieces.empty())
                endLine (pieces.back().run);
        }

    private:
        const std::vector<juce::Font>& fonts;
        const float maxWidth;
        FinishLine finish;
        std::vector<Placed> pieces;
        std::vector<const Token*> pendingSpaces;
        float x = 0.0f;

        float pendingWidth() const
        {
            float w = 0.0f;
            for (auto* t : pendingSpaces)
                w += t->width;
            return w;
        }

        void placePendingSpaces()
        {
            for (auto* t : pendingSpaces)
            {
                pieces.push_back ({ t->text, t->run, x, true });
                x += t->width;
            }

            pendingSpaces.clear();
        }

        void place (const juce::String& text, int run, float w)
        {
            pieces.push_back ({ text, run, x, false });
            x += w;
        }

        void placeCharacterByCharacter (const std::vector<const Token*>& tokens)
        {
            placePendingSpaces();

            for (auto* t : tokens)
            {
                for (auto p = t->text.getCharPointer(); ! p.isEmpty();)
                {
                    const auto glyph = juce::String::charToString (p.getAndAdvance());
                    // Each character is measured on its own in its run's font, so each overflow
                    // check uses that character's width.
                    const float w = fonts[(size_t) t->run].getStringWidthFloat (glyph);

                    // A line always takes at least one character, even one wider than maxWidth.
                    if (! pieces.empty() && x + w > maxWidth)
                        endLine (t->run);

                    place (glyph, t->run, w);
                }
            }
        }

        // fallbackRun only matters for a line with no pieces, to give that line a font height.
        void endLine (int fallbackRun)
        {
            finish (pieces, x, fallbackRun);
            pieces.clear();
            pendingSpaces.clear();
            x = 0.0f;
        }
    };
}

void TextFlow::clear()
{
    runs.clear();
    lines.clear();
    width = height = 0.0f;
}

void TextFlow::add (const juce::String& text, const juce::Font& font)
{
    if (text.isNotEmpty())
        runs.push_back ({ text, font });
}

void TextFlow::add (const juce::String& text, const TextFaces& faces, float fontHeight)
{
    // One face per line: a line never changes its baseline or style halfway.
    auto rest = text;

    while (rest.isNotEmpty())
    {
        const int end = rest.indexOfChar ('\n');
        // Each line keeps its "\n" so that the run itself carries the break. "ab\n日本" becomes
        // "ab\n" in Play and "日本" in the Japanese face at height × 15/13.
        const auto line = end < 0 ? rest : rest.substring (0, end + 1);
        // The newline is trimmed so that it takes no part in the coverage check.
        const bool japanese = faces.needsJapaneseFace (line.trimCharactersAtEnd ("\n"));
        add (line, japanese ? faces.japaneseFont (fontHeight * TextFaces::japaneseHeightRatio) : faces.latinFont (fontHeight));
        rest = rest.substring (line.length());
    }
}

void TextFlow::layout (float maxWidth)
{
    lines.clear();
    width = height = 0.0f;

    std::vector<juce::Font> fonts;
    std::vector<Token> tokens;

    // Fonts are pushed in run order, because the run index r is the only link from a token back to
    // its font.
    for (size_t r = 0; r < runs.size(); ++r)
    {
        fonts.push_back (runs[r].font);
        tokenise (runs[r].text, runs[r].font, (int) r, tokens);
    }

    LineFiller filler (fonts, maxWidth, [this, &fonts] (const std::vector<Placed>& pieces, float lineWidth, int fallbackRun)
    {
        float ascent = 0.0f, descent = 0.0f;

        // An empty line from "\n" has no pieces, so its ascent and descent come from the run that
        // ended it.
        if (pieces.empty())
        {
            const auto& font = fonts[(size_t) fallbackRun];
            ascent = font.getAscent();
            descent = font.getDescent();
        }

        for (const auto& p : pieces)
        {
            ascent = juce::jmax (ascent, fonts[(size_t) p.run].getAscent());
            descent = juce::jmax (descent, fonts[(size_t) p.run].getDescent());
        }

        Line line;
        // Lines stack by accumulated height: each line's top is the sum of the heights of the
        // lines before it.
        line.top = height;
        line.height = ascent + descent;
        line.width = lineWidth;

        for (const auto& p : pieces)
        {
            line.text += p.text;

            if (! p.isSpace)
            {
                const auto& font = fonts[(size_t) p.run];
                line.pieces.push_back ({ p.text, font, p.x, font.getStringWidthFloat (p.text) });
                // Every piece shares one baseline, the line's top plus its largest ascent, and
                // glyphs are placed at absolute y, so draw only translates by the area's origin.
                line.glyphs.addLineOfText (font, p.text, p.x, line.top + ascent);
            }
        }

        height += line.height;
        width = juce::jmax (width, lineWidth);
        lines.push_back (std::move (line));
    });

    std::vector<const Token*> unit;

    auto flushUnit = [&]
    {
        if (! unit.empty())
            filler.unit (unit);
        unit.clear();
    };

    for (const auto& t : tokens)
    {
        switch (t.kind)
        {
            case Kind::lineBreak: flushUnit(); filler.lineBreak (t.run); break;
            case Kind::space:     flushUnit(); filler.space (t); break;
            case Kind::text:
                // Text tokens join the current unit unless a break is allowed between them; spaces
                // and line breaks always close the unit.
                if (! unit.empty() && mayBreakBetween (*unit.back(), t))
                    flushUnit();
                unit.push_back (&t);
                break;
        }
    }

    flushUnit();
    filler.end();
}

juce::String TextFlow::getLineText (int line) const
{
    // An out-of-range index gives an empty string, as the other per-line getters give zero or
    // empty values.
    return juce::isPositiveAndBelow (line, getNumLines()) ? lines[(size_t) line].text : juce::String();
}

float TextFlow::getLineWidth (int line) const
{
    return juce::isPositiveAndBelow (line, getNumLines()) ? lines[(size_t) line].width : 0.0f;
}

const std::vector<TextFlow::Piece>& TextFlow::getLinePieces (int line) const
{
    // A static empty vector lets an out-of-range line still return a reference.
    static const std::vector<Piece> none;
    return juce::isPositiveAndBelow (line, getNumLines()) ? lines[(size_t) line].pieces : none;
}

juce::GlyphArrangement TextFlow::getLineGlyphs (int line) const
{
    return juce::isPositiveAndBelow (line, getNumLines()) ? lines[(size_t) line].glyphs : juce::GlyphArrangement();
}

void TextFlow::draw (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, Align align) const
{
    g.setColour (colour);

    for (const auto& line : lines)
    {
        // A line wider than the area gets a negative offset and so overhangs both edges equally.
        const float dx = align == Align::centred ? (area.getWidth() - line.width) * 0.5f : 0.0f;
        line.glyphs.draw (g, juce::AffineTransform::translation (area.getX() + dx, area.getY()));
    }
}
