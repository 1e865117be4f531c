#pragma once

#include <juce_graphics/juce_graphics.h>

// A soft drop shadow under a path (colour, blur radius, offset, spread), as the knobs, the
// analysis overlays and the help bubble cast. Blurring is the costly part, so render() keeps the
// last shadow as an image and only blurs again when the path changes; renderInto() blurs every
// time, for callers that keep their own cache.
class ShadowKit
{
public:
    struct Spec
    {
        juce::Colour colour;
        int radius = 1;                    // blur radius in pixels, at least 1
        juce::Point<int> offset;
        int spread = 0;                    // grows the shape before blurring; 0 or more
    };

    explicit ShadowKit (Spec spec);

    const Spec& getSpec() const { return spec; }

    // Draws the shadow of the path (in the context's coordinates), from the cache when the path
    // is the one drawn last.
    void render (juce::Graphics& g, const juce::Path& path);

    // Blurs and draws the shadow directly.
    void renderInto (juce::Graphics& g, const juce::Path& path) const;

    // How often the cached shadow has been blurred: for tests of the cache.
    int getRenderCount() const { return renderCount; }

private:
    Spec spec;
    juce::Path cachedPath;
    juce::Image cachedImage;
    juce::Point<int> cachedOrigin;
    int renderCount = 0;

    juce::Rectangle<int> shadowArea (const juce::Path& path) const;
};
