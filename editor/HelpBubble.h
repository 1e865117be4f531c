#pragma once

#include "widgets/TextFaces.h"
#include "widgets/TextFlow.h"

#include <juce_graphics/juce_graphics.h>

// The help overlay's bubble: a dark rounded box with a soft shadow, holding a help text's English
// part in the Latin face and its Japanese part, a little larger, in the Japanese face, wrapped to
// the box. Sizing and painting share one text layout, so the box always holds exactly the lines
// painted into it.
namespace HelpBubble
{
    // Lengths at the editor's scale: the shadow margin around the box, the side and vertical
    // padding of the text, and the text column's base width.
    struct Sizes
    {
        int margin = 0, sidePadding = 0, verticalPadding = 0, textWidth = 0;
    };

    Sizes sizesFor (float scale);

    // The width the text is wrapped to inside a bubble (shadow margin included) of this width.
    float textAreaWidth (float bubbleWidth, float scale);

    // The text as the bubble sets it: the part before the first blank line, with that blank line,
    // in the Latin face at 13 units (the Japanese face when the Latin one cannot draw it), the
    // rest in the Japanese face at 15 units; wrapped to the width.
    TextFlow layoutText (const juce::String& text, const TextFaces& faces, float scale, float width);

    // The bubble's bounds (shadow margin included) for a text: centred across the editor, its box
    // starting at anchorY.
    juce::Rectangle<int> boundsFor (const juce::String& text, const TextFaces& faces, int editorWidth, int anchorY);

    // Paints the bubble into these bounds at an opacity of 0 to 1. The shadow is rendered into
    // shadowCache when that is missing or of another size, and blitted from there.
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, float opacity,
                const TextFaces& faces, float scale, juce::Image& shadowCache);
}
