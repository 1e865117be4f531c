// The editor's layout at the four window sizes users pick (75, 100, 125 and 150 %), with and
// without the third row. The expected rectangles come from a separate reading of the layout rules
// (base lengths times width / 1078 in single precision, each rounded on its own with ties to
// even), not from the code under test, so a slip in either shows here.
#include "editor/EditorLayout.h"
#include "tests/EditorTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
    using Rect = juce::Rectangle<int>;
    using Getter = std::function<Rect (const EditorLayout&)>;

    // Maps each field name used in the expected tables to a getter that reads that rectangle out
    // of an EditorLayout. One loop can then check struct members and array elements alike. The map
    // is built once, on the first call, as a function-local static.
    const std::map<std::string, Getter>& fields()
    {
// FIELD stringizes its argument, so each key is the member path exactly as written, dots and
// brackets included. The strings in sizes() must match it character for character.
#define FIELD(path) { #path, [] (const EditorLayout& l) { return l.path; } }
        // Only the listed paths can be looked up by name; other rectangles, such as stages 1 to 5
        // or the middle level read-outs, are covered by the direct checks further down.
        static const std::map<std::string, Getter> table {
            FIELD (masterBypass), FIELD (invertPolarity), FIELD (undo), FIELD (redo), FIELD (presetBox), FIELD (presetSave),
            FIELD (presetLoad), FIELD (abToggle), FIELD (abCopy), FIELD (settings), FIELD (help), FIELD (oversample),
            FIELD (subLpf), FIELD (modelSelector),
            FIELD (inputTrim.knob), FIELD (inputTrim.caption), FIELD (inputTrim.controls[0]), FIELD (inputTrim.controls[2]),
            FIELD (outputTrim.knob), FIELD (outputTrim.controls[1]),
            FIELD (rmsMeter), FIELD (levelReadouts[0]), FIELD (levelReadouts[3]), FIELD (rmsInCaption), FIELD (peakArea),
            FIELD (peakLabels[0]), FIELD (peakLabels[1]), FIELD (inCaption), FIELD (outCaption),
            FIELD (stages[0].knob), FIELD (stages[0].caption), FIELD (stages[0].controls[0]), FIELD (stages[0].controls[2]),
            FIELD (stages[3].controls[1]), FIELD (stages[6].knob), FIELD (stages[6].controls[0]),
            FIELD (rowToggle), FIELD (home), FIELD (productBy), FIELD (cpuLabel), FIELD (cpuBar), FIELD (cpuValue),
            FIELD (dryWetBar), FIELD (dryWetLabel), FIELD (dryWetValue), FIELD (gainReductionLabel), FIELD (gainReductionBar),
            FIELD (ceilingBar), FIELD (ceilingLabel), FIELD (ceilingValue), FIELD (title),
            FIELD (secondRowKnobs[0].firstKnob), FIELD (secondRowKnobs[0].firstCaption), FIELD (secondRowKnobs[0].secondKnob),
            FIELD (secondRowKnobs[1].secondCaption), FIELD (secondRowKnobs[2].firstKnob), FIELD (eqOverlay), FIELD (clipOverlay),
        };
#undef FIELD
        return table;
    }

    // One expected rectangle: field is a key of fields(), and bounds holds the x, y, width and
    // height the layout must give it.
    struct Expected
    {
        const char* field;
        Rect bounds;
    };

    // One window case: the pixel size passed to computeEditorLayout, whether the third row is
    // open, and the rectangles to check at that size.
    struct Size
    {
        int width, height;
        // When true, the case is computed fully open and also lists second-row knobs and both
        // overlays; when false, those fields are left unchecked.
        bool thirdRow;
        std::vector<Expected> rects;
    };

    // There are eight cases, a closed and an open window at each of the widths 808, 1078, 1348 and
    // 1617. These widths are 1078 times 0.75, 1.25 and 1.5 with ties to even, so 808.5 gives 808
    // and 1347.5 gives 1348. The heights are 590 closed and 850 open, scaled the same way: 442.5
    // gives 442, 637.5 gives 638, 737.5 gives 738 and 1062.5 gives 1062.
    const std::vector<Size>& sizes()
    {
        // Within one width, every rectangle from the header down to the stage controls is the same
        // closed and open, except rowToggle (387 against 384 at 808). The bottom bar keeps a fixed
        // distance from the window's lower edge: 416 = 442 - 26 and 612 = 638 - 26 at 808, 556 =
        // 590 - 34 at 1078. In every case the title runs from productBy's right edge to
        // ceilingBar's left, 148 + 434 = 582 at 1078.
        static const std::vector<Size> table {
    { 808, 442, false, {
        { "masterBypass", { 7, 4, 25, 22 } },
        { "invertPolarity", { 34, 4, 25, 22 } },
        { "undo", { 67, 4, 25, 22 } },
        { "redo", { 94, 4, 25, 22 } },
        { "presetBox", { 127, 4, 148, 22 } },
        { "presetSave", { 283, 4, 25, 22 } },
        { "presetLoad", { 310, 4, 25, 22 } },
        { "abToggle", { 343, 4, 43, 22 } },
        { "abCopy", { 388, 4, 32, 22 } },
        { "settings", { 781, 4, 20, 22 } },
        { "help", { 759, 4, 20, 22 } },
        { "oversample", { 733, 4, 24, 22 } },
        { "subLpf", { 669, 4, 47, 22 } },
        { "modelSelector", { 444, 4, 208, 22 } },
        { "inputTrim.knob", { 18, 56, 89, 61 } },
        { "inputTrim.caption", { 18, 123, 89, 13 } },
        { "inputTrim.controls[0]", { 19, 140, 87, 19 } },
        { "inputTrim.controls[2]", { 19, 184, 87, 19 } },
        { "outputTrim.knob", { 696, 56, 89, 61 } },
        { "outputTrim.controls[1]", { 697, 162, 87, 19 } },
        { "rmsMeter", { 119, 37, 565, 150 } },
        { "levelReadouts[0]", { 187, 37, 39, 19 } },
        { "levelReadouts[3]", { 577, 37, 39, 19 } },
        { "rmsInCaption", { 211, 193, 42, 10 } },
        { "peakArea", { 351, 56, 101, 131 } },
        { "peakLabels[0]", { 364, 37, 36, 19 } },
        { "peakLabels[1]", { 402, 37, 36, 19 } },
        { "inCaption", { 369, 193, 27, 10 } },
        { "outCaption", { 408, 193, 27, 10 } },
        { "stages[0].knob", { 12, 231, 101, 61 } },
        { "stages[0].caption", { 12, 298, 101, 13 } },
        { "stages[0].controls[0]", { 13, 315, 99, 19 } },
        { "stages[0].controls[2]", { 13, 359, 99, 19 } },
        { "stages[3].controls[1]", { 352, 337, 99, 19 } },
        { "stages[6].knob", { 690, 231, 101, 61 } },
        { "stages[6].controls[0]", { 691, 315, 99, 19 } },
        { "rowToggle", { 389, 387, 30, 16 } },
        { "home", { 7, 416, 20, 22 } },
        { "productBy", { 28, 416, 82, 22 } },
        { "cpuLabel", { 662, 416, 22, 22 } },
        { "cpuBar", { 717, 417, 4, 20 } },
        { "cpuValue", { 684, 416, 30, 22 } },
        { "dryWetBar", { 572, 416, 75, 22 } },
        { "dryWetLabel", { 575, 416, 37, 22 } },
        { "dryWetValue", { 612, 416, 32, 22 } },
        { "gainReductionLabel", { 516, 416, 34, 22 } },
        { "gainReductionBar", { 553, 417, 4, 20 } },
        { "ceilingBar", { 438, 416, 75, 22 } },
        { "ceilingLabel", { 441, 416, 31, 22 } },
        { "ceilingValue", { 472, 416, 38, 22 } },
        { "title", { 110, 416, 328, 22 } },
    } },
    { 808, 638, true, {
        { "masterBypass", { 7, 4, 25, 22 } },
        { "invertPolarity", { 34, 4, 25, 22 } },
        { "undo", { 67, 4, 25, 22 } },
        { "redo", { 94, 4, 25, 22 } },
        { "presetBox", { 127, 4, 148, 22 } },
        { "presetSave", { 283, 4, 25, 22 } },
        { "presetLoad", { 310, 4, 25, 22 } },
        { "abToggle", { 343, 4, 43, 22 } },
        { "abCopy", { 388, 4, 32, 22 } },
        { "settings", { 781, 4, 20, 22 } },
        { "help", { 759, 4, 20, 22 } },
        { "oversample", { 733, 4, 24, 22 } },
        { "subLpf", { 669, 4, 47, 22 } },
        { "modelSelector", { 444, 4, 208, 22 } },
        { "inputTrim.knob", { 18, 56, 89, 61 } },
        { "inputTrim.caption", { 18, 123, 89, 13 } },
        { "inputTrim.controls[0]", { 19, 140, 87, 19 } },
        { "inputTrim.controls[2]", { 19, 184, 87, 19 } },
        { "outputTrim.knob", { 696, 56, 89, 61 } },
        { "outputTrim.controls[1]", { 697, 162, 87, 19 } },
        { "rmsMeter", { 119, 37, 565, 150 } },
        { "levelReadouts[0]", { 187, 37, 39, 19 } },
        { "levelReadouts[3]", { 577, 37, 39, 19 } },
        { "rmsInCaption", { 211, 193, 42, 10 } },
        { "peakArea", { 351, 56, 101, 131 } },
        { "peakLabels[0]", { 364, 37, 36, 19 } },
        { "peakLabels[1]", { 402, 37, 36, 19 } },
        { "inCaption", { 369, 193, 27, 10 } },
        { "outCaption", { 408, 193, 27, 10 } },
        { "stages[0].knob", { 12, 231, 101, 61 } },
        { "stages[0].caption", { 12, 298, 101, 13 } },
        { "stages[0].controls[0]", { 13, 315, 99, 19 } },
        { "stages[0].controls[2]", { 13, 359, 99, 19 } },
        { "stages[3].controls[1]", { 352, 337, 99, 19 } },
        { "stages[6].knob", { 690, 231, 101, 61 } },
        { "stages[6].controls[0]", { 691, 315, 99, 19 } },
        { "rowToggle", { 389, 384, 30, 16 } },
        { "home", { 7, 612, 20, 22 } },
        { "productBy", { 28, 612, 82, 22 } },
        { "cpuLabel", { 662, 612, 22, 22 } },
        { "cpuBar", { 717, 613, 4, 20 } },
        { "cpuValue", { 684, 612, 30, 22 } },
        { "dryWetBar", { 572, 612, 75, 22 } },
        { "dryWetLabel", { 575, 612, 37, 22 } },
        { "dryWetValue", { 612, 612, 32, 22 } },
        { "gainReductionLabel", { 516, 612, 34, 22 } },
        { "gainReductionBar", { 553, 613, 4, 20 } },
        { "ceilingBar", { 438, 612, 75, 22 } },
        { "ceilingLabel", { 441, 612, 31, 22 } },
        { "ceilingValue", { 472, 612, 38, 22 } },
        { "title", { 110, 612, 328, 22 } },
        { "secondRowKnobs[0].firstKnob", { 12, 407, 101, 61 } },
        { "secondRowKnobs[0].firstCaption", { 12, 474, 101, 13 } },
        { "secondRowKnobs[0].secondKnob", { 12, 491, 101, 61 } },
        { "secondRowKnobs[1].secondCaption", { 125, 558, 101, 13 } },
        { "secondRowKnobs[2].firstKnob", { 464, 407, 101, 61 } },
        { "eqOverlay", { 225, 394, 240, 190 } },
        { "clipOverlay", { 564, 394, 240, 190 } },
    } },
    { 1078, 590, false, {
        { "masterBypass", { 10, 6, 32, 28 } },
        { "invertPolarity", { 46, 6, 32, 28 } },
        { "undo", { 90, 6, 32, 28 } },
        { "redo", { 126, 6, 32, 28 } },
        { "presetBox", { 170, 6, 196, 28 } },
        { "presetSave", { 378, 6, 32, 28 } },
        { "presetLoad", { 414, 6, 32, 28 } },
        { "abToggle", { 458, 6, 56, 28 } },
        { "abCopy", { 518, 6, 41, 28 } },
        { "settings", { 1042, 6, 26, 28 } },
        { "help", { 1012, 6, 26, 28 } },
        { "oversample", { 977, 6, 31, 28 } },
        { "subLpf", { 892, 6, 61, 28 } },
        { "modelSelector", { 592, 6, 276, 28 } },
        { "inputTrim.knob", { 24, 76, 119, 82 } },
        { "inputTrim.caption", { 24, 166, 119, 18 } },
        { "inputTrim.controls[0]", { 26, 190, 115, 26 } },
        { "inputTrim.controls[2]", { 26, 250, 115, 26 } },
        { "outputTrim.knob", { 930, 76, 119, 82 } },
        { "outputTrim.controls[1]", { 932, 220, 115, 26 } },
        { "rmsMeter", { 159, 50, 755, 204 } },
        { "levelReadouts[0]", { 250, 50, 52, 26 } },
        { "levelReadouts[3]", { 771, 50, 52, 26 } },
        { "rmsInCaption", { 282, 262, 56, 14 } },
        { "peakArea", { 469, 76, 135, 178 } },
        { "peakLabels[0]", { 486, 50, 48, 26 } },
        { "peakLabels[1]", { 538, 50, 48, 26 } },
        { "inCaption", { 492, 262, 36, 14 } },
        { "outCaption", { 544, 262, 36, 14 } },
        { "stages[0].knob", { 16, 314, 135, 82 } },
        { "stages[0].caption", { 16, 404, 135, 18 } },
        { "stages[0].controls[0]", { 18, 428, 131, 26 } },
        { "stages[0].controls[2]", { 18, 488, 131, 26 } },
        { "stages[3].controls[1]", { 471, 458, 131, 26 } },
        { "stages[6].knob", { 922, 314, 135, 82 } },
        { "stages[6].controls[0]", { 924, 428, 131, 26 } },
        { "rowToggle", { 519, 521, 40, 22 } },
        { "home", { 10, 556, 26, 28 } },
        { "productBy", { 38, 556, 110, 28 } },
        { "cpuLabel", { 882, 556, 30, 28 } },
        { "cpuBar", { 956, 558, 6, 24 } },
        { "cpuValue", { 912, 556, 40, 28 } },
        { "dryWetBar", { 762, 556, 100, 28 } },
        { "dryWetLabel", { 766, 556, 50, 28 } },
        { "dryWetValue", { 816, 556, 42, 28 } },
        { "gainReductionLabel", { 686, 556, 46, 28 } },
        { "gainReductionBar", { 736, 558, 6, 24 } },
        { "ceilingBar", { 582, 556, 100, 28 } },
        { "ceilingLabel", { 586, 556, 42, 28 } },
        { "ceilingValue", { 628, 556, 50, 28 } },
        { "title", { 148, 556, 434, 28 } },
    } },
    { 1078, 850, true, {
        { "masterBypass", { 10, 6, 32, 28 } },
        { "invertPolarity", { 46, 6, 32, 28 } },
        { "undo", { 90, 6, 32, 28 } },
        { "redo", { 126, 6, 32, 28 } },
        { "presetBox", { 170, 6, 196, 28 } },
        { "presetSave", { 378, 6, 32, 28 } },
        { "presetLoad", { 414, 6, 32, 28 } },
        { "abToggle", { 458, 6, 56, 28 } },
        { "abCopy", { 518, 6, 41, 28 } },
        { "settings", { 1042, 6, 26, 28 } },
        { "help", { 1012, 6, 26, 28 } },
        { "oversample", { 977, 6, 31, 28 } },
        { "subLpf", { 892, 6, 61, 28 } },
        { "modelSelector", { 592, 6, 276, 28 } },
        { "inputTrim.knob", { 24, 76, 119, 82 } },
        { "inputTrim.caption", { 24, 166, 119, 18 } },
        { "inputTrim.controls[0]", { 26, 190, 115, 26 } },
        { "inputTrim.controls[2]", { 26, 250, 115, 26 } },
        { "outputTrim.knob", { 930, 76, 119, 82 } },
        { "outputTrim.controls[1]", { 932, 220, 115, 26 } },
        { "rmsMeter", { 159, 50, 755, 204 } },
        { "levelReadouts[0]", { 250, 50, 52, 26 } },
        { "levelReadouts[3]", { 771, 50, 52, 26 } },
        { "rmsInCaption", { 282, 262, 56, 14 } },
        { "peakArea", { 469, 76, 135, 178 } },
        { "peakLabels[0]", { 486, 50, 48, 26 } },
        { "peakLabels[1]", { 538, 50, 48, 26 } },
        { "inCaption", { 492, 262, 36, 14 } },
        { "outCaption", { 544, 262, 36, 14 } },
        { "stages[0].knob", { 16, 314, 135, 82 } },
        { "stages[0].caption", { 16, 404, 135, 18 } },
        { "stages[0].controls[0]", { 18, 428, 131, 26 } },
        { "stages[0].controls[2]", { 18, 488, 131, 26 } },
        { "stages[3].controls[1]", { 471, 458, 131, 26 } },
        { "stages[6].knob", { 922, 314, 135, 82 } },
        { "stages[6].controls[0]", { 924, 428, 131, 26 } },
        { "rowToggle", { 519, 522, 40, 22 } },
        { "home", { 10, 816, 26, 28 } },
        { "productBy", { 38, 816, 110, 28 } },
        { "cpuLabel", { 882, 816, 30, 28 } },
        { "cpuBar", { 956, 818, 6, 24 } },
        { "cpuValue", { 912, 816, 40, 28 } },
        { "dryWetBar", { 762, 816, 100, 28 } },
        { "dryWetLabel", { 766, 816, 50, 28 } },
        { "dryWetValue", { 816, 816, 42, 28 } },
        { "gainReductionLabel", { 686, 816, 46, 28 } },
        { "gainReductionBar", { 736, 818, 6, 24 } },
        { "ceilingBar", { 582, 816, 100, 28 } },
        { "ceilingLabel", { 586, 816, 42, 28 } },
        { "ceilingValue", { 628, 816, 50, 28 } },
        { "title", { 148, 816, 434, 28 } },
        { "secondRowKnobs[0].firstKnob", { 16, 554, 135, 82 } },
        { "secondRowKnobs[0].firstCaption", { 16, 644, 135, 18 } },
        { "secondRowKnobs[0].secondKnob", { 16, 668, 135, 82 } },
        { "secondRowKnobs[1].secondCaption", { 167, 758, 135, 18 } },
        { "secondRowKnobs[2].firstKnob", { 620, 554, 135, 82 } },
        { "eqOverlay", { 300, 536, 322, 258 } },
        { "clipOverlay", { 753, 536, 322, 258 } },
    } },
    { 1348, 738, false, {
        { "masterBypass", { 13, 8, 39, 34 } },
        { "invertPolarity", { 58, 8, 39, 34 } },
        { "undo", { 113, 8, 39, 34 } },
        { "redo", { 158, 8, 39, 34 } },
        { "presetBox", { 213, 8, 244, 34 } },
        { "presetSave", { 473, 8, 39, 34 } },
        { "presetLoad", { 518, 8, 39, 34 } },
        { "abToggle", { 573, 8, 69, 34 } },
        { "abCopy", { 648, 8, 50, 34 } },
        { "settings", { 1303, 8, 32, 34 } },
        { "help", { 1265, 8, 32, 34 } },
        { "oversample", { 1221, 8, 38, 34 } },
        { "subLpf", { 1115, 8, 75, 34 } },
        { "modelSelector", { 740, 8, 344, 34 } },
        { "inputTrim.knob", { 30, 96, 149, 103 } },
        { "inputTrim.caption", { 30, 209, 149, 23 } },
        { "inputTrim.controls[0]", { 33, 240, 143, 33 } },
        { "inputTrim.controls[2]", { 33, 316, 143, 33 } },
        { "outputTrim.knob", { 1164, 96, 149, 103 } },
        { "outputTrim.controls[1]", { 1167, 278, 143, 33 } },
        { "rmsMeter", { 199, 63, 945, 258 } },
        { "levelReadouts[0]", { 313, 63, 65, 33 } },
        { "levelReadouts[3]", { 965, 63, 65, 33 } },
        { "rmsInCaption", { 353, 331, 70, 18 } },
        { "peakArea", { 587, 96, 169, 225 } },
        { "peakLabels[0]", { 608, 63, 60, 33 } },
        { "peakLabels[1]", { 674, 63, 60, 33 } },
        { "inCaption", { 617, 331, 45, 18 } },
        { "outCaption", { 682, 331, 45, 18 } },
        { "stages[0].knob", { 20, 397, 169, 103 } },
        { "stages[0].caption", { 20, 510, 169, 23 } },
        { "stages[0].controls[0]", { 23, 541, 163, 33 } },
        { "stages[0].controls[2]", { 23, 617, 163, 33 } },
        { "stages[3].controls[1]", { 590, 579, 163, 33 } },
        { "stages[6].knob", { 1154, 397, 169, 103 } },
        { "stages[6].controls[0]", { 1157, 541, 163, 33 } },
        { "rowToggle", { 649, 655, 50, 28 } },
        { "home", { 13, 696, 32, 34 } },
        { "productBy", { 48, 696, 138, 34 } },
        { "cpuLabel", { 1102, 696, 38, 34 } },
        { "cpuBar", { 1195, 699, 8, 28 } },
        { "cpuValue", { 1140, 696, 50, 34 } },
        { "dryWetBar", { 952, 696, 125, 34 } },
        { "dryWetLabel", { 957, 696, 63, 34 } },
        { "dryWetValue", { 1020, 696, 52, 34 } },
        { "gainReductionLabel", { 856, 696, 58, 34 } },
        { "gainReductionBar", { 919, 699, 8, 28 } },
        { "ceilingBar", { 726, 696, 125, 34 } },
        { "ceilingLabel", { 731, 696, 53, 34 } },
        { "ceilingValue", { 784, 696, 62, 34 } },
        { "title", { 186, 696, 540, 34 } },
    } },
    { 1348, 1062, true, {
        { "masterBypass", { 13, 8, 39, 34 } },
        { "invertPolarity", { 58, 8, 39, 34 } },
        { "undo", { 113, 8, 39, 34 } },
        { "redo", { 158, 8, 39, 34 } },
        { "presetBox", { 213, 8, 244, 34 } },
        { "presetSave", { 473, 8, 39, 34 } },
        { "presetLoad", { 518, 8, 39, 34 } },
        { "abToggle", { 573, 8, 69, 34 } },
        { "abCopy", { 648, 8, 50, 34 } },
        { "settings", { 1303, 8, 32, 34 } },
        { "help", { 1265, 8, 32, 34 } },
        { "oversample", { 1221, 8, 38, 34 } },
        { "subLpf", { 1115, 8, 75, 34 } },
        { "modelSelector", { 740, 8, 344, 34 } },
        { "inputTrim.knob", { 30, 96, 149, 103 } },
        { "inputTrim.caption", { 30, 209, 149, 23 } },
        { "inputTrim.controls[0]", { 33, 240, 143, 33 } },
        { "inputTrim.controls[2]", { 33, 316, 143, 33 } },
        { "outputTrim.knob", { 1164, 96, 149, 103 } },
        { "outputTrim.controls[1]", { 1167, 278, 143, 33 } },
        { "rmsMeter", { 199, 63, 945, 258 } },
        { "levelReadouts[0]", { 313, 63, 65, 33 } },
        { "levelReadouts[3]", { 965, 63, 65, 33 } },
        { "rmsInCaption", { 353, 331, 70, 18 } },
        { "peakArea", { 587, 96, 169, 225 } },
        { "peakLabels[0]", { 608, 63, 60, 33 } },
        { "peakLabels[1]", { 674, 63, 60, 33 } },
        { "inCaption", { 617, 331, 45, 18 } },
        { "outCaption", { 682, 331, 45, 18 } },
        { "stages[0].knob", { 20, 397, 169, 103 } },
        { "stages[0].caption", { 20, 510, 169, 23 } },
        { "stages[0].controls[0]", { 23, 541, 163, 33 } },
        { "stages[0].controls[2]", { 23, 617, 163, 33 } },
        { "stages[3].controls[1]", { 590, 579, 163, 33 } },
        { "stages[6].knob", { 1154, 397, 169, 103 } },
        { "stages[6].controls[0]", { 1157, 541, 163, 33 } },
        { "rowToggle", { 649, 660, 50, 28 } },
        { "home", { 13, 1020, 32, 34 } },
        { "productBy", { 48, 1020, 138, 34 } },
        { "cpuLabel", { 1102, 1020, 38, 34 } },
        { "cpuBar", { 1195, 1023, 8, 28 } },
        { "cpuValue", { 1140, 1020, 50, 34 } },
        { "dryWetBar", { 952, 1020, 125, 34 } },
        { "dryWetLabel", { 957, 1020, 63, 34 } },
        { "dryWetValue", { 1020, 1020, 52, 34 } },
        { "gainReductionLabel", { 856, 1020, 58, 34 } },
        { "gainReductionBar", { 919, 1023, 8, 28 } },
        { "ceilingBar", { 726, 1020, 125, 34 } },
        { "ceilingLabel", { 731, 1020, 53, 34 } },
        { "ceilingValue", { 784, 1020, 62, 34 } },
        { "title", { 186, 1020, 540, 34 } },
        { "secondRowKnobs[0].firstKnob", { 20, 701, 169, 103 } },
        { "secondRowKnobs[0].firstCaption", { 20, 814, 169, 23 } },
        { "secondRowKnobs[0].secondKnob", { 20, 845, 169, 103 } },
        { "secondRowKnobs[1].secondCaption", { 209, 958, 169, 23 } },
        { "secondRowKnobs[2].firstKnob", { 776, 701, 169, 103 } },
        { "eqOverlay", { 375, 678, 404, 326 } },
        { "clipOverlay", { 942, 678, 404, 326 } },
    } },
    { 1617, 885, false, {
        { "masterBypass", { 15, 9, 48, 42 } },
        { "invertPolarity", { 69, 9, 48, 42 } },
        { "undo", { 135, 9, 48, 42 } },
        { "redo", { 189, 9, 48, 42 } },
        { "presetBox", { 255, 9, 294, 42 } },
        { "presetSave", { 567, 9, 48, 42 } },
        { "presetLoad", { 621, 9, 48, 42 } },
        { "abToggle", { 687, 9, 84, 42 } },
        { "abCopy", { 777, 9, 62, 42 } },
        { "settings", { 1563, 9, 39, 42 } },
        { "help", { 1518, 9, 39, 42 } },
        { "oversample", { 1466, 9, 46, 42 } },
        { "subLpf", { 1338, 9, 92, 42 } },
        { "modelSelector", { 888, 9, 414, 42 } },
        { "inputTrim.knob", { 36, 114, 179, 123 } },
        { "inputTrim.caption", { 36, 249, 179, 27 } },
        { "inputTrim.controls[0]", { 39, 285, 173, 39 } },
        { "inputTrim.controls[2]", { 39, 375, 173, 39 } },
        { "outputTrim.knob", { 1398, 114, 179, 123 } },
        { "outputTrim.controls[1]", { 1401, 330, 173, 39 } },
        { "rmsMeter", { 239, 75, 1135, 306 } },
        { "levelReadouts[0]", { 376, 75, 78, 39 } },
        { "levelReadouts[3]", { 1159, 75, 78, 39 } },
        { "rmsInCaption", { 424, 393, 84, 21 } },
        { "peakArea", { 705, 114, 203, 267 } },
        { "peakLabels[0]", { 731, 75, 72, 39 } },
        { "peakLabels[1]", { 809, 75, 72, 39 } },
        { "inCaption", { 741, 393, 54, 21 } },
        { "outCaption", { 819, 393, 54, 21 } },
        { "stages[0].knob", { 24, 471, 203, 123 } },
        { "stages[0].caption", { 24, 606, 203, 27 } },
        { "stages[0].controls[0]", { 27, 642, 197, 39 } },
        { "stages[0].controls[2]", { 27, 732, 197, 39 } },
        { "stages[3].controls[1]", { 708, 687, 197, 39 } },
        { "stages[6].knob", { 1386, 471, 203, 123 } },
        { "stages[6].controls[0]", { 1389, 642, 197, 39 } },
        { "rowToggle", { 778, 782, 60, 33 } },
        { "home", { 15, 834, 39, 42 } },
        { "productBy", { 57, 834, 165, 42 } },
        { "cpuLabel", { 1323, 834, 45, 42 } },
        { "cpuBar", { 1434, 837, 9, 36 } },
        { "cpuValue", { 1368, 834, 60, 42 } },
        { "dryWetBar", { 1143, 834, 150, 42 } },
        { "dryWetLabel", { 1149, 834, 75, 42 } },
        { "dryWetValue", { 1224, 834, 63, 42 } },
        { "gainReductionLabel", { 1029, 834, 69, 42 } },
        { "gainReductionBar", { 1104, 837, 9, 36 } },
        { "ceilingBar", { 873, 834, 150, 42 } },
        { "ceilingLabel", { 879, 834, 63, 42 } },
        { "ceilingValue", { 942, 834, 75, 42 } },
        { "title", { 222, 834, 651, 42 } },
    } },
    { 1617, 1275, true, {
        { "masterBypass", { 15, 9, 48, 42 } },
        { "invertPolarity", { 69, 9, 48, 42 } },
        { "undo", { 135, 9, 48, 42 } },
        { "redo", { 189, 9, 48, 42 } },
        { "presetBox", { 255, 9, 294, 42 } },
        { "presetSave", { 567, 9, 48, 42 } },
        { "presetLoad", { 621, 9, 48, 42 } },
        { "abToggle", { 687, 9, 84, 42 } },
        { "abCopy", { 777, 9, 62, 42 } },
        { "settings", { 1563, 9, 39, 42 } },
        { "help", { 1518, 9, 39, 42 } },
        { "oversample", { 1466, 9, 46, 42 } },
        { "subLpf", { 1338, 9, 92, 42 } },
        { "modelSelector", { 888, 9, 414, 42 } },
        { "inputTrim.knob", { 36, 114, 179, 123 } },
        { "inputTrim.caption", { 36, 249, 179, 27 } },
        { "inputTrim.controls[0]", { 39, 285, 173, 39 } },
        { "inputTrim.controls[2]", { 39, 375, 173, 39 } },
        { "outputTrim.knob", { 1398, 114, 179, 123 } },
        { "outputTrim.controls[1]", { 1401, 330, 173, 39 } },
        { "rmsMeter", { 239, 75, 1135, 306 } },
        { "levelReadouts[0]", { 376, 75, 78, 39 } },
        { "levelReadouts[3]", { 1159, 75, 78, 39 } },
        { "rmsInCaption", { 424, 393, 84, 21 } },
        { "peakArea", { 705, 114, 203, 267 } },
        { "peakLabels[0]", { 731, 75, 72, 39 } },
        { "peakLabels[1]", { 809, 75, 72, 39 } },
        { "inCaption", { 741, 393, 54, 21 } },
        { "outCaption", { 819, 393, 54, 21 } },
        { "stages[0].knob", { 24, 471, 203, 123 } },
        { "stages[0].caption", { 24, 606, 203, 27 } },
        { "stages[0].controls[0]", { 27, 642, 197, 39 } },
        { "stages[0].controls[2]", { 27, 732, 197, 39 } },
        { "stages[3].controls[1]", { 708, 687, 197, 39 } },
        { "stages[6].knob", { 1386, 471, 203, 123 } },
        { "stages[6].controls[0]", { 1389, 642, 197, 39 } },
        { "rowToggle", { 778, 783, 60, 33 } },
        { "home", { 15, 1224, 39, 42 } },
        { "productBy", { 57, 1224, 165, 42 } },
        { "cpuLabel", { 1323, 1224, 45, 42 } },
        { "cpuBar", { 1434, 1227, 9, 36 } },
        { "cpuValue", { 1368, 1224, 60, 42 } },
        { "dryWetBar", { 1143, 1224, 150, 42 } },
        { "dryWetLabel", { 1149, 1224, 75, 42 } },
        { "dryWetValue", { 1224, 1224, 63, 42 } },
        { "gainReductionLabel", { 1029, 1224, 69, 42 } },
        { "gainReductionBar", { 1104, 1227, 9, 36 } },
        { "ceilingBar", { 873, 1224, 150, 42 } },
        { "ceilingLabel", { 879, 1224, 63, 42 } },
        { "ceilingValue", { 942, 1224, 75, 42 } },
        { "title", { 222, 1224, 651, 42 } },
        { "secondRowKnobs[0].firstKnob", { 24, 831, 203, 123 } },
        { "secondRowKnobs[0].firstCaption", { 24, 966, 203, 27 } },
        { "secondRowKnobs[0].secondKnob", { 24, 1002, 203, 123 } },
        { "secondRowKnobs[1].secondCaption", { 251, 1137, 203, 27 } },
        { "secondRowKnobs[2].firstKnob", { 932, 831, 203, 123 } },
        { "eqOverlay", { 451, 804, 484, 387 } },
        { "clipOverlay", { 1132, 804, 484, 387 } },
    } },
        };
        return table;
    }

    juce::String describeSize (const Size& size)
    {
        // Renders a case as width x height for failure messages, for example 808x442.
        return juce::String (size.width) + "x" + juce::String (size.height);
    }
}

TEST (EditorLayout, EveryRectangleAtTheFourScalesWithAndWithoutTheThirdRow)
{
    // Each case gets its own layout; a mismatch is reported and the loop goes on, so one run lists
    // every wrong rectangle.
    for (const auto& size : sizes())
    {
        // The third argument is how far the third row is open, from 0 to 1, and the fourth is its
        // flag; these cases hold only the two ends, 0 with false and 1 with true.
        const auto layout = computeEditorLayout (size.width, size.height, size.thirdRow ? 1.0f : 0.0f, size.thirdRow);

        for (const auto& expected : size.rects)
        {
            const auto found = fields().find (expected.field);
            // ASSERT ends the test at an unknown name before end() would be dereferenced below.
            ASSERT_NE (found, fields().end()) << expected.field;
            // The message names both size and field, since most fields are checked in all eight
            // cases.
            EXPECT_EQ (found->second (layout), expected.bounds) << describeSize (size) << " " << expected.field;
        }
    }
}

TEST (EditorLayout, FiguresOfTheDesignAtFullAndOneAndAHalfScale)
{
    // This is the base size, 1078 by 590 with the row closed, where the scale is 1078 / 1078 = 1.
    const auto base = computeEditorLayout (1078, 590, 0.0f, false);
    // The column width comes from integer division: (1078 - 2 × 8) / 7 = 1062 / 7 = 151, with 5
    // pixels left over at the right, as in the remainder test below.
    EXPECT_EQ (base.columnWidth, 151);
    EXPECT_EQ (base.rowY[0], 50);
    // The first row spans 50 to 276 and the second starts at 314, a gap of 38; 314 is also the y
    // of every stage knob in the table.
    EXPECT_EQ (base.rowHeight[0], 226);
    EXPECT_EQ (base.rowY[1], 314);
    // The second row ends at 314 + 230 = 544, where the gap above the third row begins when it
    // opens.
    EXPECT_EQ (base.rowHeight[1], 230);
    EXPECT_FALSE (base.hasThirdRow);
    EXPECT_EQ (base.decorationMargin, 30);
    // meterGap is a float; here it equals the integer column width, 151.
    EXPECT_EQ (base.meterGap, 151.0f);
    // Stage knobs step one column at a time: stage 0 at 16, stage 1 at 16 + 151 = 167, and stage 6
    // at 16 + 6 × 151 = 922. Each knob is 135 wide, 8 in from either side of its column. The
    // controls below sit 2 further in, at 18 and 131 wide, and step down 30 (428, 458, 488): a
    // 26-tall control plus a gap of 4.
    EXPECT_EQ (base.stages[1].knob, Rect (167, 314, 135, 82));
    // Four columns over gives 16 + 4 × 151 = 620, the same x as secondRowKnobs[2].firstKnob in the
    // open case.
    EXPECT_EQ (base.stages[4].knob, Rect (620, 314, 135, 82));

    // Fully open at 850, the gap above the third row has reached 10. So rowY[2] = 544 + 10 = 554
    // and rowHeight[2] = 850 - 100 - 226 - 38 - 230 - 10 = 246, the same sum the half-open case
    // below works with a gap of 7.
    const auto expanded = computeEditorLayout (1078, 850, 1.0f, true);
    EXPECT_EQ (expanded.rowY[2], 554);
    EXPECT_EQ (expanded.rowHeight[2], 246);
    // Open, the row toggle is at 522, one pixel lower than the 521 of the closed base case.
    EXPECT_EQ (expanded.rowToggle, Rect (519, 522, 40, 22));

    const auto large = computeEditorLayout (1617, 885, 0.0f, false);
    // At 1617 the scale is 1617 / 1078 = 1.5 exactly, and masterBypass is the base 10, 6, 32, 28
    // times 1.5.
    EXPECT_EQ (large.masterBypass, Rect (15, 9, 48, 42));
    // Not every rectangle scales like that: the base input knob is 119 wide and 1.5 × 119 = 178.5,
    // yet the layout gives 179, so the expected figures cannot be obtained by scaling base
    // rectangles.
    EXPECT_EQ (large.inputTrim.knob, Rect (36, 114, 179, 123));
    EXPECT_EQ (large.rmsMeter, Rect (239, 75, 1135, 306));
    // Open at 1275, the title keeps its closed x and width and sits at 1224 = 1275 - 51.
    EXPECT_EQ (computeEditorLayout (1617, 1275, 1.0f, true).title, Rect (222, 1224, 651, 42));

    // At the smallest size the header buttons are 25 by 22 and the Sub LPF font height is not
    // rounded.
    const auto small = computeEditorLayout (808, 442, 0.0f, false);
    // At about 0.7495, the base 32 by 28 would scale to roughly 24 by 21, yet the button is 25 by
    // 22.
    EXPECT_EQ (small.masterBypass.getWidth(), 25);
    EXPECT_EQ (small.masterBypass.getHeight(), 22);
    // The preset box starts at 127 after masterBypass, invertPolarity, undo and redo. At this size
    // they are 2 apart within each pair and 8 between pairs, against 4 and 12 at 1078.
    EXPECT_EQ (small.presetBox, Rect (127, 4, 148, 22));
    // The value equals 12 × 808 / 1078, about 8.9944, and the 18 asserted at 150 % in the font
    // test is 12 × 1.5; it is kept as a float.
    EXPECT_NEAR (small.subLpfFontHeight, 8.9944f, 1e-4f);
    // The read-out font height is a whole number, unlike the Sub LPF height above.
    EXPECT_EQ (small.valueReadoutFontHeight(), 8);
}

TEST (EditorLayout, ThirdRowGapFollowsTheAnimationAndLeavesLayoutWhenClosed)
{
    // While the row opens, the gap above it grows from 4 to 10 units and the row takes what is
    // left; at or below 1 % open the row is not laid out at all.
    const auto half = computeEditorLayout (1078, 720, 0.5f, true);
    // At 0.5 with the flag set, the row is laid out while partly open.
    EXPECT_TRUE (half.hasThirdRow);
    // The gap grows from 4 to 10 with the opening, so half open it is 4 + 0.5 × 6 = 7 below the
    // second row's end at 544.
    EXPECT_EQ (half.rowY[2], 314 + 230 + 7);
    // The row takes the rest of the window: 720 - 100 - 226 - 38 - 230 - 7 = 119.
    EXPECT_EQ (half.rowHeight[2], 720 - 100 - 226 - 38 - 230 - 7);

    const auto closing = computeEditorLayout (1078, 591, 0.01f, false);
    // At 0.01 with the flag false, nothing of the row is laid out.
    EXPECT_FALSE (closing.hasThirdRow);
    // The overlay rectangle is empty, the state the placement test also expects for a window whose
    // row never opened.
    EXPECT_TRUE (closing.eqOverlay.isEmpty());

    // A barely open row has no room: its knobs are squeezed to nothing, the overlays keep their
    // fixed panel height.
    const auto opening = computeEditorLayout (1078, 592, 0.02f, true);
    // At 0.02 the row is laid out, though the window is only 2 pixels taller than the closed 590.
    EXPECT_TRUE (opening.hasThirdRow);
    // The sum 592 - 100 - 226 - 38 - 230 minus a gap near 4.12 is about -6, and the row height
    // comes out as 0, not negative.
    EXPECT_EQ (opening.rowHeight[2], 0);
    // The knobs inside the row follow it down to zero height.
    EXPECT_EQ (opening.secondRowKnobs[0].firstKnob.getHeight(), 0);
    // The overlay stays 222 + 36 = 258 tall, the height it also has fully open at 1078 by 850, so
    // it does not shrink with the row.
    EXPECT_EQ (opening.eqOverlay.getHeight(), 222 + 36);
}

TEST (EditorLayout, ColumnRemainderStaysAtTheRightEnd)
{
    // 1100 - 16 = 1084 = 7 x 154 + 6: the columns keep their integer width from the left.
    const auto layout = computeEditorLayout (1100, 602, 0.0f, false);
    // u8 is 8 design units at this scale: 8 × 1100 / 1078 is about 8.16, which rounds to 8.
    const int u8 = scaledLength (8.0f, layout.scale);
    // The columns share the width inside the two margins by integer division, 1084 / 7 = 154, and
    // the 6 left over is not spread over them.
    EXPECT_EQ (layout.columnWidth, (1100 - 2 * u8) / 7);
    // The seventh column starts at 8 + 6 × 154 = 932 and its knob 8 further in, at 940.
    EXPECT_EQ (layout.stages[6].knob.getX(), u8 + 6 * layout.columnWidth + u8);
    // The last column ends at 8 + 7 × 154 = 1086, leaving the 6 spare pixels before the right
    // margin at 1100 - 8 = 1092.
    EXPECT_LT (layout.stages[6].knob.getRight() + u8, 1100 - u8);
}

TEST (EditorLayout, TheEditorPlacesEveryChildWhereTheLayoutSays)
{
    for (const auto& size : sizes())
    {
        // A new processor for each case, so the editor scale read back at the end comes only from
        // this case's editor.
        auto processor = makeProcessor();
        // The percent is rounded from editorScaleFor at the table's width, and the editor is
        // opened with it and the case's third-row flag; the window must then come out at exactly
        // the table's size.
        const int scale = juce::roundToInt (100.0f * editorScaleFor (size.width));
        auto editor = openEditor (*processor, { scale, size.thirdRow });
        EditorTestAccess e (*editor);
        // ASSERT rather than EXPECT: every rectangle below is computed for this size, so a wrong
        // window size would bury the real failure under dozens of mismatches.
        ASSERT_EQ (editor->getWidth(), size.width);
        ASSERT_EQ (editor->getHeight(), size.height);

        // The editor is compared with computeEditorLayout at the table test's arguments, so this
        // needs no literal rectangles and also covers fields the table leaves out.
        const auto layout = computeEditorLayout (size.width, size.height, size.thirdRow ? 1.0f : 0.0f, size.thirdRow);
        // Every child that has a rectangle in the layout is paired with it: the three controls
        // under each trim and stage knob in order 0, 1, 2, all four level read-outs, the captions,
        // the bottom bar and the resize corner, reached through get().
        const std::pair<juce::Component*, Rect> placed[] = {
            { &e.masterBypassButton(), layout.masterBypass }, { &e.invertPolarityButton(), layout.invertPolarity },
            { &e.undoButton(), layout.undo }, { &e.redoButton(), layout.redo }, { &e.presetBox(), layout.presetBox },
            { &e.saveButton(), layout.presetSave }, { &e.loadButton(), layout.presetLoad }, { &e.abToggle(), layout.abToggle },
            { &e.abCopyButton(), layout.abCopy }, { &e.settingsButton(), layout.settings }, { &e.helpButton(), layout.help },
            { &e.oversampleButton(), layout.oversample }, { &e.subLpfButton(), layout.subLpf },
            { &e.modelSelector(), layout.modelSelector },
            { &e.inputTrimKnob(), layout.inputTrim.knob }, { &e.inputTrimLabel(), layout.inputTrim.caption },
            { &e.compensateGainButton(), layout.inputTrim.controls[0] }, { &e.unityButton(), layout.inputTrim.controls[1] },
            { &e.bypassLinkedButton(), layout.inputTrim.controls[2] },
            { &e.outputTrimKnob(), layout.outputTrim.knob }, { &e.outputTrimLabel(), layout.outputTrim.caption },
            { &e.autoLevelButton(), layout.outputTrim.controls[0] }, { &e.clipPostOutputButton(), layout.outputTrim.controls[1] },
            { &e.deltaButton(), layout.outputTrim.controls[2] },
            { &e.rmsMeter(), layout.rmsMeter }, { &e.levelReadoutLabels()[0], layout.levelReadouts[0] },
            { &e.levelReadoutLabels()[1], layout.levelReadouts[1] }, { &e.levelReadoutLabels()[2], layout.levelReadouts[2] },
            { &e.levelReadoutLabels()[3], layout.levelReadouts[3] }, { &e.rmsInLabel(), layout.rmsInCaption },
            { &e.rmsOutLabel(), layout.rmsOutCaption }, { &e.peakArea(), layout.peakArea },
            { &e.peakLabels()[0], layout.peakLabels[0] }, { &e.peakLabels()[1], layout.peakLabels[1] },
            { &e.inLabel(), layout.inCaption }, { &e.outLabel(), layout.outCaption },
            { &e.tubeDriveKnob(), layout.stages[0].knob }, { &e.tubeDriveLabel(), layout.stages[0].caption },
            { &e.expansionMsToggle(), layout.stages[0].controls[0] }, { &e.tubeBypassButton(), layout.stages[0].controls[1] },
            { &e.tubeLinkButton(), layout.stages[0].controls[2] },
            { &e.transToleranceKnob(), layout.stages[1].knob }, { &e.transPatternToggle(), layout.stages[1].controls[0] },
            { &e.transBypassButton(), layout.stages[1].controls[1] }, { &e.transLinkButton(), layout.stages[1].controls[2] },
            { &e.lowShelfGainKnob(), layout.stages[2].knob }, { &e.lowShelfPreTransToggle(), layout.stages[2].controls[0] },
            { &e.lowShelfBypassButton(), layout.stages[2].controls[1] }, { &e.lowShelfLinkButton(), layout.stages[2].controls[2] },
            { &e.highShelfGainKnob(), layout.stages[3].knob }, { &e.highShelfPreTransToggle(), layout.stages[3].controls[0] },
            { &e.highShelfBypassButton(), layout.stages[3].controls[1] }, { &e.highShelfLinkButton(), layout.stages[3].controls[2] },
            { &e.analogClipToneKnob(), layout.stages[4].knob }, { &e.clipperPosToggle(), layout.stages[4].controls[0] },
            { &e.clipBypassButton(), layout.stages[4].controls[1] }, { &e.clipLinkButton(), layout.stages[4].controls[2] },
            { &e.hpfResonanceKnob(), layout.stages[5].knob }, { &e.hpfTightToggle(), layout.stages[5].controls[0] },
            { &e.hpfBypassButton(), layout.stages[5].controls[1] }, { &e.filterLinkButton(), layout.stages[5].controls[2] },
            { &e.lpfResonanceKnob(), layout.stages[6].knob }, { &e.lpfScaleBox(), layout.stages[6].controls[0] },
            { &e.lpfBypassButton(), layout.stages[6].controls[1] }, { &e.lpfLinkButton(), layout.stages[6].controls[2] },
            { &e.rowToggleButton(), layout.rowToggle },
            { &e.productByLabel(), layout.productBy }, { &e.cpuLabel(), layout.cpuLabel }, { &e.cpuBar(), layout.cpuBar },
            { &e.cpuValueLabel(), layout.cpuValue }, { &e.dryWetLabel(), layout.dryWetLabel },
            { &e.dryWetValueLabel(), layout.dryWetValue }, { &e.gainReductionLabel(), layout.gainReductionLabel },
            { &e.gainReductionBar(), layout.gainReductionBar }, { &e.ceilingLabel(), layout.ceilingLabel },
            { &e.ceilingValueLabel(), layout.ceilingValue }, { &e.titleLabel(), layout.title },
            { &e.homeButton(), layout.home }, { e.resizeCorner().get(), layout.resizeCorner },
        };

        // Each child's bounds, relative to its parent, must equal its rectangle exactly; the
        // message adds the child's name to the size.
        for (const auto& [component, bounds] : placed)
            EXPECT_EQ (component->getBounds(), bounds) << describeSize (size) << " " << component->getName();

        // The ceiling and dry/wet bars are checked through the areas the editor keeps for them,
        // not through a child's bounds.
        EXPECT_EQ (e.ceilingBarBounds(), layout.ceilingBar);
        EXPECT_EQ (e.dryWetBarBounds(), layout.dryWetBar);
        // The meter area the editor keeps is the peak area itself.
        EXPECT_EQ (e.meterArea(), layout.peakArea);
        // The decoration margin follows the layout too, 30 at 1078 by the test above.
        EXPECT_EQ (e.decorationMargin(), layout.decorationMargin);
        // The processor holds the percent the editor was opened at, read here with load().
        EXPECT_EQ (processor->editorScale.load(), scale);

        // Second-row knobs, their captions and the overlays have rectangles only when the row is
        // open, so only the open cases check them.
        if (size.thirdRow)
        {
            // Column 0 of the row holds analogExpansion above amplitudeLfo. At 1078 the caption
            // sits at 554 + 82 + 8 = 644 and the second knob at 644 + 18 + 6 = 668.
            EXPECT_EQ (e.analogExpansionKnob().getBounds(), layout.secondRowKnobs[0].firstKnob);
            EXPECT_EQ (e.amplitudeLfoKnob().getBounds(), layout.secondRowKnobs[0].secondKnob);
            EXPECT_EQ (e.amplitudeLfoLabel().getBounds(), layout.secondRowKnobs[0].secondCaption);
            // Column 1 holds the two hysteresis knobs; column 2 starts with analogClipChar, with
            // the clip symmetry caption under its second slot.
            EXPECT_EQ (e.hysteresisKnob().getBounds(), layout.secondRowKnobs[1].firstKnob);
            EXPECT_EQ (e.hysteresisBloomKnob().getBounds(), layout.secondRowKnobs[1].secondKnob);
            EXPECT_EQ (e.analogClipCharKnob().getBounds(), layout.secondRowKnobs[2].firstKnob);
            EXPECT_EQ (e.clipSymmetryLabel().getBounds(), layout.secondRowKnobs[2].secondCaption);
            // At 1078 both overlays are 322 by 258: the eq one at x 300, the clip one at x 753,
            // ending at 1075.
            EXPECT_EQ (e.eqResponseOverlay().getBounds(), layout.eqOverlay);
            EXPECT_EQ (e.clipCharOverlay().getBounds(), layout.clipOverlay);
        }
        else
        {
            // Laid out nowhere while the row was never open.
            EXPECT_TRUE (e.eqResponseOverlay().getBounds().isEmpty());
        }
    }
}

TEST (EditorLayout, FontsFollowTheScale)
{
    auto processor = makeProcessor();
    // Opened at 150 % with the third row closed.
    auto editor = openEditor (*processor, { 150, false });
    EditorTestAccess e (*editor);

    // The Sub LPF button carries its font height as a component property, read back as a double:
    // 18 at this scale.
    EXPECT_NEAR ((double) e.subLpfButton().getProperties()["fontHeight"], 18.0, 1e-4);
    EXPECT_EQ (e.valueReadoutFont().getHeight(), 16.0f);   // roundToInt (16.5) to even
    // The title, ceiling and caption fonts keep fractional heights, so the title stays at 16.5
    // while the read-out font was rounded to 16.
    EXPECT_NEAR (e.titleLabel().getFont().getHeight(), 16.5f, 1e-3f);
    EXPECT_NEAR (e.ceilingLabel().getFont().getHeight(), 15.0f, 1e-3f);
    EXPECT_NEAR (e.inLabel().getFont().getHeight(), 19.5f, 1e-3f);
    // The look and feel scales with the editor, to 1.5 here.
    EXPECT_NEAR (e.lookAndFeel().getScale(), 1.5f, 1e-5f);
    // The title sits behind every other child.
    EXPECT_EQ (editor->getChildComponent (0), &e.titleLabel());
}
