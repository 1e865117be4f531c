/*
 * Paints an analysis panel's frame: a drop shadow kept in a cached image, a dark rounded panel
 * with an accent outline, inset by 18 scaled units, and the title centred near its top. setScale
 * drops the cached shadow, and paint rebuilds it whenever it is missing or the component's size
 * has changed, so a repaint at an unchanged size and scale only draws the cached image.
 */
#include "editor/OverlayPlaceholders.h"

#include "widgets/Palette.h"
#include "widgets/ShadowKit.h"

AnalysisPanelPlaceholder::AnalysisPanelPlaceholder (juce::String panelTitle)
    : title (std::move (panelTitle))
{
    // Neither this component nor its children take clicks, so clicks reach whatever lies beneath
    // the panel.
    setInterceptsMouseClicks (false, false);
}

void AnalysisPanelPlaceholder::setScale (float newScale)
{
    // An unchanged scale keeps the cached shadow and skips the repaint.
    if (newScale == scale)
        return;

    scale = newScale;
    // Emptied so that the next paint renders the shadow again at the new inset.
    shadowImage = {};
    repaint();
}

void AnalysisPanelPlaceholder::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto panel = getLocalBounds().toFloat().reduced (18.0f * scale);

    // A component under 36 scaled units in either dimension leaves no panel, so nothing at all is
    // painted, not even the shadow.
    if (panel.isEmpty())
        return;

    if (! shadowImage.isValid() || shadowImage.getWidth() != w || shadowImage.getHeight() != h)
    {
        // Blurred at half the resolution with half the radius and scaled up once: it is soft
        // anyway, and a drag of the window's corner blurs it again at every step.
        static const ShadowKit shadow ({ Palette::black.withAlpha (0.3f), 6, { 0, 3 }, 0 });
        // Rounding up makes the doubled copy cover odd sizes: a width of 101 gives 51, drawn 102
        // wide. The jmax keeps the image at least 1 pixel even when the width or height is 0.
        const int sw = juce::jmax (1, (w + 1) / 2), sh = juce::jmax (1, (h + 1) / 2);
        juce::Image half (juce::Image::ARGB, sw, sh, true);
        {
            juce::Graphics hg (half);
            juce::Path outline;
            // The panel's coordinates are halved to match the half-size image.
            outline.addRoundedRectangle (panel.transformedBy (juce::AffineTransform::scale (0.5f)), 3.0f);
            shadow.renderInto (hg, outline);
        }

        // A full-size image is kept, so later paints of the same size blit it without blurring
        // again.
        shadowImage = juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
        juce::Graphics sg (shadowImage);
        sg.drawImage (half, 0, 0, 2 * sw, 2 * sh, 0, 0, sw, sh);
    }

    g.drawImageAt (shadowImage, 0, 0);

    g.setColour (juce::Colour (0xeb101020));
    g.fillRoundedRectangle (panel, 4.0f);
    g.setColour (Palette::accent.withAlpha (0.3f));
    g.drawRoundedRectangle (panel.reduced (0.5f), 4.0f, 1.0f);

    g.setColour (juce::Colour (0xaaddddee));
    g.setFont (juce::Font (12.0f * scale));
    g.drawText (title, juce::Rectangle<float> (panel.getX() + 6.0f * scale, panel.getY() + 6.0f * scale,
                                               panel.getWidth() - 12.0f * scale, 14.0f * scale),
                juce::Justification::centred, false);
}
