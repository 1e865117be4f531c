/*
 * Brings widgets back in step with the processor when the timer steps or the editor's own handlers
 * call for it. setSecondRowExpanded only records the target, shows or hides the row at once and
 * starts the motion; stepRowAnimation then resizes the window tick by tick. The A/B, oversample
 * and LPF scale helpers run when updateSwitchPositions sees their inputs change.
 */
#include "editor/EditorColours.h"
#include "editor/MeridaneEditor.h"
#include "editor/PresetBoxItems.h"
#include "plugin/MeridaneProcessor.h"
#include "presets/FactoryPresets.h"
#include "widgets/Palette.h"

// The small operations that bring controls back in step with the processor: the third row, the
// switches, the preset box, the A/B buttons and the choices the sample rate allows.

namespace
{
    PresetSources presetSources()
    {
        // Factory names in getFactoryPresets order, plus the user preset folder, for
        // fillPresetBox.
        PresetSources sources;
        for (const auto& preset : getFactoryPresets())
            sources.factoryNames.add (preset.name);
        sources.presetFolder = MeridaneProcessor::getPresetFolder();
        return sources;
    }
}

void MeridaneEditor::updateSecondRowVisibility()
{
    // All fourteen components switch at once, at the start of the height animation, not when it
    // ends.
    for (auto* c : std::initializer_list<juce::Component*> {
             &analogExpansionKnob, &analogExpansionLabel, &amplitudeLfoKnob, &amplitudeLfoLabel, &hysteresisKnob,
             &hysteresisLabel, &hysteresisBloomKnob, &hysteresisBloomLabel, &analogClipCharKnob, &analogClipCharLabel,
             &clipSymmetryKnob, &clipSymmetryLabel, &eqResponseOverlay, &clipCharOverlay })
        c->setVisible (secondRowExpanded);
}

void MeridaneEditor::setSecondRowExpanded (bool expanded)
{
    // A request that repeats the current state returns early unless an animation is running; in
    // that case the target is set again.
    if (expanded == secondRowExpanded && ! rowAnimating)
        return;

    secondRowExpanded = expanded;
    processorRef.row2Expanded.exchange (expanded);
    rowToggleButton.setButtonText (juce::String::fromUTF8 (expanded ? "\xe2\x96\xb2" : "\xe2\x96\xbc"));
    rowHeightTarget = expanded ? 1.0f : 0.0f;
    rowAnimating = true;
    updateSecondRowVisibility();
}

void MeridaneEditor::syncSlideToggle (SlideToggle& toggle, const char* parameterId)
{
    // jmin keeps the index inside the toggle, so a toggle with one segment stays at 0.
    const int index = juce::jmin (rawParameterOn (parameterId) ? 1 : 0, toggle.getNumSegments() - 1);

    if (toggle.getTargetSegment() != index)
        toggle.setPosition (index, true);
}

void MeridaneEditor::syncHpfTightToggle()           { syncSlideToggle (hpfTightToggle, "hpfTight"); }
void MeridaneEditor::syncAnalogExpansionMsToggle()  { syncSlideToggle (expansionMsToggle, "analogExpansionMS"); }
void MeridaneEditor::syncClipperPosToggle()         { syncSlideToggle (clipperPosToggle, "clipperPos"); }
void MeridaneEditor::syncTransPatternToggle()       { syncSlideToggle (transPatternToggle, "transPattern"); }

void MeridaneEditor::refreshPresetBox()
{
    userPresetFiles = fillPresetBox (presetBox, presetSources());
    shownPresetId = 0;
}

void MeridaneEditor::updateAbButtons()
{
    const bool usesB = processorRef.abUsesB.load();

    if (abToggle.getTargetSegment() != (usesB ? 1 : 0))
        abToggle.setPosition (usesB ? 1 : 0, true);

    abCopyButton.setButtonText (usesB ? "B > A" : "A > B");

    const bool flashing = abCopyFlash > 0;
    abCopyButton.setColour (juce::TextButton::buttonColourId, flashing ? Palette::accent : EditorColours::buttonBody);
    abCopyButton.setColour (juce::TextButton::textColourOffId, flashing ? Palette::white : Palette::text);
}

void MeridaneEditor::updateLpfScaleChoices()
{
    // Item ids are one-based: an id is enabled when n >= id - 1. With n = 1, ids 1 and 2 are
    // enabled and id 3 is disabled.
    const int n = processorRef.maxLpfScaleIndex.load();

    for (int id = 1; id <= 3; ++id)
        lpfScaleBox.setItemEnabled (id, n >= id - 1);

    // The attachment takes the lowered choice to the parameter when the (asynchronous) change
    // notification arrives.
    if (lpfScaleBox.getSelectedItemIndex() > n)
        lpfScaleBox.setSelectedItemIndex (n, juce::sendNotificationAsync);

    // An open menu keeps its tick on the scale that holds.
    if (lpfScalePanel.isVisible())
    {
        buildLpfScaleMenu();
        lpfScalePanel.repaint();
    }
}

void MeridaneEditor::clampOversampleToLimit()
{
    auto* parameter = processorRef.getValueTreeState().getParameter ("oversample");
    if (parameter == nullptr)
        return;

    // For example, index 2 with a limit of 1 sets the parameter to the normalised position of 1
    // through its own range, notifying the host.
    const int index = juce::jlimit (0, 2, (int) (rawValue (rawOversample) + 0.5f));
    const int limit = processorRef.maxOversamplingIndex.load();

    if (index > limit)
    {
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) limit)));
    }
}
