#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-ins for the two analysis panels of the third row (the clipper's curve and harmonics, and
// the EQ response) until those widgets exist: the panels' frame (shadow, dark panel, accent
// outline, inset by the 18 base pixels the layout grows them by) with the panel's title, and no
// clicks, so the layout, the help targets and the screenshots already show the panels where they
// go. Replacing them means replacing the two member types in MeridaneEditor.
class AnalysisPanelPlaceholder : public juce::Component
{
public:
    explicit AnalysisPanelPlaceholder (juce::String panelTitle);

    // The editor's scale (width / 1078): inset and title follow it like the rest of the window.
    void setScale (float newScale);

    void paint (juce::Graphics&) override;

private:
    juce::String title;
    float scale = 1.0f;
    juce::Image shadowImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisPanelPlaceholder)
};

struct ClipCharOverlayPlaceholder : AnalysisPanelPlaceholder
{
    ClipCharOverlayPlaceholder() : AnalysisPanelPlaceholder ("Clip Character") {}
};

struct EQResponseOverlayPlaceholder : AnalysisPanelPlaceholder
{
    EQResponseOverlayPlaceholder() : AnalysisPanelPlaceholder ("EQ Response") {}
};
