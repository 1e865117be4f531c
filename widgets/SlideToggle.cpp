/*
 * Draws and animates the segmented switch. The setters store labels, colours, enabled segments and
 * fonts and repaint only on a change. setPosition sets targetSegment and either snaps position
 * there or starts the 16 ms timer, whose stepAnimation eases position toward it. paint places the
 * highlight at position times the segment width and tints it with highlightColour, so the
 * fractional position drives both the slide and the colour fade. mouseDown only maps a press to a
 * segment and calls one callback; the owner decides whether the highlight moves.
 */
#include "widgets/SlideToggle.h"

#include "widgets/CustomLookAndFeel.h"

namespace
{
    const juce::Colour trackFill { 0xff1a1c24 };
    const juce::Colour trackLine { 0xff2a2c36 };
}

SlideToggle::SlideToggle() = default;

SlideToggle::~SlideToggle()
{
    stopTimer();
}

// The owner may set what a toggle shows on every tick of its timer: only a change repaints.

void SlideToggle::setLabels (const juce::String& first, const juce::String& second)
{
    // The empty third label makes the switch two segments wide.
    setLabels (first, second, {});
}

void SlideToggle::setLabels (const juce::String& first, const juce::String& second, const juce::String& third)
{
    const std::array<juce::String, 3> newLabels { first, second, third };

    if (newLabels == labels)
        return;

    labels = newLabels;
    numSegments = third.isNotEmpty() ? 3 : 2;
    repaint();
}

void SlideToggle::setSegmentColours (juce::Colour first, juce::Colour second, juce::Colour third, juce::Colour inactiveLabel)
{
    const std::array<juce::Colour, 3> newColours { first, second, third };

    if (newColours == segmentColours && inactiveLabel == inactiveLabelColour)
        return;

    segmentColours = newColours;
    inactiveLabelColour = inactiveLabel;
    repaint();
}

void SlideToggle::setPosition (int segment, bool animate)
{
    // Clamped first: with two segments, 5 becomes 1 and -2 becomes 0.
    segment = juce::jlimit (0, numSegments - 1, segment);

    // Compared with the target rather than the position, so repeating the call mid-slide neither
    // restarts nor snaps it.
    if (segment == targetSegment)
        return;

    targetSegment = segment;

    if (animate)
    {
        startTimer (16);
    }
    else
    {
        // If a slide was under way, the timer's next tick finds position at the target and stops.
        position = (float) segment;
        repaint();
    }
}

void SlideToggle::setSegmentEnabled (int segment, bool enabled)
{
    // Only indices 0 to 2 exist; any other is ignored.
    if (! juce::isPositiveAndBelow (segment, 3) || segmentEnabled[(size_t) segment] == enabled)
        return;

    segmentEnabled[(size_t) segment] = enabled;
    repaint();
}

void SlideToggle::setTextFaces (const TextFaces& newFaces)
{
    faces = newFaces;
    repaint();
}

void SlideToggle::setFontHeight (float height)
{
    if (height == labelFontHeight)
        return;

    labelFontHeight = height;
    repaint();
}

void SlideToggle::stepAnimation()
{
    const float target = (float) targetSegment;

    // Example from 0 to 1: 0.28, 0.4816, …; the distance shrinks by 0.72 per tick, is about 0.0052
    // after 16 steps and 0.0038 after 17, so the 18th tick snaps and stops the timer, roughly 0.29
    // s at 16 ms.
    if (std::abs (position - target) <= 0.005f)
    {
        position = target;
        stopTimer();
    }
    else
    {
        position += (target - position) * 0.28f;
    }

    repaint();
}

juce::Colour SlideToggle::highlightColour() const
{
    // The colour cross-fades between the segments' colours while the highlight moves.
    if (numSegments == 2 || position <= 1.0f)
        return segmentColours[0].interpolatedWith (segmentColours[1], juce::jlimit (0.0f, 1.0f, position));

    // Past 1 with three segments: 1.5 gives the midpoint of the second and third colours.
    return segmentColours[1].interpolatedWith (segmentColours[2], juce::jlimit (0.0f, 1.0f, position - 1.0f));
}

void SlideToggle::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    // w is one segment's width and the highlight's left edge is position × w: position 0.5 on a
    // two-segment, 120-pixel toggle puts it at 30.
    const float w = b.getWidth() / (float) numSegments;
    // Dimming only scales alphas; mouseDown checks isEnabled separately.
    const float dim = CustomLookAndFeel::isVisuallyDisabled (*this) ? 0.3f : 1.0f;

    g.setColour (trackFill);
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (trackLine);
    g.drawRoundedRectangle (b.reduced (0.5f), 4.0f, 1.0f);

    const auto h = juce::Rectangle<float> (b.getX() + position * w, b.getY(), w, b.getHeight());
    const auto colour = highlightColour();
    g.setColour (colour.withAlpha (0.18f * dim));
    g.fillRoundedRectangle (h, 4.0f);
    g.setColour (colour.withAlpha (0.7f * dim));
    g.drawRoundedRectangle (h.reduced (0.5f), 4.0f, 1.0f);

    // A gradient over the top 40 % of the highlight fades its tint to transparent.
    const auto gloss = h.withHeight (0.4f * b.getHeight());
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.1f * dim), gloss.getX(), gloss.getY(),
                                             juce::Colours::transparentBlack, gloss.getX(), gloss.getBottom(), false));
    g.fillRoundedRectangle (gloss, 4.0f);

    g.setColour (trackLine.withAlpha (0.5f));
    // Dividers between the segments, inset 4 pixels at top and bottom.
    for (int i = 1; i < numSegments; ++i)
    {
        const float x = b.getX() + (float) i * w;
        g.drawLine (x, b.getY() + 4.0f, x, b.getBottom() - 4.0f, 1.0f);
    }

    for (int i = 0; i < numSegments; ++i)
    {
        const auto& label = labels[(size_t) i];
        // A label takes its segment's colour only while position is within 0.5 of it: position 0.6
        // lights segment 1, not 0, and at exactly 0.5 neither is lit.
        auto labelColour = std::abs (position - (float) i) < 0.5f ? segmentColours[(size_t) i]
                                                                  : inactiveLabelColour.withAlpha (0.35f);
        float alpha = labelColour.getFloatAlpha() * dim;
        // A disabled segment's label keeps a fifth of its alpha.
        if (! segmentEnabled[(size_t) i])
            alpha *= 0.2f;

        g.setColour (labelColour.withAlpha (juce::jmin (1.0f, alpha)));
        g.setFont (faces.fontFor (label, labelFontHeight));
        g.drawText (label, juce::Rectangle<float> (b.getX() + (float) i * w, b.getY(), w, b.getHeight()),
                    juce::Justification::centred, false);
    }
}

void SlideToggle::mouseDown (const juce::MouseEvent& e)
{
    // "visuallyDisabled" alone only dims: the control stays operable.
    if (! isEnabled())
        return;

    const int width = juce::jmax (1, getWidth());
    // Example: 120 pixels wide, three segments, press at x 85: 3 × 85 / 120 = 2.125, so segment 2.
    // jmax avoids dividing by a zero width, and jlimit maps a press at or past the right edge to
    // the last segment.
    const int segment = juce::jlimit (0, numSegments - 1, (int) ((float) numSegments * e.position.x / (float) width));

    // A press on a disabled segment calls no callback.
    if (! segmentEnabled[(size_t) segment])
        return;

    const bool modifier = e.mods.isRightButtonDown() || e.mods.isCtrlDown();

    if (onSegmentClickWithModifier)
        onSegmentClickWithModifier (segment, modifier);
    else if (onSegmentClick)
        onSegmentClick (segment);
    else if (onClick)
        onClick();
}
