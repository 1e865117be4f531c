/*
 * Checks the level-to-colour ramp used by the widgets: fixed dB points against exact colours,
 * clamping at both ends including NaN and infinities, the mapping of normalised values onto −36 to
 * 0 dB, and that the palette's accent matches the ramp's lowest stop.
 */
#include "widgets/LevelColours.h"
#include "widgets/Palette.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Comparing display strings with alpha makes a failure print both colours as hex.
    std::string colourHex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }
}

TEST (LevelColours, RampAtItsLevels)
{
    // Stops, boundaries (which start the upper segment), and points inside each eased segment.
    const struct { float db; juce::uint32 argb; } cases[] = {
        { -100.0f, 0xff4fc3f7 }, { -40.0f, 0xff4fc3f7 }, { -36.0f, 0xff4fc3f7 },
        { -30.0f, 0xff54c3f0 }, { -24.0f, 0xff6dc6d4 }, { -18.0f, 0xffa3cd99 }, { -13.0f, 0xffead549 },
        { -12.0f, 0xfffdd835 }, { -9.0f, 0xfff8bc35 },
        { -6.0f, 0xffe53935 }, { -3.0f, 0xffe93a37 }, { -1.0f, 0xfff53f3e },
        { 0.0f, 0xffff4444 }, { 3.0f, 0xffff4444 }, { 20.0f, 0xffff4444 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (colourHex (levelToColour (c.db)), colourHex (juce::Colour (c.argb))) << c.db << " dB";

    // NaN and −∞ fall to the bottom colour and +∞ to the top, like the clamped finite extremes.
    EXPECT_EQ (colourHex (levelToColour (std::numeric_limits<float>::quiet_NaN())), "FF4FC3F7");
    EXPECT_EQ (colourHex (levelToColour (-std::numeric_limits<float>::infinity())), "FF4FC3F7");
    EXPECT_EQ (colourHex (levelToColour (std::numeric_limits<float>::infinity())), "FFFF4444");
}

TEST (LevelColours, NormalisedValuesMapOntoMinus36To0AndClamp)
{
    // The mapping is linear in dB: 0.5 gives −36 + 0.5 × 36 = −18, and values outside 0 to 1
    // clamp.
    const struct { float value; float db; } cases[] = {
        { -0.5f, -36.0f }, { 0.0f, -36.0f }, { 0.5f, -18.0f }, { 0.75f, -9.0f }, { 1.0f, 0.0f }, { 2.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (colourHex (normalisedLevelToColour (c.value)), colourHex (levelToColour (c.db))) << c.value;
}

TEST (LevelColours, ThePaletteAccentIsTheRampsFirstStop)
{
    EXPECT_EQ (colourHex (Palette::accent), colourHex (levelToColour (-36.0f)));
}
