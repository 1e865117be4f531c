/*
 * Presents two typefaces as one: each character goes to the first face where its coverage lists
 * it, otherwise to the second, and each call is forwarded to the face that owns the run or glyph.
 * forEachRun splits text into maximal single-face runs; getStringWidth sums their widths, and
 * getGlyphPositions joins their glyphs and offsets, tagging second-face glyphs with secondFaceBit
 * so outline and edge-table calls go back to that face. The thread-local forwarding flag, held by
 * Forwarding for each forwarded call, makes a re-entrant call on the same thread answer empty.
 * Metrics come from the first face, else the second.
 */
#include "widgets/MixedTypeface.h"

#include <utility>

namespace
{
    // A face that cannot load a glyph asks the framework's fallback typeface, which is this one
    // again (every font without a typeface of its own resolves to it), which would hand the
    // character back to that face without end: a call made from inside a forwarded one answers
    // that there is no glyph.
    thread_local bool forwarding = false;

    struct Forwarding
    {
        // Saves the previous value and restores it on destruction, so nested guards unwind in
        // order, also when a forwarded call throws.
        Forwarding() : outer (forwarding) { forwarding = true; }
        ~Forwarding() { forwarding = outer; }

        Forwarding (const Forwarding&) = delete;
        Forwarding& operator= (const Forwarding&) = delete;

        const bool outer;
    };

    juce::String nameOf (const juce::Typeface::Ptr& first, const juce::Typeface::Ptr& second)
    {
        // The combined face takes the first face's name, else the second's, else "Mixed".
        return first != nullptr ? first->getName() : second != nullptr ? second->getName() : juce::String ("Mixed");
    }
}

MixedTypeface::MixedTypeface (juce::Typeface::Ptr firstFace, std::shared_ptr<const FontCoverage> coverage,
                              juce::Typeface::Ptr secondFace)
    : juce::Typeface (nameOf (firstFace, secondFace), "Regular"),
      first (std::move (firstFace)),
      second (std::move (secondFace)),
      firstCoverage (std::move (coverage))
{
}

// With neither face the metrics fall back to fixed proportions: ascent 0.8, descent 0.2, factor 1.
float MixedTypeface::getAscent() const                 { return metrics() != nullptr ? metrics()->getAscent() : 0.8f; }
float MixedTypeface::getDescent() const                { return metrics() != nullptr ? metrics()->getDescent() : 0.2f; }
float MixedTypeface::getHeightToPointsFactor() const   { return metrics() != nullptr ? metrics()->getHeightToPointsFactor() : 1.0f; }

bool MixedTypeface::drawsWithFirst (juce::juce_wchar character) const
{
    // Without a first face everything goes to the second; with no second face or no coverage the
    // first takes everything, and characters below 0x20 always stay with the first.
    if (first == nullptr)
        return false;

    // Line breaks and tabs need no glyph; they stay with the text around them.
    return second == nullptr || firstCoverage == nullptr || character < 0x20 || firstCoverage->covers (character);
}

template <typename Visit>
void MixedTypeface::forEachRun (const juce::String& text, Visit&& visit) const
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto start = p;
        const bool withFirst = drawsWithFirst (*p);

        // Runs are maximal: the scan goes on while the choice of face stays the same. A run whose
        // face is null is dropped, adding no glyphs and no width.
        while (! p.isEmpty() && drawsWithFirst (*p) == withFirst)
            ++p;

        if (const auto& face = withFirst ? first : second; face != nullptr)
            visit (*face, withFirst, juce::String (start, p));
    }
}

float MixedTypeface::getStringWidth (const juce::String& text)
{
    if (forwarding)
        return 0.0f;

    const Forwarding guard;
    float width = 0.0f;
    // Run widths are simply added, with no adjustment where one face meets the other.
    forEachRun (text, [&width] (juce::Typeface& face, bool, const juce::String& run) { width += face.getStringWidth (run); });
    return width;
}

void MixedTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    // The leading 0 is added before the re-entry check, so even a refused call leaves one offset
    // in xOffsets and no glyphs.
    xOffsets.add (0.0f);

    if (forwarding)
        return;

    const Forwarding guard;
    float x = 0.0f;

    forEachRun (text, [&] (juce::Typeface& face, bool withFirst, const juce::String& run)
    {
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face.getGlyphPositions (run, runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (withFirst ? runGlyphs[i] : (runGlyphs[i] | secondFaceBit));
            // Each run's offsets start at its own 0 and hold one more entry than its glyphs, so
            // runOffsets[i + 1] is where glyph i ends; adding x, the width of the runs before,
            // places them on one line.
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.getLast();
    });
}

bool MixedTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // The bit picks the face and is stripped before the call, so each face receives its own glyph
    // numbers.
    const auto& face = (glyphNumber & secondFaceBit) != 0 ? second : first;

    if (forwarding || face == nullptr)
        return false;

    const Forwarding guard;
    return face->getOutlineForGlyph (glyphNumber & ~secondFaceBit, path);
}

juce::EdgeTable* MixedTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    const auto& face = (glyphNumber & secondFaceBit) != 0 ? second : first;

    if (forwarding || face == nullptr)
        return nullptr;

    const Forwarding guard;
    return face->getEdgeTableForGlyph (glyphNumber & ~secondFaceBit, transform, fontHeight);
}
