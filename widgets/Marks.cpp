/*
 * Recognises labels made of a single mark character and draws the mark as a filled path, so it
 * needs no glyph from any face. markForText decides which mark a label is, markPath builds the
 * shape in a square of a given size at the origin, and drawMark sizes that square from the font
 * height with markSize, places it in the box by the justification and fills it in one colour.
 */
#include "widgets/Marks.h"

namespace
{
    // Size of the mark's square relative to the font height it stands in for: about the size of
    // these marks in a typical text face.
    float markSize (Mark mark, float fontHeight)
    {
        // Discs and rings come out a little larger than arrows: at font height 12 they get 6.72
        // pixels, arrows 6.
        return fontHeight * (mark == Mark::disc || mark == Mark::ring ? 0.56f : 0.5f);
    }
}

std::optional<Mark> markForText (const juce::String& text)
{
    const auto trimmed = text.trim();

    // Anything but exactly one character after trimming is no mark, so a label that merely begins
    // with a mark character is drawn as text.
    if (trimmed.length() != 1)
        return std::nullopt;

    switch (trimmed[0])
    {
        case 0x25B6: case 0x25B8: return Mark::arrowRight;
        case 0x25C0: case 0x25C2: return Mark::arrowLeft;
        case 0x25B2: case 0x25B4: return Mark::arrowUp;
        case 0x25BC: case 0x25BE: return Mark::arrowDown;
        case 0x25CF: return Mark::disc;
        case 0x25CB: return Mark::ring;
        default: return std::nullopt;
    }
}

juce::Path markPath (Mark mark, float size)
{
    juce::Path p;
    const float s = size;

    switch (mark)
    {
        case Mark::arrowRight: p.addTriangle (0.0f, 0.0f, s, s * 0.5f, 0.0f, s); break;
        case Mark::arrowLeft:  p.addTriangle (s, 0.0f, 0.0f, s * 0.5f, s, s); break;
        case Mark::arrowUp:    p.addTriangle (0.0f, s, s * 0.5f, 0.0f, s, s); break;
        case Mark::arrowDown:  p.addTriangle (0.0f, 0.0f, s, 0.0f, s * 0.5f, s); break;
        case Mark::disc:       p.addEllipse (0.0f, 0.0f, s, s); break;
        case Mark::ring:
        {
            // The line is 12% of the size but never under one pixel: at size 6.72 it is 1. The
            // circle is inset by half the line so the stroke stays inside the square.
            const float line = juce::jmax (1.0f, s * 0.12f);
            juce::Path circle;
            circle.addEllipse (line * 0.5f, line * 0.5f, s - line, s - line);
            juce::PathStrokeType (line).createStrokedPath (p, circle);
            break;
        }
    }

    return p;
}

void drawMark (juce::Graphics& g, Mark mark, juce::Rectangle<float> box, float fontHeight,
               juce::Colour colour, juce::Justification justification)
{
    const float size = markSize (mark, fontHeight);
    const auto square = juce::Rectangle<float> (size, size);
    const auto placed = justification.appliedToRectangle (square, box);

    g.setColour (colour);
    // The path is built at the origin, so it is moved to the top-left corner of the placed square.
    g.fillPath (markPath (mark, size), juce::AffineTransform::translation (placed.getX(), placed.getY()));
}
