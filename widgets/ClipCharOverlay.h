#pragma once

#include "widgets/AnalysisPanelFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// What the analog clipper does with the present settings, at a glance: its transfer curve
// ("Transfer", input and output from -2 to +2), the present gain reduction ("GR") and the levels
// of the second to fifth harmonics of a full-scale sine after clipping ("Harmonics").
//
// It evaluates a small clipper model of its own from the four clipper controls; it never runs the
// processor's clipper. The editor's timer hands it the controls and the gain reduction on every
// tick while it is visible (update); it repaints only when a value has moved past its threshold,
// and recomputes the harmonics only when a control moved. It draws in fixed pixel sizes (the
// editor's scale only changes its bounds) and lets every click through.
class ClipCharOverlay : public juce::Component
{
public:
    ClipCharOverlay();

    // The clipper's controls and its present gain reduction: "analogClipChar" (0..10), "Clip
    // Drive" (0..24 dB), "analogClipCeil" (0..100), "clipSymmetry" (0..100) and the reduction in
    // dB (0 or more). Nothing happens unless the character moved by 0.001, the drive, ceiling or
    // symmetry by 0.01, or the reduction by 0.1 dB; otherwise all five are taken, the harmonics
    // follow a control change, and the panel repaints. Returns whether it repainted.
    bool update (float newCharacter, float newDriveDb, float newCeiling, float newSymmetry, float newGainReductionDb);

    // The model behind the panel, from the stored controls: the knee (0.501 at character 0, 1 at
    // 10), the drive as a gain (a lower ceiling shows as more drive) and the asymmetry factor that
    // divides the negative half.
    void computeClipperModel (float& knee, float& drive, float& asymmetry) const noexcept;

    // One sample through the model's curve: linear up to the knee, then a tanh bend towards 1.
    static float shape (float x, float knee) noexcept;

    // Levels of H2..H5 relative to H1 in dB (floor -60), from one cycle of a sine at the model's
    // drive (at most 4) through the curve. No repaint of its own.
    void updateHarmonics();

    void paint (juce::Graphics& g) override;

    float getCharacter() const noexcept { return character; }
    float getDriveDb() const noexcept { return driveDb; }
    float getCeiling() const noexcept { return ceiling; }
    float getSymmetry() const noexcept { return symmetry; }
    float getGainReductionDb() const noexcept { return gainReductionDb; }
    const std::array<float, 4>& getHarmonicsDb() const noexcept { return harmonicsDb; }

    // The transfer curve the last paint stroked, in panel coordinates (the panel's top left
    // corner is 18 pixels in from the component's).
    const juce::Path& getDrawnCurve() const noexcept { return curve; }

    // How often the panel painted, and how often the shadow under it was blurred.
    int getPaintCount() const noexcept { return paints; }
    int getShadowRenderCount() const noexcept { return frame.getShadowRenderCount(); }

private:
    float character = -1.0f;         // -1: the first update always counts as a change
    float driveDb = 0.0f;
    float ceiling = 100.0f;
    float symmetry = 0.0f;
    float gainReductionDb = 0.0f;
    std::array<float, 4> harmonicsDb { -60.0f, -60.0f, -60.0f, -60.0f };
    AnalysisPanelFrame frame;
    juce::Path curve;
    int paints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipCharOverlay)
};
