/*
 * Sizes and paints the help bubble. boundsFor turns the editor width into a scale, lays the text
 * out and sizes the box around it. paint lays the same text out again inside the box with
 * layoutText and draws it over a cached shadow, a translucent fill and a thin accent outline. A
 * bubble painted into the bounds boundsFor gave wraps its text exactly as it was measured.
 */
#include "editor/HelpBubble.h"

#include "widgets/Palette.h"
#include "widgets/ShadowKit.h"

namespace HelpBubble
{
    namespace
    {
        // One shadow for every editor's bubble.
        const ShadowKit& bubbleShadow()
        {
            static const ShadowKit shadow ({ Palette::black.withAlpha (0.3f), 12, { 0, 6 }, 0 });
            return shadow;
        }

        juce::uint8 alphaByte (float fraction)
        {
            // The fraction is clamped after scaling: 0.85 × 0.5 gives 108.375, which rounds to
            // 108, and anything above 1 stays at 255.
            return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (fraction * 255.0f));
        }
    }

    Sizes sizesFor (float scale)
    {
        auto u = [scale] (float n) { return juce::roundToInt (n * scale); };
        // At scale 1 this is a margin of 18, side padding of 12, vertical padding of 8 and a text
        // width of 300.
        return { u (18.0f), u (12.0f), u (8.0f), u (300.0f) };
    }

    // At scale 1 a 336-wide bubble wraps its text at 336 − 36 − 24 = 276; a bubble narrower than
    // 60 units gives 0.
    float textAreaWidth (float bubbleWidth, float scale)
    {
        // The box is the bubble less 18 units of shadow margin on each side, the text the box
        // less 12 units of padding on each side.
        return juce::jmax (0.0f, bubbleWidth - 36.0f * scale - 24.0f * scale);
    }

    TextFlow layoutText (const juce::String& text, const TextFaces& faces, float scale, float width)
    {
        TextFlow flow;
        // Only the first blank line splits the text: in "Gain\n\nX" the split is at 4, so the
        // Japanese part starts at index 6.
        const int split = text.indexOf ("\n\n");

        if (split < 0)
        {
            flow.add (text, faces.fontFor (text, 13.0f * scale));
        }
        else
        {
            const auto english = text.substring (0, split);
            flow.add (english + "\n\n", faces.fontFor (english, 13.0f * scale));
            flow.add (text.substring (split + 2), faces.japaneseFont (15.0f * scale));
        }

        flow.layout (width);
        return flow;
    }

    juce::Rectangle<int> boundsFor (const juce::String& text, const TextFaces& faces, int editorWidth, int anchorY)
    {
        // The scale grows in proportion to the editor width.
        const float scale = (float) editorWidth * 0.0009276438f;
        const auto sizes = sizesFor (scale);
        const int width = sizes.textWidth + 2 * sizes.margin;
        const auto flow = layoutText (text, faces, scale, textAreaWidth ((float) width, scale));
        const int textHeight = (int) std::ceil (flow.getHeight());

        // At scale 1 the bubble is 336 wide and 52 pixels plus the text height tall, with its top
        // one margin above anchorY so the box itself starts at anchorY.
        return { (editorWidth - width) / 2, anchorY - sizes.margin, width,
                 2 * sizes.margin + textHeight + 2 * sizes.verticalPadding };
    }

    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, float opacity,
                const TextFaces& faces, float scale, juce::Image& shadowCache)
    {
        const float o = juce::jlimit (0.0f, 1.0f, opacity);
        // Limiting each inset to half the bounds keeps tiny bounds from giving a box of negative
        // size.
        const auto box = bounds.reduced (juce::jmin (18.0f * scale, bounds.getWidth() / 2.0f),
                                         juce::jmin (18.0f * scale, bounds.getHeight() / 2.0f));

        const int shadowW = juce::roundToInt (bounds.getWidth()), shadowH = juce::roundToInt (bounds.getHeight());

        // The shadow is rendered again only when the size changes; opacity is applied when it is
        // drawn, so a fade reuses the cached image.
        if (! shadowCache.isValid() || shadowCache.getWidth() != shadowW || shadowCache.getHeight() != shadowH)
        {
            shadowCache = juce::Image (juce::Image::ARGB, juce::jmax (1, shadowW), juce::jmax (1, shadowH), true);
            juce::Graphics sg (shadowCache);
            juce::Path outline;
            outline.addRoundedRectangle (18.0f * scale, 18.0f * scale, box.getWidth(), box.getHeight(), 6.0f);
            bubbleShadow().renderInto (sg, outline);
        }

        {
            // The saved state is restored at the end of the block, so the fill and text that
            // follow are not drawn at this opacity.
            const juce::Graphics::ScopedSaveState state (g);
            g.setOpacity (o);
            g.drawImageAt (shadowCache, juce::roundToInt (bounds.getX()), juce::roundToInt (bounds.getY()));
        }

        g.setColour (Palette::panel.withAlpha (alphaByte (0.85f * o)));
        g.fillRoundedRectangle (box, 6.0f);

        const auto textArea = box.reduced (juce::jmin (12.0f * scale, box.getWidth() / 2.0f),
                                           juce::jmin (8.0f * scale, box.getHeight() / 2.0f));
        // The text is wrapped to the text area's own width.
        const auto flow = layoutText (text, faces, scale, textArea.getWidth());
        flow.draw (g, textArea, Palette::text.withAlpha (alphaByte (o)));

        g.setColour (Palette::accent.withAlpha (alphaByte (0.3f * o)));
        // The half-pixel inset and the width one pixel less keep the one-pixel line inside the
        // box.
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 1.0f),
                                juce::jmax (0.0f, box.getHeight() - 1.0f), 6.0f, 1.0f);
    }
}
