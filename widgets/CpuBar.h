#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A thin vertical bar filling from the bottom in the level ramp's colour: the editor shows its
// CPU load and the clipper's gain reduction with it. The editor names it MeridaneEditor::CpuBar
// (a nested alias of this class).
class CpuBar : public juce::Component
{
public:
    CpuBar() = default;

    // The fill fraction, normally 0..1. Changes below 0.005 are ignored.
    void setValue (float newValue);
    float getValue() const { return value; }

    void paint (juce::Graphics&) override;

private:
    float value = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CpuBar)
};
