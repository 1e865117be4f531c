#pragma once

#include "widgets/ShadowKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The frame both analysis panels of the second control row sit in: a soft shadow under a dark
// rounded panel with a faint accent outline, inset 18 pixels from the component's edges, in fixed
// pixel sizes. The shadow is blurred once per component size and kept as an image.
class AnalysisPanelFrame
{
public:
    AnalysisPanelFrame();

    // Draws the shadow and the panel for a component of this size and moves the origin to the
    // panel's top left corner; returns the panel's size.
    juce::Point<float> paint (juce::Graphics& g, int width, int height);

    // How often the shadow has been blurred: for tests of the cache.
    int getShadowRenderCount() const noexcept { return shadowRenders; }

    static constexpr float inset = 18.0f;

private:
    ShadowKit shadow;
    juce::Image shadowImage;
    int shadowRenders = 0;
};
