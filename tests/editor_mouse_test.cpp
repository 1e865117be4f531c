// The editor's own mouse handling and typed entry: bar drags, secondary clicks, stepping buttons,
// hover read-outs, typed values per control kind (hostile text included), and the model selector
// with its one-time warning.
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const auto rightButton = juce::ModifierKeys::rightButtonModifier;

    // A press at an editor position, dragged by (dx, dy) and released.
    void dragOnEditor (MeridaneEditor& editor, juce::Point<int> from, juce::Point<int> by, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        editor.mouseDown (mouseEventAt (editor, from.toFloat(), mods));
        editor.mouseDrag (mouseEventAt (editor, (from + by).toFloat(), mods));
        editor.mouseUp (mouseEventAt (editor, (from + by).toFloat(), {}));
    }

    void pressOn (MeridaneEditor& editor, juce::Component& child, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        editor.mouseDown (mouseEventAt (child, child.getLocalBounds().getCentre().toFloat(), mods));
    }
}

TEST (EditorMouse, ValueBarsDragByTheLargerDistance)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    editor->stopTimer();
    e.tick();

    const auto bar = e.dryWetBarBounds().getCentre();
    struct Case { juce::Point<int> by; float expected; };
    for (const auto& c : { Case { { 0, -100 }, 100.0f }, Case { { 100, 0 }, 100.0f }, Case { { 30, -60 }, 80.0f },
                           Case { { -80, 20 }, 10.0f }, Case { { 0, 400 }, 0.0f } })
    {
        setPlainValue (*processor, "dryWet", 50.0f);
        dragOnEditor (*editor, bar, c.by);
        EXPECT_NEAR (rawValue (*processor, "dryWet"), c.expected, 0.01f) << c.by.toString();
        EXPECT_FALSE (e.valueBarDrag().active);
    }

    // The right button drags the Ceiling bar like the left one...
    setPlainValue (*processor, "analogClipCeil", 50.0f);
    dragOnEditor (*editor, e.ceilingBarBounds().getCentre(), { 0, -20 }, rightButton);
    EXPECT_NEAR (rawValue (*processor, "analogClipCeil"), 60.0f, 0.01f);

    // ...but only switches the Dry/Wet mix off (and on), for the processor too.
    setPlainValue (*processor, "dryWet", 50.0f);
    dragOnEditor (*editor, bar, { 0, -100 }, rightButton);
    EXPECT_TRUE (e.dryWetOff());
    EXPECT_TRUE (processor->dryWetDisabled.load());
    EXPECT_NEAR (rawValue (*processor, "dryWet"), 50.0f, 0.01f);
    e.tick();
    EXPECT_FALSE (e.dryWetBarEnabled());
    editor->mouseDown (mouseEventAt (*editor, bar.toFloat(), rightButton));
    EXPECT_FALSE (processor->dryWetDisabled.load());

    // Master bypassed with "Edit While Bypassed": the bars drag, typed entry does not open.
    setPlainValue (*processor, "bypass", 1.0f);
    processor->editWhileBypassed = true;
    processor->showValues = true;
    e.tick();
    dragOnEditor (*editor, bar, { 0, -20 });
    EXPECT_NEAR (rawValue (*processor, "dryWet"), 60.0f, 0.01f);
    editor->mouseDoubleClick (mouseEventAt (*editor, bar.toFloat()));
    EXPECT_EQ (e.typedEntryBox(), nullptr);
}

TEST (EditorMouse, StepButtonsAndStageMutes)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor, { 100, true });
    EditorTestAccess e (*editor);
    editor->stopTimer();

    setPlainValue (*processor, "hystSubLPF", 0.0f);

    // Sub LPF: forward with the left button, back with the right, round both ways.
    for (const auto& [mods, expected] : { std::pair { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), std::array { 1, 2, 0 } },
                                          std::pair { juce::ModifierKeys (rightButton), std::array { 2, 1, 0 } } })
    {
        for (int step : expected)
        {
            pressOn (*editor, e.subLpfButton(), mods);
            EXPECT_EQ ((int) rawValue (*processor, "hystSubLPF"), step);
        }
    }

    // Oversampling within the processor's limit.
    processor->maxOversamplingIndex = 2;
    setPlainValue (*processor, "oversample", 0.0f);
    pressOn (*editor, e.oversampleButton(), rightButton);
    EXPECT_EQ ((int) rawValue (*processor, "oversample"), 2);
    pressOn (*editor, e.oversampleButton());
    EXPECT_EQ ((int) rawValue (*processor, "oversample"), 0);
    processor->maxOversamplingIndex = 1;
    pressOn (*editor, e.oversampleButton());
    pressOn (*editor, e.oversampleButton());
    EXPECT_EQ ((int) rawValue (*processor, "oversample"), 0);

    // A right click on a second-row knob (or on its read-out) mutes its stage, and unmutes it.
    pressOn (*editor, e.hysteresisBloomKnob(), rightButton);
    EXPECT_TRUE (processor->muteBloom.load());
    EXPECT_FALSE (e.hysteresisBloomKnob().isEnabled());
    e.hoveredKnob() = &e.hysteresisBloomKnob();
    pressOn (*editor, e.valueReadoutLabel(), rightButton);
    EXPECT_FALSE (processor->muteBloom.load());
    EXPECT_TRUE (e.hysteresisBloomKnob().isEnabled());
    pressOn (*editor, e.tubeDriveKnob(), rightButton);   // first-row knobs have no mute
    EXPECT_FALSE (processor->muteClipCh.load() || processor->muteExpansion.load() || processor->muteLfo.load());

    // A left press on the gear while its panel is open closes it for good: the click that
    // follows does not reopen it, the next one does.
    e.settingsButton().onClick();
    ASSERT_TRUE (e.settingsPanel().isVisible());
    pressOn (*editor, e.settingsButton());
    e.settingsButton().onClick();
    EXPECT_FALSE (e.settingsPanel().isVisible());
    e.settingsButton().onClick();
    EXPECT_TRUE (e.settingsPanel().isVisible());

    // Presses on the boxes open their menus; the LPF-scale menu closes the others.
    pressOn (*editor, e.presetBox());
    EXPECT_TRUE (e.presetPanel().isVisible());
    EXPECT_FALSE (e.settingsPanel().isVisible());
    pressOn (*editor, e.lpfScaleBox());
    EXPECT_TRUE (e.lpfScalePanel().isVisible());
    EXPECT_FALSE (e.presetPanel().isVisible());
}

TEST (EditorMouse, HoverShowsTheKnobValueUnderIt)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    editor->stopTimer();

    setPlainValue (*processor, "dryWet", 100.0f);
    editor->mouseEnter (mouseEventAt (e.tubeDriveKnob(), { 5.0f, 5.0f }));
    ASSERT_EQ (e.hoveredKnob(), &e.tubeDriveKnob());
    EXPECT_EQ (e.valueReadoutLabel().getText(), e.tubeDriveKnob().getTextFromValue (e.tubeDriveKnob().getValue()));
    EXPECT_EQ (e.valueReadoutLabel().getY(), e.tubeDriveKnob().getBottom() + 8);

    // Leaving the knob onto the read-out keeps it; leaving both clears it.
    editor->mouseEnter (mouseEventAt (e.valueReadoutLabel(), { 1.0f, 1.0f }));
    EXPECT_EQ (e.hoveredKnob(), &e.tubeDriveKnob());
    editor->mouseExit (mouseEventAt (e.valueReadoutLabel(), { -500.0f, -500.0f }));
    EXPECT_EQ (e.hoveredKnob(), nullptr);

    // With "Value Edit" on, the last knob's read-out stays.
    processor->showValues = true;
    editor->mouseEnter (mouseEventAt (e.outputTrimKnob(), { 5.0f, 5.0f }));
    editor->mouseExit (mouseEventAt (e.outputTrimKnob(), { -50.0f, -50.0f }));
    EXPECT_EQ (e.hoveredKnob(), &e.outputTrimKnob());

    // A help target is remembered until the pointer leaves it.
    editor->mouseEnter (mouseEventAt (e.undoButton(), { 2.0f, 2.0f }));
    EXPECT_EQ (e.helpTarget(), &e.undoButton());
    editor->mouseExit (mouseEventAt (e.undoButton(), { -3.0f, 2.0f }));
    EXPECT_EQ (e.helpTarget(), nullptr);
}

TEST (EditorTypedEntry, NumbersAreReadFromTheStartOfTheText)
{
    const std::pair<const char*, double> rows[] = {
        { "150", 150.0 }, { "", 0.0 }, { ".", 0.0 }, { "-5", -5.0 }, { "+2.5", 2.5 }, { "1.2.3", 1.2 },
        { "12 dB", 12.0 }, { "50 %", 50.0 }, { "abc5", 0.0 }, { "nan", 0.0 }, { "inf", 0.0 }, { "-inf", 0.0 },
        { "1e400", 0.0 }, { "999999999999", 999999999999.0 },
    };

    for (const auto& [text, value] : rows)
        EXPECT_EQ (MeridaneEditor::typedNumber (text), value) << text;
}

TEST (EditorTypedEntry, EachControlKindTakesValuesInTheUnitItShows)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    editor->stopTimer();

    // Bars: the Dry/Wet bar in %, the Ceiling bar in the dB it shows (-24..0 dB over 0..100).
    struct BarCase { const char* id; const char* typed; float expected; };
    const BarCase bars[] = {
        { "dryWet", "150", 100.0f }, { "dryWet", "-5", 0.0f }, { "dryWet", "42.5", 42.5f }, { "dryWet", "abc", 0.0f },
        { "dryWet", "nan", 0.0f }, { "dryWet", "50 %", 50.0f },
        { "analogClipCeil", "-3", 87.5f }, { "analogClipCeil", "-30", 0.0f }, { "analogClipCeil", "2", 100.0f },
        { "analogClipCeil", "", 100.0f }, { "analogClipCeil", "-12 dB", 50.0f }, { "analogClipCeil", "inf", 100.0f },
    };

    for (const auto& c : bars)
    {
        setPlainValue (*processor, c.id, 33.0f);
        e.applyTypedBarValue (c.id, MeridaneEditor::typedNumber (c.typed));
        EXPECT_NEAR (rawValue (*processor, c.id), c.expected, 0.01f) << c.id << " <- " << c.typed;
    }
}

TEST (EditorTypedEntryOnScreen, TheFieldFiltersAppliesOnReturnAndCancelsOnEscape)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto processor = makeProcessor();
    EditorWindow window (*processor, {});
    auto& editor = *window.editor;
    EditorTestAccess e (editor);
    editor.stopTimer();

    auto openField = [&] (auto open) -> juce::TextEditor*
    {
        open();
        if (e.typedEntryBox() == nullptr)
            return nullptr;
        for (auto* c : e.typedEntryBox()->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (c))
                return field;
        return nullptr;
    };

    // The Ceiling bar opens only with "Value Edit" on, showing its dB value.
    setPlainValue (*processor, "analogClipCeil", 50.0f);
    e.tick();
    editor.mouseDoubleClick (mouseEventAt (editor, e.ceilingBarBounds().getCentre().toFloat()));
    EXPECT_EQ (e.typedEntryBox(), nullptr);
    processor->showValues = true;

    auto* field = openField ([&] { editor.mouseDoubleClick (mouseEventAt (editor, e.ceilingBarBounds().getCentre().toFloat())); });
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "-12.0");

    // Letters are refused, and a thirteenth character.
    field->selectAll();
    field->insertTextAtCaret ("abc-6xyz");
    EXPECT_EQ (field->getText(), "-6");
    field->selectAll();
    field->insertTextAtCaret ("1234567890123");
    EXPECT_EQ (field->getText(), "123456789012");

    field->setText ("-6");
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntil ([&e] { return e.typedEntryBox() == nullptr; });
    EXPECT_NEAR (rawValue (*processor, "analogClipCeil"), 75.0f, 0.01f);
    EXPECT_EQ (e.typedEntryBox(), nullptr);

    // A knob through its read-out: its own text, clamped to its range; Escape changes nothing.
    e.hoveredKnob() = &e.inputTrimKnob();
    auto openKnob = [&] { editor.mouseDoubleClick (mouseEventAt (e.valueReadoutLabel(), { 2.0f, 2.0f })); };
    field = openField (openKnob);
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), e.inputTrimKnob().getTextFromValue (e.inputTrimKnob().getValue()));
    field->setText ("-99");
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntil ([&e] { return e.typedEntryBox() == nullptr; });
    EXPECT_FLOAT_EQ (rawValue (*processor, "inputTrim"), -24.0f);

    field = openField (openKnob);
    ASSERT_NE (field, nullptr);
    field->setText ("7");
    field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntil ([&e] { return e.typedEntryBox() == nullptr; });
    EXPECT_FLOAT_EQ (rawValue (*processor, "inputTrim"), -24.0f);

    // Injected text that means no finite number sets the knob's zero, clamped to its range.
    field = openField (openKnob);
    ASSERT_NE (field, nullptr);
    field->setText ("nan");
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntil ([&e] { return e.typedEntryBox() == nullptr; });
    EXPECT_FLOAT_EQ (rawValue (*processor, "inputTrim"), 0.0f);

    // A disabled knob's read-out opens nothing.
    e.inputTrimKnob().setEnabled (false);
    EXPECT_EQ (openField (openKnob), nullptr);
}

//==================================================================================================
TEST (ModelSelector, FamilyStepsFollowTheTable)
{
    struct Row { int m; bool backward, secret; std::vector<int> unavailable; int next; };
    const Row rows[] = {
        { 1, false, false, {}, 6 }, { 6, false, false, {}, 1 },           // Secret Mode off: never Hybrid+
        { 1, false, true, {}, 5 }, { 5, false, true, {}, 6 }, { 6, false, true, {}, 1 },
        { 1, true, true, {}, 6 }, { 6, true, true, {}, 5 }, { 5, true, true, {}, 1 },
        { 1, false, true, { 5 }, 6 }, { 6, false, true, { 1 }, 6 }, { 5, true, true, { 1 }, 6 },
        { 2, false, false, {}, 2 }, { 3, false, false, {}, 3 },           // Professional only with Secret Mode
        { 2, false, true, {}, 3 }, { 3, false, true, {}, 4 }, { 4, false, true, {}, 2 },
        { 2, true, true, {}, 4 }, { 4, true, true, {}, 3 }, { 3, true, true, {}, 2 },
        { 2, false, true, { 3 }, 2 }, { 2, true, true, { 3 }, 4 }, { 3, false, true, { 4 }, 2 },
        { 0, false, true, {}, 0 },
    };

    for (const auto& r : rows)
    {
        auto available = [&r] (int mode) { return std::find (r.unavailable.begin(), r.unavailable.end(), mode) == r.unavailable.end(); };
        EXPECT_EQ (MeridaneEditor::nextModelModeInFamily (r.m, r.backward, r.secret, available), r.next)
            << r.m << (r.backward ? " back" : " forward") << (r.secret ? " secret" : "");
    }
}

TEST (ModelSelectorOnScreen, TheProfessionalWarningShowsOncePerProcess)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    proWarningShown = false;
    auto processor = makeProcessor();
    auto other = makeProcessor();
    EditorWindow window (*processor, {});
    auto& editor = *window.editor;
    EditorTestAccess e (editor);

    setPlainValue (*processor, "modelMode", 5.0f);
    e.tick();

    // The first switch to Professional waits for the warning; nothing moves yet.
    e.onModelSegmentClick (2, false);
    EXPECT_TRUE (proWarningShown.load());
    ASSERT_EQ (e.ownAlerts().size(), 1u);
    auto warning = e.ownAlerts()[0];
    ASSERT_NE (warning, nullptr);
    EXPECT_TRUE (warning->isCurrentlyModal());
    EXPECT_EQ (warning->getName(), "Professional Mode");
    EXPECT_EQ ((int) rawValue (*processor, "modelMode"), 5);
    EXPECT_EQ (e.modelSelector().getTargetSegment(), 1);

    // Cancel: everything stays, and the next click switches without a warning.
    warning->triggerButtonClick ("Cancel");
    pumpUntil ([&warning] { return warning == nullptr; });
    EXPECT_EQ (warning, nullptr);
    EXPECT_EQ ((int) rawValue (*processor, "modelMode"), 5);

    e.onModelSegmentClick (2, false);
    EXPECT_EQ ((int) rawValue (*processor, "modelMode"), 2);
    EXPECT_EQ (e.modelSelector().getTargetSegment(), 2);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // The other instance in this process shares the flag.
    auto otherEditor = openEditor (*other);
    EditorTestAccess o (*otherEditor);
    o.onModelSegmentClick (2, false);
    EXPECT_EQ ((int) rawValue (*other, "modelMode"), 2);
    EXPECT_TRUE (o.ownAlerts().empty());

    // A fresh process (the flag cleared): OK switches to the remembered Professional sub-mode.
    proWarningShown = false;
    e.rememberedProMode() = 4;
    e.onModelSegmentClick (0, false);
    EXPECT_EQ ((int) rawValue (*processor, "modelMode"), 0);
    e.onModelSegmentClick (2, false);
    auto second = e.ownAlerts().back();
    ASSERT_NE (second, nullptr);
    second->triggerButtonClick ("OK");
    pumpUntil ([&second] { return second == nullptr; });
    EXPECT_EQ ((int) rawValue (*processor, "modelMode"), 4);
    EXPECT_EQ (e.modelSelector().getTargetSegment(), 2);

    // The Hybrid segment restores the remembered "Hybrid-"; a second click steps to "Hybrid".
    e.onModelSegmentClick (1, false);
    EXPECT_EQ ((int) rawValue (*processor, "modelMode"), 6);
    e.onModelSegmentClick (1, false);
    EXPECT_EQ ((int) rawValue (*processor, "modelMode"), 1);
    EXPECT_EQ (e.rememberedHybridMode(), 1);
}
