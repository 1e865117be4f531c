/*
 * Enables, disables or dims controls by which processing sections are active, and recolours the
 * bypass buttons. updateSectionStates reads the bypass parameters as a chain, so a nested stage
 * needs its parent on as well. It packs the results into a bit mask and updates only the control
 * groups whose bits changed since lastSectionMask, unless a change of the processor's mute flags
 * forces a full refresh. The two colour updaters likewise compare against a cached state array and
 * return early when nothing changed, so all three can be called repeatedly.
 */
#include "editor/EditorColours.h"
#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"
#include "widgets/Palette.h"

// Which sections of controls are active: a stage's controls follow its bypass, the master bypass,
// the mutes of the third row and the dry/wet mix. An inactive control is disabled, or, while
// "Edit While Bypassed" is on, stays enabled and is only drawn dimmed.

namespace
{
    // One bit per tracked condition; hysteresis and bloom share one condition but keep separate
    // bits so each knob has its own trigger.
    enum SectionBit : juce::uint32
    {
        masterBit = 1u << 0,
        tubeBit = 1u << 1,
        transBit = 1u << 2,
        expansionBit = 1u << 3,
        clipBit = 1u << 4,
        hysteresisBit = 1u << 5,
        bloomBit = 1u << 6,
        lpfBit = 1u << 7,
        hpfBit = 1u << 8,
        lowShelfBit = 1u << 9,
        highShelfBit = 1u << 10,
        dryPresentBit = 1u << 11,
        // A change of this bit retriggers every group, since it changes how each inactive control
        // is shown.
        editWhileBypassedBit = 1u << 12,
        deltaBit = 1u << 13
    };

    // Off and on share one body and one text colour, so toggling the button does not change how it
    // looks.
    void setButtonColours (juce::TextButton& button, juce::Colour body, juce::Colour text)
    {
        button.setColour (juce::TextButton::buttonColourId, body);
        button.setColour (juce::TextButton::buttonOnColourId, body);
        button.setColour (juce::TextButton::textColourOffId, text);
        button.setColour (juce::TextButton::textColourOnId, text);
        button.setColour (juce::ToggleButton::textColourId, text);
    }
}

// Three outcomes: active gives enabled and plain; inactive gives disabled; inactive with "Edit
// While Bypassed" on gives enabled but flagged dimmed for the look to draw.
void MeridaneEditor::setVisuallyDisabled (juce::Component& component, bool active)
{
    const bool editWhileBypassed = processorRef.editWhileBypassed.load();
    component.setEnabled (active || editWhileBypassed);

    const bool dimmed = ! active && editWhileBypassed;
    // The property is written and the component repainted only when the dimmed flag actually
    // changes.
    if ((bool) component.getProperties().getWithDefault ("visuallyDisabled", false) != dimmed)
    {
        component.getProperties().set ("visuallyDisabled", dimmed);
        component.repaint();
    }
}

void MeridaneEditor::setKnobActive (juce::Slider& knob, juce::Label& caption, bool active)
{
    setVisuallyDisabled (knob, active);
    // The caption fades to 0.75 whenever the knob is inactive, whether the knob itself is disabled
    // or only dimmed.
    caption.setAlpha (active ? 1.0f : 0.75f);
}

void MeridaneEditor::updateSectionStates()
{
    // A bypass value below 0.5 means the section runs.
    auto on = [this] (RawParam bypass) { return rawValue (bypass) < 0.5f; };

    const bool master = on (rawBypass);
    const bool tube = master && on (rawTubeBypass);
    const bool trans = master && on (rawTransBypass);
    // Nested stages need their parent: expansion needs tube and hysteresis needs trans, so a
    // master bypass turns off every stage.
    const bool expansion = tube && on (rawExpansionBypass);
    const bool clip = master && on (rawClipBypass);
    const bool hysteresis = trans && on (rawHysteresisBypass);
    const bool delta = treeValue ("deltaMonitor") > 0.5f;
    const float dryWet = treeValue ("dryWet");
    // Any dry signal reaches the output when delta monitoring is on or the mix is below 99.5, e.g.
    // dryWet 100 with delta off gives false and 99 gives true.
    const bool dryPresent = delta || dryWet < 99.5f;
    const bool editWhileBypassed = processorRef.editWhileBypassed.load();

    juce::uint32 mask = 0;
    auto setBit = [&mask] (bool condition, juce::uint32 bit) { if (condition) mask |= bit; };
    setBit (master, masterBit);
    setBit (tube, tubeBit);
    setBit (trans, transBit);
    setBit (expansion, expansionBit);
    setBit (clip, clipBit);
    setBit (hysteresis, hysteresisBit | bloomBit);
    setBit (master && on (rawLpfBypass), lpfBit);
    setBit (master && on (rawHpfBypass), hpfBit);
    setBit (master && on (rawLowShelfBypass), lowShelfBit);
    setBit (master && on (rawHighShelfBypass), highShelfBit);
    setBit (dryPresent, dryPresentBit);
    setBit (editWhileBypassed, editWhileBypassedBit);
    setBit (delta, deltaBit);

    // exchange clears the processor's flag as it reads it, so each mute change forces one full
    // refresh.
    if (processorRef.muteFlagsChanged.exchange (false))
        sectionRefreshForced = true;

    // XOR leaves set exactly the bits whose state differs from the previous call.
    const juce::uint32 changed = mask ^ lastSectionMask;
    lastSectionMask = mask;
    const bool all = sectionRefreshForced;
    sectionRefreshForced = false;

    // A group is rebuilt when any of its bits or the edit-while-bypassed bit changed, or on a
    // forced refresh.
    auto triggered = [changed, all] (juce::uint32 bits) { return all || (changed & (bits | editWhileBypassedBit)) != 0; };
    auto muted = [] (const std::atomic<bool>& flag) { return flag.load (std::memory_order_relaxed); };

    if (triggered (masterBit))
    {
        abCopyButton.setEnabled (master);
        setKnobActive (inputTrimKnob, inputTrimLabel, master);
        setKnobActive (outputTrimKnob, outputTrimLabel, master);
        for (auto* c : std::initializer_list<juce::Component*> { &unityButton, &compensateGainButton, &invertPolarityButton })
            setVisuallyDisabled (*c, master);
    }

    if (triggered (tubeBit | dryPresentBit))
    {
        setKnobActive (tubeDriveKnob, tubeDriveLabel, tube);
        // The LFO knob is live only with tube on, its mute off and no dry signal present.
        setKnobActive (amplitudeLfoKnob, amplitudeLfoLabel, tube && ! muted (processorRef.muteLfo) && ! dryPresent);
    }

    if (triggered (transBit))
    {
        setKnobActive (transToleranceKnob, transToleranceLabel, trans);
        setVisuallyDisabled (transPatternToggle, trans);
    }

    if (triggered (clipBit))
    {
        setKnobActive (analogClipCharKnob, analogClipCharLabel, clip && ! muted (processorRef.muteClipCh));
        setKnobActive (analogClipToneKnob, analogClipToneLabel, clip);
        setVisuallyDisabled (clipperPosToggle, clip);
        setKnobActive (clipSymmetryKnob, clipSymmetryLabel, clip && ! muted (processorRef.muteClipSym));
        // This button is enabled or disabled directly and is never dimmed, even with "Edit While
        // Bypassed" on.
        clipPostOutputButton.setEnabled (clip);
    }

    if (triggered (hysteresisBit | dryPresentBit))
        setKnobActive (hysteresisKnob, hysteresisLabel, hysteresis && ! muted (processorRef.muteHyst) && ! dryPresent);

    if (triggered (bloomBit | dryPresentBit))
        setKnobActive (hysteresisBloomKnob, hysteresisBloomLabel, hysteresis && ! muted (processorRef.muteBloom) && ! dryPresent);

    if (triggered (hpfBit))
    {
        // Filter and shelf states have no local variable, so they are read back from the mask.
        setKnobActive (hpfResonanceKnob, hpfResonanceLabel, (mask & hpfBit) != 0);
        setVisuallyDisabled (hpfTightToggle, (mask & hpfBit) != 0);
    }

    if (triggered (lpfBit))
    {
        setKnobActive (lpfResonanceKnob, lpfResonanceLabel, (mask & lpfBit) != 0);
        setVisuallyDisabled (lpfScaleBox, (mask & lpfBit) != 0);
    }

    if (triggered (expansionBit))
    {
        setKnobActive (analogExpansionKnob, analogExpansionLabel, expansion && ! muted (processorRef.muteExpansion));
        setVisuallyDisabled (expansionMsToggle, expansion);
    }

    if (triggered (lowShelfBit))
    {
        setKnobActive (lowShelfGainKnob, lowShelfGainLabel, (mask & lowShelfBit) != 0);
        setVisuallyDisabled (lowShelfPreTransToggle, (mask & lowShelfBit) != 0);
    }

    if (triggered (highShelfBit))
    {
        setKnobActive (highShelfGainKnob, highShelfGainLabel, (mask & highShelfBit) != 0);
        setVisuallyDisabled (highShelfPreTransToggle, (mask & highShelfBit) != 0);
    }

    // The loudness match and the delta monitor each depend on another control's state as well.
    setVisuallyDisabled (autoLevelButton, (master || editWhileBypassed) && ! clipPostOutputButton.getToggleState() && ! delta);
    setVisuallyDisabled (deltaButton, (master || editWhileBypassed) && dryWet > 99.5f);

    // The overlay is repainted only when the mask changed, so arcs and rings pick up the new
    // dimming.
    if (changed != 0)
        repaint();
}

void MeridaneEditor::updateFilterBypassColours()
{
    // True here means running, the opposite sense to the stage array below.
    const std::array<bool, 3> state { rawValue (rawBypass) < 0.5f, rawValue (rawLpfBypass) < 0.5f, rawValue (rawHpfBypass) < 0.5f };

    if (state == lastFilterBypassState)
        return;

    lastFilterBypassState = state;
    const bool master = state[0];

    auto paint = [master] (juce::TextButton& button, bool filterOn, juce::Colour bypassedText)
    {
        // A master bypass paints both buttons red with white text; otherwise a running filter gets
        // the normal body and a bypassed one red.
        if (! master)
            setButtonColours (button, EditorColours::bypassRed, Palette::white);
        else if (filterOn)
            setButtonColours (button, EditorColours::buttonBody, Palette::text);
        else
            setButtonColours (button, EditorColours::bypassRed, bypassedText);
    };

    paint (lpfBypassButton, state[1], Palette::text);
    // A bypassed LPF button keeps the palette text colour, while the HPF one turns white.
    paint (hpfBypassButton, state[2], Palette::white);
}

void MeridaneEditor::updateStageBypassColours()
{
    // True here means bypassed; the master is entry 0 and each stage's switch follows.
    const std::array<bool, 8> state { rawValue (rawBypass) > 0.5f, rawValue (rawTubeBypass) > 0.5f,
                                      rawValue (rawTransBypass) > 0.5f, rawValue (rawExpansionBypass) > 0.5f,
                                      rawValue (rawClipBypass) > 0.5f, rawValue (rawHysteresisBypass) > 0.5f,
                                      rawValue (rawLowShelfBypass) > 0.5f, rawValue (rawHighShelfBypass) > 0.5f };

    if (state == lastStageBypassState)
        return;

    lastStageBypassState = state;

    auto paint = [&state] (juce::TextButton& button, bool stageBypassed)
    {
        const bool shownBypassed = state[0] || stageBypassed;
        // The on colour is always red, so a button toggled on shows as bypassed through it.
        button.setColour (juce::TextButton::buttonOnColourId, EditorColours::bypassRed);

        // A stage the master bypass silences looks bypassed too, though its own switch is off.
        if (shownBypassed && ! button.getToggleState())
        {
            button.setColour (juce::TextButton::buttonColourId, EditorColours::bypassRed);
            button.setColour (juce::TextButton::textColourOffId, Palette::white);
        }
        else
        {
            button.setColour (juce::TextButton::buttonColourId, EditorColours::buttonBody);
            button.setColour (juce::TextButton::textColourOffId, Palette::text);
        }
    };

    paint (tubeBypassButton, state[1]);
    paint (transBypassButton, state[2]);
    paint (clipBypassButton, state[4]);
    paint (lowShelfBypassButton, state[6]);
    paint (highShelfBypassButton, state[7]);
}
