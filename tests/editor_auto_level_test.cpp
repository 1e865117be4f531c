// The AUTO LEVEL button's text through a measurement: "Capturing..." while the level tools
// measure, then the correction the loudness match applied, kept for five seconds after the tool is
// idle again, or until the user asks for a new measurement or moves a trim.
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int holdTicks = 152;   // five seconds of 33 ms ticks

    float plainValueOf (MeridaneProcessor& p, const char* id)
    {
        auto& prm = parameter (p, id);
        return prm.convertFrom0to1 (prm.getValue());
    }

    // A host playing a sine into the processor with the editor open: per timer tick (33 ms) the
    // blocks of that time, the hand-offs the message thread runs meanwhile, then the tick.
    struct PlayingHost
    {
        PlayingHost()
        {
            // The tube stage on and the drift off, as a session that colours: the output's
            // loudness differs from the input's.
            setPlainValue (*processor, "tubeBypass", 0.0f);
            setPlainValue (*processor, "amplitudeLfo", 0.0f);
            // Some way from where the match will take it.
            setPlainValue (*processor, "outputTrim", -4.0f);
            prepare (*processor, 48000.0, 512);
            editor = openEditor (*processor);
            editor->stopTimer();
        }

        // One tick's worth of audio (3 blocks of 512 at 48 kHz: 32 ms), then the tick; returns
        // the button's text after it.
        juce::String tick (bool audio = true)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int b = 0; audio && b < 3; ++b)
            {
                for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, 0.25f * (float) std::sin (phase));
                processor->processBlock (buffer, midi);
            }

            processor->pollHandOffs();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            EditorTestAccess (*editor).tick();
            return EditorTestAccess (*editor).autoLevelButton().getButtonText();
        }

        std::unique_ptr<MeridaneProcessor> processor = makeProcessor();
        std::unique_ptr<MeridaneEditor> editor;
        double phase = 0.0;
    };

    // The texts of consecutive ticks, as runs: ("Capturing...", 94), ("+1.2 dB", 152), ...
    std::vector<std::pair<juce::String, int>> runsOf (const std::vector<juce::String>& texts)
    {
        std::vector<std::pair<juce::String, int>> runs;
        for (const auto& t : texts)
        {
            if (runs.empty() || runs.back().first != t)
                runs.emplace_back (t, 0);
            ++runs.back().second;
        }
        return runs;
    }
}

TEST (EditorAutoLevel, TheResultOfEachToolsRunStaysOnTheButtonForFiveSeconds)
{
    // The loudness match alone, and the compensate gain that hands on to it.
    for (const char* control : { "loudnessMatch", "compensateGain" })
    {
        SCOPED_TRACE (control);
        PlayingHost host;
        EXPECT_EQ (host.tick(), "AUTO LEVEL");

        setPlainValue (*host.processor, control, 1.0f);
        const float outputTrimBefore = plainValueOf (*host.processor, "outputTrim");

        std::vector<juce::String> texts;
        for (int tick = 0; tick < 500 && host.processor->loudnessMatchResultsApplied.load() == 0; ++tick)
            texts.push_back (host.tick());
        ASSERT_EQ (host.processor->loudnessMatchResultsApplied.load(), 1);

        // The tool is idle again within a block or two; the result stays on regardless.
        for (int tick = 0; tick < holdTicks + 5; ++tick)
            texts.push_back (host.tick());
        EXPECT_EQ (host.processor->loudnessMatchState.load(), 0);

        const float applied = host.processor->loudnessMatchAppliedDb.load();
        const auto result = juce::String (applied >= 0.0f ? "+" : "") + juce::String (applied, 1) + " dB";
        EXPECT_NEAR (plainValueOf (*host.processor, "outputTrim") - outputTrimBefore, applied, 0.05 + 1.0e-4);
        EXPECT_GT (applied, 2.0f);

        const auto runs = runsOf (texts);
        ASSERT_FALSE (runs.empty());
        EXPECT_EQ (runs.back().first, "AUTO LEVEL");

        // The result's run: five seconds of ticks, from the tick after the hand-off on (the tick
        // that sees the tool finished may show it a tick earlier).
        const auto shown = std::find_if (runs.begin(), runs.end(), [&result] (const auto& r) { return r.first == result; });
        ASSERT_NE (shown, runs.end()) << result;
        EXPECT_GE (shown->second, holdTicks);
        EXPECT_LE (shown->second, holdTicks + 1);
        ASSERT_NE (shown, runs.begin());
        EXPECT_EQ (std::prev (shown)->first, "Capturing...");
        EXPECT_GE (std::prev (shown)->second, 90);   // three seconds of measuring
    }
}

TEST (EditorAutoLevel, AToolSwitchedOnOrATrimMovedTakesTheResultAway)
{
    struct Case
    {
        const char* name;
        std::function<void (MeridaneProcessor&)> act;
        const char* after;   // the text on the next tick, without audio
    };

    const Case cases[] = {
        { "nothing", [] (MeridaneProcessor&) {}, "-2.0 dB" },
        { "AUTO LEVEL pressed again", [] (MeridaneProcessor& p) { setPlainValue (p, "loudnessMatch", 1.0f); }, "AUTO LEVEL" },
        { "Compensate Gain pressed", [] (MeridaneProcessor& p) { setPlainValue (p, "compensateGain", 1.0f); }, "AUTO LEVEL" },
        { "output trim moved", [] (MeridaneProcessor& p) { setPlainValue (p, "outputTrim", 1.0f); }, "AUTO LEVEL" },
        { "input trim moved", [] (MeridaneProcessor& p) { setPlainValue (p, "inputTrim", -3.0f); }, "AUTO LEVEL" },
        { "another knob moved", [] (MeridaneProcessor& p) { setPlainValue (p, "tubeDrive", 70.0f); }, "-2.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingHost host;
        host.tick (false);

        // What the hand-off does once a measurement is over.
        MeridaneProcessor::applyLoudnessMatchResult (host.processor.get(), host.processor->alive, -2.04f);
        EXPECT_EQ (host.tick (false), "-2.0 dB");
        EXPECT_EQ (host.tick (false), "-2.0 dB");

        c.act (*host.processor);
        EXPECT_EQ (host.tick (false), c.after);
    }

    // While measuring the button says so, whatever result it held; a finished run still shows its
    // own result while the tool reports it.
    PlayingHost host;
    MeridaneProcessor::applyLoudnessMatchResult (host.processor.get(), host.processor->alive, 3.25f);
    EXPECT_EQ (host.tick (false), "+3.2 dB");
    host.processor->loudnessMatchState = 1;
    EXPECT_EQ (host.tick (false), "Capturing...");
    host.processor->loudnessMatchState = 2;
    host.processor->loudnessMatchResultDb = 0.0f;
    EXPECT_EQ (host.tick (false), "+0.0 dB");
}

TEST (EditorAutoLevel, AnEditorOpenedLaterShowsNoEarlierResult)
{
    PlayingHost host;
    MeridaneProcessor::applyLoudnessMatchResult (host.processor.get(), host.processor->alive, 1.5f);

    host.editor.reset();
    host.editor = openEditor (*host.processor);
    host.editor->stopTimer();
    EXPECT_EQ (host.tick (false), "AUTO LEVEL");
}
