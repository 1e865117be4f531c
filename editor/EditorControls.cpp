/*
 * Creates, styles and registers the editor's child controls in three building passes, plus the
 * small helpers those passes share. Each pass sets a control's text and colours and the look
 * properties the look reads (knob type, outline and fill colours stored on the component). It then
 * adds the control as a child and wires clicks to the editor's handlers. Toggle, slot and model
 * positions are seeded from the processor or its parameter tree, so the editor opens showing the
 * current state. The last pass binds the help texts, marks many buttons as unclipped and applies
 * the stored third-row state.
 */
#include "editor/MeridaneEditor.h"

#include "editor/Branding.h"
#include "editor/EditorColours.h"
#include "editor/LpfScaleChoices.h"
#include "plugin/MeridaneProcessor.h"
#include "widgets/Palette.h"

namespace
{
    // Colour properties are read by the look as integers holding the ARGB value.
    juce::var colourValue (juce::Colour colour)
    {
        // getARGB gives an unsigned 32-bit value, so it is widened to int64. Stored as a plain
        // int, any colour with alpha above 0x7f would turn negative. For example, 0xff2a2a4a stays
        // 4280953418.
        return (juce::int64) colour.getARGB();
    }

    // These two key strings are what the look reads, so they must match it exactly.
    void setOutline (juce::Component& c, juce::Colour colour)  { c.getProperties().set ("outlineColour", colourValue (colour)); }
    void setFill (juce::Component& c, juce::Colour colour)     { c.getProperties().set ("fillColour", colourValue (colour)); }
}

//==================================================================================================
void MeridaneEditor::buildFirstAndStageRows()
{
    // 4. The first-row and stage knobs.
    setupKnob (inputTrimKnob, inputTrimLabel, "Input Trim");
    // setupKnob gives no knob a type; the loops below assign one to every knob set up here.
    setupKnob (tubeDriveKnob, tubeDriveLabel, "Tube Drive");
    setupKnob (transToleranceKnob, transToleranceLabel, "Transformer Tolerance");
    setupKnob (lpfResonanceKnob, lpfResonanceLabel, "LPF");
    setupKnob (hpfResonanceKnob, hpfResonanceLabel, "HPF");
    setupKnob (hysteresisKnob, hysteresisLabel, "Core Hysteresis");
    setupKnob (outputTrimKnob, outputTrimLabel, "Output Trim");
    setupKnob (lowShelfGainKnob, lowShelfGainLabel, "Low Shelf");
    setupKnob (highShelfGainKnob, highShelfGainLabel, "High Shelf");

    // The values 2 and 1 split the knobs into two drawing groups for the look. The trims and
    // shelves form group 2. The stage knobs, the analog expansion knob, the clip knobs and any
    // inline knob form group 1.
    for (auto* knob : { &inputTrimKnob, &outputTrimKnob, &lowShelfGainKnob, &highShelfGainKnob })
        knob->getProperties().set ("knobType", 2);
    for (auto* knob : { &tubeDriveKnob, &transToleranceKnob, &lpfResonanceKnob, &hpfResonanceKnob, &hysteresisKnob })
        knob->getProperties().set ("knobType", 1);

    // 5. Stage bypasses, the clipper order switch (its text follows its state from the first
    // synchronous click of its attachment on), and the first-row switches.
    for (auto* button : { &tubeBypassButton, &transBypassButton, &clipBypassButton, &lowShelfBypassButton, &highShelfBypassButton })
    {
        button->setButtonText ("Bypass");
        // Passing true makes the on state red (EditorColours::bypassRed) rather than the accent.
        styleToggleButton (*button, true);
        setOutline (*button, EditorColours::accentOutline);
    }

    clipPostOutputButton.setButtonText ("CLIP > OUT");
    styleActionButton (clipPostOutputButton);
    setOutline (clipPostOutputButton, EditorColours::accentOutline);
    // The handler runs on every click of this button, including clicks made for it by its
    // attachment.
    clipPostOutputButton.onClick = [this] { onClipPostOutputClick(); };

    // The LPF and HPF bypasses get the same text, red on state and outline as the five stage
    // bypasses.
    for (auto* button : { &lpfBypassButton, &hpfBypassButton })
    {
        button->setButtonText ("Bypass");
        styleToggleButton (*button, true);
        setOutline (*button, EditorColours::accentOutline);
    }

    unityButton.setButtonText ("Unity");
    compensateGainButton.setButtonText ("Compensate Gain");
    // Neither button is made to toggle here; they only get the action style and the accent
    // outline.
    for (auto* button : { &unityButton, &compensateGainButton })
    {
        styleActionButton (*button);
        setOutline (*button, EditorColours::accentOutline);
    }

    // This button gets no text here; like the other icon buttons, it takes the icon fill colour
    // instead of an outline.
    styleActionButton (invertPolarityButton);
    setFill (invertPolarityButton, EditorColours::iconFill);

    // 6. Meter captions, then the loudness-match button.
    const auto captionFont = lookAndFeel.getTextFaces().latinFont (13.0f);
    for (auto [label, text] : { std::pair { &inLabel, "IN" }, std::pair { &outLabel, "OUT" },
                                std::pair { &rmsInLabel, "RMS IN" }, std::pair { &rmsOutLabel, "RMS OUT" } })
    {
        label->setText (text, juce::dontSendNotification);
        // Captions are drawn at 60% of the normal text alpha, so they read quieter than the values
        // beside them.
        label->setColour (juce::Label::textColourId, Palette::text.withAlpha (0.6f));
        label->setFont (captionFont);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    autoLevelButton.setButtonText ("AUTO LEVEL");
    styleActionButton (autoLevelButton);
    setOutline (autoLevelButton, EditorColours::accentOutline);

    // 7. Expansion knob and its L/R-M/S switch, the RMS meter.
    setupKnob (analogExpansionKnob, analogExpansionLabel, "Analog Expansion");
    // Set after setupKnob, which leaves the type unset; this puts the knob in group 1.
    analogExpansionKnob.getProperties().set ("knobType", 1);
    // The starting position is 1 when the "analogExpansionMS" parameter reads as on, else 0.
    setupSlideToggle (expansionMsToggle, "L/R", "M/S", "analogExpansionMS", [this] { onAnalogExpansionMsClick(); });
    addAndMakeVisible (rmsMeter);
    // The meter takes clicks on itself but not on its children. Registering the editor as a
    // listener routes the meter's mouse events to the editor's own callbacks. The meter is also a
    // help target.
    rmsMeter.setInterceptsMouseClicks (true, false);
    rmsMeter.addMouseListener (this, false);

    // 8. Master bypass, the linked bypass and the link buttons.
    styleActionButton (masterBypassButton);
    // When on, the master bypass shows a red body with white text.
    masterBypassButton.setColour (juce::TextButton::buttonOnColourId, EditorColours::bypassRed);
    masterBypassButton.setColour (juce::TextButton::textColourOnId, Palette::white);
    setFill (masterBypassButton, EditorColours::iconFill);

    bypassLinkedButton.setButtonText ("Bypass Linked");
    styleActionButton (bypassLinkedButton);
    bypassLinkedButton.setColour (juce::TextButton::buttonOnColourId, EditorColours::bypassRed);
    // Unlike the master bypass, its on text uses the same red as its on body colour.
    bypassLinkedButton.setColour (juce::TextButton::textColourOnId, EditorColours::bypassRed);
    bypassLinkedButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    setOutline (bypassLinkedButton, EditorColours::accentOutline);

    // setupLinkButton gives each of these seven buttons the same "Link" text, tooltip, action
    // style and outline.
    for (auto* button : { &tubeLinkButton, &transLinkButton, &filterLinkButton, &lpfLinkButton,
                          &clipLinkButton, &lowShelfLinkButton, &highShelfLinkButton })
        setupLinkButton (*button);
}

void MeridaneEditor::buildSwitchesHeaderAndFooter()
{
    // The tree is used here only to read the current model mode.
    auto& tree = processorRef.getValueTreeState();
    const auto captionFont = lookAndFeel.getTextFaces().latinFont (13.0f);

    // 10. The high-pass tightness, clipper position and transformer pattern switches.
    setupSlideToggle (hpfTightToggle, "5.0Hz", "5.47Hz", "hpfTight", [this] { onHpfTightClick(); });
    setupSlideToggle (clipperPosToggle, "Pre HPF", "Post HPF", "clipperPos", [this] { onClipperPosClick(); });
    setupSlideToggle (transPatternToggle, "A", "B", "transPattern", [this] { onTransPatternClick(); });

    // 11. The clipper's knobs, the delta button.
    setupKnob (analogClipToneKnob, analogClipToneLabel, "Clip Drive");
    setupKnob (analogClipCharKnob, analogClipCharLabel, "Clip Character");
    setupKnob (clipSymmetryKnob, clipSymmetryLabel, "Clip Symmetry");
    for (auto* knob : { &analogClipToneKnob, &analogClipCharKnob, &clipSymmetryKnob })
        knob->getProperties().set ("knobType", 1);

    // fromUTF8 is used because the text holds non-ASCII bytes, which the plain const char* String
    // constructor does not accept.
    deltaButton.setButtonText (juce::String::fromUTF8 ("\xce\x94 Delta"));
    styleActionButton (deltaButton);
    setOutline (deltaButton, EditorColours::accentOutline);

    // 12. The A/B slot switch shows the processor's active slot.
    abToggle.setLabels ("A", "B");
    // Position 1 means slot B is active. The processor's flag is read once here.
    abToggle.setPosition (processorRef.abUsesB.load() ? 1 : 0, false);
    addAndMakeVisible (abToggle);
    // updateAbButtons runs again at the end of step 17, after the copy button has been styled and
    // added.
    updateAbButtons();

    // 13. Preset file buttons (icons).
    for (auto* button : { &saveButton, &loadButton })
    {
        button->setColour (juce::TextButton::buttonColourId, EditorColours::headerBody);
        button->setColour (juce::TextButton::textColourOffId, Palette::text);
        setFill (*button, EditorColours::iconFill);
        addAndMakeVisible (*button);
    }

    // 14. Footer labels.
    auto setupLabel = [this] (juce::Label& label, const juce::String& text, juce::Colour colour,
                              juce::Justification justification, bool takesClicks)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (justification);
        // Only the title and the by-line take clicks; the value labels let clicks fall through to
        // the editor beneath them.
        label.setInterceptsMouseClicks (takesClicks, false);
        addAndMakeVisible (label);
    };

    setupLabel (titleLabel, Branding::editorTitle, Palette::text, juce::Justification::centredLeft, true);
    // The title's mouse events reach the editor's callbacks, just as the meter's do.
    titleLabel.addMouseListener (this, false);
    setupLabel (productByLabel, Branding::productByLine, Palette::text.withAlpha (0.5f), juce::Justification::centredLeft, true);
    setupLabel (ceilingLabel, "Ceiling", Palette::accent, juce::Justification::centredRight, false);
    setupLabel (ceilingValueLabel, "0.0 dB", Palette::text, juce::Justification::centredRight, false);
    // The gain-reduction label starts empty; only its colour and placement are set here.
    setupLabel (gainReductionLabel, {}, Palette::text, juce::Justification::centredRight, false);
    addAndMakeVisible (gainReductionBar);
    setupLabel (dryWetLabel, "Dry/Wet", Palette::accent, juce::Justification::centredRight, false);
    setupLabel (dryWetValueLabel, "100 %", Palette::text, juce::Justification::centredRight, false);

    // 15. The model selector, at the family of the current model mode.
    {
        modelSelector.setLabels ("Standard", "Hybrid", "Professional");
        modelSelector.setSegmentColours (juce::Colour (0xff4fc3f7), juce::Colour (0xff4db6ac), juce::Colour (0xffff8800), Palette::text);

        // Adding 0.5 before truncating rounds the raw float to the nearest mode for non-negative
        // values. For example, 4.9999 becomes 5. Modes 2 to 4 are remembered as the professional
        // choice and modes 5 and 6 as the hybrid choice.
        const int m = (int) (tree.getRawParameterValue ("modelMode")->load() + 0.5f);
        if (m >= 2 && m <= 4)
            rememberedProMode = m;
        else if (m == 5 || m == 6)
            rememberedHybridMode = m;

        // Segment 0 is Standard, 1 is Hybrid and 2 is Professional. Modes 5 and 6 map to 1, and
        // every other mode is clamped into 0..2. For example, mode 3 gives 2, mode 6 gives 1, mode
        // 1 gives 1 and a negative mode gives 0.
        modelSelector.setPosition (m == 5 || m == 6 ? 1 : juce::jlimit (0, 2, m), false);
        addAndMakeVisible (modelSelector);
        // Passing true also forwards events from the selector's nested children, unlike the other
        // listeners in this file, which pass false.
        modelSelector.addMouseListener (this, true);
        modelSelector.setEnabled (true);
    }

    // 16. Sub LPF, home, CPU read-out, the settings button and its panel.
    subLpfButton.setButtonText ("Sub LPF");
    subLpfButton.setColour (juce::TextButton::buttonColourId, EditorColours::buttonBody);
    subLpfButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    // A click does not flip this button's toggle state, so any on state must be set in code; the
    // oversampling button is set up the same way.
    subLpfButton.setClickingTogglesState (false);
    setFill (subLpfButton, EditorColours::iconFill);
    addAndMakeVisible (subLpfButton);

    homeButton.setColour (juce::TextButton::buttonColourId, EditorColours::headerBody);
    homeButton.setColour (juce::TextButton::textColourOffId, Palette::accent);
    setFill (homeButton, EditorColours::iconFill);
    addAndMakeVisible (homeButton);

    for (auto* label : { &cpuLabel, &cpuValueLabel })
    {
        label->setColour (juce::Label::textColourId, Palette::accent);
        label->setJustificationType (juce::Justification::centredRight);
        // A zero border lets the right-justified text sit flush with the label's edge.
        label->setBorderSize ({ 0, 0, 0, 0 });
        addAndMakeVisible (*label);
    }
    // Only the caption gets text here; the value label starts empty.
    cpuLabel.setText ("CPU", juce::dontSendNotification);
    addAndMakeVisible (cpuBar);

    settingsButton.setColour (juce::TextButton::buttonColourId, EditorColours::headerBody);
    settingsButton.setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    settingsButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    addAndMakeVisible (settingsButton);

    settingsPanel.setTextFaces (lookAndFeel.getTextFaces());
    // The settings panel shares the editor's text faces and opens its submenus towards the left.
    settingsPanel.openSubmenusToLeft();

    // 17. Undo, redo, copy and help.
    for (auto* button : { &undoButton, &redoButton })
    {
        button->setColour (juce::TextButton::buttonColourId, EditorColours::headerBody);
        button->setColour (juce::TextButton::textColourOffId, Palette::text);
        setFill (*button, EditorColours::iconFill);
        addAndMakeVisible (*button);
    }

    setFill (abCopyButton, EditorColours::iconFill);
    addAndMakeVisible (abCopyButton);
    // This second call covers the copy button, which was only configured just above.
    updateAbButtons();

    helpButton.setButtonText ("?");
    helpButton.setColour (juce::TextButton::buttonColourId, EditorColours::headerBody);
    helpButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    helpButton.setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    helpButton.setColour (juce::TextButton::textColourOnId, Palette::white);
    // Clicks toggle the help button. Its starting state comes from the processor's helpMode
    // without sending a notification. helpModeOn is set to match, so updateHelpBubble sees the
    // stored mode from its first call.
    helpButton.setClickingTogglesState (true);
    helpModeOn = processorRef.helpMode.load();
    helpButton.setToggleState (helpModeOn, juce::dontSendNotification);
    addAndMakeVisible (helpButton);

    // 18. Peak read-outs and their hover area, the preset box, the oversampling button, the LPF
    // scale box and its panel, the RMS read-outs.
    for (auto& label : peakLabels)
    {
        label.setText ("-inf dB", juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, Palette::accent);
        label.setFont (captionFont);
        label.setJustificationType (juce::Justification::centred);
        // Each peak label takes clicks and forwards its mouse events to the editor. Both peak
        // labels and the peak area share one help text.
        label.setInterceptsMouseClicks (true, false);
        label.addMouseListener (this, false);
        addAndMakeVisible (label);
    }

    peakArea.setInterceptsMouseClicks (true, false);
    peakArea.addMouseListener (this, false);
    addAndMakeVisible (peakArea);

    presetBox.setTextWhenNothingSelected ("Presets");
    presetBox.setColour (juce::ComboBox::backgroundColourId, EditorColours::headerBody);
    presetBox.setColour (juce::ComboBox::textColourId, Palette::white);
    presetBox.setColour (juce::ComboBox::outlineColourId, EditorColours::accentOutline);
    presetBox.setJustificationType (juce::Justification::centred);
    // Clicks pass through the box to the editor rather than opening the box's own list.
    presetBox.setInterceptsMouseClicks (false, false);
    // The preset list is filled before the box becomes visible.
    refreshPresetBox();
    addAndMakeVisible (presetBox);

    oversampleButton.setColour (juce::TextButton::buttonColourId, EditorColours::buttonBody);
    oversampleButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    oversampleButton.setClickingTogglesState (false);
    addAndMakeVisible (oversampleButton);

    // Item IDs are the index plus one, because ComboBox reserves ID 0 for "nothing selected". For
    // example, choice 0 gets ID 1.
    for (int i = 0; i < LpfScaleChoices::count; ++i)
        lpfScaleBox.addItem (LpfScaleChoices::text (i), i + 1);
    lpfScaleBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff1a1d21));
    lpfScaleBox.setColour (juce::ComboBox::textColourId, Palette::text);
    lpfScaleBox.setColour (juce::ComboBox::outlineColourId, Palette::separator);
    // Like the preset box, this box passes clicks to the editor. Its panel is added hidden by
    // addChildComponent.
    lpfScaleBox.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (lpfScaleBox);

    lpfScalePanel.setTextFaces (lookAndFeel.getTextFaces());
    addChildComponent (lpfScalePanel);

    // Every level read-out starts at "-inf dB" in the accent colour, like the peak labels but
    // without a mouse listener.
    for (auto& label : levelReadoutLabels)
        setupLevelReadout (label);
}

void MeridaneEditor::buildReadoutsAndThirdRow()
{
    // 22. The knob value read-out and the help bubble's holder, both hidden.
    valueReadoutLabel.setFont (lookAndFeel.getTextFaces().latinFont (12.0f));
    // The read-out is added hidden. It still takes clicks and reports them to the editor once it
    // is shown.
    valueReadoutLabel.setColour (juce::Label::textColourId, juce::Colour (0xff00e5ff));
    valueReadoutLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xe8101020));
    valueReadoutLabel.setJustificationType (juce::Justification::centred);
    valueReadoutLabel.setInterceptsMouseClicks (true, false);
    addChildComponent (valueReadoutLabel);
    valueReadoutLabel.addMouseListener (this, false);

    helpBubbleLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // Both colours are fully transparent, so the label itself paints nothing visible; it carries
    // the bubble's text, bounds and alpha, which updateHelpBubble sets.
    helpBubbleLabel.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    helpBubbleLabel.setJustificationType (juce::Justification::centred);
    // The bubble never takes the pointer, so it cannot steal hover from the control beneath it.
    helpBubbleLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (helpBubbleLabel);

    // The bindings key on the addresses of the controls set up in the earlier passes.
    setupHelpTargets();

    // 23. The analysis panels of the third row.
    addAndMakeVisible (clipCharOverlay);
    // The EQ response overlay starts hidden, while the clip character overlay starts visible.
    addChildComponent (eqResponseOverlay);
    clipCharOverlay.addMouseListener (this, false);
    eqResponseOverlay.addMouseListener (this, false);

    // 24. The arrow that shows or hides the third row.
    rowToggleButton.setColour (juce::TextButton::buttonColourId, EditorColours::headerBody);
    rowToggleButton.setColour (juce::TextButton::textColourOffId, Palette::text.withAlpha (0.6f));
    // The row arrow gets the quiet outline rather than the accent outline the other outlined
    // buttons use.
    setOutline (rowToggleButton, EditorColours::quietOutline);
    addAndMakeVisible (rowToggleButton);

    // 25. Buttons whose outlines and glows may reach past their bounds.
    for (auto* button : { &unityButton, &compensateGainButton, &invertPolarityButton, &autoLevelButton,
                          &lpfBypassButton, &hpfBypassButton, &tubeBypassButton, &transBypassButton, &clipBypassButton,
                          &lowShelfBypassButton, &highShelfBypassButton, &tubeLinkButton, &transLinkButton,
                          &filterLinkButton, &lpfLinkButton, &clipLinkButton, &lowShelfLinkButton, &highShelfLinkButton,
                          &masterBypassButton, &bypassLinkedButton, &clipPostOutputButton, &deltaButton, &saveButton,
                          &loadButton, &abCopyButton, &undoButton, &redoButton, &helpButton, &rowToggleButton })
        button->setPaintingIsUnclipped (true);

    // 26. The third row as the processor last had it.
    secondRowExpanded = processorRef.row2Expanded.load();
    // Setting the current and target heights to the same value starts the row at its stored state
    // with nothing left to animate: 1 is open and 0 is closed.
    rowHeightCurrent = rowHeightTarget = secondRowExpanded ? 1.0f : 0.0f;
    // The arrow glyph is chosen from the stored open or closed state.
    rowToggleButton.setButtonText (juce::String::fromUTF8 (secondRowExpanded ? "\xe2\x96\xb2" : "\xe2\x96\xbc"));
    // Runs last, after the expanded flag and the heights are set, so the visibility matches them.
    updateSecondRowVisibility();
}

//==================================================================================================
void MeridaneEditor::setupKnob (juce::Slider& knob, juce::Label& caption, const juce::String& name)
{
    knob.setName (name);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Knob drawing may reach past the knob's bounds.
    knob.setPaintingIsUnclipped (true);
    addAndMakeVisible (knob);

    caption.setText (name, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, Palette::text);
    caption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (caption);
}

void MeridaneEditor::setupLevelReadout (juce::Label& label)
{
    label.setText ("-inf dB", juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, Palette::accent);
    label.setFont (lookAndFeel.getTextFaces().latinFont (13.0f));
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
}

// The bypass flag chooses the red on colour; otherwise the on state uses the accent.
void MeridaneEditor::styleToggleButton (juce::TextButton& button, bool bypass)
{
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonColourId, EditorColours::buttonBody);
    button.setColour (juce::TextButton::textColourOffId, Palette::text);
    button.setColour (juce::TextButton::buttonOnColourId, bypass ? EditorColours::bypassRed : Palette::accent);
    button.setColour (juce::TextButton::textColourOnId, Palette::white);
    addAndMakeVisible (button);
}

void MeridaneEditor::setupLinkButton (juce::TextButton& button)
{
    button.setButtonText ("Link");
    styleActionButton (button);
    button.setTooltip ("Link to Master Bypass");
    setOutline (button, EditorColours::accentOutline);
}

void MeridaneEditor::setupSlideToggle (SlideToggle& toggle, const juce::String& left, const juce::String& right,
                                       const char* parameterId, std::function<void()> clickAction)
{
    toggle.setLabels (left, right);
    // The handler is moved in, so the caller's function object is left empty.
    toggle.onClick = std::move (clickAction);
    // rawParameterOn decides the start: on gives position 1 (the right label) and off gives 0.
    toggle.setPosition (rawParameterOn (parameterId) ? 1 : 0, false);
    addAndMakeVisible (toggle);
}

void MeridaneEditor::setupInlineKnob (juce::Slider& knob, juce::Label& caption, const juce::String& name,
                                      const juce::String& captionText)
{
    // This differs from setupKnob in three ways: it always sets knob type 1, the caption text is
    // separate from the knob name, and painting stays clipped.
    knob.setName (name);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.getProperties().set ("knobType", 1);
    addAndMakeVisible (knob);
    caption.setText (captionText, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, Palette::text);
    caption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (caption);
}
