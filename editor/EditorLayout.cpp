#include "editor/EditorLayout.h"

float editorScaleFor (int width)
{
    return (float) width * 0.0009276438f;
}

int scaledLength (float baseLength, float scale)
{
    // The framework's rounding is ties-to-even, which the layout's tables rely on.
    return juce::roundToInt (baseLength * scale);
}

namespace
{
    using Rect = EditorLayout::Rect;

    // Slicing as the layout describes it: never more than what is left, never below zero.
    Rect takeLeft (Rect& r, int n)   { return r.removeFromLeft (juce::jmax (0, n)); }
    Rect takeRight (Rect& r, int n)  { return r.removeFromRight (juce::jmax (0, n)); }
    Rect takeTop (Rect& r, int n)    { return r.removeFromTop (juce::jmax (0, n)); }

    Rect reduce (Rect r, int dx, int dy)
    {
        const int w = juce::jmax (0, r.getWidth() - 2 * dx);
        const int h = juce::jmax (0, r.getHeight() - 2 * dy);
        return { r.getX() + dx, r.getY() + dy, w, h };
    }

    Rect nonNegative (int x, int y, int w, int h)
    {
        return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
    }
}

EditorLayout computeEditorLayout (int W, int H, float secondRowFraction, bool secondRowExpanded)
{
    EditorLayout L;
    const float s = editorScaleFor (W);
    auto u = [s] (float n) { return scaledLength (n, s); };

    L.scale = s;
    L.decorationMargin = u (30);

    //==============================================================================================
    // Header: slots from the left and from the right; every control is 2 units narrower than its
    // slot, gaps stay empty, and the middle between the copy button and the model selector too.
    {
        auto header = reduce (Rect (0, 0, W, H).removeFromTop (u (40)), u (8), u (6));
        auto control = [&] (Rect slot) { return reduce (slot, u (2), 0); };

        L.masterBypass = control (takeLeft (header, u (36)));
        L.invertPolarity = control (takeLeft (header, u (36)));
        takeLeft (header, u (8));
        L.undo = control (takeLeft (header, u (36)));
        L.redo = control (takeLeft (header, u (36)));
        takeLeft (header, u (8));
        L.presetBox = control (takeLeft (header, u (200)));
        takeLeft (header, u (8));
        L.presetSave = control (takeLeft (header, u (36)));
        L.presetLoad = control (takeLeft (header, u (36)));
        takeLeft (header, u (8));
        L.abToggle = control (takeLeft (header, u (60)));
        L.abCopy = control (takeLeft (header, u (45)));

        L.settings = control (takeRight (header, u (30)));
        L.help = control (takeRight (header, u (30)));
        L.oversample = control (takeRight (header, u (35)));
        takeRight (header, u (20));
        L.subLpf = control (takeRight (header, u (65)));
        L.subLpfFontHeight = 12.0f * s;
        takeRight (header, u (20));
        L.modelSelector = control (takeRight (header, u (280)));
    }

    //==============================================================================================
    // Body grid: seven equal columns (the remainder stays at the right), rows of fixed content
    // height, and the third row taking what is left while it is open.
    const int bodyX = u (8);
    const int bodyW = W - 2 * u (8);
    const int bodyY = u (40) + u (10);
    const int bodyH = H - 2 * u (40) - 2 * u (10);
    L.body = nonNegative (bodyX, bodyY, bodyW, bodyH);

    const float f = juce::jlimit (0.0f, 1.0f, secondRowFraction);
    const int colW = juce::jmax (0, bodyW) / 7;
    L.columnWidth = colW;

    const int R0 = u (6) + 2 * (u (4) + 2 * u (26)) + u (8) + u (18) + u (82);
    const int C1 = 2 * u (4) + 3 * u (26) + u (6) + u (8) + u (18) + u (82);
    const int R1 = C1 + 2 * u (4) + u (22);
    const int G = juce::roundToInt ((float) u (4) + f * (float) (u (10) - u (4)));
    const int R2 = juce::jmax (0, bodyH - R0 - u (38) - R1 - G);

    L.rowY = { bodyY, bodyY + u (38) + R0, 0 };
    L.rowY[2] = L.rowY[1] + R1 + G;
    L.rowHeight = { R0, R1, R2 };
    L.hasThirdRow = f > 0.01f;

    auto cell = [&] (int row, int column)
    {
        return nonNegative (bodyX + column * colW + u (8), L.rowY[(size_t) row], colW - 2 * u (8), L.rowHeight[(size_t) row]);
    };

    // A knob and its caption, then three controls of 26 units with 4-unit gaps.
    auto stackColumn = [&] (Rect area)
    {
        EditorLayout::Column column;
        column.knob = takeTop (area, u (82));
        takeTop (area, u (8));
        column.caption = takeTop (area, u (18));
        takeTop (area, u (6));

        for (size_t i = 0; i < 3; ++i)
        {
            if (i > 0)
                takeTop (area, u (4));
            column.controls[i] = reduce (takeTop (area, u (26)), u (2), 0);
        }
        return column;
    };

    //==============================================================================================
    // First row: the trims, 26 units down and 8 units in.
    for (auto [column, target] : { std::pair { 0, &L.inputTrim }, std::pair { 6, &L.outputTrim } })
    {
        auto area = cell (0, column);
        takeTop (area, u (26));
        *target = stackColumn (reduce (area, u (8), 0));
    }

    // The meter block over columns 1 to 5.
    L.rmsMeter = nonNegative (bodyX + colW, bodyY, 5 * colW, R0 - u (14) - u (8));
    L.meterGap = (float) colW;
    {
        const int xIn = L.rmsMeter.getX() + colW;
        const int xOut = L.rmsMeter.getRight() - colW;
        const int halfGap = u (16) / 2;
        const int readoutW = u (52), readoutH = u (26);

        L.levelReadouts[0] = { xIn - halfGap - readoutW, bodyY, readoutW, readoutH };
        L.levelReadouts[1] = { xIn + halfGap, bodyY, readoutW, readoutH };
        L.levelReadouts[2] = { xOut - halfGap - readoutW, bodyY, readoutW, readoutH };
        L.levelReadouts[3] = { xOut + halfGap, bodyY, readoutW, readoutH };

        const int captionTop = bodyY + R0 - u (14);
        L.rmsInCaption = { xIn - u (56) / 2, captionTop, u (56), u (14) };
        L.rmsOutCaption = { xOut - u (56) / 2, captionTop, u (56), u (14) };

        const int peakX = bodyX + 3 * colW + u (8);
        const int peakTop = bodyY + u (26);
        const int peakBottom = bodyY + R0 - u (14) - u (8);
        L.peakArea = nonNegative (peakX, peakTop, colW - 2 * u (8), peakBottom - peakTop);

        const int cx = L.peakArea.getX() + L.peakArea.getWidth() / 2;
        L.peakLabels[0] = { cx - u (48) - u (2), bodyY, u (48), u (26) };
        L.peakLabels[1] = { cx + u (2), bodyY, u (48), u (26) };

        // The captions sit under the centres of the painted input and output column pairs.
        const float cxf = (float) L.peakArea.getX() + (float) L.peakArea.getWidth() / 2.0f;
        const float r = juce::jmin (0.18f * (float) L.peakArea.getWidth(), 22.5f * s);
        const int inCentre = juce::roundToInt (cxf - r - 3.5f * s);
        const int outCentre = juce::roundToInt (cxf + r + 3.5f * s);
        L.inCaption = { inCentre - u (36) / 2, captionTop, u (36), u (14) };
        L.outCaption = { outCentre - u (36) / 2, captionTop, u (36), u (14) };
    }

    //==============================================================================================
    // Second row: the stage columns, knobs the full cell wide.
    for (int column = 0; column < 7; ++column)
        L.stages[(size_t) column] = stackColumn (cell (1, column));

    //==============================================================================================
    // Third row, while it is open at all.
    if (L.hasThirdRow)
    {
        const int knobColumns[] = { 0, 1, 4 };

        for (size_t i = 0; i < 3; ++i)
        {
            auto area = cell (2, knobColumns[i]);
            auto& pair = L.secondRowKnobs[i];
            pair.firstKnob = takeTop (area, u (82));
            takeTop (area, u (8));
            pair.firstCaption = takeTop (area, u (18));
            takeTop (area, u (6));
            pair.secondKnob = takeTop (area, u (82));
            takeTop (area, u (8));
            pair.secondCaption = takeTop (area, u (18));
        }

        auto overlay = [&] (int firstColumn)
        {
            auto area = cell (2, firstColumn).getUnion (cell (2, firstColumn + 1));
            area.setHeight (u (6) + 2 * (u (8) + u (18) + u (82)));
            return area.expanded (u (18));
        };

        L.eqOverlay = overlay (2);
        L.clipOverlay = overlay (5);
    }

    //==============================================================================================
    // The row toggle: under the stage controls while the third row is shown, else centred
    // between them and the footer.
    {
        const int top = secondRowExpanded ? L.rowY[1] + C1 + 2 * u (4)
                                          : (H - u (40) + L.rowY[1] + C1) / 2 - u (22) / 2;
        L.rowToggle = { W / 2 - u (40) / 2, top, u (40), u (22) };
    }

    //==============================================================================================
    // Footer: slots from both ends; the middle is the title.
    {
        auto footer = nonNegative (u (8), H - u (40) + u (6), W - 2 * u (8), u (40) - 2 * u (6));

        L.home = reduce (takeLeft (footer, u (30)), u (2), 0);
        L.productBy = takeLeft (footer, u (110));

        takeRight (footer, u (100));
        takeRight (footer, u (8));

        auto cpu = takeRight (footer, u (6) + u (30) + u (40) + u (4));
        L.cpuLabel = takeLeft (cpu, u (30));
        L.cpuBar = reduce (takeRight (cpu, u (6)), 0, u (2));
        takeRight (cpu, u (4));
        L.cpuValue = cpu;

        takeRight (footer, u (20));

        L.dryWetBar = takeRight (footer, u (100));
        auto dryWet = reduce (L.dryWetBar, u (4), 0);
        L.dryWetLabel = takeLeft (dryWet, u (50));
        L.dryWetValue = dryWet;

        takeRight (footer, u (20));

        auto gainReduction = takeRight (footer, u (6) + u (46) + u (4));
        L.gainReductionLabel = takeLeft (gainReduction, u (46));
        takeLeft (gainReduction, u (4));
        L.gainReductionBar = reduce (gainReduction, 0, u (2));

        takeRight (footer, u (4));

        L.ceilingBar = takeRight (footer, u (100));
        auto ceiling = reduce (L.ceilingBar, u (4), 0);
        L.ceilingLabel = takeLeft (ceiling, u (42));
        L.ceilingValue = ceiling;

        L.title = footer;
    }

    // The resize corner is a fixed 16 pixels at every scale.
    L.resizeCorner = { W - 16, H - 16, 16, 16 };

    return L;
}
