#pragma once

#include "widgets/TextFaces.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Multi-line text that wraps Japanese between characters and Latin text at spaces, in the
// editor's own fonts. The framework's layouts break only at whitespace, so a Japanese sentence
// would run off as one line; this one measures and draws from the same glyph placements, so a
// box sized from getHeight() holds exactly what draw() paints.
//
// Breaks: at spaces (which vanish at a line's end), between two characters when either is CJK
// or full-width, and at "\n" ("\n\n" leaves one empty line). Closing punctuation (、。」！ and
// the like) never starts a line and opening brackets never end one: such a mark takes the
// character before it (or after it) along to the next line rather than hanging past the edge.
// A word wider than the line breaks between characters.
class TextFlow
{
public:
    enum class Align { left, centred };

    void clear();

    // Appends text in one font.
    void add (const juce::String& text, const juce::Font& font);

    // Appends text line by line ("\n"-separated), each line in the face that draws it whole: Play
    // at the height, the Japanese face at the height that looks as large (see TextFaces).
    void add (const juce::String& text, const TextFaces& faces, float height);

    // Breaks the text into lines at most maxWidth wide (a single character wider than that still
    // gets a line of its own).
    void layout (float maxWidth);

    int getNumLines() const { return (int) lines.size(); }
    // The line's text as drawn: inner spaces kept, none at its ends.
    juce::String getLineText (int line) const;
    float getLineWidth (int line) const;
    // A stretch of a line in one font (spaces between stretches are not pieces), x relative to
    // the line's left end.
    struct Piece
    {
        juce::String text;
        juce::Font font;
        float x, width;
    };
    const std::vector<Piece>& getLinePieces (int line) const;
    // The glyphs of one line, placed relative to the flow's top-left corner with the line
    // left-aligned.
    juce::GlyphArrangement getLineGlyphs (int line) const;

    // The widest line and the sum of the line heights of the last layout.
    float getWidth() const { return width; }
    float getHeight() const { return height; }

    // Draws the lines from the top of the area down, each left-aligned or centred in its width.
    void draw (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, Align align = Align::left) const;

private:
    struct Run
    {
        juce::String text;
        juce::Font font;
    };

    struct Line
    {
        juce::String text;
        float width = 0.0f, top = 0.0f, height = 0.0f;
        std::vector<Piece> pieces;
        juce::GlyphArrangement glyphs;
    };

    std::vector<Run> runs;
    std::vector<Line> lines;
    float width = 0.0f, height = 0.0f;
};
