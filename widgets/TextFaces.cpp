/*
 * Loads two embedded fonts through a resource lookup and builds, from the same bytes, a glyph
 * coverage table for each. needsJapaneseFace is the one rule for choosing a face, and fontFor and
 * drawsWhole both go through it, so the font a text is set in and the coverage checked for it are
 * always the same face. shared() builds the set once in a function-local static, while
 * loadEmbedded can be called with any lookup.
 */
#include "widgets/TextFaces.h"

#include "BinaryData.h"
#include "widgets/MixedTypeface.h"

namespace
{
    struct LoadedFace
    {
        juce::Typeface::Ptr typeface;
        std::shared_ptr<const FontCoverage> coverage;
    };

    // A null lookup, a missing resource or a non-positive size returns an empty pair, so a face's
    // typeface and coverage are either both set or both null.
    LoadedFace loadFace (ResourceLookup lookup, const char* name)
    {
        int size = 0;
        const char* data = lookup != nullptr ? lookup (name, size) : nullptr;

        if (data == nullptr || size <= 0)
            return {};

        return { juce::Typeface::createSystemTypefaceFor (data, (size_t) size),
                 std::make_shared<const FontCoverage> (FontCoverage::fromFontData (data, (size_t) size)) };
    }

    // The one place fonts are made from the embedded typefaces (the framework version we build
    // on has no font options: a font on a typeface, then its height).
    juce::Font fontOn (const juce::Typeface::Ptr& typeface, float height)
    {
        // With no embedded typeface, this falls back to a plain default font at the requested
        // height.
        if (typeface == nullptr)
            return juce::Font (height, juce::Font::plain);

        return juce::Font (typeface).withHeight (height);
    }
}

bool containsJapanese (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FAF) || (c >= 0xFF00 && c <= 0xFFEF))
            return true;
    }

    return false;
}

TextFaces TextFaces::loadEmbedded (ResourceLookup lookup)
{
    TextFaces faces;
    auto play = loadFace (lookup, "PlayRegular_ttf");
    auto jp = loadFace (lookup, "IBMPlexSansJPRegular_ttf");
    faces.latin = play.typeface;
    faces.latinCoverage = play.coverage;
    faces.japanese = jp.typeface;
    faces.japaneseCoverage = jp.coverage;

    // The mixed typeface is null only when both resources failed to load.
    if (faces.latin != nullptr || faces.japanese != nullptr)
        faces.mixed = new MixedTypeface (faces.latin, faces.latinCoverage, faces.japanese);

    return faces;
}

const TextFaces& TextFaces::shared()
{
    static const TextFaces faces = loadEmbedded (&BinaryData::getNamedResource);
    return faces;
}

bool TextFaces::needsJapaneseFace (const juce::String& text) const
{
    if (containsJapanese (text))
        return true;

    // Without Play, the Latin text goes to the default sans-serif, whose coverage is unknown.
    return latinCoverage != nullptr && ! latinCoverage->coversAll (text);
}

juce::Font TextFaces::latinFont (float height) const      { return fontOn (latin, height); }
juce::Font TextFaces::japaneseFont (float height) const   { return fontOn (japanese, height); }

juce::Font TextFaces::fontFor (const juce::String& text, float height) const
{
    return needsJapaneseFace (text) ? japaneseFont (height) : latinFont (height);
}

bool TextFaces::drawsWhole (const juce::String& text) const
{
    // A text that needs the Japanese face while that face is missing reports false here.
    const auto& coverage = needsJapaneseFace (text) ? japaneseCoverage : latinCoverage;
    return coverage != nullptr && coverage->coversAll (text);
}
