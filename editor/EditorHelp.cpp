/*
 * Links help texts to controls and drives the hover help bubble. setupHelpTargets looks up ids in
 * the table from getHelpTexts and fills two maps keyed by component address, one for knobs and one
 * for the other controls. updateHelpBubble is called repeatedly, and each call counts as one tick.
 * It takes the hovered knob's text first, else the help target's text. It counts ticks before
 * showing the bubble, steps the bubble's alpha up or down, and re-lays the bubble only when the
 * text or the editor width changes.
 */
#include "editor/HelpBubble.h"
#include "editor/HelpTexts.h"
#include "editor/MeridaneEditor.h"

void MeridaneEditor::setupHelpTargets()
{
    const auto table = getHelpTexts();

    // The lambda holds the table by reference; the table is a local that outlives every bind call.
    auto bind = [&table] (std::unordered_map<juce::Component*, juce::String>& bindings, const char* id,
                          std::initializer_list<juce::Component*> components)
    {
        const auto text = table.find (id);
        // An id missing from the table leaves its components unbound, so they show no bubble.
        if (text == table.end())
            return;

        // One text can serve several components, as with the peak labels and area. Binding a
        // component a second time would overwrite its earlier text.
        for (auto* component : components)
            bindings[component] = text->second;
    };

    bind (knobHelpTexts, "inputTrim", { &inputTrimKnob });
    bind (knobHelpTexts, "tubeDrive", { &tubeDriveKnob });
    bind (knobHelpTexts, "transTolerance", { &transToleranceKnob });
    bind (knobHelpTexts, "analogExpansion", { &analogExpansionKnob });
    bind (knobHelpTexts, "hysteresis", { &hysteresisKnob });
    bind (knobHelpTexts, "hysteresisBloom", { &hysteresisBloomKnob });
    bind (knobHelpTexts, "lpfResonance", { &lpfResonanceKnob });
    bind (knobHelpTexts, "hpfResonance", { &hpfResonanceKnob });
    bind (knobHelpTexts, "analogClipChar", { &analogClipCharKnob });
    bind (knobHelpTexts, "analogClipTone", { &analogClipToneKnob });
    bind (knobHelpTexts, "clipSymmetry", { &clipSymmetryKnob });
    bind (knobHelpTexts, "outputTrim", { &outputTrimKnob });
    bind (knobHelpTexts, "amplitudeLfo", { &amplitudeLfoKnob });
    bind (knobHelpTexts, "lowShelfGain", { &lowShelfGainKnob });
    bind (knobHelpTexts, "highShelfGain", { &highShelfGainKnob });

    bind (componentHelpTexts, "compensateGain", { &compensateGainButton });
    bind (componentHelpTexts, "unityMode", { &unityButton });
    bind (componentHelpTexts, "loudnessMatch", { &autoLevelButton });
    bind (componentHelpTexts, "clipPostOutput", { &clipPostOutputButton });
    bind (componentHelpTexts, "deltaMonitor", { &deltaButton });
    bind (componentHelpTexts, "hystSubLPF", { &subLpfButton });
    bind (componentHelpTexts, "oversample", { &oversampleButton });
    bind (componentHelpTexts, "rmsMeter", { &rmsMeter });
    bind (componentHelpTexts, "peakMeter", { &peakLabels[0], &peakLabels[1], &peakArea });
    bind (componentHelpTexts, "eqResponse", { &eqResponseOverlay });
    bind (componentHelpTexts, "clipCharOverlay", { &clipCharOverlay });
    bind (componentHelpTexts, "undo", { &undoButton });
    bind (componentHelpTexts, "redo", { &redoButton });
    bind (componentHelpTexts, "presetSave", { &saveButton });
    bind (componentHelpTexts, "presetLoad", { &loadButton });
    bind (componentHelpTexts, "factoryPreset", { &presetBox });
    bind (componentHelpTexts, "presetAB", { &abToggle });
    bind (componentHelpTexts, "presetCopy", { &abCopyButton });
    bind (componentHelpTexts, "modelMode", { &modelSelector });
    bind (componentHelpTexts, "masterBypass", { &masterBypassButton });
    bind (componentHelpTexts, "bypassLinked", { &bypassLinkedButton });
    bind (componentHelpTexts, "invertPolarity", { &invertPolarityButton });
    bind (componentHelpTexts, "settings", { &settingsButton });
    bind (componentHelpTexts, "helpToggle", { &helpButton });
    bind (componentHelpTexts, "home", { &homeButton });
    bind (componentHelpTexts, "lowShelfPreTrans", { &lowShelfPreTransToggle });
    bind (componentHelpTexts, "highShelfPreTrans", { &highShelfPreTransToggle });
    bind (componentHelpTexts, "hpfTight", { &hpfTightToggle });
    bind (componentHelpTexts, "transPattern", { &transPatternToggle });
    bind (componentHelpTexts, "clipperPos", { &clipperPosToggle });
    bind (componentHelpTexts, "analogExpansionMS", { &expansionMsToggle });
    bind (componentHelpTexts, "lpfScale", { &lpfScaleBox });
    bind (componentHelpTexts, "analogClipCeil", { &ceilingLabel, &ceilingValueLabel });
    bind (componentHelpTexts, "dryWet", { &dryWetLabel, &dryWetValueLabel });
}

void MeridaneEditor::updateHelpBubble()
{
    juce::String text;

    if (helpModeOn)
    {
        // A hovered knob takes priority over any other help target. With help mode off, the text
        // stays empty and the bubble fades out.
        if (hoveredKnob != nullptr)
        {
            if (const auto found = knobHelpTexts.find (hoveredKnob); found != knobHelpTexts.end())
                text = found->second;
        }
        else if (helpTarget != nullptr)
        {
            if (const auto found = componentHelpTexts.find (helpTarget); found != componentHelpTexts.end())
                text = found->second;
        }
    }

    // The bubble waits for the pointer to rest about half a second.
    bool shown = false;

    if (text.isNotEmpty())
    {
        // With text present, calls 1 to 15 only count; call 16 and later show the bubble. Any call
        // with no text resets the count to 0. Moving straight from one bound control to another
        // keeps the count, so the bubble switches at once.
        if (helpHoverTicks < 15)
            ++helpHoverTicks;
        else
            shown = true;
    }
    else
    {
        helpHoverTicks = 0;
    }

    constexpr float fadeStep = 1.0f / 6.0f;
    // One sixth per call means a full fade takes six calls; for example, alpha 0.5 becomes about
    // 0.667 when shown. The clamps keep alpha within 0..1.
    helpBubbleAlpha = shown ? juce::jmin (1.0f, helpBubbleAlpha + fadeStep) : juce::jmax (0.0f, helpBubbleAlpha - fadeStep);

    // During a fade-out, the label keeps its last text and bounds.
    if (shown && (text != helpBubbleLabel.getText() || helpBubbleLayoutWidth != getWidth()))
    {
        helpBubbleLabel.setText (text, juce::dontSendNotification);
        // The bubble's bounds come from the text, the editor width and the bottom edge of the
        // first level read-out.
        helpBubbleLabel.setBounds (HelpBubble::boundsFor (text, lookAndFeel.getTextFaces(), getWidth(),
                                                          levelReadoutLabels[0].getBottom()));
        // The width is cached so that a resize re-lays the bubble even when the text is unchanged.
        helpBubbleLayoutWidth = getWidth();
    }

    // The small threshold hides the label once the fade has all but finished.
    if (helpBubbleAlpha > 0.001f)
    {
        helpBubbleLabel.setAlpha (helpBubbleAlpha);
        helpBubbleLabel.setVisible (true);
    }
    else
    {
        helpBubbleLabel.setVisible (false);
    }
}
