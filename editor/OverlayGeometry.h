#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The shapes and colours the editor paints over its controls (button icons, the rings around the
// knobs, the LED peak meters), as pure functions of positions, the scale and values, so that
// they can be checked without painting.
namespace OverlayGeometry
{
    // A knob's body as the look draws it, and the ring around it: the bounds less 10 units on
    // every side, the centred square of that, and a ring 8 units outside the body.
    struct Knob
    {
        juce::Point<float> centre;
        float radius = 0.0f;
        float ringRadius = 0.0f;
    };

    Knob knobGeometry (juce::Rectangle<int> boundsInEditor, float scale);

    // The header and footer buttons that carry an icon instead of text.
    enum class Icon
    {
        masterBypass, polarity, undo, redo, presetSave, presetLoad, home, settings
    };

    // The icon's outline, to be stroked, in a box 14 units square centred on the button.
    juce::Path iconPath (Icon icon, juce::Rectangle<float> buttonBounds, float scale);

    // The undo and redo arrows: an arc of this radius around the centre from the tail's angle to
    // the head's (the framework's angles, clockwise from 12 o'clock), and the head: its tip at the
    // arc's end and two barbs. Undo turns counter-clockwise, redo is its mirror image.
    struct TurnArrow
    {
        juce::Point<float> centre;
        float radius = 0.0f, tailAngle = 0.0f, headAngle = 0.0f;
        juce::Point<float> tip;
        std::array<juce::Point<float>, 2> barbs;
    };

    // For Icon::undo or Icon::redo (any other icon is drawn as redo).
    TurnArrow turnArrow (Icon icon, juce::Rectangle<float> buttonBounds, float scale);

    // The gear: six teeth between an outer radius of 0.48 of the box and a root 0.65 of that.
    juce::Path buildGearPath (float cx, float cy, float boxSide);

    // A stretch of a knob's value arc in one colour: segments first..last of the 256 that make a
    // full sweep.
    struct ArcRun
    {
        int first = 0, last = 0;
        juce::Colour colour;
    };

    // The colour of one of the 256 segments: the level ramp along the sweep.
    juce::Colour valueSegmentColour (int segment);

    // The runs of equal colour (no channel differing by more than 1.5/255) that draw the value
    // arc of a knob at proportion p (0 to 1); empty when the arc is empty.
    std::vector<ArcRun> valueArcRuns (float proportion);

    // Colours of the rings that do not follow the knob's position.
    juce::Colour clipDriveRingColour (float gainReduction);  // linear reduction, 0 when idle
    juce::Colour shelfRingColour (float gainDb);             // 0 dB the base blue, 6 dB or more red

    // A visually disabled item's colour: mostly grey and darker, alpha kept.
    juce::Colour disabledTint (juce::Colour colour);

    // The four LED columns of the peak meters in their area: rows from the bottom up.
    struct PeakMeters
    {
        int rows = 0;
        float pitch = 0.0f, barHeight = 0.0f, columnWidth = 0.0f, bottom = 0.0f;
        std::array<float, 4> columnX {};   // input left, input right, output left, output right

        float rowY (int row) const { return bottom - (float) (row + 1) * pitch; }
    };

    PeakMeters peakMeterGeometry (juce::Rectangle<int> area, float scale);

    // How many rows a linear peak level lights: -36 dB and below none, 0 dB all.
    int litPeakRows (float level, int rows);

    // The colour of a row: the level ramp from the bottom (-36 dB) to the top (0 dB).
    juce::Colour peakRowColour (int row, int rows);
}
