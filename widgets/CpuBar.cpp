/*
 * A bar that fills upward from the bottom by value × height, over a rounded track, coloured by
 * level.
 */
#include "widgets/CpuBar.h"

#include "widgets/LevelColours.h"
#include "widgets/Palette.h"

void CpuBar::setValue (float newValue)
{
    // Changes under 0.005 are ignored to avoid repaints.
    if (std::abs (newValue - value) < 0.005f)
        return;

    value = newValue;
    repaint();
}

void CpuBar::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();

    g.setColour (Palette::hoverTint);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 2.0f);

    const float fill = value * H;

    // A fill of half a pixel or less draws only the track.
    if (fill > 0.5f)
    {
        g.setColour (normalisedLevelToColour (value));
        g.fillRoundedRectangle (0.0f, H - fill, W, fill, 2.0f);
    }
}
