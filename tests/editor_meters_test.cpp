// What the editor's timer does for the displays this part of the editor draws: the level
// read-outs, the peak columns and their hold, the trims' level colours and the oversampling
// button's text.
#include "tests/EditorTestSupport.h"
#include "tests/TestSupport.h"
#include "widgets/LevelColours.h"

#include <gtest/gtest.h>

TEST (EditorMeters, GainsReadAsDecibels)
{
    const std::pair<float, const char*> rows[] = {
        { 0.0f, "-inf dB" }, { -1.0f, "-inf dB" }, { 1e-5f, "-inf dB" }, { 1.0f, "0.0 dB" },
        { 0.5f, "-6.0 dB" }, { 2.0f, "6.0 dB" }, { 0.125f, "-18.1 dB" }, { 1.2e-5f, "-98.4 dB" },
    };

    for (const auto& [gain, text] : rows)
        EXPECT_EQ (MeridaneEditor::formatGainAsDecibels (gain), text) << gain;
}

TEST (EditorMeters, ReadOutsEveryTenthTickPeaksHeldAndDecaying)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    processor->inputRms[0] = 0.5f;
    processor->outputRms[1] = 0.25f;
    processor->inputPeak[1] = 0.8f;
    processor->outputPeak[0] = 0.3f;

    e.tick();
    // Each peak is taken once: the processor's fields are cleared for the next tick.
    EXPECT_EQ (processor->inputPeak[1].load(), 0.0f);
    EXPECT_EQ (processor->outputPeak[0].load(), 0.0f);
    EXPECT_EQ (e.peakHold()[1], 0.8f);
    EXPECT_EQ (e.peakHold()[2], 0.3f);

    // The numbers wait for the tenth tick.
    EXPECT_EQ (e.levelReadoutLabels()[0].getText(), "-inf dB");
    e.tick (8);
    EXPECT_NEAR (e.peakHold()[1], 0.8f - 8 * 0.015f, 1e-5f);   // falls 0.015 a tick

    processor->inputPeak[0] = 0.1f;
    e.tick();   // the tenth
    EXPECT_EQ (e.levelReadoutLabels()[0].getText(), "-6.0 dB");
    EXPECT_EQ (e.levelReadoutLabels()[1].getText(), "-inf dB");
    EXPECT_EQ (e.levelReadoutLabels()[3].getText(), "-12.0 dB");
    EXPECT_EQ (e.levelReadoutLabels()[0].findColour (juce::Label::textColourId), levelToColour (-6.0206f));
    // The peak read-outs show the larger peak of this very tick, not the hold.
    EXPECT_EQ (e.peakLabels()[0].getText(), "-20.0 dB");
    EXPECT_EQ (e.peakLabels()[1].getText(), "-inf dB");

    // A new peak above the hold replaces it.
    processor->outputPeak[1] = 1.0f;
    e.tick();
    EXPECT_EQ (e.peakHold()[3], 1.0f);
}

TEST (EditorMeters, TrimKnobsTakeTheColourOfTheirLevel)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    e.tick();
    EXPECT_FLOAT_EQ (e.lastInputLevelDb(), -60.0f);   // silence

    processor->inputRms[1] = 0.25f;
    processor->outputRms[0] = 1.0f;
    e.tick();
    EXPECT_NEAR (e.lastInputLevelDb(), -12.04f, 0.01f);
    EXPECT_FLOAT_EQ (e.lastOutputLevelDb(), 0.0f);

    auto colourOf = [] (juce::Slider& knob)
    {
        return juce::Colour ((juce::uint32) (juce::int64) knob.getProperties()["levelColour"]);
    };
    EXPECT_EQ (colourOf (e.inputTrimKnob()), levelToColour (e.lastInputLevelDb()));
    EXPECT_EQ (colourOf (e.outputTrimKnob()), levelToColour (0.0f));

    // Changes of 0.1 dB or less are not followed.
    processor->inputRms[1] = 0.25f * 1.01f;   // +0.086 dB
    e.tick();
    EXPECT_NEAR (e.lastInputLevelDb(), -12.04f, 0.01f);
}

TEST (EditorMeters, OversamplingButtonShowsTheFactor)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    const struct { float index; const char* text; juce::uint32 body; } rows[] = {
        { 0.0f, "1x", 0xff2a2a4a }, { 1.0f, "2x", 0xffffd740 }, { 2.0f, "4x", 0xffe53935 },
    };

    for (const auto& row : rows)
    {
        auto& p = parameter (*processor, "oversample");
        p.setValueNotifyingHost (p.convertTo0to1 (row.index));
        e.tick();
        EXPECT_EQ (e.oversampleButton().getButtonText(), row.text);
        EXPECT_EQ (e.oversampleButton().findColour (juce::TextButton::buttonColourId), juce::Colour (row.body));
    }
}
