#pragma once

#include "editor/FixedAlertWindow.h"
#include "presets/PresetDialogs.h"
#include "widgets/ClipCharOverlay.h"
#include "widgets/CpuBar.h"
#include "widgets/CustomLookAndFeel.h"
#include "widgets/EQResponseOverlay.h"
#include "widgets/OptionsPanel.h"
#include "widgets/RmsMeter.h"
#include "widgets/SlideToggle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

namespace OverlayGeometry
{
    enum class Icon;
}

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class MeridaneProcessor;
struct EditorLayout;

// The plug-in's own window: a header of preset, compare and option controls, a first row of
// trims and meters, a second row of stage controls, an optional third row of character knobs
// and analysis panels, and a footer with the ceiling and dry/wet bars. It scales from 75 % to
// 150 % of its 1078-pixel base width and reaches the processor only through its parameters, its
// option fields and its display fields.
//
// The class is spread over several files by concern: construction (MeridaneEditor.cpp, its steps
// in EditorControls.cpp and EditorBindings.cpp), the view-state helpers (EditorViewState.cpp),
// the controls' actions (EditorActions.cpp), layout (EditorResized.cpp, its arithmetic in
// EditorLayout.cpp), painting under the controls (EditorPaint.cpp) and over them
// (EditorPaintOver.cpp, shapes in OverlayGeometry.cpp), the help targets and bubble
// (EditorHelp.cpp, HelpBubble.cpp, HelpTexts.cpp) and the timer (EditorTimer.cpp).
class MeridaneEditor : public juce::AudioProcessorEditor,
                       public juce::Timer
{
public:
    // The thin CPU-load and gain-reduction bars; the class lives with the other widgets.
    using CpuBar = ::CpuBar;

    explicit MeridaneEditor (MeridaneProcessor& processor);
    ~MeridaneEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void timerCallback() override;

    // View state the other parts of the editor re-synchronise with the processor.
    void updateSecondRowVisibility();
    void setSecondRowExpanded (bool expanded);
    void syncHpfTightToggle();
    void syncAnalogExpansionMsToggle();
    void syncClipperPosToggle();
    void syncTransPatternToggle();
    void refreshPresetBox();
    void updateAbButtons();
    void updateLpfScaleChoices();
    void clampOversampleToLimit();

private:
    friend struct EditorTestAccess;

    // Construction steps, in the order the constructor takes them: building and styling the
    // controls (EditorControls.cpp), binding them to the parameters and the processor
    // (EditorBindings.cpp).
    void buildFirstAndStageRows();
    void attachStageBypasses();
    void buildSwitchesHeaderAndFooter();
    void attachControls();
    void showInitialState();
    void buildReadoutsAndThirdRow();
    void trackHoverAndKnobChanges();

    // Construction helpers.
    void setupKnob (juce::Slider& knob, juce::Label& caption, const juce::String& name);
    void setupLevelReadout (juce::Label& label);
    void styleToggleButton (juce::TextButton& button, bool bypass);
    void styleActionButton (juce::TextButton& button) { styleToggleButton (button, false); }
    void setupLinkButton (juce::TextButton& button);
    void setupInlineKnob (juce::Slider& knob, juce::Label& caption, const juce::String& name,
                          const juce::String& captionText);
    void setupSlideToggle (SlideToggle& toggle, const juce::String& left, const juce::String& right,
                           const char* parameterId, std::function<void()> clickAction);
    void setupHelpTargets();
    void attachSlider (juce::Slider& knob, const char* parameterId);
    void attachButton (juce::Button& button, const char* parameterId);
    void syncSlideToggle (SlideToggle& toggle, const char* parameterId);
    bool rawParameterOn (const char* parameterId) const;

    // The raw values the timer polls, looked up once (rawParams below, in this order).
    enum RawParam
    {
        rawBypass, rawTubeBypass, rawTransBypass, rawExpansionBypass, rawClipBypass, rawHysteresisBypass,
        rawLowShelfBypass, rawHighShelfBypass, rawLpfBypass, rawHpfBypass, rawTransPattern, rawHpfTight,
        rawClipperPos, rawOversample, rawLpfScale, rawAnalogExpansionMS, rawHystSubLPF, rawLowShelfPreTrans,
        rawHighShelfPreTrans, numRawParams
    };
    static const std::array<const char*, numRawParams> rawParamIds;
    float rawValue (RawParam which) const;
    // Actions of the controls that have no attachment.
    void onClipPostOutputClick();
    void onKnobValueChange() { knobValueChanged = true; }
    void onAnalogExpansionMsClick();
    void onHpfTightClick();
    void onClipperPosClick();
    void onTransPatternClick();
    void onLowShelfPreTransClick();
    void onHighShelfPreTransClick();
    // Switches a two-position parameter to its other state, as the host sees a click; returns the
    // raw value it had before, or nothing when there is no such parameter.
    std::optional<float> flipParameter (const char* parameterId);
    void flipShelfPosition (SlideToggle& toggle, const char* parameterId);

    // Layout.
    void applyLayout (const EditorLayout& layout);
    void applyFonts (const EditorLayout& layout);

    // Painting under the controls.
    void createNoiseTexture();
    void renderBackground (int imageWidth, int imageHeight, float displayScale);
    float findDisplayScale() const;
    void drawValueBar (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour outline, float fraction, juce::Colour fill) const;

    // Painting over the controls.
    struct OverlayContext;
    void drawIcons (const OverlayContext& context);
    void drawIcon (const OverlayContext& context, OverlayGeometry::Icon icon, const juce::TextButton& button);
    void drawOpenSettingsGear (juce::Graphics& g, float s);
    void drawKnobTrack (const OverlayContext& context, const juce::Slider& knob);
    void drawKnobValueArc (const OverlayContext& context, const juce::Slider& knob, float proportion);
    void drawZeroMarker (const OverlayContext& context, const juce::Slider& knob);
    void drawRingMarker (const OverlayContext& context, juce::Point<float> centre, float radius, float angle, juce::Colour colour);
    void drawTrimRing (const OverlayContext& context, const juce::Slider& knob, float levelDb);
    void drawShelfRing (const OverlayContext& context, const juce::Slider& knob);
    void drawBipolarRing (const OverlayContext& context, const juce::Slider& knob, juce::Colour colour);
    void drawClipDriveRing (const OverlayContext& context);
    void drawPeakMeters (const OverlayContext& context);
    void drawHelpBubble (juce::Graphics& g);
    bool knobIsCulled (const OverlayContext& context, const juce::Slider& knob) const;
    juce::Rectangle<int> boundsInEditor (const juce::Component& component) const;
    static bool isVisuallyDisabled (const juce::Component& component);

    // Timer steps this part of the editor owns.
    void updateOversampleText();
    void updateMeters();
    void updatePeaks();
    void updateHelpBubble();
    void updateTrimColours();
    void repaintChangedDisplays();

public:
    // A linear gain as the level read-outs show it: one decimal and " dB", or "-inf dB" at
    // -99 dB and below.
    static juce::String formatGainAsDecibels (float gain);

    // Hover, value-bar drags, secondary-click actions, drop-downs and typed entry
    // (EditorMouse.cpp, TypedEntry.cpp).
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The next model mode when the segment of the current family is clicked again: m the current
    // mode, backward with the right button or Ctrl, available(mode) whether that mode's models
    // loaded. The current mode when nothing changes.
    static int nextModelModeInFamily (int m, bool backward, bool secretMode, const std::function<bool (int)>& available);

    // An announced version as the settings menu may show it: printable ASCII only, at most 16
    // characters; the text comes from the network.
    static juce::String displayableVersion (const juce::String& announced);

    // Typed entry: the number a text means, 0 when it starts with none or means no finite value.
    static double typedNumber (const juce::String& text);

private:

    // Members, in construction order.
    bool knobValueChanged = false;                                                        // 1

    struct ValueBarDrag                                                                   // 2
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float startValue = 0.0f;
        juce::Point<int> startPosition;
        bool active = false;
    } valueBarDrag;

    MeridaneProcessor& processorRef;                                                      // 3
    CustomLookAndFeel lookAndFeel;                                                        // 4
    juce::OpenGLContext openGLContext;                                                    // 5

    juce::Slider inputTrimKnob, tubeDriveKnob, transToleranceKnob, lpfResonanceKnob,      // 6
                 hpfResonanceKnob, hysteresisKnob, outputTrimKnob, hysteresisBloomKnob;
    juce::Label hysteresisBloomLabel, inputTrimLabel, tubeDriveLabel, transToleranceLabel, // 7
                lpfResonanceLabel, hpfResonanceLabel, hysteresisLabel, outputTrimLabel;
    juce::Slider analogExpansionKnob;                                                     // 8
    juce::Label analogExpansionLabel;
    juce::TextButton unityButton, compensateGainButton, invertPolarityButton;             // 9
    juce::Label inLabel, outLabel;                                                        // 10
    juce::TextButton autoLevelButton;                                                     // 11
    juce::TextButton lpfBypassButton, hpfBypassButton, tubeBypassButton, transBypassButton, // 12
                     clipBypassButton, lowShelfBypassButton, highShelfBypassButton;
    juce::TextButton tubeLinkButton, transLinkButton, filterLinkButton, lpfLinkButton,    // 13
                     clipLinkButton, lowShelfLinkButton, highShelfLinkButton;
    juce::TextButton masterBypassButton, bypassLinkedButton;                              // 14
    SlideToggle hpfTightToggle;                                                           // 15
    juce::TextButton clipPostOutputButton;                                                // 16
    SlideToggle clipperPosToggle, expansionMsToggle, transPatternToggle;                  // 17
    juce::TextButton deltaButton;                                                         // 18
    SlideToggle abToggle;                                                                 // 19
    juce::TextButton saveButton, loadButton, abCopyButton;                                // 20
    juce::ComboBox presetBox;                                                             // 21
    std::vector<juce::File> userPresetFiles;                                              // 22
    int shownPresetId = 0;   // the box's id of the preset last chosen (0: none), for a load that fails
    juce::Label titleLabel, productByLabel, ceilingLabel, ceilingValueLabel,              // 23
                gainReductionLabel, dryWetLabel, dryWetValueLabel;
    juce::Rectangle<int> ceilingBarBounds, dryWetBarBounds;                               // 24

    juce::Colour ceilingBarOutline { 0xff2a2c36 };                                        // 25
    bool ceilingBarEnabled = true;
    float ceilingBarFraction = 0.0f;
    juce::Colour ceilingBarFill { 0x144fc3f7 };
    juce::Colour dryWetBarOutline { 0xff2a2c36 };
    bool dryWetBarEnabled = true;
    float dryWetBarFraction = 1.0f;
    juce::Colour dryWetBarFill { 0x144fc3f7 };
    bool dryWetOff = false;   // the processor's dryWetDisabled, copied at construction

    juce::TextButton undoButton, redoButton, helpButton;                                  // 26
    juce::Slider analogClipToneKnob, analogClipCharKnob, clipSymmetryKnob;                // 27
    juce::Label analogClipToneLabel, analogClipCharLabel, clipSymmetryLabel;              // 28
    juce::TextButton oversampleButton;                                                    // 29
    juce::ComboBox lpfScaleBox;                                                           // 30

    // 31: the attachments of the knobs, buttons and the LPF scale box, in the order made.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> lpfScaleAttachment;

    juce::Label rmsInLabel, rmsOutLabel;                                                  // 32
    std::array<juce::Label, 4> levelReadoutLabels;                                        // 33: in L, in R, out L, out R
    RmsMeter rmsMeter;                                                                    // 34
    juce::Rectangle<int> meterArea;                                                       // 35: the painted peak meters
    juce::Component peakArea;                                                             // 36
    std::array<juce::Label, 2> peakLabels;                                                // 37: input, output

    // 38: what the timer showed last.
    bool lastTransPattern = false, lastHpfTight = false, lastClipperPos = false, lastHpfOn = false;
    int lastOversampleIndex = 0, lastLpfScaleIndex = 0;
    int abCopyFlash = 0, undoFlash = 0, redoFlash = 0;
    std::array<float, 4> paintedPeakHold { -999.0f, -999.0f, -999.0f, -999.0f };
    float lastInputLevelDb = -999.0f, lastOutputLevelDb = -999.0f;
    float clipReduction = 0.0f;
    std::array<float, 4> peakHold {};
    int tickCount = 0;
    std::array<float, 4> meterLevelsShown { 1.0f, 1.0f, 1.0f, 1.0f };   // what the needles head for, in dB (none yet)
    int meterSettleTicks = 0;                                              // repaints until they are there

    bool helpModeOn = false;                                                              // 39
    juce::Label helpBubbleLabel;                                                          // 40
    float helpBubbleAlpha = 0.0f;                                                         // 41
    int helpHoverTicks = 0;
    int helpBubbleLayoutWidth = 0;   // the editor width the bubble was last laid out for
    struct PaintedHelpBubble
    {
        float alpha = 0.0f;
        juce::Rectangle<int> bounds;   // empty while hidden
        juce::String text;
    } paintedHelpBubble;              // the bubble as last repainted
    std::unordered_map<juce::Component*, juce::String> knobHelpTexts, componentHelpTexts; // 42
    juce::Component* helpTarget = nullptr;                                                // 43
    juce::Label valueReadoutLabel;                                                        // 44
    juce::Slider* hoveredKnob = nullptr;                                                  // 45
    float valueReadoutAlpha = 0.0f;
    juce::Font valueReadoutFont;                                                          // 46
    juce::Slider amplitudeLfoKnob;                                                        // 47
    juce::Label amplitudeLfoLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> amplitudeLfoAttachment; // 48
    ClipCharOverlay clipCharOverlay;                                                      // 49
    EQResponseOverlay eqResponseOverlay;                                                  // 50
    juce::Slider lowShelfGainKnob, highShelfGainKnob;                                     // 51
    juce::Label lowShelfGainLabel, highShelfGainLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> lowShelfGainAttachment, // 52
                                                                           highShelfGainAttachment;
    SlideToggle lowShelfPreTransToggle, highShelfPreTransToggle;                          // 53
    int decorationMargin = 12;                                                            // 54
    juce::Image helpBubbleShadow;                                                         // 55
    std::array<std::atomic<float>*, numRawParams> rawParams {};                                     // 56
    juce::Image backgroundImage;                                                          // 57
    bool backgroundStale = true;   // set by every resize; the paint then checks the image's size
    SlideToggle modelSelector;                                                            // 58
    juce::TextButton subLpfButton;                                                        // 59
    int lastMaxOversampleIndex = -1;                                                      // 60
    bool sectionRefreshForced = true;
    juce::TextButton homeButton, settingsButton;                                          // 61
    juce::Label cpuLabel, cpuValueLabel;                                                  // 62
    CpuBar cpuBar, gainReductionBar;                                                      // 63
    float lastCpuLoad = -1.0f;                                                            // 64
    int lastMaxLpfScaleIndex = -1, rememberedProMode = 2, rememberedHybridMode = 6;       // 65
    juce::Image noiseTexture;                                                             // 66
    juce::ComponentBoundsConstrainer constrainer;                                         // 67
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;                         // 68
    bool settingsOpen = false, settingsClosedByClick = false, presetPopupPending = false;  // 69
    OptionsPanel settingsPanel, presetPanel, lpfScalePanel;                               // 70
    bool secondRowExpanded = false;                                                       // 71
    float rowHeightCurrent = 0.0f, rowHeightTarget = 0.0f;
    bool rowAnimating = false;
    juce::TextButton rowToggleButton;                                                     // 72

    //==============================================================================================
    // The timer's steps (EditorTimer.cpp, EditorTimerSteps.cpp, EditorSectionStates.cpp).
    bool openPendingPresetPopup();
    void updateCpuReadout();
    void updateHeaderOutlines();
    void updateCeilingBar (bool masterOn);
    void updateDryWetBar (bool masterOn);
    void stepRowAnimation();
    void centreOwnAlerts();
    void takePresetListChange();
    void updateSectionStates();
    void setVisuallyDisabled (juce::Component& component, bool active);
    void setKnobActive (juce::Slider& knob, juce::Label& caption, bool active);
    void updateFilterBypassColours();
    void updateStageBypassColours();
    void updateSubLpfButton();
    void updateModelSelector();
    void updateFlashes();
    void updateSwitchPositions();
    void updateAutoLevelText();
    static juce::String formatLoudnessCorrection (float db);
    void updateClipDriveColour();
    void updateClipOverlay();
    static float clipReductionDb (float reduction);
    void updateEqOverlay();
    void updateValueReadoutFade();
    void updateKnobEnablement();
    float treeValue (const char* parameterId) const;

    // Actions of the buttons, the preset box and the settings panel (EditorActions.cpp).
    void installActions();
    void onAbSlotClick();
    void onPresetSaveClick();
    void onPresetLoadClick();
    // A load or save the user asked for that did not take place says why (the message, empty for
    // one that did), in the editor's message window under the title of what was asked.
    void showPresetFailure (const juce::String& title, const juce::String& message);
    void onHomeClick();
    void toggleOptionsMenu();
    void onOptionsMenuDismissed();
    void onUndoClick();
    void onRedoClick();
    void onAbCopyClick();
    void onHelpToggleClick();
    void onPresetBoxChange();
    void onSecondRowToggleClick();

    // The settings menu (SettingsMenu.cpp).
    void buildOptionsMenu();
    void onUpdateItem (const juce::String& address);
    void onAboutItem();
    void onWindowSizeItem (int percent);
    void onSecretModeItem();
    void onOpenGlRendererItem();
    void onCompatibleModeItem();
    void onManualItem();
    void rememberAlert (juce::Component::SafePointer<FixedAlertWindow> window);

    // The preset and LPF-scale drop-downs and the preset box's own list (PresetMenu.cpp).
    void togglePresetMenu();
    void buildPresetMenu();
    void toggleLpfScaleMenu();
    void buildLpfScaleMenu();
    void showPanelBelow (OptionsPanel& panel, const juce::Component& box);
    void applyPresetBoxSelection();
    void onUserDefaultItem();
    void onFactoryDefaultItem();
    void onFactoryPresetItem (int index, int id);
    void onUserPresetItem (const juce::File& file, int id);
    // Loads a preset file the user chose in the menu or the box and, once it has loaded, shows its
    // id in the box; one that does not load says why and changes nothing, the box included.
    bool loadChosenPreset (const juce::File& file, int id);
    void showChosenPreset (int id);
    void onLpfScaleItem (int index);

    // The model selector and the Professional warning (ModelSelector.cpp).
    void onModelSegmentClick (int segment, bool modifier);
    void selectModelSegment (int segment);
    void openProfessionalWarning();
    void onProfessionalWarningResult (int result);
    bool modelModeAvailable (int mode) const;
    void setModelMode (int mode);
    int currentModelMode() const;

    // Mouse handling and typed entry (EditorMouse.cpp, TypedEntry.cpp).
    void updateValueReadout();
    void toggleStageMute (juce::Slider& knob, std::atomic<bool>& muteFlag);
    void startValueBarDrag (const char* parameterId, juce::Point<int> position);
    void openTypedEntryForBar (const char* parameterId, juce::Rectangle<int> area);
    void openTypedEntryForKnob (juce::Slider& knob);
    void launchTypedEntry (const juce::String& initialText, juce::Rectangle<int> area, std::function<void (double)> apply);
    void applyTypedBarValue (const char* parameterId, double typed);

    // What the timer showed last, beyond the fields above.
    juce::uint32 lastSectionMask = 0;
    std::array<bool, 3> lastFilterBypassState { false, false, false };
    std::array<bool, 8> lastStageBypassState { true, true, true, true, true, true, true, true };
    int lastSubLpfIndex = -1;
    bool lastSubLpfActive = true;
    bool lastAbSlot = false;
    int lastAbCopyFlash = -1;
    bool lastLowShelfPreTrans = false, lastHighShelfPreTrans = false;
    int lastKnobEnabledMask = -1;

    // The AUTO LEVEL button's last applied result and how many more ticks it stays on the button:
    // five seconds, unless a level tool is switched on again or a trim moves away from the values
    // it had then.
    static constexpr int autoLevelResultHoldTicks = 152;
    int loudnessResultsSeen = 0;
    int autoLevelResultTicks = 0;
    juce::String autoLevelResultText;
    std::array<float, 2> autoLevelResultTrims {};

    // Message windows this editor opened (kept centred on it, and cut loose from its look when it
    // closes first), and the typed-entry box while one is open.
    std::vector<juce::Component::SafePointer<FixedAlertWindow>> ownAlerts;
    juce::Component::SafePointer<juce::CallOutBox> typedEntryBox;

    // The preset load or save dialog this editor opened: it closes with the editor, unanswered.
    std::unique_ptr<PresetDialogs::Dialog> presetDialog;

    // Test seams and counters: a display scale to use instead of the desktop's (0: ask), how
    // often the background has been rendered, and how many items the last overlay paint drew.
    float forcedDisplayScale = 0.0f;
    int backgroundRenderCount = 0;
    int overlayItemsDrawn = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeridaneEditor)
};
