// The editor at rest: a timer tick that finds nothing changed repaints nothing, and with moving
// meters only the meters repaint. Every repaint of the editor or of any child reaches the editor's
// cached image before it can reach a window, so counting there counts them all.
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // Stands in for a window's back buffer: takes note of every area that asks to be painted.
    struct RepaintRecorder : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++requests; wholeEditor = true; return false; }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            ++requests;
            areas.push_back (area);
            return false;
        }
        void releaseResources() override {}

        int requests = 0;
        bool wholeEditor = false;
        std::vector<juce::Rectangle<int>> areas;
    };

    // The editor, shown (a hidden component passes no repaint on), with its timer stopped: the
    // test runs the ticks.
    struct EditorAtRest
    {
        explicit EditorAtRest (MeridaneProcessor& processor, const EditorOptions& options)
            : editor (openEditor (processor, options)), e (*editor)
        {
            editor->stopTimer();
            editor->setVisible (true);
        }

        // Records the repaints of the next ticks; the editor owns the recorder.
        RepaintRecorder& record()
        {
            auto recorder = std::make_unique<RepaintRecorder>();
            auto& r = *recorder;
            editor->setCachedComponentImage (recorder.release());
            r = {};   // putting it in place repaints the editor once
            return r;
        }

        std::unique_ptr<MeridaneEditor> editor;
        EditorTestAccess e;
    };
}

TEST (EditorAtRest, ATickWithNothingChangedRepaintsNothing)
{
    struct Case
    {
        const char* name;
        EditorOptions options;
        std::function<void (MeridaneProcessor&)> setUp;
        // Runs before each tick: what the audio thread leaves in the display fields meanwhile.
        std::function<void (MeridaneProcessor&, int tick)> between;
        // What the user does in the editor first.
        std::function<void (EditorTestAccess&)> inEditor = {};
    };

    const Case cases[] = {
        { "default options", {}, {}, {} },
        { "third row with its panels", { 100, true }, {}, {} },
        { "smallest window, help mode on", { 75, false, true }, {}, {} },
        { "master bypassed, edited while bypassed",
          {},
          [] (MeridaneProcessor& p)
          {
              p.editWhileBypassed = true;
              setPlainValue (p, "bypass", 1.0f);
          },
          {} },
        { "Professional+ and Hybrid+ remembered, dry/wet off",
          {},
          [] (MeridaneProcessor& p)
          {
              setPlainValue (p, "modelMode", 3.0f);
              setPlainValue (p, "dryWet", 40.0f);
              p.dryWetDisabled = true;
          },
          {} },
        { "levels decaying far below the meters' scale",
          {},
          {},
          [] (MeridaneProcessor& p, int tick)
          {
              // A reverb's tail after the transport stopped: the needles rest at the left end and
              // the read-outs say -inf, however the numbers move down there.
              const float level = 1.0e-6f * std::pow (0.9f, (float) tick);
              for (auto* field : { &p.inputRms[0], &p.inputRms[1], &p.outputRms[0], &p.outputRms[1] })
                  field->store (level);
          } },
        { "help bubble shown over a resting pointer",
          { 100, false, true },
          {},
          {},
          [] (EditorTestAccess& e) { e.helpTarget() = &e.autoLevelButton(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor();
        if (c.setUp)
            c.setUp (*processor);

        EditorAtRest rest (*processor, c.options);
        if (c.inEditor)
            c.inEditor (rest.e);
        // The first ticks bring every widget up to date (meters settle over three, a help bubble
        // shows after sixteen and fades in over six).
        for (int tick = 0; tick < 30; ++tick)
        {
            if (c.between)
                c.between (*processor, tick);
            rest.e.tick();
        }

        auto& recorder = rest.record();
        for (int tick = 30; tick < 80; ++tick)
        {
            if (c.between)
                c.between (*processor, tick);
            rest.e.tick();
        }

        juce::StringArray areas;
        for (size_t i = 0; i < juce::jmin ((size_t) 8, recorder.areas.size()); ++i)
            areas.add (recorder.areas[i].toString());
        EXPECT_EQ (recorder.requests, 0) << "repainted " << areas.joinIntoString ("; ");

        // Still alive: a change that shows is painted.
        setPlainValue (*processor, "dryWet", 55.0f);
        rest.e.tick();
        EXPECT_GT (recorder.requests, 0);

        if (c.inEditor)
        {
            EXPECT_TRUE (rest.e.helpBubbleLabel().isVisible());
        }
    }
}

TEST (EditorAtRest, AHelpBubbleIsPaintedWhileItFadesAndNotOnceItStands)
{
    auto processor = makeProcessor();
    EditorAtRest rest (*processor, { 100, false, true });
    auto& e = rest.e;
    e.helpTarget() = &e.autoLevelButton();
    e.tick (16);   // shown from the sixteenth tick on

    // Six steps of fading in, then it stands.
    auto& recorder = rest.record();
    e.tick (6);
    const auto bubble = e.helpBubbleLabel().getBounds();
    EXPECT_GE (recorder.requests, 6);
    for (const auto& area : recorder.areas)
        EXPECT_EQ (area, bubble);

    recorder = {};
    e.tick (20);
    EXPECT_EQ (recorder.requests, 0);

    // The pointer leaves: six steps of fading out, the last one clearing the bubble's area; then
    // nothing.
    e.helpTarget() = nullptr;
    e.tick (6);
    EXPECT_GE (recorder.requests, 6);
    ASSERT_FALSE (recorder.areas.empty());
    EXPECT_EQ (recorder.areas.back(), bubble);
    EXPECT_FALSE (e.helpBubbleLabel().isVisible());

    recorder = {};
    e.tick (20);
    EXPECT_EQ (recorder.requests, 0);
}

TEST (EditorAtRest, MovingMetersRepaintOnlyTheMeterBlock)
{
    auto processor = makeProcessor();
    EditorAtRest rest (*processor, {});
    auto& e = rest.e;
    e.tick (20);

    // What moving levels may repaint: the needles, the peak columns, the read-outs under them and
    // the trims' rings that take the level's colour.
    std::vector<juce::Rectangle<int>> meterBlock { e.rmsMeter().getBounds(), e.meterArea() };
    for (auto& label : e.levelReadoutLabels())
        meterBlock.push_back (label.getBounds());
    for (auto& label : e.peakLabels())
        meterBlock.push_back (label.getBounds());
    for (auto* knob : { &e.inputTrimKnob(), &e.outputTrimKnob() })
        meterBlock.push_back (knob->getBounds().expanded (e.decorationMargin()));

    auto& recorder = rest.record();
    for (int tick = 0; tick < 50; ++tick)
    {
        const float level = 0.2f + 0.1f * std::sin ((float) tick * 0.3f);
        for (auto* field : { &processor->inputRms[0], &processor->inputRms[1], &processor->outputRms[0], &processor->outputRms[1] })
            field->store (level);
        for (auto* field : { &processor->inputPeak[0], &processor->inputPeak[1], &processor->outputPeak[0], &processor->outputPeak[1] })
            field->store (1.5f * level);
        e.tick();
    }

    EXPECT_FALSE (recorder.wholeEditor);
    EXPECT_GE (recorder.requests, 50);
    for (const auto& area : recorder.areas)
    {
        const bool inBlock = std::any_of (meterBlock.begin(), meterBlock.end(), [&area] (auto r) { return r.contains (area); });
        EXPECT_TRUE (inBlock) << area.toString();
    }
}
