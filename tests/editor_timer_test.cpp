// The editor's timer against a processor: what it shows of real audio, of the switches and of the
// display fields, and that it touches a widget only when what the widget shows has changed.
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"
#include "widgets/LevelColours.h"

#include <gtest/gtest.h>

namespace
{
    // Blocks of a sine at this peak level through the processor, as a host plays them.
    void playSineBlocks (MeridaneProcessor& processor, float peak, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, peak * (float) std::sin (phase));

            processor.processBlock (buffer, midi);
        }
    }

    juce::Colour textColour (juce::Label& label) { return label.findColour (juce::Label::textColourId); }
}

TEST (EditorTimer, FollowsAProcessorPlayingRealAudio)
{
    auto processor = makeProcessor();
    prepare (*processor, 48000.0, 512);
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    playSineBlocks (*processor, 0.5f, 40);
    ASSERT_GT (processor->cpuLoad.load(), 0.0f);
    ASSERT_GT (processor->inputPeak[0].load(), 0.4f);

    e.tick (10);

    // The read-outs show the meters' levels of the played sine.
    EXPECT_EQ (e.levelReadoutLabels()[0].getText(), MeridaneEditor::formatGainAsDecibels (processor->inputRms[0].load()));
    EXPECT_NE (e.levelReadoutLabels()[0].getText(), "-inf dB");
    EXPECT_EQ (e.levelReadoutLabels()[1].getText(), MeridaneEditor::formatGainAsDecibels (processor->inputRms[1].load()));
    EXPECT_NE (e.levelReadoutLabels()[2].getText(), "-inf dB");
    EXPECT_EQ (textColour (e.levelReadoutLabels()[0]), levelToColour (20.0f * std::log10 (processor->inputRms[0].load())));

    // The CPU read-out: the load as a whole percentage, bar and colour from the same value.
    const float load = processor->cpuLoad.load();
    EXPECT_EQ (e.cpuValueLabel().getText(), juce::String ((int) (load * 100.0f)) + "%");
    EXPECT_EQ (e.lastCpuLoad(), load);

    // The peaks were taken (the fields cleared) on the first tick and are held since.
    EXPECT_EQ (processor->inputPeak[0].load(), 0.0f);
    EXPECT_GT (e.peakHold()[0], 0.3f);

    // The trim knob carries the colour of the input level.
    EXPECT_EQ ((juce::int64) e.inputTrimKnob().getProperties()["levelColour"],
               (juce::int64) levelToColour (20.0f * std::log10 (processor->inputRms[0].load())).getARGB());

    // Silence: the meters follow it down.
    const float before = processor->inputRms[0].load();
    playSineBlocks (*processor, 0.0f, 200);
    e.tick (10);
    EXPECT_LT (processor->inputRms[0].load(), before * 0.1f);
    EXPECT_EQ (e.levelReadoutLabels()[0].getText(), MeridaneEditor::formatGainAsDecibels (processor->inputRms[0].load()));
}

TEST (EditorTimer, CpuReadOutClampsAndIgnoresSmallChanges)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    processor->cpuLoad = 12.5f;
    e.tick();
    EXPECT_EQ (e.cpuValueLabel().getText(), "999%");
    EXPECT_EQ (textColour (e.cpuValueLabel()), levelToColour (0.0f));

    processor->cpuLoad = 0.25f;
    e.tick();
    EXPECT_EQ (e.cpuValueLabel().getText(), "25%");
    EXPECT_EQ (textColour (e.cpuValueLabel()), levelToColour (36.0f * 0.25f - 36.0f));

    // A change of 0.005 or less leaves the read-out alone: the label is not touched at all.
    e.cpuValueLabel().setText ("untouched", juce::dontSendNotification);
    processor->cpuLoad = 0.254f;
    e.tick();
    EXPECT_EQ (e.cpuValueLabel().getText(), "untouched");

    processor->cpuLoad = -0.5f;
    e.tick();
    EXPECT_EQ (e.cpuValueLabel().getText(), "0%");
}

TEST (EditorTimer, CeilingAndDryWetBarsFollowTheirParameters)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    const std::pair<float, const char*> ceilings[] = { { 100.0f, "0.0 dB" }, { 0.0f, "-24.0 dB" }, { 99.875f, "0.0 dB" },
                                                       { 50.0f, "-12.0 dB" } };
    for (const auto& [c, text] : ceilings)
    {
        setPlainValue (*processor, "analogClipCeil", c);
        e.tick();
        EXPECT_EQ (e.ceilingValueLabel().getText(), text) << c;
    }
    EXPECT_NEAR (e.ceilingBarFraction(), 0.5f, 1e-6f);

    // A reduction of half the signal is 6 dB: the whole gain-reduction scale.
    processor->clipGainReduction[1] = 0.5f;
    e.tick();
    EXPECT_EQ (e.gainReductionLabel().getText(), "6.0 dB");
    EXPECT_EQ (textColour (e.ceilingLabel()), normalisedLevelToColour (1.0f));
    EXPECT_EQ (processor->clipGainReduction[1].load(), 0.0f);   // taken once per tick

    e.tick();
    EXPECT_EQ (e.gainReductionLabel().getText(), "0.0 dB");

    // Clipper bypassed: grey, empty and not accepting drags.
    setPlainValue (*processor, "clipBypass", 1.0f);
    e.tick();
    EXPECT_FALSE (e.ceilingBarEnabled());
    EXPECT_EQ (textColour (e.ceilingLabel()), juce::Colour (0xff888888));
    EXPECT_EQ (e.gainReductionLabel().getText(), "");
    EXPECT_EQ (e.ceilingBarFraction(), 0.0f);
    EXPECT_EQ (e.ceilingValueLabel().getText(), "-12.0 dB");   // the value still shows

    setPlainValue (*processor, "dryWet", 99.9f);
    e.tick();
    EXPECT_EQ (e.dryWetValueLabel().getText(), "99 %");
    EXPECT_TRUE (e.dryWetBarEnabled());

    setPlainValue (*processor, "deltaMonitor", 1.0f);
    e.tick();
    EXPECT_FALSE (e.dryWetBarEnabled());
    EXPECT_EQ (e.dryWetBarFill(), juce::Colour (0x00000000));
}

TEST (EditorTimer, SectionsFollowBypassesMutesAndTheDryPath)
{
    auto processor = makeProcessor();
    for (const char* id : { "tubeBypass", "transBypass", "hysteresisBypass", "clipBypass", "lowShelfBypass", "highShelfBypass" })
        setPlainValue (*processor, id, 0.0f);
    auto editor = openEditor (*processor, { 100, true });
    EditorTestAccess e (*editor);
    e.tick();

    auto knobs = [&e] { return std::vector<juce::Slider*> { &e.tubeDriveKnob(), &e.transToleranceKnob(), &e.hysteresisKnob(),
                                                            &e.analogClipToneKnob(), &e.lowShelfGainKnob(), &e.inputTrimKnob() }; };
    for (auto* knob : knobs())
        EXPECT_TRUE (knob->isEnabled()) << knob->getName().toStdString();

    // The dry path present (dry/wet below 99.5) dims the fluctuation, hysteresis and bloom knobs.
    setPlainValue (*processor, "dryWet", 99.4f);
    e.tick();
    EXPECT_FALSE (e.amplitudeLfoKnob().isEnabled());
    EXPECT_FALSE (e.hysteresisKnob().isEnabled());
    EXPECT_FALSE (e.hysteresisBloomKnob().isEnabled());
    EXPECT_NEAR (e.hysteresisLabel().getAlpha(), 0.75f, 0.005f);
    setPlainValue (*processor, "dryWet", 99.5f);
    e.tick();
    EXPECT_TRUE (e.amplitudeLfoKnob().isEnabled());
    EXPECT_TRUE (e.hysteresisKnob().isEnabled());

    // The master bypass disables every section...
    setPlainValue (*processor, "bypass", 1.0f);
    e.tick();
    for (auto* knob : knobs())
    {
        EXPECT_FALSE (knob->isEnabled()) << knob->getName().toStdString();
        EXPECT_FALSE ((bool) knob->getProperties().getWithDefault ("visuallyDisabled", false));
    }
    EXPECT_FALSE (e.abCopyButton().isEnabled());

    // ...unless "Edit While Bypassed" is on: enabled, drawn dimmed.
    processor->editWhileBypassed = true;
    e.tick();
    for (auto* knob : knobs())
    {
        EXPECT_TRUE (knob->isEnabled()) << knob->getName().toStdString();
        EXPECT_TRUE ((bool) knob->getProperties().getWithDefault ("visuallyDisabled", false)) << knob->getName().toStdString();
    }
    EXPECT_FALSE (e.abCopyButton().isEnabled());   // a plain enable, never dimmed

    processor->editWhileBypassed = false;
    setPlainValue (*processor, "bypass", 0.0f);
    e.tick();

    // Acting only on change: a knob state set by hand survives ticks while no section changes.
    e.tubeDriveKnob().setEnabled (false);
    e.tick (3);
    EXPECT_FALSE (e.tubeDriveKnob().isEnabled());

    // A mute that arrives with a preset (the processor's flag) re-applies every section.
    processor->muteClipSym = true;
    processor->muteFlagsChanged = true;
    e.tick();
    EXPECT_TRUE (e.tubeDriveKnob().isEnabled());
    EXPECT_FALSE (e.clipSymmetryKnob().isEnabled());
    EXPECT_FALSE (processor->muteFlagsChanged.load());

    // The AUTO LEVEL button waits while the clipper runs after the output trim; the Delta button
    // needs a fully wet mix.
    setPlainValue (*processor, "clipPostOutput", 1.0f);
    setPlainValue (*processor, "dryWet", 99.0f);
    e.tick();
    EXPECT_FALSE (e.autoLevelButton().isEnabled());
    EXPECT_FALSE (e.deltaButton().isEnabled());
}

TEST (EditorTimer, BypassButtonsSubLpfAndAutoLevelText)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    e.tick();

    auto body = [] (juce::TextButton& b) { return b.findColour (juce::TextButton::buttonColourId); };
    // A toggled-on button is drawn in its on-colour.
    auto drawn = [] (juce::TextButton& b)
    {
        return b.findColour (b.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    };

    EXPECT_EQ (body (e.tubeBypassButton()), juce::Colour (0xff2a2a4a));
    setPlainValue (*processor, "bypass", 1.0f);
    e.tick();
    // Every stage button shows the master bypass, the filters too.
    EXPECT_EQ (drawn (e.tubeBypassButton()), juce::Colour (0xffff6060));
    EXPECT_EQ (drawn (e.transBypassButton()), juce::Colour (0xffff6060));
    EXPECT_EQ (drawn (e.lpfBypassButton()), juce::Colour (0xffff6060));
    setPlainValue (*processor, "bypass", 0.0f);
    setPlainValue (*processor, "hpfBypass", 1.0f);
    e.tick();
    EXPECT_EQ (body (e.tubeBypassButton()), juce::Colour (0xff2a2a4a));
    EXPECT_EQ (body (e.hpfBypassButton()), juce::Colour (0xffff6060));
    EXPECT_EQ (e.hpfBypassButton().findColour (juce::TextButton::textColourOffId), juce::Colour (0xffffffff));
    EXPECT_EQ (body (e.lpfBypassButton()), juce::Colour (0xff2a2a4a));

    setPlainValue (*processor, "hystSubLPF", 2.0f);
    e.tick();
    EXPECT_EQ (body (e.subLpfButton()), juce::Colour (0xffe53935));
    setPlainValue (*processor, "transBypass", 1.0f);
    e.tick();
    EXPECT_EQ (body (e.subLpfButton()), juce::Colour (0xff2a2a4a));   // the hysteresis stage is off

    const std::tuple<int, float, const char*> levels[] = {
        { 1, 0.0f, "Capturing..." }, { 2, 0.0f, "+0.0 dB" }, { 2, -2.0f, "-2.0 dB" }, { 2, 3.25f, "+3.2 dB" }, { 0, 5.0f, "AUTO LEVEL" },
    };
    for (const auto& [state, gain, text] : levels)
    {
        processor->loudnessMatchState = state;
        processor->loudnessMatchResultDb = gain;
        e.tick();
        EXPECT_EQ (e.autoLevelButton().getButtonText(), text);
    }
}

TEST (EditorTimer, ModelSelectorShowsTheModeAndTheRememberedSubModes)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    struct Row { int mode; int rememberedPro; int segment; const char* hybrid; const char* pro; juce::uint32 proColour; };
    const Row rows[] = {
        { 5, 2, 1, "Hybrid+", "Professional", 0xffff8800 },
        { 3, 2, 2, "Hybrid+", "Professional+", 0xffe91e70 },   // the Hybrid label keeps the last Hybrid sub-mode seen
        { 0, 4, 0, "Hybrid+", "Extreme", 0xffe53935 },
        { 6, 2, 1, "Hybrid-", "Professional", 0xffff8800 },
    };

    for (const auto& row : rows)
    {
        e.rememberedHybridMode() = row.mode == 0 ? 5 : e.rememberedHybridMode();
        if (row.mode == 5 || row.mode == 6)
            e.rememberedHybridMode() = row.mode;
        e.rememberedProMode() = row.rememberedPro;
        setPlainValue (*processor, "modelMode", (float) row.mode);
        e.tick();
        EXPECT_EQ (e.modelSelector().getTargetSegment(), row.segment) << row.mode;
        EXPECT_EQ (e.modelSelector().getLabel (1), row.hybrid) << row.mode;
        EXPECT_EQ (e.modelSelector().getLabel (2), row.pro) << row.mode;
        EXPECT_EQ (e.modelSelector().getSegmentColour (2), juce::Colour (row.proColour)) << row.mode;
    }

    // Without any FiLMHybrid network the Hybrid segment takes no clicks.
    for (auto* set : { &processor->models.filmSet16x10.tubeLoaded, &processor->models.filmSet16x10.transformerLoaded,
                       &processor->models.filmSet24x20.tubeLoaded, &processor->models.filmSet24x20.transformerLoaded,
                       &processor->models.filmSet8x10.tubeLoaded, &processor->models.filmSet8x10.transformerLoaded })
        *set = false;
    e.tick();
    EXPECT_FALSE (e.modelSelector().isSegmentEnabled (1));
    EXPECT_TRUE (e.modelSelector().isSegmentEnabled (2));
}

TEST (EditorTimer, SecondRowAnimatesInNineTicksAndFades)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    editor->stopTimer();
    e.rowToggleButton().onClick();
    ASSERT_TRUE (e.secondRowExpanded());
    EXPECT_TRUE (processor->row2Expanded.load());

    e.tick (8);
    EXPECT_TRUE (e.rowAnimating());
    e.tick();
    EXPECT_FALSE (e.rowAnimating());
    EXPECT_EQ (editor->getWidth(), 1078);
    EXPECT_EQ (editor->getHeight(), 850);
    EXPECT_EQ (e.constrainer().getMinimumHeight(), 638);
    EXPECT_EQ (e.constrainer().getMaximumHeight(), 1275);

    // The value read-out fades in over ten ticks while a knob is hovered, and out again.
    e.hoveredKnob() = &e.tubeDriveKnob();
    e.tick (10);
    EXPECT_FLOAT_EQ (e.valueReadoutAlpha(), 1.0f);
    EXPECT_TRUE (e.valueReadoutLabel().isVisible());
    e.hoveredKnob() = nullptr;
    e.tick (9);
    EXPECT_TRUE (e.valueReadoutLabel().isVisible());
    e.tick();
    EXPECT_FALSE (e.valueReadoutLabel().isVisible());
}

TEST (EditorTimer, FlashesSwitchesAndPresetListHandOffs)
{
    TemporaryPresetFolders folders;
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    e.tick();

    editor->stopTimer();
    e.undoButton().onClick();
    EXPECT_EQ (e.undoFlash(), 10);
    e.tick();
    EXPECT_EQ (e.undoButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff4fc3f7));
    e.tick (9);
    EXPECT_EQ (e.undoFlash(), 0);
    EXPECT_EQ (e.undoButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff12122a));

    // A switch moved elsewhere (host, preset) moves its toggle.
    setPlainValue (*processor, "hpfTight", 1.0f);
    setPlainValue (*processor, "lowShelfPreTrans", 1.0f);
    e.tick();
    EXPECT_EQ (e.hpfTightToggle().getTargetSegment(), 1);
    EXPECT_EQ (e.lowShelfPreTransToggle().getTargetSegment(), 1);

    // A preset saved elsewhere reaches the box on the next tick.
    writeText (folders.presetFolder().getChildFile ("Mine.tlqp"), "<Parameters/>");
    processor->presetListChanged = true;
    e.tick();
    EXPECT_FALSE (processor->presetListChanged.load());
    ASSERT_EQ (e.userPresetFiles().size(), 2u);   // the factory file and the new one
    EXPECT_EQ (e.userPresetFiles().back().getFileName(), "Mine.tlqp");
}
