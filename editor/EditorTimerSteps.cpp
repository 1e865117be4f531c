/*
 * Runs the steps of the editor's timer tick that read processor atomics and parameter values and
 * turn them into label text, colours, toggle positions and bar geometry. timerCallback calls them
 * in a fixed order, and some of them share state across that order. updateCeilingBar reads
 * clipGainReduction before updateClipDriveColour clears it. updateFlashes counts abCopyFlash down
 * before updateSwitchPositions notices the new count. updateClipDriveColour sets knobValueChanged,
 * which repaintChangedDisplays acts on at the end of the same tick. Most steps keep a last-seen
 * value in the editor, return early while it holds, and hand the real resync work to the helpers
 * of EditorViewState.
 */
#include "editor/EditorColours.h"
#include "editor/EditorLayout.h"
#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"
#include "widgets/LevelColours.h"
#include "widgets/Palette.h"

#include <tuple>

// The timer's steps that follow the processor's display fields, switches and flags. Each compares
// what it would show with what it showed last and touches a widget only on a change: an editor at
// rest repaints nothing.

namespace
{
    // Relaxed loads give each value on its own; two values read in one tick are not guaranteed to
    // come from the same audio block.
    constexpr auto relaxed = std::memory_order_relaxed;

    // Text colour for the labels of a section that is switched off.
    const juce::Colour greyText { 0xff888888 };

    void setTextColour (juce::Label& label, juce::Colour colour)
    {
        // A label whose colour already matches is left untouched, so repeating the same colour on
        // each tick sets nothing.
        if (label.findColour (juce::Label::textColourId) != colour)
            label.setColour (juce::Label::textColourId, colour);
    }

    void setText (juce::Label& label, const juce::String& text)
    {
        // dontSendNotification keeps these per-tick writes from reaching any listener of the
        // label.
        label.setText (text, juce::dontSendNotification);
    }
}

float MeridaneEditor::treeValue (const char* parameterId) const
{
    const auto* raw = processorRef.getValueTreeState().getRawParameterValue (parameterId);
    // An ID that the value tree does not know reads as 0.0. The callers' < 0.5 bypass tests
    // therefore treat a missing bypass as not bypassed.
    return raw != nullptr ? raw->load (relaxed) : 0.0f;
}

// Returns true only on the tick that takes the pending flag. The flag is cleared before the popup
// opens, so the list opens on one tick only.
bool MeridaneEditor::openPendingPresetPopup()
{
    if (! presetPopupPending)
        return false;

    presetPopupPending = false;
    presetBox.showPopup();
    return true;
}

void MeridaneEditor::updateCpuReadout()
{
    const float load = processorRef.cpuLoad.load (relaxed);

    // A change of half a percent or less is ignored, so small jitter in the load does not rewrite
    // the label on every tick.
    if (std::abs (load - lastCpuLoad) <= 0.005f)
        return;

    lastCpuLoad = load;
    // For example, a load of 0.42 gives "42%", a bar at 0.42 and a colour level of 36*0.42-36 =
    // -20.88 dB. A load of 1.5 gives "150%", but v clamps to 1, so the bar is full and the colour
    // level is 0 dB. The percentage is capped at 999.
    const int percent = load > 0.0f ? (int) juce::jmin (999.0f, load * 100.0f) : 0;
    const float v = juce::jlimit (0.0f, 1.0f, load);

    setText (cpuValueLabel, juce::String (percent) + "%");
    setTextColour (cpuValueLabel, levelToColour (36.0f * v - 36.0f));
    cpuBar.setValue (v);
}

void MeridaneEditor::updateHeaderOutlines()
{
    // Follows settingsOpen on every tick without notifying the button's listeners.
    settingsButton.setToggleState (settingsOpen, juce::dontSendNotification);

    // The outline is stronger (alpha 178) while the preset panel is open and weaker (89) while it
    // is closed. It is compared first so an unchanged outline is not set again.
    const auto presetOutline = Palette::accent.withAlpha ((juce::uint8) (presetPanel.isVisible() ? 178 : 89));
    if (presetBox.findColour (juce::ComboBox::outlineColourId) != presetOutline)
        presetBox.setColour (juce::ComboBox::outlineColourId, presetOutline);

    // The LPF scale box is highlighted only while its panel is visible; otherwise it takes the
    // separator colour.
    const auto lpfOutline = lpfScalePanel.isVisible() ? Palette::accent.withAlpha ((juce::uint8) 178) : Palette::separator;
    if (lpfScaleBox.findColour (juce::ComboBox::outlineColourId) != lpfOutline)
        lpfScaleBox.setColour (juce::ComboBox::outlineColourId, lpfOutline);
}

void MeridaneEditor::updateCeilingBar (bool masterOn)
{
    // Snapshot of the three fields the bar is painted from. It is compared at the end, so the bar
    // repaints only when one of them changed.
    const auto shown = std::make_tuple (ceilingBarOutline, ceilingBarFraction, ceilingBarFill);
    const float c = treeValue ("analogClipCeil");
    // c = 100 gives 0 dB, c = 50 gives -12 dB and c = 0 gives -24 dB. Values within 0.05 dB of
    // zero are snapped, so the label reads a plain 0.0 dB.
    float db = 0.24f * c - 24.0f;
    if (std::abs (db) < 0.05f)
        db = 0.0f;

    setText (ceilingValueLabel, juce::String (db, 1) + " dB");
    // The bar is live only when neither the clip stage nor the master is bypassed; masterOn comes
    // from timerCallback.
    ceilingBarEnabled = treeValue ("clipBypass") < 0.5f && masterOn;

    if (ceilingBarEnabled)
    {
        // Read here and cleared with the Clip Drive colour later in the tick.
        const float m = juce::jmax (processorRef.clipGainReduction[0].load (relaxed),
                                    processorRef.clipGainReduction[1].load (relaxed));
        const float r = clipReductionDb (m);
        // The reduction is scaled so that 6 dB fills the bar: r = 3 gives v = 0.5. At v of 0.01 or
        // below, the label and outline keep the accent colour instead of a level colour.
        const float v = juce::jlimit (0.0f, 1.0f, r / 6.0f);
        const auto k = v > 0.01f ? normalisedLevelToColour (v) : Palette::accent;

        setTextColour (ceilingLabel, k);
        setTextColour (ceilingValueLabel, Palette::text);
        ceilingBarOutline = k.withAlpha ((juce::uint8) 178);
        // The fill follows the ceiling parameter, so c = 50 fills half the bar.
        ceilingBarFraction = c * 0.01f;
        ceilingBarFill = normalisedLevelToColour (v).withAlpha ((juce::uint8) 38);
        gainReductionBar.setValue (v);

        // A reduction of 0.05 dB or less shows as a dimmed "0.0 dB" instead of the level colour.
        if (r > 0.05f)
        {
            setText (gainReductionLabel, juce::String (r, 1) + " dB");
            setTextColour (gainReductionLabel, k);
        }
        else
        {
            setText (gainReductionLabel, "0.0 dB");
            setTextColour (gainReductionLabel, Palette::text.withAlpha ((juce::uint8) 128));
        }
    }
    else
    {
        // Switched off: every label is greyed, the bar is emptied and made transparent, and the
        // reduction text is cleared.
        for (auto* label : { &ceilingLabel, &ceilingValueLabel, &gainReductionLabel })
            setTextColour (*label, greyText);

        ceilingBarOutline = EditorColours::quietOutline;
        ceilingBarFraction = 0.0f;
        ceilingBarFill = juce::Colour (0x00000000);
        gainReductionBar.setValue (0.0f);
        setText (gainReductionLabel, {});
    }

    if (std::make_tuple (ceilingBarOutline, ceilingBarFraction, ceilingBarFill) != shown)
        repaint (ceilingBarBounds);
}

void MeridaneEditor::updateDryWetBar (bool masterOn)
{
    const auto shown = std::make_tuple (dryWetBarOutline, dryWetBarFraction, dryWetBarFill);
    // For example, w = 75 gives the label "75 %", a fraction of 0.75 and the colour
    // normalisedLevelToColour(0.25). A fuller mix therefore takes the colour from the low end of
    // the scale.
    const float w = treeValue ("dryWet");
    setText (dryWetValueLabel, juce::String ((int) w) + " %");
    // The bar is live only when the delta monitor is off, dryWetOff is false and the master is on.
    dryWetBarEnabled = treeValue ("deltaMonitor") <= 0.5f && ! dryWetOff && masterOn;

    if (dryWetBarEnabled)
    {
        const float f = juce::jlimit (0.0f, 1.0f, w * 0.01f);
        const auto k = normalisedLevelToColour (1.0f - f);

        setTextColour (dryWetLabel, k);
        setTextColour (dryWetValueLabel, Palette::text);
        dryWetBarOutline = k.withAlpha ((juce::uint8) 178);
        dryWetBarFraction = f;
        dryWetBarFill = k.withAlpha ((juce::uint8) 38);
    }
    else
    {
        setTextColour (dryWetLabel, greyText);
        setTextColour (dryWetValueLabel, greyText);
        dryWetBarOutline = EditorColours::quietOutline;
        dryWetBarFraction = 0.0f;
        dryWetBarFill = juce::Colour (0x00000000);
    }

    if (std::make_tuple (dryWetBarOutline, dryWetBarFraction, dryWetBarFill) != shown)
        repaint (dryWetBarBounds);
}

void MeridaneEditor::stepRowAnimation()
{
    if (! rowAnimating)
        return;

    // Each tick closes 45% of the remaining gap: 0 goes to 0.45, then 0.6975, then 0.834. The gap
    // of 0.55^n falls below 0.005 after nine ticks, and the value is then snapped to the target.
    float p = rowHeightCurrent + (rowHeightTarget - rowHeightCurrent) * 0.45f;

    if (std::abs (p - rowHeightTarget) < 0.005f)
    {
        p = rowHeightTarget;
        rowAnimating = false;
        // backgroundStale is set only once the motion ends, not on the steps in between.
        backgroundStale = true;
    }

    rowHeightCurrent = p;

    // p blends the base height between the collapsed and expanded sizes.
    const float h = (float) editorBaseHeightCollapsed + (float) (editorBaseHeightExpanded - editorBaseHeightCollapsed) * p;
    const int hb = juce::roundToInt (h);
    const int minHeight = juce::roundToInt (0.75f * (float) hb);
    // The limits follow the current base height hb: width from 0.75 to 1.5 times the base width,
    // height from 0.75 to 1.5 times hb, and the maximum is never below the minimum. The aspect
    // ratio of base width to hb makes the window scale as a whole.
    constrainer.setSizeLimits (juce::roundToInt (0.75f * (float) editorBaseWidth), minHeight,
                               juce::roundToInt (1.5f * (float) editorBaseWidth),
                               juce::jmax (minHeight, juce::roundToInt (1.5f * (float) hb)));
    constrainer.setFixedAspectRatio (juce::jmax (0.0, (double) editorBaseWidth / (double) hb));

    // Keeps the current width and gives the height the same scale: a window at 1.5 times the base
    // width gets 1.5*h.
    const int w = getWidth();
    setBounds (getX(), getY(), w, juce::roundToInt ((float) w * h / (float) editorBaseWidth));
}

void MeridaneEditor::centreOwnAlerts()
{
    // Drops entries whose window has gone (they compare equal to nullptr), so the list holds only
    // live alerts.
    ownAlerts.erase (std::remove_if (ownAlerts.begin(), ownAlerts.end(), [] (const auto& w) { return w == nullptr; }),
                     ownAlerts.end());

    // Only a window this editor opened follows it: another instance's editor keeps its own.
    auto* top = juce::Component::getCurrentlyModalComponent();

    for (auto& window : ownAlerts)
        if (window.getComponent() == top)
            window->centreAroundComponent (this, window->getWidth(), window->getHeight());
}

void MeridaneEditor::takePresetListChange()
{
    // exchange(false) reads and clears the flag in one step. Each raise causes one refresh, and a
    // raise made between a separate read and clear cannot be lost.
    if (processorRef.presetListChanged.exchange (false))
        refreshPresetBox();
}

void MeridaneEditor::updateSubLpfButton()
{
    // The parameter is rounded to an index. An index of 0, or any stage bypassed, gives the plain
    // body and grey text; 1 takes the accent, and 2 or more take the second fixed colour.
    const int i = (int) (rawValue (rawHystSubLPF) + 0.5f);
    const bool active = rawValue (rawBypass) < 0.5f && rawValue (rawTransBypass) < 0.5f
                        && rawValue (rawHysteresisBypass) < 0.5f;

    // Colours are set only when the index or the active state differs from the last tick.
    if (i == lastSubLpfIndex && active == lastSubLpfActive)
        return;

    lastSubLpfIndex = i;
    lastSubLpfActive = active;

    juce::Colour body = EditorColours::buttonBody, text { 0xff808080 };
    if (active && i == 1)
        body = Palette::accent, text = Palette::white;
    else if (active && i >= 2)
        body = juce::Colour (0xffe53935), text = Palette::white;

    subLpfButton.setColour (juce::TextButton::buttonColourId, body);
    subLpfButton.setColour (juce::TextButton::textColourOffId, text);
}

void MeridaneEditor::updateModelSelector()
{
    const int mode = currentModelMode();
    // Modes 5 and 6 share the middle segment with mode 1; other modes clamp to 0..2, so 3 and 4
    // land on the last segment.
    const int segment = (mode == 5 || mode == 6) ? 1 : juce::jlimit (0, 2, mode);

    if (segment != modelSelector.getTargetSegment())
        modelSelector.setPosition (segment, true);

    const auto& m = processorRef.models;
    // The middle segment is enabled only when at least one of the three FiLM sets has a tube or
    // transformer model loaded.
    const bool anyFiLM = m.filmSet16x10.tubeLoaded || m.filmSet16x10.transformerLoaded
                      || m.filmSet24x20.tubeLoaded || m.filmSet24x20.transformerLoaded
                      || m.filmSet8x10.tubeLoaded || m.filmSet8x10.transformerLoaded;
    modelSelector.setSegmentEnabled (0, true);
    modelSelector.setSegmentEnabled (1, anyFiLM);
    modelSelector.setSegmentEnabled (2, true);

    // Each group segment names the current variant while that group is active, and otherwise the
    // remembered one. For example, mode 0 with rememberedHybridMode 5 reads "Hybrid+".
    // rememberedProMode is raised to at least 2, so the last segment always names a mode from 2 to
    // 4.
    const int h = (mode == 1 || mode == 5 || mode == 6) ? mode
                : (rememberedHybridMode == 5 || rememberedHybridMode == 6) ? rememberedHybridMode : 1;
    const int q = (mode >= 2 && mode <= 4) ? mode : juce::jmax (2, rememberedProMode);

    const char* hybridLabel = h == 6 ? "Hybrid-" : h == 5 ? "Hybrid+" : "Hybrid";
    const juce::Colour hybridColour (h == 6 ? 0xff1976d2 : h == 5 ? 0xffffc107 : 0xff4db6ac);
    const char* proLabel = q == 4 ? "Extreme" : q == 3 ? "Professional+" : "Professional";
    const juce::Colour proColour (q == 4 ? 0xffe53935 : q == 3 ? 0xffe91e70 : 0xffff8800);

    modelSelector.setSegmentColours (Palette::accent, hybridColour, proColour, Palette::text);
    modelSelector.setLabels ("Standard", hybridLabel, proLabel);
    modelSelector.setEnabled (true);
}

void MeridaneEditor::updateFlashes()
{
    // While a counter set elsewhere is above zero, the button stays in the accent colour; the tick
    // that brings it to zero restores the header body. A count of 3 gives two accent ticks and
    // then the restore.
    auto flash = [] (int& counter, juce::TextButton& button)
    {
        if (counter <= 0)
            return;

        --counter;
        button.setColour (juce::TextButton::buttonColourId, counter > 0 ? Palette::accent : EditorColours::headerBody);
    };

    flash (undoFlash, undoButton);
    flash (redoFlash, redoButton);

    // abCopyFlash is only counted here. updateSwitchPositions, later in the same tick, sees the
    // changed count and recolours through updateAbButtons.
    if (abCopyFlash > 0)
        --abCopyFlash;
}

void MeridaneEditor::updateSwitchPositions()
{
    const bool usesB = processorRef.abUsesB.load (relaxed);
    // updateAbButtons runs on a slot change and on every step of the copy-flash countdown,
    // including the step to zero that ends the flash.
    if (usesB != lastAbSlot || abCopyFlash != lastAbCopyFlash)
    {
        lastAbSlot = usesB;
        lastAbCopyFlash = abCopyFlash;
        updateAbButtons();
    }

    // Compares the switch state, tested against 0.5, with its last value and calls the given sync
    // member only on a change. The sync member reads the parameter itself.
    auto follow = [this] (RawParam which, bool& last, void (MeridaneEditor::*sync)())
    {
        const bool on = rawValue (which) > 0.5f;
        if (on != last)
        {
            last = on;
            (this->*sync)();
        }
    };

    follow (rawTransPattern, lastTransPattern, &MeridaneEditor::syncTransPatternToggle);
    follow (rawHpfTight, lastHpfTight, &MeridaneEditor::syncHpfTightToggle);
    follow (rawClipperPos, lastClipperPos, &MeridaneEditor::syncClipperPosToggle);

    // Shelf toggles are moved directly, with animation, instead of through a sync member.
    auto followShelf = [this] (RawParam which, bool& last, SlideToggle& toggle)
    {
        const bool on = rawValue (which) > 0.5f;
        if (on != last)
        {
            last = on;
            toggle.setPosition (on ? 1 : 0, true);
        }
    };

    followShelf (rawLowShelfPreTrans, lastLowShelfPreTrans, lowShelfPreTransToggle);
    followShelf (rawHighShelfPreTrans, lastHighShelfPreTrans, highShelfPreTransToggle);

    // A change in maxOversamplingIndex alone also triggers clampOversampleToLimit, even when the
    // chosen index is unchanged.
    const int oversample = (int) (rawValue (rawOversample) + 0.5f);
    const int maxOversample = processorRef.maxOversamplingIndex.load (relaxed);
    if (oversample != lastOversampleIndex || maxOversample != lastMaxOversampleIndex)
    {
        lastOversampleIndex = oversample;
        lastMaxOversampleIndex = maxOversample;
        clampOversampleToLimit();
    }

    const int lpfScale = (int) (rawValue (rawLpfScale) + 0.5f);
    const int maxLpfScale = processorRef.maxLpfScaleIndex.load (relaxed);
    if (lpfScale != lastLpfScaleIndex || maxLpfScale != lastMaxLpfScaleIndex)
    {
        lastLpfScaleIndex = lpfScale;
        lastMaxLpfScaleIndex = maxLpfScale;
        updateLpfScaleChoices();
    }
}

juce::String MeridaneEditor::formatLoudnessCorrection (float db)
{
    // 2 gives "+2.0 dB", -0.5 gives "-0.5 dB", and zero also gets the plus sign: "+0.0 dB".
    return juce::String (db >= 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

void MeridaneEditor::updateAutoLevelText()
{
    // Read on every tick so they can be compared with the trims taken when the last result
    // arrived.
    const float trims[] = { treeValue ("inputTrim"), treeValue ("outputTrim") };

    // A correction the hand-off has just applied: the tool is idle again a block later, so the
    // button keeps the result for a while of its own.
    if (const int applied = processorRef.loudnessMatchResultsApplied.load (relaxed); applied != loudnessResultsSeen)
    {
        // A new count of applied results caches the formatted applied correction, starts a hold of
        // autoLevelResultHoldTicks and snapshots both trims.
        loudnessResultsSeen = applied;
        autoLevelResultText = formatLoudnessCorrection (processorRef.loudnessMatchAppliedDb.load (relaxed));
        autoLevelResultTicks = autoLevelResultHoldTicks;
        std::copy (std::begin (trims), std::end (trims), autoLevelResultTrims.begin());
    }

    // The result goes once the user asks for a new measurement or moves a trim (the result no
    // longer says what the trim holds).
    if (autoLevelResultTicks > 0)
    {
        const bool toolAskedFor = treeValue ("loudnessMatch") > 0.5f || treeValue ("compensateGain") > 0.5f;
        const bool trimMoved = trims[0] != autoLevelResultTrims[0] || trims[1] != autoLevelResultTrims[1];
        if (toolAskedFor || trimMoved)
            autoLevelResultTicks = 0;
    }

    juce::String text ("AUTO LEVEL");

    // State 1 shows capturing and state 2 shows the live result. Any other state shows the held
    // result while its hold lasts, and otherwise the default label.
    switch (processorRef.loudnessMatchState.load (relaxed))
    {
        case 1:
            text = "Capturing...";
            break;
        case 2:
            text = formatLoudnessCorrection (processorRef.loudnessMatchResultDb.load (relaxed));
            break;
        default:
            if (autoLevelResultTicks > 0)
                text = autoLevelResultText;
            break;
    }

    if (autoLevelButton.getButtonText() != text)
        autoLevelButton.setButtonText (text);

    // Counted down after the text is chosen, so a hold of N ticks shows the result on N ticks.
    if (autoLevelResultTicks > 0)
        --autoLevelResultTicks;
}

void MeridaneEditor::updateClipDriveColour()
{
    // Taken and cleared in one step: a reduction the audio thread raises meanwhile shows next tick.
    const float m = juce::jmax (processorRef.clipGainReduction[0].exchange (0.0f, relaxed),
                                processorRef.clipGainReduction[1].exchange (0.0f, relaxed));

    // Changes of 0.002 or less in the linear reduction leave the knob colour as it is.
    if (std::abs (m - clipReduction) <= 0.002f)
        return;

    clipReduction = m;
    // Uses the same 6 dB scale as the ceiling bar, placed on a -36..0 dB colour level: no
    // reduction gives -36 dB, and 6 dB or more gives 0 dB.
    const float v = juce::jlimit (0.0f, 1.0f, clipReductionDb (m) / 6.0f);
    analogClipToneKnob.getProperties().set ("levelColour", (juce::int64) levelToColour (36.0f * v - 36.0f).getARGB());
    // Makes repaintChangedDisplays repaint the whole editor at the end of this tick.
    knobValueChanged = true;
}

void MeridaneEditor::updateValueReadoutFade()
{
    // Alpha moves 0.1 per tick toward 1 while a knob is hovered and toward 0 otherwise, so a full
    // fade takes ten ticks. At or near zero, the label is hidden and its text no longer refreshed.
    const float target = hoveredKnob != nullptr ? 1.0f : 0.0f;
    valueReadoutAlpha = valueReadoutAlpha < target ? juce::jmin (target, valueReadoutAlpha + 0.1f)
                                                   : juce::jmax (target, valueReadoutAlpha - 0.1f);

    if (valueReadoutAlpha > 0.001f)
    {
        valueReadoutLabel.setAlpha (valueReadoutAlpha);
        valueReadoutLabel.setVisible (true);
        updateValueReadout();
    }
    else
    {
        valueReadoutLabel.setVisible (false);
    }
}

void MeridaneEditor::updateKnobEnablement()
{
    // Each of the seven knobs takes one bit in list order, from tubeDriveKnob as bit 0 to
    // hpfResonanceKnob as bit 6. Any change in which knobs are enabled repaints the whole editor
    // once.
    int mask = 0;
    int bit = 0;

    for (auto* knob : { &tubeDriveKnob, &hysteresisKnob, &transToleranceKnob, &analogClipToneKnob, &clipSymmetryKnob,
                        &lpfResonanceKnob, &hpfResonanceKnob })
    {
        if (knob->isEnabled())
            mask |= 1 << bit;
        ++bit;
    }

    if (mask != lastKnobEnabledMask)
    {
        lastKnobEnabledMask = mask;
        repaint();
    }
}
