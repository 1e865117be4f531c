#pragma once

#include "widgets/FontCoverage.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

// The resource table's lookup (BinaryData::getNamedResource), replaceable in tests.
using ResourceLookup = const char* (*) (const char* resourceName, int& dataSizeInBytes);

// True at the first hiragana, katakana, CJK ideograph or half-/full-width form of the text.
bool containsJapanese (const juce::String& text);

// The editor's two embedded font families and the rule that chooses between them: Play for
// text it can draw whole, the Japanese face (which has Latin too) for any text holding a
// character Play lacks. A text is never split across faces, so a line keeps one baseline and
// one style. Copies share the typefaces.
class TextFaces
{
public:
    // No embedded fonts: every font is the framework's default sans-serif.
    TextFaces() = default;

    // Play Regular ("PlayRegular_ttf") and the Japanese face ("IBMPlexSansJPRegular_ttf") from
    // the resource table. A missing resource leaves that face null and its text in the default
    // sans-serif font, which the plug-in's own faces draw (EmbeddedFontLook).
    static TextFaces loadEmbedded (ResourceLookup lookup);

    // The plug-in's own faces, from its resource table: made once per process, on first use (on
    // the message thread: an editor or a look being made), and shared by every look, editor and
    // window of every instance, so that each one opened neither copies the fonts again nor
    // frees what another still draws with.
    static const TextFaces& shared();

    juce::Typeface::Ptr getLatinTypeface() const { return latin; }
    juce::Typeface::Ptr getJapaneseTypeface() const { return japanese; }
    // Play with the Japanese face for each character Play lacks (either alone where the other is
    // missing; null with neither): for text whose face cannot be chosen as a whole.
    juce::Typeface::Ptr getMixedTypeface() const { return mixed; }

    // The text needs the Japanese face: it holds Japanese, or a character Play has no glyph for.
    bool needsJapaneseFace (const juce::String& text) const;

    // Play (or the default sans-serif) at this height.
    juce::Font latinFont (float height) const;
    // The Japanese face (or the default sans-serif) at this height.
    juce::Font japaneseFont (float height) const;
    // The face the text is set in, at this height.
    juce::Font fontFor (const juce::String& text, float height) const;

    // The Japanese face draws its glyphs smaller than Play at one font height: text set in it
    // looks as large as Play's at this many times the height (the help bubble's 15 beside 13).
    static constexpr float japaneseHeightRatio = 15.0f / 13.0f;

    // True when the face the text is set in has a glyph for every character (unknown, and so
    // false, for the default sans-serif).
    bool drawsWhole (const juce::String& text) const;

private:
    juce::Typeface::Ptr latin, japanese, mixed;
    std::shared_ptr<const FontCoverage> latinCoverage, japaneseCoverage;
};
