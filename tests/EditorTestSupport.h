/*
 * Gives tests direct reach into MeridaneEditor and a way to open it. EditorTestAccess holds only a
 * reference to an editor and exposes its fields and methods through generated forwarding members.
 * It also drives the editor's timer by hand through tick and paints its overlays through
 * paintOver, so a test can step time and draw without a running message loop. EditorOptions are
 * copied into the processor by openEditor before the editor is constructed, which is why they must
 * be chosen before opening. EditorWindow owns one editor placed on the desktop, for tests that
 * need a real window and peer.
 */
#pragma once

#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"

#include <memory>

// The editor's insides for its tests: every member by name, and a few set-ups.
struct EditorTestAccess
{
    // Only a reference is stored, so the editor must outlive this access object.
    explicit EditorTestAccess (MeridaneEditor& e) : editor (e) {}
    MeridaneEditor& editor;

// Each use expands to a member function returning a reference to the editor field of the same
// name. Tests can therefore read the field and also assign to it. Because the return type is
// auto&, the field types need not be listed here, and the macro is undefined after the list so the
// name does not leak.
#define MERIDANE_EDITOR_MEMBER(name) auto& name() { return editor.name; }
    // A name in these lists must match an editor member exactly, or the header fails to compile.
    // Exposing another member takes one more entry in the list.
    MERIDANE_EDITOR_MEMBER (inputTrimKnob) MERIDANE_EDITOR_MEMBER (tubeDriveKnob) MERIDANE_EDITOR_MEMBER (transToleranceKnob)
    MERIDANE_EDITOR_MEMBER (lpfResonanceKnob) MERIDANE_EDITOR_MEMBER (hpfResonanceKnob) MERIDANE_EDITOR_MEMBER (hysteresisKnob)
    MERIDANE_EDITOR_MEMBER (outputTrimKnob) MERIDANE_EDITOR_MEMBER (hysteresisBloomKnob) MERIDANE_EDITOR_MEMBER (analogExpansionKnob)
    MERIDANE_EDITOR_MEMBER (analogClipToneKnob) MERIDANE_EDITOR_MEMBER (analogClipCharKnob) MERIDANE_EDITOR_MEMBER (clipSymmetryKnob)
    MERIDANE_EDITOR_MEMBER (amplitudeLfoKnob) MERIDANE_EDITOR_MEMBER (lowShelfGainKnob) MERIDANE_EDITOR_MEMBER (highShelfGainKnob)

    MERIDANE_EDITOR_MEMBER (inputTrimLabel) MERIDANE_EDITOR_MEMBER (tubeDriveLabel) MERIDANE_EDITOR_MEMBER (transToleranceLabel)
    MERIDANE_EDITOR_MEMBER (lpfResonanceLabel) MERIDANE_EDITOR_MEMBER (hpfResonanceLabel) MERIDANE_EDITOR_MEMBER (hysteresisLabel)
    MERIDANE_EDITOR_MEMBER (outputTrimLabel) MERIDANE_EDITOR_MEMBER (hysteresisBloomLabel) MERIDANE_EDITOR_MEMBER (analogExpansionLabel)
    MERIDANE_EDITOR_MEMBER (analogClipToneLabel) MERIDANE_EDITOR_MEMBER (analogClipCharLabel) MERIDANE_EDITOR_MEMBER (clipSymmetryLabel)
    MERIDANE_EDITOR_MEMBER (amplitudeLfoLabel) MERIDANE_EDITOR_MEMBER (lowShelfGainLabel) MERIDANE_EDITOR_MEMBER (highShelfGainLabel)

    MERIDANE_EDITOR_MEMBER (unityButton) MERIDANE_EDITOR_MEMBER (compensateGainButton) MERIDANE_EDITOR_MEMBER (invertPolarityButton)
    MERIDANE_EDITOR_MEMBER (autoLevelButton) MERIDANE_EDITOR_MEMBER (lpfBypassButton) MERIDANE_EDITOR_MEMBER (hpfBypassButton)
    MERIDANE_EDITOR_MEMBER (tubeBypassButton) MERIDANE_EDITOR_MEMBER (transBypassButton) MERIDANE_EDITOR_MEMBER (clipBypassButton)
    MERIDANE_EDITOR_MEMBER (lowShelfBypassButton) MERIDANE_EDITOR_MEMBER (highShelfBypassButton)
    MERIDANE_EDITOR_MEMBER (tubeLinkButton) MERIDANE_EDITOR_MEMBER (transLinkButton) MERIDANE_EDITOR_MEMBER (filterLinkButton)
    MERIDANE_EDITOR_MEMBER (lpfLinkButton) MERIDANE_EDITOR_MEMBER (clipLinkButton) MERIDANE_EDITOR_MEMBER (lowShelfLinkButton)
    MERIDANE_EDITOR_MEMBER (highShelfLinkButton) MERIDANE_EDITOR_MEMBER (masterBypassButton) MERIDANE_EDITOR_MEMBER (bypassLinkedButton)
    MERIDANE_EDITOR_MEMBER (clipPostOutputButton) MERIDANE_EDITOR_MEMBER (deltaButton) MERIDANE_EDITOR_MEMBER (saveButton)
    MERIDANE_EDITOR_MEMBER (loadButton) MERIDANE_EDITOR_MEMBER (abCopyButton) MERIDANE_EDITOR_MEMBER (undoButton)
    MERIDANE_EDITOR_MEMBER (redoButton) MERIDANE_EDITOR_MEMBER (helpButton) MERIDANE_EDITOR_MEMBER (oversampleButton)
    MERIDANE_EDITOR_MEMBER (subLpfButton) MERIDANE_EDITOR_MEMBER (homeButton) MERIDANE_EDITOR_MEMBER (settingsButton)
    MERIDANE_EDITOR_MEMBER (rowToggleButton)

    MERIDANE_EDITOR_MEMBER (hpfTightToggle) MERIDANE_EDITOR_MEMBER (clipperPosToggle) MERIDANE_EDITOR_MEMBER (expansionMsToggle)
    MERIDANE_EDITOR_MEMBER (transPatternToggle) MERIDANE_EDITOR_MEMBER (abToggle) MERIDANE_EDITOR_MEMBER (modelSelector)
    MERIDANE_EDITOR_MEMBER (lowShelfPreTransToggle) MERIDANE_EDITOR_MEMBER (highShelfPreTransToggle)

    MERIDANE_EDITOR_MEMBER (presetBox) MERIDANE_EDITOR_MEMBER (lpfScaleBox) MERIDANE_EDITOR_MEMBER (userPresetFiles)
    MERIDANE_EDITOR_MEMBER (titleLabel) MERIDANE_EDITOR_MEMBER (productByLabel) MERIDANE_EDITOR_MEMBER (ceilingLabel)
    MERIDANE_EDITOR_MEMBER (ceilingValueLabel) MERIDANE_EDITOR_MEMBER (gainReductionLabel) MERIDANE_EDITOR_MEMBER (dryWetLabel)
    MERIDANE_EDITOR_MEMBER (dryWetValueLabel) MERIDANE_EDITOR_MEMBER (inLabel) MERIDANE_EDITOR_MEMBER (outLabel)
    MERIDANE_EDITOR_MEMBER (rmsInLabel) MERIDANE_EDITOR_MEMBER (rmsOutLabel) MERIDANE_EDITOR_MEMBER (levelReadoutLabels)
    MERIDANE_EDITOR_MEMBER (peakLabels) MERIDANE_EDITOR_MEMBER (cpuLabel) MERIDANE_EDITOR_MEMBER (cpuValueLabel)
    MERIDANE_EDITOR_MEMBER (valueReadoutLabel) MERIDANE_EDITOR_MEMBER (helpBubbleLabel)

    MERIDANE_EDITOR_MEMBER (rmsMeter) MERIDANE_EDITOR_MEMBER (peakArea) MERIDANE_EDITOR_MEMBER (meterArea)
    MERIDANE_EDITOR_MEMBER (cpuBar) MERIDANE_EDITOR_MEMBER (gainReductionBar) MERIDANE_EDITOR_MEMBER (clipCharOverlay)
    MERIDANE_EDITOR_MEMBER (eqResponseOverlay) MERIDANE_EDITOR_MEMBER (settingsPanel) MERIDANE_EDITOR_MEMBER (presetPanel)
    MERIDANE_EDITOR_MEMBER (lpfScalePanel) MERIDANE_EDITOR_MEMBER (resizeCorner) MERIDANE_EDITOR_MEMBER (constrainer)
    MERIDANE_EDITOR_MEMBER (openGLContext) MERIDANE_EDITOR_MEMBER (lookAndFeel)

    MERIDANE_EDITOR_MEMBER (ceilingBarBounds) MERIDANE_EDITOR_MEMBER (dryWetBarBounds) MERIDANE_EDITOR_MEMBER (ceilingBarFraction)
    MERIDANE_EDITOR_MEMBER (dryWetBarFraction) MERIDANE_EDITOR_MEMBER (ceilingBarOutline) MERIDANE_EDITOR_MEMBER (ceilingBarFill)
    MERIDANE_EDITOR_MEMBER (decorationMargin) MERIDANE_EDITOR_MEMBER (valueReadoutFont) MERIDANE_EDITOR_MEMBER (noiseTexture)
    MERIDANE_EDITOR_MEMBER (backgroundImage) MERIDANE_EDITOR_MEMBER (backgroundStale) MERIDANE_EDITOR_MEMBER (backgroundRenderCount)
    MERIDANE_EDITOR_MEMBER (overlayItemsDrawn) MERIDANE_EDITOR_MEMBER (forcedDisplayScale)
    MERIDANE_EDITOR_MEMBER (knobHelpTexts) MERIDANE_EDITOR_MEMBER (componentHelpTexts) MERIDANE_EDITOR_MEMBER (helpTarget)
    MERIDANE_EDITOR_MEMBER (hoveredKnob) MERIDANE_EDITOR_MEMBER (helpModeOn) MERIDANE_EDITOR_MEMBER (helpBubbleAlpha)
    MERIDANE_EDITOR_MEMBER (peakHold) MERIDANE_EDITOR_MEMBER (lastInputLevelDb) MERIDANE_EDITOR_MEMBER (lastOutputLevelDb)
    MERIDANE_EDITOR_MEMBER (clipReduction) MERIDANE_EDITOR_MEMBER (secondRowExpanded) MERIDANE_EDITOR_MEMBER (rowAnimating)
    MERIDANE_EDITOR_MEMBER (rowHeightTarget) MERIDANE_EDITOR_MEMBER (rememberedProMode) MERIDANE_EDITOR_MEMBER (rememberedHybridMode)
    MERIDANE_EDITOR_MEMBER (dryWetOff) MERIDANE_EDITOR_MEMBER (rawParams) MERIDANE_EDITOR_MEMBER (lastTransPattern)
    MERIDANE_EDITOR_MEMBER (lastHpfTight) MERIDANE_EDITOR_MEMBER (lastClipperPos) MERIDANE_EDITOR_MEMBER (lastOversampleIndex)
    MERIDANE_EDITOR_MEMBER (lastLpfScaleIndex) MERIDANE_EDITOR_MEMBER (lastHpfOn)
    MERIDANE_EDITOR_MEMBER (lastSectionMask) MERIDANE_EDITOR_MEMBER (ceilingBarEnabled) MERIDANE_EDITOR_MEMBER (dryWetBarEnabled)
    MERIDANE_EDITOR_MEMBER (dryWetBarOutline) MERIDANE_EDITOR_MEMBER (dryWetBarFill) MERIDANE_EDITOR_MEMBER (settingsOpen)
    MERIDANE_EDITOR_MEMBER (presetPopupPending) MERIDANE_EDITOR_MEMBER (undoFlash) MERIDANE_EDITOR_MEMBER (redoFlash)
    MERIDANE_EDITOR_MEMBER (abCopyFlash) MERIDANE_EDITOR_MEMBER (valueReadoutAlpha) MERIDANE_EDITOR_MEMBER (rowHeightCurrent)
    MERIDANE_EDITOR_MEMBER (ownAlerts) MERIDANE_EDITOR_MEMBER (typedEntryBox) MERIDANE_EDITOR_MEMBER (sectionRefreshForced)
    MERIDANE_EDITOR_MEMBER (valueBarDrag) MERIDANE_EDITOR_MEMBER (tickCount) MERIDANE_EDITOR_MEMBER (lastCpuLoad)
#undef MERIDANE_EDITOR_MEMBER

    // The editor's own operations, called as its controls and timer call them.
#define MERIDANE_EDITOR_METHOD(name) \
    template <typename... Args> decltype (auto) name (Args&&... args) { return editor.name (std::forward<Args> (args)...); }
    MERIDANE_EDITOR_METHOD (onModelSegmentClick) MERIDANE_EDITOR_METHOD (selectModelSegment)
    MERIDANE_EDITOR_METHOD (modelModeAvailable) MERIDANE_EDITOR_METHOD (buildOptionsMenu) MERIDANE_EDITOR_METHOD (buildPresetMenu)
    MERIDANE_EDITOR_METHOD (buildLpfScaleMenu) MERIDANE_EDITOR_METHOD (toggleOptionsMenu) MERIDANE_EDITOR_METHOD (togglePresetMenu)
    MERIDANE_EDITOR_METHOD (refreshPresetBox) MERIDANE_EDITOR_METHOD (showPresetFailure)
    MERIDANE_EDITOR_METHOD (toggleLpfScaleMenu) MERIDANE_EDITOR_METHOD (applyTypedBarValue)
    MERIDANE_EDITOR_METHOD (openTypedEntryForBar) MERIDANE_EDITOR_METHOD (openTypedEntryForKnob)
#undef MERIDANE_EDITOR_METHOD

    void tick (int times = 1) { for (int i = 0; i < times; ++i) editor.timerCallback(); }
    // Calls paintOverChildren directly with a Graphics context the test supplies, for example one
    // drawing into an image. This lets overlays be checked without a window or a repaint.
    void paintOver (juce::Graphics& g) { editor.paintOverChildren (g); }
};

// Options of the processor that the editor reads when it opens.
struct EditorOptions
{
    // openEditor copies this into processor.editorScale; 100 is the value used when a test passes
    // no options.
    int scale = 100;
    // Copied into processor.row2Expanded.
    bool secondRow = false;
    // Copied into processor.helpMode.
    bool helpMode = false;
    // Copied into processor.useOpenGL.
    bool openGL = false;   // tests paint in software unless they are about OpenGL
};

// An editor for the processor opened with these options.
std::unique_ptr<MeridaneEditor> openEditor (MeridaneProcessor& processor, const EditorOptions& options = {});

// The editor in a window of its own on the display, as a host shows it, painted at least once.
struct EditorWindow
{
    // Opens the editor through openEditor and places it at (20, 20) as a desktop window with a
    // title bar. It then makes the editor visible and pumps messages so the first paint can happen
    // before the test goes on. Unlike openEditor, the options have no default here.
    EditorWindow (MeridaneProcessor& processor, const EditorOptions& options);
    // Removes the editor from the desktop before releasing it, so its peer is gone before the
    // component is destroyed.
    ~EditorWindow();

    // Public so a test can use or reset the editor itself; the destructor then finds it null and
    // skips the desktop removal.
    std::unique_ptr<MeridaneEditor> editor;
};
