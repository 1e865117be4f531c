#pragma once

#include "widgets/FontCoverage.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

// One typeface made of two: each character is drawn by the first face where that face has a glyph
// for it, and by the second face otherwise. The framework we build on sets a text in one typeface
// and draws a character that typeface lacks as its "missing glyph" box, and its own windows (the
// file browser's names, an alert's buttons) cannot choose a face per text as the editor's widgets
// do: with this typeface a Japanese file name still reads as Japanese there.
class MixedTypeface final : public juce::Typeface
{
public:
    // Either face may be null: the other then draws every character. Without a coverage the first
    // face draws everything it is given.
    MixedTypeface (juce::Typeface::Ptr first, std::shared_ptr<const FontCoverage> firstCoverage,
                   juce::Typeface::Ptr second);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;

private:
    juce::Typeface::Ptr first, second;
    std::shared_ptr<const FontCoverage> firstCoverage;

    const juce::Typeface::Ptr& metrics() const { return first != nullptr ? first : second; }
    bool drawsWithFirst (juce::juce_wchar character) const;

    // Calls f (face, run) for each run of characters that one face draws, in order.
    template <typename Visit>
    void forEachRun (const juce::String& text, Visit&& visit) const;

    // The glyph numbers of both faces are their characters; those of the second face carry this
    // bit, so that an outline is asked of the face that placed the glyph.
    static constexpr int secondFaceBit = 1 << 24;
};
