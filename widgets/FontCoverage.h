#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Which characters a TrueType font has glyphs for, read from its own character map. The
// framework loads a font's "missing glyph" box for any character the font lacks and says
// nothing, so the face choice asks the font itself before it draws.
class FontCoverage
{
public:
    FontCoverage() = default;

    // Reads the character map of a TrueType/OpenType font (format 12 preferred, else format 4).
    // Anything malformed gives an empty coverage; nothing is read out of bounds.
    static FontCoverage fromFontData (const void* data, size_t size);

    bool covers (juce::juce_wchar character) const;

    // True when every character of the text has a glyph (line feeds and tabs need none).
    bool coversAll (const juce::String& text) const;

    bool isEmpty() const { return ranges.empty(); }

    // Inclusive code-point ranges, sorted and merged.
    const std::vector<std::pair<uint32_t, uint32_t>>& getRanges() const { return ranges; }

private:
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

// A table of an sfnt font file by its four-letter tag; empty when absent or out of bounds.
struct SfntTable
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

SfntTable findSfntTable (const void* fontData, size_t fontSize, const char* tag);
