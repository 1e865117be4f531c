/*
 * Mouse handling keeps three pieces of shared state: hoveredKnob and helpTarget, set in mouseEnter
 * and cleared in mouseExit, and valueBarDrag, which startValueBarDrag opens, mouseDrag moves and
 * mouseUp closes. mouseDown tries each target in a fixed order and stops at the first that takes
 * the press: the two bars, the gear, closing open drop-downs, the preset and LPF scale boxes, the
 * two step buttons, and last the secondary-press mutes. Every parameter change made here sits
 * inside a begin/end gesture pair, so the host records it as one edit.
 */
#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"
#include "widgets/LevelColours.h"
#include "widgets/Palette.h"

// The window's own mouse handling: the knob under the pointer drives the value read-out, the
// component under it the help bubble; the two painted bars are dragged here; the right button
// (or Ctrl) switches the dry/wet mix off and mutes second-row stages; the oversampling and Sub LPF
// buttons step on a press; presses open and close the drop-downs.
//
// The editor hears its own events and those of the children it listens to (knobs, help targets,
// the read-out), so every position is first taken into the editor's coordinates.

namespace
{
    bool isSecondary (const juce::MouseEvent& e)
    {
        return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    }

    bool isInside (const juce::Component* component, const juce::Component& container)
    {
        // A null component gives false; the container itself counts as inside it, and so does any
        // of its descendants.
        return component != nullptr && (component == &container || container.isParentOf (component));
    }

    float levelDbOf (float gain)
    {
        // Gain to decibels, floored at -100: 0.5 gives about -6.02 dB, and zero or negative gain
        // gives -100.
        return gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
    }

    void stepChoice (juce::RangedAudioParameter& parameter, float normalised)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    }
}

void MeridaneEditor::mouseEnter (const juce::MouseEvent& e)
{
    auto* component = e.eventComponent;

    // Moving onto the read-out keeps the read-out where it is.
    if (component == &valueReadoutLabel && hoveredKnob != nullptr)
        return;

    // Knobs are tried before help targets, so a knob that is also a help target sets only
    // hoveredKnob. The first knob that matches wins.
    for (auto* knob : { &inputTrimKnob, &tubeDriveKnob, &transToleranceKnob, &lpfResonanceKnob, &hpfResonanceKnob,
                        &analogExpansionKnob, &hysteresisKnob, &hysteresisBloomKnob, &amplitudeLfoKnob, &outputTrimKnob,
                        &analogClipCharKnob, &analogClipToneKnob, &clipSymmetryKnob, &lowShelfGainKnob, &highShelfGainKnob })
    {
        if (isInside (component, *knob))
        {
            hoveredKnob = knob;
            updateValueReadout();
            valueReadoutLabel.toFront (false);
            return;
        }
    }

    for (const auto& [target, text] : componentHelpTexts)
    {
        juce::ignoreUnused (text);
        if (isInside (component, *target))
        {
            helpTarget = target;
            return;
        }
    }
}

void MeridaneEditor::mouseExit (const juce::MouseEvent& e)
{
    auto* component = e.eventComponent;

    // An exit event also fires when the pointer moves into a child, so helpTarget is cleared only
    // when the position is really outside its bounds.
    if (helpTarget != nullptr && isInside (component, *helpTarget))
    {
        const auto p = e.getEventRelativeTo (helpTarget).getPosition();
        if (p.x < 0 || p.y < 0 || p.x >= helpTarget->getWidth() || p.y >= helpTarget->getHeight())
            helpTarget = nullptr;
    }

    if (hoveredKnob == nullptr)
        return;

    // With showValues set, the read-out stays on its knob however the pointer leaves.
    const bool keepAll = processorRef.showValues.load();
    const auto inEditor = e.getEventRelativeTo (this).getPosition();

    if (component == &valueReadoutLabel)
    {
        // Leaving the read-out keeps the knob only if the pointer is back over that knob.
        if (! boundsInEditor (*hoveredKnob).contains (inEditor) && ! keepAll)
            hoveredKnob = nullptr;
    }
    else if (isInside (component, *hoveredKnob))
    {
        const auto inKnob = e.getEventRelativeTo (hoveredKnob).getPosition();
        const bool stillOnKnob = hoveredKnob->getLocalBounds().contains (inKnob);
        const bool onReadout = valueReadoutLabel.isVisible() && valueReadoutLabel.getBounds().contains (inEditor);

        if (! stillOnKnob && ! onReadout && ! keepAll)
            hoveredKnob = nullptr;
    }
}

void MeridaneEditor::startValueBarDrag (const char* parameterId, juce::Point<int> position)
{
    // With an unknown ID, no drag starts and no gesture is begun.
    auto* parameter = processorRef.getValueTreeState().getParameter (parameterId);
    if (parameter == nullptr)
        return;

    valueBarDrag.parameter = parameter;
    valueBarDrag.startValue = parameter->getValue();
    valueBarDrag.startPosition = position;
    valueBarDrag.active = true;
    // This gesture stays open until mouseUp ends it.
    parameter->beginChangeGesture();
}

void MeridaneEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const bool editWhileBypassed = processorRef.editWhileBypassed.load();
    const bool secondary = isSecondary (e);

    // A press that closed the panel and then left the gear never reached its click: forget it, or
    // the next click on the gear would do nothing.
    settingsClosedByClick = false;

    // A ceiling bar that is disabled still takes the press when editWhileBypassed is on; otherwise
    // the press falls through to the checks below.
    if (ceilingBarBounds.contains (p) && (ceilingBarEnabled || editWhileBypassed))
    {
        startValueBarDrag ("analogClipCeil", p);
        return;
    }

    if (dryWetBarBounds.contains (p))
    {
        // The secondary press toggles the mix off whether or not the bar is enabled, and starts no
        // drag. A primary press on a disabled or switched-off bar goes on to the checks below.
        if (secondary)
        {
            dryWetOff = ! dryWetOff;
            processorRef.dryWetDisabled.store (dryWetOff);
            return;
        }

        if ((dryWetBarEnabled && ! dryWetOff) || editWhileBypassed)
        {
            startValueBarDrag ("dryWet", p);
            return;
        }
    }

    if (settingsButton.getBounds().contains (p) && settingsPanel.isVisible())
    {
        settingsPanel.dismiss();
        settingsOpen = false;
        // The flag stays true only until the next press, which clears it at the top of this
        // method.
        settingsClosedByClick = true;
        repaint();
        return;
    }

    // A press outside an open drop-down (and outside its open submenu) closes it.
    for (auto* panel : { &settingsPanel, &presetPanel, &lpfScalePanel })
    {
        // Only visible panels that the press missed are closed.
        if (! panel->isVisible() || panel->getBounds().contains (p))
            continue;

        // The submenu's bounds are taken into editor coordinates; a submenu with empty bounds
        // never keeps its parent open.
        if (auto* child = panel->getChildPanel(); child != nullptr && child->isVisible() && ! child->getBounds().isEmpty()
                                                  && boundsInEditor (*child).contains (p))
            continue;

        panel->dismiss();
    }

    if (presetBox.getBounds().contains (p))
    {
        togglePresetMenu();
        return;
    }

    if (lpfScaleBox.getBounds().contains (p) && lpfScaleBox.isEnabled())
    {
        toggleLpfScaleMenu();
        return;
    }

    auto& tree = processorRef.getValueTreeState();

    if (e.eventComponent == &subLpfButton)
    {
        if (auto* parameter = tree.getParameter ("hystSubLPF"))
        {
            // Three choices at normalised 0, 0.5 and 1, so i is the rounded index. A primary press
            // steps forward; a secondary press adds 2, which modulo 3 steps back. From 0.5 (i =
            // 1), primary gives 1.0 and secondary gives 0.0.
            const int i = (int) (2.0f * parameter->getValue() + 0.5f);
            stepChoice (*parameter, (float) ((i + (secondary ? 2 : 1)) % 3) * 0.5f);
        }
        return;
    }

    if (e.eventComponent == &oversampleButton)
    {
        if (auto* parameter = tree.getParameter ("oversample"))
        {
            // The choices run from 0 to m, and a negative maximum counts as 0. Adding m modulo m +
            // 1 steps back: with m = 3 and i = 0, a secondary press gives 3. When m is 0, the
            // result is always 0.
            const int m = juce::jmax (0, processorRef.maxOversamplingIndex.load());
            const int i = (int) (parameter->convertFrom0to1 (parameter->getValue()) + 0.5f);
            const int next = (i + (secondary ? m : 1)) % (m + 1);
            stepChoice (*parameter, parameter->convertTo0to1 ((float) next));
        }
        return;
    }

    // Only secondary presses reach the stage mutes.
    if (! secondary)
        return;

    auto* target = e.eventComponent;
    // A press on the read-out acts on the knob it shows.
    if (target == &valueReadoutLabel && hoveredKnob != nullptr)
        target = hoveredKnob;

    // Only these six knobs can be muted.
    const std::pair<juce::Slider*, std::atomic<bool>*> mutes[] = {
        { &analogExpansionKnob, &processorRef.muteExpansion }, { &amplitudeLfoKnob, &processorRef.muteLfo },
        { &hysteresisKnob, &processorRef.muteHyst }, { &hysteresisBloomKnob, &processorRef.muteBloom },
        { &analogClipCharKnob, &processorRef.muteClipCh }, { &clipSymmetryKnob, &processorRef.muteClipSym },
    };

    for (const auto& [knob, flag] : mutes)
    {
        if (isInside (target, *knob))
        {
            toggleStageMute (*knob, *flag);
            return;
        }
    }
}

void MeridaneEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! valueBarDrag.active || valueBarDrag.parameter == nullptr)
        return;

    // 200 pixels cover the whole range, up or right, whichever way the pointer went further.
    const auto p = e.getEventRelativeTo (this).getPosition();
    const int dx = p.x - valueBarDrag.startPosition.x;
    // Inverted so that an upward move counts as positive.
    const int dy = valueBarDrag.startPosition.y - p.y;
    // When both moves are equal in size, the vertical one is used.
    const int delta = std::abs (dx) > std::abs (dy) ? dx : dy;

    // The value is measured from the start value, not added up event by event. Moving 40 px right
    // and 10 px up gives delta 40, so the value rises by 0.2, clamped to 0..1.
    valueBarDrag.parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, valueBarDrag.startValue + 0.005f * (float) delta));
}

void MeridaneEditor::mouseUp (const juce::MouseEvent&)
{
    if (! valueBarDrag.active)
        return;

    if (valueBarDrag.parameter != nullptr)
        valueBarDrag.parameter->endChangeGesture();

    // Resets active and parameter, so a stray mouseUp or mouseDrag afterwards does nothing.
    valueBarDrag = {};
}

void MeridaneEditor::toggleStageMute (juce::Slider& knob, std::atomic<bool>& muteFlag)
{
    const bool muted = ! muteFlag.load();
    muteFlag.store (muted);
    knob.setEnabled (! muted);
    // The knob is disabled while its stage is muted.
    sectionRefreshForced = true;

    // The repaint reaches decorationMargin beyond the knob, where its rings are painted.
    const auto ring = boundsInEditor (knob).expanded (decorationMargin);
    repaint (ring.withSize (juce::jmax (0, ring.getWidth()), juce::jmax (0, ring.getHeight())));
}

void MeridaneEditor::updateValueReadout()
{
    if (hoveredKnob == nullptr)
        return;

    auto& knob = *hoveredKnob;
    valueReadoutLabel.setFont (valueReadoutFont);
    valueReadoutLabel.setText (knob.getTextFromValue (knob.getValue()), juce::dontSendNotification);

    // A knob without a knobType, and not one of those named below, keeps the accent colour.
    const int knobType = (int) knob.getProperties().getWithDefault ("knobType", 0);
    // Maps an amount from 0 to 1 onto -36 to 0 dB for levelToColour, clamping it first: 0.5 gives
    // -18 dB.
    auto amountColour = [] (float t) { return levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, t) - 36.0f); };
    juce::Colour colour = Palette::accent;

    if (&knob == &lowShelfGainKnob || &knob == &highShelfGainKnob)
    {
        // ±6 dB of shelf gain is the full amount: -3 dB gives 0.5, which is shown as -18 dB.
        colour = amountColour (std::abs ((float) knob.getValue()) / 6.0f);
    }
    else if (knobType == 2)
    {
        // The input trim reads the input levels and any other type 2 knob reads the output levels,
        // using the louder of the two channels.
        const auto& levels = &knob == &inputTrimKnob ? processorRef.inputRms : processorRef.outputRms;
        colour = levelToColour (levelDbOf (juce::jmax (levels[0].load (std::memory_order_relaxed),
                                                       levels[1].load (std::memory_order_relaxed))));
    }
    else if (&knob == &analogClipToneKnob)
    {
        colour = amountColour (clipReductionDb (clipReduction) / 6.0f);
    }
    else if (knobType == 1)
    {
        // The fraction of the knob's maximum; this assumes the minimum is 0.
        colour = amountColour ((float) (knob.getValue() / knob.getMaximum()));
    }

    valueReadoutLabel.setColour (juce::Label::textColourId, colour);

    // The factor is 1 / 1078, the editor scale. The read-out is 70 × 18 at base width, centred 8
    // below the knob.
    const float s = (float) getWidth() * 0.0009276438f;
    const int width = juce::roundToInt (70.0f * s), height = juce::roundToInt (18.0f * s), gap = juce::roundToInt (8.0f * s);
    const auto k = boundsInEditor (knob);
    valueReadoutLabel.setBounds (k.getX() + k.getWidth() / 2 - width / 2, k.getBottom() + gap, width, height);
}
