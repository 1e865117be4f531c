#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything of the editor goes at one window size: a header band, a body grid of seven
// columns and up to three rows, and a footer band. Every length is a base length of the
// 1078-unit-wide editor times the scale, rounded on its own (ties to even), so the same picture
// shows at every size and sums of lengths may differ from a rounded sum by a pixel.
//
// Pure arithmetic: the editor applies it to its children in resized(), and tests check it
// without building an editor.
struct EditorLayout
{
    using Rect = juce::Rectangle<int>;

    // One column of the first two rows: a knob, its caption and three controls below.
    struct Column
    {
        Rect knob, caption;
        std::array<Rect, 3> controls;
    };

    // One column of the third row: two knobs, each with its caption.
    struct KnobPair
    {
        Rect firstKnob, firstCaption, secondKnob, secondCaption;
    };

    float scale = 1.0f;          // width / 1078, single precision
    int decorationMargin = 12;   // how far a knob's painted rings reach beyond its bounds

    // Header
    Rect masterBypass, invertPolarity, undo, redo, presetBox, presetSave, presetLoad, abToggle, abCopy;
    Rect settings, help, oversample, subLpf, modelSelector;
    float subLpfFontHeight = 12.0f;   // not rounded

    // Body grid
    Rect body;
    int columnWidth = 0;
    std::array<int, 3> rowY {}, rowHeight {};
    bool hasThirdRow = false;

    // First row: the trims in columns 0 and 6, the meters between them.
    Column inputTrim, outputTrim;
    Rect rmsMeter;
    float meterGap = 0.0f;
    std::array<Rect, 4> levelReadouts;      // input left, input right, output left, output right
    Rect rmsInCaption, rmsOutCaption;
    Rect peakArea;
    std::array<Rect, 2> peakLabels;         // input, output
    Rect inCaption, outCaption;

    // Second row: the seven stage columns, left to right (tube, transformer, low shelf, high
    // shelf, clip drive, high-pass, low-pass).
    std::array<Column, 7> stages;

    // Third row: columns 0, 1 and 4, and the two overlays over columns 2-3 and 5-6.
    std::array<KnobPair, 3> secondRowKnobs;
    Rect eqOverlay, clipOverlay;

    Rect rowToggle;

    // Footer
    Rect home, productBy;
    Rect cpuLabel, cpuBar, cpuValue;
    Rect dryWetBar, dryWetLabel, dryWetValue;
    Rect gainReductionLabel, gainReductionBar;
    Rect ceilingBar, ceilingLabel, ceilingValue;
    Rect title;

    Rect resizeCorner;

    // Font heights that follow the scale.
    float footerFontHeight() const { return 10.0f * scale; }
    float titleFontHeight() const { return 11.0f * scale; }
    float labelFontHeight() const { return 13.0f * scale; }
    float toggleFontHeight() const { return 12.0f * scale; }
    int valueReadoutFontHeight() const { return juce::roundToInt (11.0f * scale); }
};

// The editor's scale for a width: width / 1078 in single precision.
float editorScaleFor (int width);

// A base length in pixels at a scale: rounded on its own, ties to even.
int scaledLength (float baseLength, float scale);

// The layout at this size. secondRowFraction is how far the third row is open (0 to 1; it is laid
// out only above 0.01); secondRowExpanded places the row toggle button for the row's final state.
EditorLayout computeEditorLayout (int width, int height, float secondRowFraction, bool secondRowExpanded);

// The editor's base height with and without the third row.
constexpr int editorBaseWidth = 1078;
constexpr int editorBaseHeightCollapsed = 590;
constexpr int editorBaseHeightExpanded = 850;
