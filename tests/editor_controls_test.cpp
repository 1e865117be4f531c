// The editor's controls as a user meets them: each bound to the right parameter in both
// directions, styled and labelled, the window's sizes and limits, and what it shows when it opens
// over a processor that already has settings.
#include "editor/OpenGLAvailability.h"
#include "editor/PresetBoxItems.h"
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Reads the parameter's current plain value straight from the state's raw atomic, with no
    // normalised-to-plain conversion; the switch and button tests take anything above 0.5 as on.
    float plain (MeridaneProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    // One row per rotary control, so a single loop can check binding, range, naming and style for
    // all of them.
    struct KnobRow
    {
        // Pointer to the accessor that returns the slider, called as (e.*row.knob)() on the test's
        // EditorTestAccess.
        juce::Slider& (EditorTestAccess::*knob)();
        const char* id;
        const char* name;
        // The text of the separate caption label found through captionOf; it matches the slider's
        // name in every row except amplitudeLfo, named "Amplitude" but captioned "Fluctuation".
        const char* caption;
        // Compared with the integer stored in the slider's properties under "knobType": 2 for the
        // trims and shelves, 1 for the rest.
        int knobType;
        // Set for controls that belong to the third row; the knob test opens the editor with that
        // row shown, so every row's knob is expected to be visible.
        bool thirdRow;
    };

    const KnobRow knobRows[] = {
        { &EditorTestAccess::inputTrimKnob, "inputTrim", "Input Trim", "Input Trim", 2, false },
        { &EditorTestAccess::tubeDriveKnob, "tubeDrive", "Tube Drive", "Tube Drive", 1, false },
        { &EditorTestAccess::transToleranceKnob, "transTolerance", "Transformer Tolerance", "Transformer Tolerance", 1, false },
        { &EditorTestAccess::lpfResonanceKnob, "lpfResonance", "LPF", "LPF", 1, false },
        { &EditorTestAccess::hpfResonanceKnob, "hpfResonance", "HPF", "HPF", 1, false },
        { &EditorTestAccess::outputTrimKnob, "outputTrim", "Output Trim", "Output Trim", 2, false },
        { &EditorTestAccess::lowShelfGainKnob, "lowShelfGain", "Low Shelf", "Low Shelf", 2, false },
        { &EditorTestAccess::highShelfGainKnob, "highShelfGain", "High Shelf", "High Shelf", 2, false },
        { &EditorTestAccess::analogClipToneKnob, "analogClipTone", "Clip Drive", "Clip Drive", 1, false },
        { &EditorTestAccess::hysteresisKnob, "hysteresis", "Core Hysteresis", "Core Hysteresis", 1, true },
        { &EditorTestAccess::analogExpansionKnob, "analogExpansion", "Analog Expansion", "Analog Expansion", 1, true },
        { &EditorTestAccess::analogClipCharKnob, "analogClipChar", "Clip Character", "Clip Character", 1, true },
        { &EditorTestAccess::clipSymmetryKnob, "clipSymmetry", "Clip Symmetry", "Clip Symmetry", 1, true },
        { &EditorTestAccess::hysteresisBloomKnob, "hysteresisBloom", "Hysteresis Bloom", "Hysteresis Bloom", 1, true },
        { &EditorTestAccess::amplitudeLfoKnob, "amplitudeLfo", "Amplitude", "Fluctuation", 1, true },
    };

    // Maps a parameter id to the accessor for its caption label.
    juce::Label& captionOf (EditorTestAccess& e, const char* id)
    {
        // Built on each call; at() throws std::out_of_range for an id missing from the map, which
        // gtest reports as a failure of the running test.
        const std::map<std::string, juce::Label& (EditorTestAccess::*)()> captions {
            { "inputTrim", &EditorTestAccess::inputTrimLabel }, { "tubeDrive", &EditorTestAccess::tubeDriveLabel },
            { "transTolerance", &EditorTestAccess::transToleranceLabel }, { "lpfResonance", &EditorTestAccess::lpfResonanceLabel },
            { "hpfResonance", &EditorTestAccess::hpfResonanceLabel }, { "outputTrim", &EditorTestAccess::outputTrimLabel },
            { "lowShelfGain", &EditorTestAccess::lowShelfGainLabel }, { "highShelfGain", &EditorTestAccess::highShelfGainLabel },
            { "analogClipTone", &EditorTestAccess::analogClipToneLabel }, { "hysteresis", &EditorTestAccess::hysteresisLabel },
            { "analogExpansion", &EditorTestAccess::analogExpansionLabel }, { "analogClipChar", &EditorTestAccess::analogClipCharLabel },
            { "clipSymmetry", &EditorTestAccess::clipSymmetryLabel }, { "hysteresisBloom", &EditorTestAccess::hysteresisBloomLabel },
            { "amplitudeLfo", &EditorTestAccess::amplitudeLfoLabel },
        };
        return (e.*captions.at (id))();
    }

    struct ButtonRow
    {
        // Pointer to the accessor that returns the button, so one loop covers every row.
        juce::TextButton& (EditorTestAccess::*button)();
        const char* id;
        // A null pointer means the text is not checked: the clip order button's text depends on
        // its state ("OUT > CLIP" when on, "CLIP > OUT" when off).
        const char* text;   // empty: an icon button
    };

    // Walked in order by the button test; each row's parameter is put back to its starting value
    // before the next row, so only the master bypass row briefly disables other buttons.
    const ButtonRow buttonRows[] = {
        { &EditorTestAccess::tubeBypassButton, "tubeBypass", "Bypass" },
        { &EditorTestAccess::transBypassButton, "transBypass", "Bypass" },
        { &EditorTestAccess::clipBypassButton, "clipBypass", "Bypass" },
        { &EditorTestAccess::lowShelfBypassButton, "lowShelfBypass", "Bypass" },
        { &EditorTestAccess::highShelfBypassButton, "highShelfBypass", "Bypass" },
        { &EditorTestAccess::lpfBypassButton, "lpfBypass", "Bypass" },
        { &EditorTestAccess::hpfBypassButton, "hpfBypass", "Bypass" },
        { &EditorTestAccess::tubeLinkButton, "tubeLink", "Link" },
        { &EditorTestAccess::transLinkButton, "transLink", "Link" },
        { &EditorTestAccess::filterLinkButton, "filterLink", "Link" },
        { &EditorTestAccess::lpfLinkButton, "lpfLink", "Link" },
        { &EditorTestAccess::clipLinkButton, "clipLink", "Link" },
        { &EditorTestAccess::lowShelfLinkButton, "lowShelfLink", "Link" },
        { &EditorTestAccess::highShelfLinkButton, "highShelfLink", "Link" },
        { &EditorTestAccess::masterBypassButton, "bypass", "" },
        { &EditorTestAccess::bypassLinkedButton, "bypassLinked", "Bypass Linked" },
        { &EditorTestAccess::unityButton, "unityMode", "Unity" },
        { &EditorTestAccess::compensateGainButton, "compensateGain", "Compensate Gain" },
        { &EditorTestAccess::invertPolarityButton, "invertPolarity", "" },
        { &EditorTestAccess::autoLevelButton, "loudnessMatch", "AUTO LEVEL" },
        { &EditorTestAccess::clipPostOutputButton, "clipPostOutput", nullptr },
        { &EditorTestAccess::deltaButton, "deltaMonitor", "\xce\x94 Delta" },
    };

    // Links switched on while "Bypass Linked" is on bypass their stage: keep the master link off
    // so each button's own parameter is all that moves.
    void clickAndSettle (juce::Button& button)
    {
        // The click comes through the message queue: on a busy machine that takes more than a
        // fixed moment, so wait for the button to switch (these buttons all do). A button that the
        // editor's timer disabled while a previous row had the master bypass on is enabled again
        // only at a later tick; a click that arrives before it is ignored, as a user's would be.
        pumpUntil ([&] { return button.isEnabled(); });
        // Read only after the button is enabled, so the wait below looks for a change from the
        // state the click actually starts from.
        const bool before = button.getToggleState();
        button.triggerClick();
        // Ends as soon as the toggle state differs; a click that never lands leaves the state
        // unchanged and the caller's checks fail.
        pumpUntil ([&] { return button.getToggleState() != before; });
        // The predicate never holds, so this pumps messages for the full limit of 20, letting any
        // follow-up messages from the click run before the caller reads the parameter.
        pumpUntil ([] { return false; }, 20);
    }
}

TEST (EditorControls, EveryKnobMovesItsParameterAndFollowsIt)
{
    auto processor = makeProcessor();
    // Opened at scale 100 with the third row shown, so the third-row knobs exist on screen and the
    // visibility check holds for every row.
    auto editor = openEditor (*processor, { 100, true });
    EditorTestAccess e (*editor);

    for (const auto& row : knobRows)
    {
        SCOPED_TRACE (row.id);
        auto& knob = (e.*row.knob)();
        auto& p = parameter (*processor, row.id);
        // The parameter's normalisable range supplies both the expected knob limits and the
        // snapping of the test values.
        const auto range = p.getNormalisableRange();

        // The knob's range is the parameter's.
        EXPECT_EQ (knob.getMinimum(), range.start);
        // Exact equality: the slider's limits must be the range's ends, not a rounded copy.
        EXPECT_EQ (knob.getMaximum(), range.end);

        // Turned by the user: the parameter follows.
        const float target = range.snapToLegalValue (range.start + 0.3f * (range.end - range.start));
        // Synchronous notification runs the slider's listeners before returning, which is why the
        // parameter is read straight after with no message pumping.
        knob.setValue (target, juce::sendNotificationSync);
        // Example: for a range of 0 to 100, the target is 0 + 0.3 × 100 = 30, snapped to the
        // range's step, and the parameter must hold it to within 1e-4.
        EXPECT_NEAR (plain (*processor, row.id), target, 1e-4f);

        // Moved by the host: the knob follows.
        const float hostValue = range.snapToLegalValue (range.start + 0.8f * (range.end - range.start));
        // The knob must show the new value right away, with no messages pumped; for a 0 to 100
        // range this sets 80.
        setPlainValue (*processor, row.id, hostValue);
        EXPECT_NEAR (knob.getValue(), hostValue, 1e-4);

        EXPECT_EQ (knob.getName(), row.name);
        EXPECT_EQ (captionOf (e, row.id).getText(), row.caption);
        // Properties hold a var, so it is cast to int before comparing with the row's type.
        EXPECT_EQ ((int) knob.getProperties()["knobType"], row.knobType);
        // Every knob is a rotary dragged either way with no text box; values appear elsewhere.
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (knob.isVisible(), true);
    }
}

TEST (EditorControls, EveryButtonSwitchesItsParameterAndFollowsIt)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    for (const auto& row : buttonRows)
    {
        SCOPED_TRACE (row.id);
        auto& button = (e.*row.button)();
        // The starting state is taken from the parameter, and the button must already mirror it
        // before any click.
        const bool before = plain (*processor, row.id) > 0.5f;
        EXPECT_EQ (button.getToggleState(), before);

        // Clicked by the user: the parameter flips.
        clickAndSettle (button);
        // The parameter and the button must both have flipped after the one click.
        EXPECT_EQ (plain (*processor, row.id) > 0.5f, ! before);
        EXPECT_EQ (button.getToggleState(), ! before);

        // Switched by the host: the button follows.
        setPlainValue (*processor, row.id, before ? 1.0f : 0.0f);
        EXPECT_EQ (button.getToggleState(), before);

        // Rows with a null text skip the text check; empty texts still check that icon buttons
        // carry none.
        if (row.text != nullptr)
        {
            // The row texts are UTF-8 byte strings, one of them with a non-ASCII prefix, so they
            // are converted with fromUTF8 before comparing.
            EXPECT_EQ (button.getButtonText(), juce::String::fromUTF8 (row.text));
        }
        // Every listed button flips its own toggle state when clicked.
        EXPECT_TRUE (button.getClickingTogglesState());
    }
}

TEST (EditorControls, LpfScaleBoxAndParameterFollowEachOther)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    auto& box = e.lpfScaleBox();

    // Three rates, listed in the order of the parameter's choices.
    EXPECT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "18.98kHz");
    EXPECT_EQ (box.getItemText (1), "37.95kHz");
    EXPECT_EQ (box.getItemText (2), "75.90kHz");

    // Item index 2 selected synchronously gives the parameter the plain value 2, so index and
    // choice value coincide.
    box.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (plain (*processor, "lpfScale"), 2.0f);

    setPlainValue (*processor, "lpfScale", 1.0f);
    // The host's value 1 selects index 1 with no message pumping.
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
}

// For both states, all six switches are set before the editor exists, so what they show comes from
// the parameters alone.
TEST (EditorControls, SwitchesShowTheirParametersWhenTheEditorOpensAndWhenSynchronised)
{
    struct Row
    {
        SlideToggle& (EditorTestAccess::*toggle)();
        const char* id;
        const char* left;
        const char* right;
        // Member function that re-reads the parameter; null for the two shelf switches, which get
        // only the opening checks.
        void (MeridaneEditor::*sync)();
    };

    const Row rows[] = {
        { &EditorTestAccess::hpfTightToggle, "hpfTight", "5.0Hz", "5.47Hz", &MeridaneEditor::syncHpfTightToggle },
        { &EditorTestAccess::clipperPosToggle, "clipperPos", "Pre HPF", "Post HPF", &MeridaneEditor::syncClipperPosToggle },
        { &EditorTestAccess::expansionMsToggle, "analogExpansionMS", "L/R", "M/S", &MeridaneEditor::syncAnalogExpansionMsToggle },
        { &EditorTestAccess::transPatternToggle, "transPattern", "A", "B", &MeridaneEditor::syncTransPatternToggle },
        { &EditorTestAccess::lowShelfPreTransToggle, "lowShelfPreTrans", "Post", "Pre Trans", nullptr },
        { &EditorTestAccess::highShelfPreTransToggle, "highShelfPreTrans", "Post", "Pre Trans", nullptr },
    };

    for (bool on : { false, true })
    {
        auto processor = makeProcessor();
        for (const auto& row : rows)
            setPlainValue (*processor, row.id, on ? 1.0f : 0.0f);

        auto editor = openEditor (*processor);
        EditorTestAccess e (*editor);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.id);
            auto& toggle = (e.*row.toggle)();
            // Segment 1 stands for the parameter on, segment 0 for off.
            EXPECT_EQ (toggle.getTargetSegment(), on ? 1 : 0);
            EXPECT_EQ (toggle.getPosition(), on ? 1.0f : 0.0f);   // no slide when the window opens
            // Each switch has exactly two segments.
            EXPECT_EQ (toggle.getNumSegments(), 2);

            if (row.sync != nullptr)
            {
                // The host flips the switch: synchronising slides the toggle over.
                setPlainValue (*processor, row.id, on ? 0.0f : 1.0f);
                (editor.get()->*row.sync)();
                // After the host flips the parameter and the sync runs, the target is the other
                // segment while the slide is still under way, not yet finished.
                EXPECT_EQ (toggle.getTargetSegment(), on ? 0 : 1);
                EXPECT_TRUE (toggle.isAnimating());
            }
        }
    }
}

TEST (EditorControls, ClickingEitherSegmentOfASwitchFlipsItsParameter)
{
    struct Row
    {
        SlideToggle& (EditorTestAccess::*toggle)();
        const char* id;
    };

    const Row rows[] = {
        { &EditorTestAccess::hpfTightToggle, "hpfTight" }, { &EditorTestAccess::clipperPosToggle, "clipperPos" },
        { &EditorTestAccess::expansionMsToggle, "analogExpansionMS" }, { &EditorTestAccess::transPatternToggle, "transPattern" },
        { &EditorTestAccess::lowShelfPreTransToggle, "lowShelfPreTrans" },
        { &EditorTestAccess::highShelfPreTransToggle, "highShelfPreTrans" },
    };

    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& toggle = (e.*row.toggle)();
        // Kept to check that the two clicks below bring the switch back to where it started.
        const bool before = plain (*processor, row.id) > 0.5f;

        // A click on the left segment and one on the right both mean "the other state".
        for (float x : { 0.25f, 0.75f })
        {
            const bool was = plain (*processor, row.id) > 0.5f;
            // Clicks at a quarter and at three quarters of the width, 5 pixels down: one in each
            // half.
            toggle.mouseDown (mouseEventAt (toggle, { x * (float) toggle.getWidth(), 5.0f }));
            // Either half flips the state: starting off, the left click turns it on and the right
            // click turns it off again.
            EXPECT_EQ (plain (*processor, row.id) > 0.5f, ! was);
            // The target segment follows the new parameter state, not the half that was clicked.
            EXPECT_EQ (toggle.getTargetSegment(), was ? 0 : 1);
        }

        EXPECT_EQ (plain (*processor, row.id) > 0.5f, before);

        // A raw value of exactly one half counts as off.
        processor->getValueTreeState().getRawParameterValue (row.id)->store (0.5f);
        toggle.mouseDown (mouseEventAt (toggle, { 5.0f, 5.0f }));
        // Read as off, 0.5 makes the click set the parameter to on, plain value 1.
        EXPECT_EQ (plain (*processor, row.id), 1.0f);
    }
}

// Checks each scale from 75 to 150 percent, with and without the third row, for the opening size,
// the resize limits and the aspect ratio.
TEST (EditorControls, SizesAndLimitsAtEveryScaleWithAndWithoutTheThirdRow)
{
    struct Row
    {
        int scale;
        bool thirdRow;
        int width, height, minHeight, maxHeight;
    };

    // Sizes scale the 100 percent sizes 1078 × 590 or 1078 × 850, and halves go to the even
    // neighbour: 590 × 0.75 = 442.5 gives 442, while 590 × 1.25 = 737.5 gives 738.
    const Row rows[] = {
        { 75, false, 808, 442, 442, 885 },   { 75, true, 808, 638, 638, 1275 },
        { 100, false, 1078, 590, 442, 885 }, { 100, true, 1078, 850, 638, 1275 },
        { 125, false, 1348, 738, 442, 885 }, { 125, true, 1348, 1062, 638, 1275 },
        { 150, false, 1617, 885, 442, 885 }, { 150, true, 1617, 1275, 638, 1275 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.scale) + (row.thirdRow ? " with the third row" : ""));
        auto processor = makeProcessor();
        auto editor = openEditor (*processor, { row.scale, row.thirdRow });
        EditorTestAccess e (*editor);

        EXPECT_EQ (editor->getWidth(), row.width);
        EXPECT_EQ (editor->getHeight(), row.height);

        const auto& c = e.constrainer();
        // The width limits stay 808 to 1617, the 75 and 150 percent widths, whether or not the
        // third row is shown.
        EXPECT_EQ (c.getMinimumWidth(), 808);
        EXPECT_EQ (c.getMaximumWidth(), 1617);
        EXPECT_EQ (c.getMinimumHeight(), row.minHeight);
        EXPECT_EQ (c.getMaximumHeight(), row.maxHeight);
        // The fixed ratio is the 100 percent shape of the current layout, so resizing keeps the
        // third row's taller proportions.
        EXPECT_DOUBLE_EQ (c.getFixedAspectRatio(), 1078.0 / (row.thirdRow ? 850.0 : 590.0));
        EXPECT_EQ (editor->getConstrainer(), &c);
        EXPECT_TRUE (editor->isResizable());
        ASSERT_NE (e.resizeCorner(), nullptr);
        // A 16-pixel square in the bottom-right corner; at 100 percent without the third row it
        // sits at (1062, 574).
        EXPECT_EQ (e.resizeCorner()->getBounds(), juce::Rectangle<int> (row.width - 16, row.height - 16, 16, 16));

        // Every third-row component shows exactly while the row is open.
        for (juce::Component* c2 : { (juce::Component*) &e.analogExpansionKnob(), (juce::Component*) &e.amplitudeLfoLabel(),
                                     (juce::Component*) &e.hysteresisBloomKnob(), (juce::Component*) &e.clipSymmetryKnob(),
                                     (juce::Component*) &e.eqResponseOverlay(), (juce::Component*) &e.clipCharOverlay() })
            EXPECT_EQ (c2->isVisible(), row.thirdRow);

        // The row button shows one of two UTF-8 glyphs, chosen by whether the third row is open.
        EXPECT_EQ (e.rowToggleButton().getButtonText(), juce::String::fromUTF8 (row.thirdRow ? "\xe2\x96\xb2" : "\xe2\x96\xbc"));
    }
}

TEST (EditorControls, AStoredScaleOutsideTheRangeOpensAtTheNearestLimit)
{
    auto processor = makeProcessor();
    // Constructed directly rather than through openEditor, with the processor's OpenGL flag
    // cleared first; a scale of 400 opens at the 150 percent width of 1617.
    processor->editorScale = 400;
    processor->useOpenGL = false;
    EXPECT_EQ (MeridaneEditor (*processor).getWidth(), 1617);

    processor->editorScale = 10;
    // A scale of 10 opens at the 75 percent width of 808.
    EXPECT_EQ (MeridaneEditor (*processor).getWidth(), 808);
}

TEST (EditorControls, ModelSelectorShowsTheFamilyAndRemembersTheSubMode)
{
    struct Row
    {
        int mode, segment, rememberedPro, rememberedHybrid;
    };

    // Seven modes fall into three segments: 0 is segment 0, 1, 5 and 6 are segment 1, 2 to 4 are
    // segment 2; the remembered modes start at 2 and 6 and take the mode when it falls in their
    // own family.
    const Row rows[] = {
        { 0, 0, 2, 6 }, { 1, 1, 2, 6 }, { 2, 2, 2, 6 }, { 3, 2, 3, 6 }, { 4, 2, 4, 6 }, { 5, 1, 2, 5 }, { 6, 1, 2, 6 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.mode);
        auto processor = makeProcessor();
        setPlainValue (*processor, "modelMode", (float) row.mode);
        auto editor = openEditor (*processor);
        EditorTestAccess e (*editor);

        EXPECT_EQ (e.modelSelector().getNumSegments(), 3);
        EXPECT_EQ (e.modelSelector().getTargetSegment(), row.segment);
        // Position equals the target on opening, so the selector does not slide there.
        EXPECT_EQ (e.modelSelector().getPosition(), (float) row.segment);
        EXPECT_EQ (e.rememberedProMode(), row.rememberedPro);
        EXPECT_EQ (e.rememberedHybridMode(), row.rememberedHybrid);
    }
}

TEST (EditorControls, OpensShowingTheProcessorsState)
{
    auto processor = makeProcessor();
    setPlainValue (*processor, "clipPostOutput", 1.0f);
    processor->abUsesB = true;
    processor->helpMode = true;
    processor->dryWetDisabled = true;
    setPlainValue (*processor, "oversample", 2.0f);
    setPlainValue (*processor, "lpfScale", 1.0f);
    setPlainValue (*processor, "hpfBypass", 1.0f);

    // Opened with its own options, the third field set, unlike the plain editor below.
    auto editor = openEditor (*processor, { 100, false, true });
    EditorTestAccess e (*editor);

    EXPECT_TRUE (e.clipPostOutputButton().getToggleState());
    // The clip order button labels the order the chain runs in when on.
    EXPECT_EQ (e.clipPostOutputButton().getButtonText(), "OUT > CLIP");
    EXPECT_EQ (e.abToggle().getTargetSegment(), 1);
    EXPECT_EQ (e.abCopyButton().getButtonText(), "B > A");
    EXPECT_TRUE (e.helpButton().getToggleState());
    EXPECT_TRUE (e.helpModeOn());
    EXPECT_TRUE (e.dryWetOff());
    // The last-seen indices start at the parameters' values, so the editor does not react to them
    // as changes on its first tick.
    EXPECT_EQ (e.lastOversampleIndex(), 2);
    EXPECT_EQ (e.lastLpfScaleIndex(), 1);
    // hpfBypass at 1 reads as the high-pass filter being off.
    EXPECT_FALSE (e.lastHpfOn());

    // Clicked off again, the order switch reads as the chain runs.
    clickAndSettle (e.clipPostOutputButton());
    EXPECT_EQ (e.clipPostOutputButton().getButtonText(), "CLIP > OUT");

    // A second processor left at its defaults shows the opposite states and the starting texts.
    auto plainProcessor = makeProcessor();
    auto plainEditor = openEditor (*plainProcessor);
    EditorTestAccess p (*plainEditor);
    EXPECT_EQ (p.abToggle().getTargetSegment(), 0);
    EXPECT_EQ (p.abCopyButton().getButtonText(), "A > B");
    EXPECT_FALSE (p.helpButton().getToggleState());
    EXPECT_FALSE (p.helpModeOn());
    // Id 0 means no preset is selected, so the box shows its placeholder text.
    EXPECT_EQ (p.presetBox().getSelectedId(), 0);
    EXPECT_EQ (p.presetBox().getTextWhenNothingSelected(), "Presets");
    EXPECT_EQ (p.ceilingValueLabel().getText(), "0.0 dB");
    EXPECT_EQ (p.dryWetValueLabel().getText(), "100 %");
    EXPECT_EQ (p.titleLabel().getText(), "QEM-404 Meridane - Tollvane");
    EXPECT_EQ (p.productByLabel().getText(), "Product by Orsel");
}

TEST (EditorControls, ChoicesAboveWhatTheSampleRateAllowsAreLowered)
{
    auto processor = makeProcessor();
    setPlainValue (*processor, "lpfScale", 2.0f);
    setPlainValue (*processor, "oversample", 2.0f);
    // The limits are set before the editor opens, so its constructor sees choices above what the
    // processor allows.
    processor->maxLpfScaleIndex = 0;
    processor->maxOversamplingIndex = 1;

    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    // isItemEnabled takes item ids, not indices: id 1 (index 0) stays enabled while ids 2 and 3
    // are disabled, matching a highest index of 0.
    EXPECT_TRUE (e.lpfScaleBox().isItemEnabled (1));
    EXPECT_FALSE (e.lpfScaleBox().isItemEnabled (2));
    EXPECT_FALSE (e.lpfScaleBox().isItemEnabled (3));
    // Oversampling drops from 2 to 1 during construction, with no messages pumped.
    EXPECT_EQ (plain (*processor, "oversample"), 1.0f);   // at once

    // The box's change reaches the parameter asynchronously, through its attachment.
    EXPECT_TRUE (pumpUntil ([&] { return plain (*processor, "lpfScale") == 0.0f; }));
}

TEST (EditorControls, RawValuesAreThoseOfTheirParameters)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    const char* ids[] = { "bypass", "tubeBypass", "transBypass", "expansionBypass", "clipBypass", "hysteresisBypass",
                          "lowShelfBypass", "highShelfBypass", "lpfBypass", "hpfBypass", "transPattern", "hpfTight",
                          "clipperPos", "oversample", "lpfScale", "analogExpansionMS", "hystSubLPF", "lowShelfPreTrans",
                          "highShelfPreTrans" };

    // Asserted first so that the indexing below stays in range.
    ASSERT_EQ (e.rawParams().size(), std::size (ids));
    for (size_t i = 0; i < std::size (ids); ++i)
        EXPECT_EQ (e.rawParams()[i], processor->getValueTreeState().getRawParameterValue (ids[i])) << ids[i];
}

TEST (EditorControls, ButtonStylesAndProperties)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    auto colourProperty = [] (juce::Component& c, const char* name)
    {
        // The colour is stored in properties as an int64 var, so it is narrowed back to its 32-bit
        // ARGB form.
        return juce::Colour ((juce::uint32) (juce::int64) c.getProperties()[name]);
    };

    // Shares its RGB with the unity button's on colour 0xff4fc3f7, at a lower alpha.
    const juce::Colour accentOutline (0x594fc3f7);
    EXPECT_EQ (colourProperty (e.tubeLinkButton(), "outlineColour"), accentOutline);
    EXPECT_EQ (e.tubeLinkButton().getTooltip(), "Link to Master Bypass");
    EXPECT_EQ (colourProperty (e.lpfBypassButton(), "outlineColour"), accentOutline);
    EXPECT_EQ (e.lpfBypassButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffff6060));
    EXPECT_EQ (e.unityButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff4fc3f7));
    EXPECT_EQ (e.masterBypassButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffff6060));
    EXPECT_EQ (e.bypassLinkedButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xffff6060));
    EXPECT_EQ (colourProperty (e.invertPolarityButton(), "fillColour"), juce::Colour (0xff1a1c24));
    EXPECT_EQ (colourProperty (e.rowToggleButton(), "outlineColour"), juce::Colour (0xff2a2c36));
    // These two buttons do not toggle on click; the help button does.
    EXPECT_FALSE (e.oversampleButton().getClickingTogglesState());
    EXPECT_FALSE (e.subLpfButton().getClickingTogglesState());
    EXPECT_TRUE (e.helpButton().getClickingTogglesState());

    // The boxes open the editor's own drop-downs, so they take no clicks themselves.
    for (juce::ComboBox* box : { &e.presetBox(), &e.lpfScaleBox() })
    {
        bool self = true, children = true;
        // Writes both flags through its references; they start true so that false can only come
        // from the box's own setting.
        box->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }

    // Icon buttons carry no text.
    for (auto* b : { &e.masterBypassButton(), &e.invertPolarityButton(), &e.saveButton(), &e.loadButton(),
                     &e.undoButton(), &e.redoButton(), &e.homeButton(), &e.settingsButton() })
        EXPECT_TRUE (b->getButtonText().isEmpty());

    // Panels start hidden, with the editor's faces.
    EXPECT_FALSE (e.settingsPanel().isVisible());
    EXPECT_FALSE (e.presetPanel().isVisible());
    EXPECT_FALSE (e.lpfScalePanel().isVisible());
    // The settings panel's parent is the editor itself.
    EXPECT_EQ (e.settingsPanel().getParentComponent(), editor.get());
    EXPECT_TRUE (editor->isTimerRunning());
    // The timer runs every 33 ms, the tick the other editor tests step by hand after stopping it.
    EXPECT_EQ (editor->getTimerInterval(), 33);
}

TEST (EditorControls, ClosingWithADropDownOpenDismissesItBeforeAnyControlGoes)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    auto& panel = e.settingsPanel();
    OptionsPanel::Item item;
    item.text = "About";
    panel.addItem (std::move (item));
    // Shown near the top-right corner, bounded by the editor's height.
    panel.showAt (editor->getWidth() - 10, 40, editor->getHeight());
    ASSERT_TRUE (panel.isVisible());

    int dismissed = 0;
    bool controlsAlive = false;
    // SafePointer turns null once the knob is deleted, so reading it inside the dismiss callback
    // tells whether the controls still existed then.
    juce::Component::SafePointer<juce::Component> knob (&e.tubeDriveKnob());
    panel.setOnDismiss ([&] { ++dismissed; controlsAlive = knob != nullptr; });

    // Destroying the editor must dismiss the open panel exactly once, while the knob still exists.
    editor.reset();
    EXPECT_EQ (dismissed, 1);
    EXPECT_TRUE (controlsAlive);
}

TEST (EditorControls, OpenGLOnlyWhereTheDisplayOffersIt)
{
    auto processor = makeProcessor();

    // Availability is forced off; the fourth option field is set in the first two blocks and
    // cleared in the third.
    OpenGLAvailability::forceForTesting (false);
    {
        auto editor = openEditor (*processor, { 100, false, false, true });
        EditorTestAccess e (*editor);
        // No OpenGL context is attached when the display is reported as lacking it.
        EXPECT_EQ (e.openGLContext().getTargetComponent(), nullptr);
        // Menus stay inside the editor when it paints in software.
        EXPECT_EQ (e.lookAndFeel().getParentComponentForMenuOptions (juce::PopupMenu::Options()), editor->getTopLevelComponent());
    }

    OpenGLAvailability::forceForTesting (true);
    {
        auto editor = openEditor (*processor, { 100, false, false, true });
        EditorTestAccess e (*editor);
        // Both available and asked for: the context targets the editor.
        EXPECT_EQ (e.openGLContext().getTargetComponent(), editor.get());
        // Over a GL surface, menus open as windows of their own.
        EXPECT_EQ (e.lookAndFeel().getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
    }

    {
        auto editor = openEditor (*processor, { 100, false, false, false });
        // Available but not asked for: no context attached.
        EXPECT_EQ (EditorTestAccess (*editor).openGLContext().getTargetComponent(), nullptr);
    }

    // Clears the forced value so later tests are not held to it.
    OpenGLAvailability::forceForTesting (std::nullopt);
}

TEST (EditorControls, PresetBoxListsDefaultsFactoryPresetsAndTheUsersFiles)
{
    juce::ComboBox box;
    const juce::StringArray factory { "Gentle Warmth", "Saturated" };

    // No preset folder: the defaults and the factory submenu, nothing selected.
    auto files = fillPresetBox (box, { factory, juce::File() });
    EXPECT_TRUE (files.empty());
    // Fixed ids: 1000 for User Default, 1 for Factory Default, then factory presets from 2 in list
    // order.
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1000)), "User Default");
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1)), "Factory Default");
    EXPECT_EQ (box.getItemText (box.indexOfItemId (2)), "Gentle Warmth");
    EXPECT_EQ (box.getItemText (box.indexOfItemId (3)), "Saturated");
    EXPECT_EQ (box.getSelectedId(), 0);

    // A folder with a sub-folder and root files: sub-folders first, then the root's files sorted
    // without regard to case; the user default is listed once, at the top; a file named only by
    // its extension takes an id but shows nothing.
    const auto folder = juce::File::createTempFile ("presets");
    folder.createDirectory();
    folder.getChildFile ("Vocal").createDirectory();
    folder.getChildFile ("Vocal/Vocal Chain.tlqp").replaceWithText ("<Parameters/>");
    folder.getChildFile ("Empty").createDirectory();
    // notes.txt lacks the preset extension and the Empty folder holds no files, so neither adds an
    // entry; User Default.tlqp is not counted among the returned files.
    for (const char* name : { "b.tlqp", "A.tlqp", "a.tlqp", "User Default.tlqp", ".tlqp", "Take 2.final.tlqp", "notes.txt" })
        folder.getChildFile (name).replaceWithText ("<Parameters/>");

    files = fillPresetBox (box, { factory, folder });
    // Six files: one from Vocal plus the five root presets other than User Default.
    ASSERT_EQ (files.size(), 6u);
    EXPECT_EQ (files[0], folder.getChildFile ("Vocal/Vocal Chain.tlqp"));
    // User files take ids from 1001 in the order of the returned list, so files[k] maps to id 1001
    // + k.
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1001)), "Vocal Chain");

    const juce::StringArray rootOrder { ".tlqp", "A.tlqp", "a.tlqp", "b.tlqp", "Take 2.final.tlqp" };
    for (int i = 0; i < rootOrder.size(); ++i)
        EXPECT_EQ (files[(size_t) i + 1].getFileName(), rootOrder[i]);

    // Id 1002 is taken by ".tlqp" but adds no row, so the ids that follow keep lining up with the
    // list.
    EXPECT_EQ (box.indexOfItemId (1002), -1);   // ".tlqp": no name, no row
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1003)), "A");
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1004)), "a");
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1005)), "b");
    // Only the final extension is removed, so "Take 2.final.tlqp" shows as "Take 2.final".
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1006)), "Take 2.final");
    // No id beyond 1006: six files use ids 1001 to 1006.
    EXPECT_EQ (box.indexOfItemId (1007), -1);

    int userDefaults = 0;
    for (int i = 0; i < box.getNumItems(); ++i)
        userDefaults += box.getItemText (i) == "User Default" ? 1 : 0;
    // The fixed entry is the only row named User Default, even with a file of that name present.
    EXPECT_EQ (userDefaults, 1);
    EXPECT_EQ (box.getSelectedId(), 0);

    // Deletes the temp folder and all of its contents.
    folder.deleteRecursively();
}
