/*
 * Paints the frame that the analysis panels draw inside. The shadow is blurred into an image that
 * is kept across paints and redrawn only when the component's size changes. The panel body and
 * outline are drawn on top of it. The graphics origin is left at the panel's top left corner for
 * the caller's own drawing.
 */
#include "widgets/AnalysisPanelFrame.h"

#include "widgets/Palette.h"

AnalysisPanelFrame::AnalysisPanelFrame()
    : shadow ({ Palette::black.withAlpha (0.3f), 12, { 0, 6 }, 0 })
{
}

juce::Point<float> AnalysisPanelFrame::paint (juce::Graphics& g, int width, int height)
{
    const auto panel = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (inset);

    // A new size always gets a new cleared image of at least 1×1 pixels and counts as one render,
    // even when the panel is too small to cast a shadow.
    if (! shadowImage.isValid() || shadowImage.getWidth() != width || shadowImage.getHeight() != height)
    {
        shadowImage = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        if (! panel.isEmpty())
        {
            juce::Graphics sg (shadowImage);
            juce::Path outline;
            outline.addRoundedRectangle (panel, 6.0f);
            shadow.renderInto (sg, outline);
        }
        ++shadowRenders;
    }

    g.drawImageAt (shadowImage, 0, 0);
    g.setOrigin ({ (int) inset, (int) inset });

    // The clamps keep the fill and the outline, which is drawn half a pixel in so that its 1-pixel
    // line lands on whole pixels, from ever getting a negative size.
    const float w = juce::jmax (0.0f, panel.getWidth()), h = juce::jmax (0.0f, panel.getHeight());
    g.setColour (juce::Colour (0xeb101020));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (Palette::accent.withAlpha (0.3f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);

    return { w, h };
}
