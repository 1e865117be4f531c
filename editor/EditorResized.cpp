/*
 * Lays out the editor whenever its size changes or the second row animates. resized builds one
 * EditorLayout from the current size and the row's open fraction. It publishes that layout's scale
 * to the processor and the look-and-feel and marks the background for re-rendering. It then hands
 * the layout to applyLayout for component bounds and to applyFonts for fonts and stacking order.
 * applyLayout also stores plain rectangles, the meter area and the dry/wet and ceiling bars, which
 * are kept as values rather than given to components.
 */
#include "editor/EditorLayout.h"
#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"

void MeridaneEditor::resized()
{
    // The row fraction is the animated height while the row animates, otherwise 1 when expanded
    // and 0 when collapsed.
    const float f = rowAnimating ? rowHeightCurrent : (secondRowExpanded ? 1.0f : 0.0f);
    const auto layout = computeEditorLayout (getWidth(), getHeight(), f, secondRowExpanded);

    // The scale reaches the processor (restored with the next editor), the look (its fonts) and
    // the painting (the background is re-rendered for the new size on the next paint).
    backgroundStale = true;
    // Stored as a rounded percentage, e.g. a layout scale of 0.85 becomes 85.
    processorRef.editorScale.exchange (juce::roundToInt (100.0f * layout.scale));
    decorationMargin = layout.decorationMargin;
    lookAndFeel.setScale (layout.scale);

    // Every knob loses its built-in text box on each resize, so none ever shows one at any size.
    for (auto* knob : { &inputTrimKnob, &tubeDriveKnob, &transToleranceKnob, &lpfResonanceKnob, &hpfResonanceKnob,
                        &analogExpansionKnob, &hysteresisKnob, &outputTrimKnob, &analogClipCharKnob, &analogClipToneKnob,
                        &clipSymmetryKnob, &hysteresisBloomKnob, &amplitudeLfoKnob, &lowShelfGainKnob, &highShelfGainKnob })
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // Bounds come before fonts, since applyFonts also restacks components after applyLayout has
    // raised peakArea.
    applyLayout (layout);
    applyFonts (layout);

    // The resize corner may not exist, so it is placed only when present.
    if (resizeCorner != nullptr)
        resizeCorner->setBounds (layout.resizeCorner);
}

void MeridaneEditor::applyLayout (const EditorLayout& L)
{
    // Header
    masterBypassButton.setBounds (L.masterBypass);
    invertPolarityButton.setBounds (L.invertPolarity);
    undoButton.setBounds (L.undo);
    redoButton.setBounds (L.redo);
    presetBox.setBounds (L.presetBox);
    saveButton.setBounds (L.presetSave);
    loadButton.setBounds (L.presetLoad);
    abToggle.setBounds (L.abToggle);
    abCopyButton.setBounds (L.abCopy);
    settingsButton.setBounds (L.settings);
    helpButton.setBounds (L.help);
    oversampleButton.setBounds (L.oversample);
    subLpfButton.setBounds (L.subLpf);
    // The font height is stored as a component property named fontHeight for the button's drawing
    // code to read.
    subLpfButton.getProperties().set ("fontHeight", (double) L.subLpfFontHeight);
    modelSelector.setBounds (L.modelSelector);

    // First row
    auto placeColumn = [] (const EditorLayout::Column& column, juce::Component& knob, juce::Component& caption,
                           std::initializer_list<juce::Component*> controls)
    {
        knob.setBounds (column.knob);
        caption.setBounds (column.caption);
        size_t i = 0;
        for (auto* control : controls)
            control->setBounds (column.controls[i++]);
    };

    placeColumn (L.inputTrim, inputTrimKnob, inputTrimLabel, { &compensateGainButton, &unityButton, &bypassLinkedButton });
    placeColumn (L.outputTrim, outputTrimKnob, outputTrimLabel, { &autoLevelButton, &clipPostOutputButton, &deltaButton });

    rmsMeter.setBounds (L.rmsMeter);
    rmsMeter.setGap (L.meterGap);

    for (size_t i = 0; i < levelReadoutLabels.size(); ++i)
    {
        levelReadoutLabels[i].setBounds (L.levelReadouts[i]);
        // Each meter's left read-out ends at its centre line, its right one starts there.
        levelReadoutLabels[i].setJustificationType (i % 2 == 0 ? juce::Justification::centredRight
                                                               : juce::Justification::centredLeft);
    }

    rmsInLabel.setBounds (L.rmsInCaption);
    rmsOutLabel.setBounds (L.rmsOutCaption);

    peakArea.setBounds (L.peakArea);
    // Raised above its neighbours; its rectangle is also kept in meterArea, which the overlay uses
    // to cull and place the peak meters.
    peakArea.toFront (false);
    meterArea = L.peakArea;
    peakLabels[0].setBounds (L.peakLabels[0]);
    peakLabels[1].setBounds (L.peakLabels[1]);
    inLabel.setBounds (L.inCaption);
    outLabel.setBounds (L.outCaption);

    // Second row
    placeColumn (L.stages[0], tubeDriveKnob, tubeDriveLabel, { &expansionMsToggle, &tubeBypassButton, &tubeLinkButton });
    placeColumn (L.stages[1], transToleranceKnob, transToleranceLabel, { &transPatternToggle, &transBypassButton, &transLinkButton });
    placeColumn (L.stages[2], lowShelfGainKnob, lowShelfGainLabel, { &lowShelfPreTransToggle, &lowShelfBypassButton, &lowShelfLinkButton });
    placeColumn (L.stages[3], highShelfGainKnob, highShelfGainLabel, { &highShelfPreTransToggle, &highShelfBypassButton, &highShelfLinkButton });
    placeColumn (L.stages[4], analogClipToneKnob, analogClipToneLabel, { &clipperPosToggle, &clipBypassButton, &clipLinkButton });
    placeColumn (L.stages[5], hpfResonanceKnob, hpfResonanceLabel, { &hpfTightToggle, &hpfBypassButton, &filterLinkButton });
    // In this column the scale drop-down takes the first control slot, where the other stages put
    // a toggle.
    placeColumn (L.stages[6], lpfResonanceKnob, lpfResonanceLabel, { &lpfScaleBox, &lpfBypassButton, &lpfLinkButton });

    // Third row: its components keep their last bounds while it is closed.
    if (L.hasThirdRow)
    {
        // Places two knobs with their captions from one layout pair.
        auto placePair = [] (const EditorLayout::KnobPair& pair, juce::Component& firstKnob, juce::Component& firstCaption,
                             juce::Component& secondKnob, juce::Component& secondCaption)
        {
            firstKnob.setBounds (pair.firstKnob);
            firstCaption.setBounds (pair.firstCaption);
            secondKnob.setBounds (pair.secondKnob);
            secondCaption.setBounds (pair.secondCaption);
        };

        placePair (L.secondRowKnobs[0], analogExpansionKnob, analogExpansionLabel, amplitudeLfoKnob, amplitudeLfoLabel);
        placePair (L.secondRowKnobs[1], hysteresisKnob, hysteresisLabel, hysteresisBloomKnob, hysteresisBloomLabel);
        placePair (L.secondRowKnobs[2], analogClipCharKnob, analogClipCharLabel, clipSymmetryKnob, clipSymmetryLabel);
        // The response overlays are placed only while the third row exists, like the knobs above.
        eqResponseOverlay.setBounds (L.eqOverlay);
        clipCharOverlay.setBounds (L.clipOverlay);
    }

    rowToggleButton.setBounds (L.rowToggle);

    // Footer
    homeButton.setBounds (L.home);
    productByLabel.setBounds (L.productBy);
    cpuLabel.setBounds (L.cpuLabel);
    cpuBar.setBounds (L.cpuBar);
    cpuValueLabel.setBounds (L.cpuValue);
    // Kept as rectangles rather than applied to a component, like ceilingBarBounds below.
    dryWetBarBounds = L.dryWetBar;
    dryWetLabel.setBounds (L.dryWetLabel);
    dryWetValueLabel.setBounds (L.dryWetValue);
    gainReductionLabel.setBounds (L.gainReductionLabel);
    gainReductionBar.setBounds (L.gainReductionBar);
    ceilingBarBounds = L.ceilingBar;
    ceilingLabel.setBounds (L.ceilingLabel);
    ceilingValueLabel.setBounds (L.ceilingValue);
    titleLabel.setBounds (L.title);
}

void MeridaneEditor::applyFonts (const EditorLayout& L)
{
    const auto& faces = lookAndFeel.getTextFaces();

    // All footer labels share one plain font at the layout's footer height.
    const juce::Font footerFont (L.footerFontHeight(), juce::Font::plain);
    for (auto* label : { &productByLabel, &cpuLabel, &cpuValueLabel, &dryWetLabel, &dryWetValueLabel,
                         &gainReductionLabel, &ceilingLabel, &ceilingValueLabel })
        label->setFont (footerFont);

    const juce::Font titleFont (L.titleFontHeight(), juce::Font::plain);
    // The title's font is set and the title repainted only when the font actually differs, so a
    // resize that keeps its height does no extra work.
    if (titleLabel.getFont() != titleFont)
    {
        titleLabel.setFont (titleFont);
        titleLabel.setJustificationType (juce::Justification::centred);
        titleLabel.repaint();
    }
    // The title goes to the back on every call so any component overlapping it stays drawn above
    // it.
    titleLabel.toBack();

    subLpfButton.toFront (false);
    modelSelector.toFront (false);

    // The meter captions and the four level read-outs use the look's Latin face at label height.
    const auto labelFont = faces.latinFont (L.labelFontHeight());
    for (auto* label : { &inLabel, &outLabel, &rmsInLabel, &rmsOutLabel, &peakLabels[0], &peakLabels[1],
                         &levelReadoutLabels[0], &levelReadoutLabels[1], &levelReadoutLabels[2], &levelReadoutLabels[3] })
        label->setFont (labelFont);

    // Only stored here; it is not applied to any component in this pass.
    valueReadoutFont = juce::Font ((float) L.valueReadoutFontHeight(), juce::Font::plain);

    // Each of these toggles gets the look's text faces and the layout's toggle font height on
    // every resize.
    for (auto* toggle : { &hpfTightToggle, &clipperPosToggle, &expansionMsToggle, &transPatternToggle, &abToggle,
                          &modelSelector, &lowShelfPreTransToggle, &highShelfPreTransToggle })
    {
        toggle->setTextFaces (faces);
        toggle->setFontHeight (L.toggleFontHeight());
    }

    // The help bubble uses the Japanese face at label height, changed and repainted only when it
    // differs, as with the title.
    const auto bubbleFont = faces.japaneseFont (L.labelFontHeight());
    if (helpBubbleLabel.getFont() != bubbleFont)
    {
        helpBubbleLabel.setFont (bubbleFont);
        helpBubbleLabel.repaint();
    }
}
