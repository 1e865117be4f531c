#pragma once

#include "widgets/TextFaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// A segmented switch of two or three labelled segments with a tinted highlight that slides to the
// selected one. It holds no parameter: a click only reports the segment, and the owner moves the
// highlight with setPosition once the value it shows has changed.
class SlideToggle : public juce::Component, private juce::Timer
{
public:
    SlideToggle();
    ~SlideToggle() override;

    // Click callbacks; only the first one set is called: with modifier, with segment, plain.
    // The modifier is the right mouse button or Ctrl.
    std::function<void()> onClick;
    std::function<void (int)> onSegmentClick;
    std::function<void (int, bool)> onSegmentClickWithModifier;

    void setLabels (const juce::String& first, const juce::String& second);
    // Three segments when the third label is not empty.
    void setLabels (const juce::String& first, const juce::String& second, const juce::String& third);
    void setSegmentColours (juce::Colour first, juce::Colour second, juce::Colour third, juce::Colour inactiveLabel);

    // Selects a segment (clamped to the segments there are); animated slides the highlight
    // there in 16 ms steps. Selecting the current target does nothing.
    void setPosition (int segment, bool animate);
    void setOn (bool on, bool animate) { setPosition (on ? 1 : 0, animate); }
    void setSegmentEnabled (int segment, bool enabled);

    // The label faces (Play, or the Japanese face for a label Play cannot draw) and height.
    void setTextFaces (const TextFaces& newFaces);
    void setFontHeight (float height);

    int getTargetSegment() const { return targetSegment; }
    float getPosition() const { return position; }
    int getNumSegments() const { return numSegments; }
    bool isAnimating() const { return isTimerRunning(); }

    // One animation step, as the 16 ms timer runs it: the highlight moves 28 % of the remaining
    // way and snaps once it is within 0.005 of its target.
    void stepAnimation();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void enablementChanged() override { repaint(); }

private:
    int targetSegment = 0;
    float position = 0.0f;
    int numSegments = 2;
    std::array<bool, 3> segmentEnabled { true, true, true };
    std::array<juce::String, 3> labels { "A", "B", {} };
    std::array<juce::Colour, 3> segmentColours { juce::Colour (0xff4fc3f7), juce::Colour (0xffff9800), juce::Colour (0xffff8800) };
    juce::Colour inactiveLabelColour { 0xffddddee };
    float labelFontHeight = 12.0f;
    TextFaces faces;

    void timerCallback() override { stepAnimation(); }
    juce::Colour highlightColour() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlideToggle)
};
