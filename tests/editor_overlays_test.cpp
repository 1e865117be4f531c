// The analysis panels of the editor's third row as the editor's timer feeds them: the clipper's
// character panel follows the clipper's controls and the reduction of the audio just played, the
// EQ panel draws the filters the processor runs, and neither paints again while nothing changed.
#include "tests/AudioPathSupport.h"
#include "tests/EditorTestSupport.h"
#include "tests/FilterResponseSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using audiotest::set;

    // Blocks of a sine at this peak level through the processor, as a host plays them.
    void playSine (MeridaneProcessor& processor, double rate, float peak, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 2.0 * juce::MathConstants<double>::pi * 200.0 / rate)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, peak * (float) std::sin (phase));

            processor.processBlock (buffer, midi);
        }
    }

    void clipHard (MeridaneProcessor& p)
    {
        set (p, "clipBypass", 0.0f);
        set (p, "analogClipTone", 18.0f);
        set (p, "analogClipChar", 3.5f);
        set (p, "clipSymmetry", 70.0f);
        set (p, "analogClipCeil", 60.0f);
    }
}

TEST (EditorOverlays, ClipPanelFollowsTheClipperControlsAndTheReductionJustPlayed)
{
    auto processor = makeProcessor();
    clipHard (*processor);
    prepare (*processor, 48000.0, 512);
    auto editor = openEditor (*processor, { 100, true });
    EditorTestAccess e (*editor);
    auto& panel = e.clipCharOverlay();
    ASSERT_TRUE (panel.isVisible());

    playSine (*processor, 48000.0, 1.0f, 20);
    e.tick();

    EXPECT_FLOAT_EQ (panel.getCharacter(), 3.5f);
    EXPECT_FLOAT_EQ (panel.getDriveDb(), 18.0f);
    EXPECT_FLOAT_EQ (panel.getCeiling(), 60.0f);
    EXPECT_FLOAT_EQ (panel.getSymmetry(), 70.0f);

    // The reduction the timer took from the clipper this tick, in dB.
    ASSERT_GT (e.clipReduction(), 0.01f);
    EXPECT_FLOAT_EQ (panel.getGainReductionDb(), -20.0f * std::log10 (std::max (1.0f - e.clipReduction(), 0.001f)));
    EXPECT_GT (panel.getGainReductionDb(), 0.1f);
    EXPECT_GT (panel.getHarmonicsDb()[0], -60.0f);   // a hard clipper makes harmonics

    // A knob turned: the panel takes it (and its harmonics) on the next tick.
    const auto harmonicsBefore = panel.getHarmonicsDb();
    set (*processor, "analogClipChar", 9.0f);
    e.tick();
    EXPECT_FLOAT_EQ (panel.getCharacter(), 9.0f);
    EXPECT_NE (panel.getHarmonicsDb(), harmonicsBefore);

    // Silence: the reduction falls back to nothing and the panel shows no reduction.
    playSine (*processor, 48000.0, 0.0f, 4);
    e.tick (2);
    EXPECT_EQ (panel.getGainReductionDb(), 0.0f);
}

TEST (EditorOverlays, EqPanelDrawsTheFiltersTheProcessorRuns)
{
    struct Case
    {
        double rate;
        int oversample;
        float lowGain, highGain;
        bool lowBypass, lpfBypass, tight;
        float lpfResonance, hpfResonance;
    };
    const Case cases[] = {
        { 44100.0, 1, 6.0f, -4.0f, false, false, true, 80.0f, 20.0f },
        { 48000.0, 0, -3.0f, 5.0f, true, false, false, 0.0f, 100.0f },
        { 96000.0, 2, 2.0f, 2.0f, false, true, false, 50.0f, 50.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, oversample " << c.oversample);
        auto processor = makeProcessor();
        clipHard (*processor);
        set (*processor, "oversample", (float) c.oversample);
        set (*processor, "lowShelfGain", c.lowGain);
        set (*processor, "highShelfGain", c.highGain);
        set (*processor, "lowShelfBypass", c.lowBypass ? 1.0f : 0.0f);
        set (*processor, "highShelfBypass", 0.0f);
        set (*processor, "lpfBypass", c.lpfBypass ? 1.0f : 0.0f);
        set (*processor, "hpfBypass", 0.0f);
        set (*processor, "hpfTight", c.tight ? 1.0f : 0.0f);
        set (*processor, "lpfResonance", c.lpfResonance);
        set (*processor, "hpfResonance", c.hpfResonance);
        prepare (*processor, c.rate, 512);
        auto editor = openEditor (*processor, { 100, true });
        EditorTestAccess e (*editor);

        playSine (*processor, c.rate, 1.0f, 8);
        e.tick();

        const auto& panel = e.eqResponseOverlay();
        ASSERT_TRUE (panel.isVisible());
        for (int i = 0; i < EQResponseOverlay::numPoints; i += 7)
        {
            const double f = panel.getFrequencies()[(size_t) i];
            EXPECT_NEAR (panel.getTotalDb()[(size_t) i], processorFilterLevelDb (*processor, f), 0.01) << "at " << f << " Hz";
        }

        // A shelf turned in the editor: drawn on the next tick, as the processor then runs it.
        set (*processor, "highShelfGain", -c.highGain);
        playSine (*processor, c.rate, 1.0f, 2);
        e.tick();
        const double top = panel.getFrequencies().back();
        EXPECT_NEAR (panel.getTotalDb().back(), processorFilterLevelDb (*processor, top), 0.01);
    }
}

TEST (EditorOverlays, HiddenWithTheThirdRowAndIdleWhileNothingChanges)
{
    auto processor = makeProcessor();
    clipHard (*processor);
    set (*processor, "lowShelfBypass", 0.0f);
    prepare (*processor, 48000.0, 512);

    {
        // Folded away: the timer leaves both panels alone.
        auto editor = openEditor (*processor, { 100, false });
        EditorTestAccess e (*editor);
        e.tick (3);
        EXPECT_FALSE (e.eqResponseOverlay().isVisible());
        EXPECT_EQ (e.eqResponseOverlay().getComputeCount(), 0);
        EXPECT_EQ (e.clipCharOverlay().getCharacter(), -1.0f);
    }

    auto editor = openEditor (*processor, { 100, true });
    EditorTestAccess e (*editor);
    e.tick();
    const int computed = e.eqResponseOverlay().getComputeCount();
    const float character = e.clipCharOverlay().getCharacter();
    EXPECT_EQ (computed, 1);
    EXPECT_FLOAT_EQ (character, 3.5f);

    // Ticks over an unchanged processor recompute nothing.
    e.tick (10);
    EXPECT_EQ (e.eqResponseOverlay().getComputeCount(), computed);

    // Below the panels' thresholds nothing moves either; past them it does.
    set (*processor, "lowShelfGain", 0.02f);
    e.tick();
    EXPECT_EQ (e.eqResponseOverlay().getComputeCount(), computed);
    set (*processor, "lowShelfGain", 1.0f);
    e.tick();
    EXPECT_EQ (e.eqResponseOverlay().getComputeCount(), computed + 1);
}
