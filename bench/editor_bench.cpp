// The editor's own cost: one full repaint of the window, one tick of its timer, and the processor
// time an open window takes while nothing plays (its timer polls the processor and repaints only
// what changed) and while the meters move. Needs a display (tools/with-display.sh starts a virtual
// one); without one the benchmarks report an error.
#include "editor/MeridaneEditor.h"
#include "editor/OpenGLAvailability.h"
#include "plugin/MeridaneProcessor.h"
#include "tools/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace juce
{
    // The framework's own wait for the next event, as a host's message loop waits (declared in
    // no public header). runDispatchLoopUntil instead polls every millisecond, which would
    // dominate what is measured here.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Runs the message loop like a host's for this long: asleep until the next event.
    void runLikeAHost (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    struct GuiSetup
    {
        GuiSetup()
        {
            setenv ("MERIDANE_NO_UPDATE_CHECK", "1", 1);
            prepareVirtualDisplay();
            initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };

    // Kept for the life of the process, as the framework's singletons must outlive everything.
    bool guiReady()
    {
        static auto* setup = new GuiSetup();
        juce::ignoreUnused (setup);
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    double processSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1e-6 * (double) t.tv_usec; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    std::unique_ptr<MeridaneEditor> makeEditor (MeridaneProcessor& processor, int scale, bool thirdRow, bool openGL)
    {
        processor.editorScale = scale;
        processor.row2Expanded = thirdRow;
        processor.useOpenGL = openGL;
        return std::make_unique<MeridaneEditor> (processor);
    }

    // One repaint of the whole window as the framework does it for an exposed window: the editor,
    // its children and what it draws over them, in software, with the background already cached.
    void editorFullRepaint (benchmark::State& state)
    {
        if (! guiReady())
        {
            state.SkipWithError ("no display");
            return;
        }

        auto processor = std::make_unique<MeridaneProcessor>();
        auto editor = makeEditor (*processor, (int) state.range (0), state.range (1) != 0, false);
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);

        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);   // renders and caches the background
        }

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        }

        state.SetLabel (juce::String (editor->getWidth()).toStdString() + "x" + juce::String (editor->getHeight()).toStdString());
    }

    // What the timer repaints on every tick while audio plays: the RMS meter's area, with the peak
    // columns and read-outs inside it.
    void editorMeterRepaint (benchmark::State& state)
    {
        if (! guiReady())
        {
            state.SkipWithError ("no display");
            return;
        }

        auto processor = std::make_unique<MeridaneProcessor>();
        auto editor = makeEditor (*processor, 100, false, false);
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        juce::Rectangle<int> meter;

        for (auto* child : editor->getChildren())
            if (dynamic_cast<RmsMeter*> (child) != nullptr)
                meter = child->getBounds();

        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }

        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (meter);
            editor->paintEntireComponent (g, true);
        }
    }

    // The same after a change of width, as while the user drags the resize corner: the layout
    // runs again and the background is rendered again.
    void editorRepaintAfterResize (benchmark::State& state)
    {
        if (! guiReady())
        {
            state.SkipWithError ("no display");
            return;
        }

        auto processor = std::make_unique<MeridaneProcessor>();
        auto editor = makeEditor (*processor, 100, state.range (0) != 0, false);
        juce::Image image (juce::Image::RGB, editor->getWidth() + 2, editor->getHeight(), true);

        const int width = editor->getWidth(), height = editor->getHeight();
        bool wider = false;

        for (auto _ : state)
        {
            wider = ! wider;
            editor->setSize (width + (wider ? 2 : 0), height);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
    }

    // One tick of the editor's timer with nothing to show: what an open editor costs 30 times a
    // second while nothing plays.
    void editorTimerTickAtRest (benchmark::State& state)
    {
        if (! guiReady())
        {
            state.SkipWithError ("no display");
            return;
        }

        auto processor = std::make_unique<MeridaneProcessor>();
        auto editor = makeEditor (*processor, 100, state.range (0) != 0, false);
        editor->stopTimer();
        editor->setVisible (true);
        for (int i = 0; i < 20; ++i)
            editor->timerCallback();

        for (auto _ : state)
            editor->timerCallback();
    }

    // An open window for a few seconds: the processor time of the whole process (message thread
    // and, with OpenGL, its render thread) per second of wall time. The display server's own work
    // is not counted.
    void editorAtRest (benchmark::State& state)
    {
        if (! guiReady())
        {
            state.SkipWithError ("no display");
            return;
        }

        // 0: the OpenGL option off; 1: on, the editor taking GL only from a graphics processor
        // (on a virtual display it paints in software); 2: no editor at all (the processor's own
        // idle cost); 3: GL taken whatever renders it, as the editor once did; 4: an empty window of
        // the editor's size beside the processor (what the framework's window costs by itself: its
        // peer wakes at the display's refresh rate, 100 Hz where the display names none).
        const int renderer = (int) state.range (0);
        const bool signal = state.range (1) != 0;

        if (renderer == 3 && OpenGLAvailability::rendererName().isEmpty())
        {
            state.SkipWithError ("no OpenGL on this display");
            return;
        }

        if (renderer == 3)
            OpenGLAvailability::forceForTesting (true);

        auto processor = std::make_unique<MeridaneProcessor>();
        std::unique_ptr<MeridaneEditor> editor;
        std::unique_ptr<juce::Component> emptyWindow;

        if (renderer == 4)
        {
            struct EmptyWindow : juce::Component
            {
                void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
            };
            emptyWindow = std::make_unique<EmptyWindow>();
            emptyWindow->setOpaque (true);
            emptyWindow->setBounds (20, 20, 1078, 590);
            emptyWindow->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            emptyWindow->setVisible (true);
        }
        else if (renderer != 2)
        {
            editor = makeEditor (*processor, 100, false, renderer != 0);
            editor->setTopLeftPosition (20, 20);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
        }

        runLikeAHost (1500);   // first paints, settle

        double load = 0.0;
        for (auto _ : state)
        {
            const double cpuBefore = processSeconds();
            const auto wallBefore = juce::Time::getMillisecondCounterHiRes();

            if (signal)
            {
                // Levels that change on every timer tick, as audio playing leaves them: the meters,
                // read-outs and peak columns repaint all the time.
                for (int tick = 0; tick < 300; ++tick)
                {
                    const float level = 0.2f + 0.1f * std::sin ((float) tick * 0.3f);
                    for (auto* field : { &processor->inputRms[0], &processor->inputRms[1], &processor->outputRms[0], &processor->outputRms[1] })
                        field->store (level);
                    for (auto* field : { &processor->inputPeak[0], &processor->inputPeak[1], &processor->outputPeak[0], &processor->outputPeak[1] })
                        field->store (1.5f * level);
                    runLikeAHost (33);
                }
            }
            else
            {
                runLikeAHost (10000);
            }

            const double wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 0.001;
            load = (processSeconds() - cpuBefore) / wall;
        }

        state.counters["cpu_percent_of_one_core"] = 100.0 * load;
        const bool glTaken = editor != nullptr && editor->getCachedComponentImage() != nullptr;
        if (emptyWindow != nullptr)
            state.SetLabel ("empty window");
        else
            state.SetLabel ((glTaken ? "OpenGL on " : "software; display's GL: ") + OpenGLAvailability::rendererName().toStdString());
        editor.reset();
        emptyWindow.reset();
        OpenGLAvailability::forceForTesting (std::nullopt);
    }
}

BENCHMARK (editorFullRepaint)->Args ({ 100, 0 })->Args ({ 100, 1 })->Args ({ 150, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (editorMeterRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (editorTimerTickAtRest)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorRepaintAfterResize)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
// Arguments: the renderer (see editorAtRest); no audio, or levels changing on every tick.
BENCHMARK (editorAtRest)->Args ({ 2, 0 })->Args ({ 4, 0 })->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 3, 0 })
    ->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 3, 1 })
    ->Iterations (1)->Unit (benchmark::kMillisecond);
