#include "editor/MeridaneEditor.h"

#include "plugin/MeridaneProcessor.h"

const std::array<const char*, MeridaneEditor::numRawParams> MeridaneEditor::rawParamIds {
    "bypass", "tubeBypass", "transBypass", "expansionBypass", "clipBypass", "hysteresisBypass",
    "lowShelfBypass", "highShelfBypass", "lpfBypass", "hpfBypass", "transPattern", "hpfTight",
    "clipperPos", "oversample", "lpfScale", "analogExpansionMS", "hystSubLPF", "lowShelfPreTrans",
    "highShelfPreTrans"
};

//==================================================================================================
void MeridaneEditor::attachStageBypasses()
{
    // 9. The stage bypasses.
    attachButton (tubeBypassButton, "tubeBypass");
    attachButton (transBypassButton, "transBypass");
    attachButton (clipBypassButton, "clipBypass");
    attachButton (lowShelfBypassButton, "lowShelfBypass");
    attachButton (highShelfBypassButton, "highShelfBypass");
}

void MeridaneEditor::attachControls()
{
    auto& tree = processorRef.getValueTreeState();

    // 19. Attachments; the two inline knobs keep their painting clipped.
    attachSlider (inputTrimKnob, "inputTrim");
    attachSlider (tubeDriveKnob, "tubeDrive");
    attachSlider (transToleranceKnob, "transTolerance");
    attachSlider (lpfResonanceKnob, "lpfResonance");
    attachSlider (hpfResonanceKnob, "hpfResonance");
    attachSlider (analogExpansionKnob, "analogExpansion");
    attachSlider (hysteresisKnob, "hysteresis");
    attachSlider (outputTrimKnob, "outputTrim");
    attachSlider (analogClipToneKnob, "analogClipTone");
    attachSlider (analogClipCharKnob, "analogClipChar");
    attachSlider (clipSymmetryKnob, "clipSymmetry");
    attachSlider (hysteresisBloomKnob, "hysteresisBloom");

    setupInlineKnob (hysteresisBloomKnob, hysteresisBloomLabel, "Hysteresis Bloom", "Hysteresis Bloom");
    amplitudeLfoAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "amplitudeLfo", amplitudeLfoKnob);
    setupInlineKnob (amplitudeLfoKnob, amplitudeLfoLabel, "Amplitude", "Fluctuation");
    lowShelfGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "lowShelfGain", lowShelfGainKnob);
    highShelfGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "highShelfGain", highShelfGainKnob);

    setupSlideToggle (lowShelfPreTransToggle, "Post", "Pre Trans", "lowShelfPreTrans", [this] { onLowShelfPreTransClick(); });
    setupSlideToggle (highShelfPreTransToggle, "Post", "Pre Trans", "highShelfPreTrans", [this] { onHighShelfPreTransClick(); });

    attachButton (deltaButton, "deltaMonitor");
    attachButton (unityButton, "unityMode");
    attachButton (compensateGainButton, "compensateGain");
    attachButton (invertPolarityButton, "invertPolarity");
    attachButton (lpfBypassButton, "lpfBypass");
    attachButton (hpfBypassButton, "hpfBypass");
    attachButton (masterBypassButton, "bypass");
    attachButton (autoLevelButton, "loudnessMatch");
    attachButton (clipPostOutputButton, "clipPostOutput");
    lpfScaleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, "lpfScale", lpfScaleBox);
    attachButton (tubeLinkButton, "tubeLink");
    attachButton (transLinkButton, "transLink");
    attachButton (filterLinkButton, "filterLink");
    attachButton (lpfLinkButton, "lpfLink");
    attachButton (clipLinkButton, "clipLink");
    attachButton (lowShelfLinkButton, "lowShelfLink");
    attachButton (highShelfLinkButton, "highShelfLink");
    attachButton (bypassLinkedButton, "bypassLinked");
}

void MeridaneEditor::showInitialState()
{
    auto& tree = processorRef.getValueTreeState();

    // 20. The raw values the timer polls, and what it shows first.
    for (size_t i = 0; i < rawParams.size(); ++i)
        rawParams[i] = tree.getRawParameterValue (rawParamIds[i]);

    lastTransPattern = rawValue (rawTransPattern) > 0.5f;
    lastHpfTight = rawValue (rawHpfTight) > 0.5f;
    lastClipperPos = rawValue (rawClipperPos) > 0.5f;
    lastOversampleIndex = juce::roundToInt (rawValue (rawOversample));
    lastLpfScaleIndex = juce::roundToInt (rawValue (rawLpfScale));
    lastHpfOn = rawValue (rawHpfBypass) < 0.5f;
    lastLowShelfPreTrans = rawValue (rawLowShelfPreTrans) > 0.5f;
    lastHighShelfPreTrans = rawValue (rawHighShelfPreTrans) > 0.5f;
    dryWetOff = processorRef.dryWetDisabled.load();
    // A level tool's result from before this editor opened is not news.
    loudnessResultsSeen = processorRef.loudnessMatchResultsApplied.load();

    // 21. The switches, the oversampling and LPF scale choices and the background as they start.
    syncTransPatternToggle();
    syncHpfTightToggle();
    syncClipperPosToggle();
    syncAnalogExpansionMsToggle();
    clampOversampleToLimit();
    updateLpfScaleChoices();
    createNoiseTexture();
}

void MeridaneEditor::trackHoverAndKnobChanges()
{
    // 27. Hover tracking for the value read-out and the help bubble: the knobs first, then the
    // help targets; a component keeps its first registration.
    for (auto* knob : { &inputTrimKnob, &tubeDriveKnob, &transToleranceKnob, &lpfResonanceKnob, &hpfResonanceKnob,
                        &analogExpansionKnob, &hysteresisKnob, &hysteresisBloomKnob, &amplitudeLfoKnob, &outputTrimKnob,
                        &analogClipCharKnob, &analogClipToneKnob, &clipSymmetryKnob, &lowShelfGainKnob, &highShelfGainKnob })
        knob->addMouseListener (this, true);

    for (auto* target : std::initializer_list<juce::Component*> {
             &compensateGainButton, &unityButton, &autoLevelButton, &clipPostOutputButton, &deltaButton, &subLpfButton,
             &modelSelector, &masterBypassButton, &bypassLinkedButton, &invertPolarityButton, &settingsButton, &undoButton,
             &redoButton, &saveButton, &loadButton, &presetBox, &abToggle, &abCopyButton, &lowShelfPreTransToggle,
             &highShelfPreTransToggle, &hpfTightToggle, &transPatternToggle, &clipperPosToggle, &expansionMsToggle,
             &lpfScaleBox, &helpButton, &homeButton, &ceilingLabel, &ceilingValueLabel, &dryWetLabel, &dryWetValueLabel })
        target->addMouseListener (this, target != &subLpfButton);

    // 28. Any knob change (the user's, the host's, a preset's) repaints the rings.
    for (auto* knob : { &inputTrimKnob, &tubeDriveKnob, &transToleranceKnob, &lpfResonanceKnob, &hpfResonanceKnob,
                        &analogExpansionKnob, &hysteresisKnob, &hysteresisBloomKnob, &amplitudeLfoKnob, &outputTrimKnob,
                        &analogClipCharKnob, &analogClipToneKnob, &clipSymmetryKnob, &lowShelfGainKnob, &highShelfGainKnob })
        knob->onValueChange = [this] { onKnobValueChange(); };
}

//==================================================================================================
void MeridaneEditor::attachSlider (juce::Slider& knob, const char* parameterId)
{
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.getValueTreeState(), parameterId, knob));
}

void MeridaneEditor::attachButton (juce::Button& button, const char* parameterId)
{
    buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processorRef.getValueTreeState(), parameterId, button));
}

bool MeridaneEditor::rawParameterOn (const char* parameterId) const
{
    const auto* raw = processorRef.getValueTreeState().getRawParameterValue (parameterId);
    return raw != nullptr && raw->load() > 0.5f;
}

float MeridaneEditor::rawValue (RawParam which) const
{
    const auto* raw = rawParams[(size_t) which];
    return raw != nullptr ? raw->load() : 0.0f;
}
