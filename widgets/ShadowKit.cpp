#include "widgets/ShadowKit.h"

namespace
{
    juce::Path spreadPath (const juce::Path& path, int spread)
    {
        if (spread <= 0)
            return path;

        // The outline stroked twice the spread wide, together with the shape itself, is the shape
        // grown by the spread on every side.
        juce::Path grown;
        juce::PathStrokeType (2.0f * (float) spread, juce::PathStrokeType::curved).createStrokedPath (grown, path);
        grown.addPath (path);
        grown.setUsingNonZeroWinding (true);
        return grown;
    }
}

ShadowKit::ShadowKit (Spec s) : spec (s)
{
    jassert (spec.radius > 0 && spec.spread >= 0);
    spec.radius = juce::jmax (1, spec.radius);
    spec.spread = juce::jmax (0, spec.spread);
}

juce::Rectangle<int> ShadowKit::shadowArea (const juce::Path& path) const
{
    // The blur reaches about twice the radius; the framework's own shadow keeps radius + 1.
    return (path.getBounds().getSmallestIntegerContainer() + spec.offset).expanded (2 * spec.radius + spec.spread + 1);
}

void ShadowKit::renderInto (juce::Graphics& g, const juce::Path& path) const
{
    juce::DropShadow (spec.colour, spec.radius, spec.offset).drawForPath (g, spreadPath (path, spec.spread));
}

void ShadowKit::render (juce::Graphics& g, const juce::Path& path)
{
    if (! cachedImage.isValid() || path != cachedPath)
    {
        const auto area = shadowArea (path);
        cachedPath = path;
        cachedOrigin = area.getPosition();
        cachedImage = juce::Image (juce::Image::ARGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);

        juce::Graphics ig (cachedImage);
        ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
        renderInto (ig, path);
        ++renderCount;
    }

    g.drawImageAt (cachedImage, cachedOrigin.x, cachedOrigin.y);
}
