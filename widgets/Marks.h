#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The small marks of the editor's menus and buttons (▶ ◀ ▲ ▼ ● ○), which Play has no glyphs for,
// drawn as shapes so they look the same in every face and at every size.
enum class Mark
{
    arrowRight,   // ▶ ▸
    arrowLeft,    // ◀
    arrowUp,      // ▲
    arrowDown,    // ▼
    disc,         // ●
    ring          // ○
};

// The mark a text consists of (a single mark character, surrounding spaces ignored), if any.
std::optional<Mark> markForText (const juce::String& text);

// Draws the mark as a glyph of a font of this height would stand in the box: left-aligned or
// centred horizontally, centred vertically.
void drawMark (juce::Graphics& g, Mark mark, juce::Rectangle<float> box, float fontHeight,
               juce::Colour colour, juce::Justification justification = juce::Justification::centredLeft);

// The mark's outline in a square of this size at the origin (a ring is a stroked circle).
juce::Path markPath (Mark mark, float size);
