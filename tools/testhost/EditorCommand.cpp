// The framework's own connection to the display, which the editor command checks before anything
// else (juce::XWindowSystem).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "EditorScript.h"
#include "HostCommands.h"
#include "HostState.h"
#include "HostSupport.h"
#include "PluginState.h"
#include "Signals.h"
#include "WindowPictures.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

namespace
{
    // The instances the command opens, from one scan of the bundle.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> createInstances (const HostOptions& options, int count,
                                                                             juce::String& error)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, options.bundle.getFullPathName());

        if (types.isEmpty())
        {
            error = "no VST3 plug-in found in " + options.bundle.getFullPathName();
            return {};
        }

        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < count; ++i)
        {
            auto instance = format.createInstanceFromDescription (*types.getFirst(), options.sampleRate, options.blockSize, error);
            if (instance == nullptr)
                return {};
            instances.push_back (std::move (instance));
        }
        return instances;
    }

    // A host's audio thread: one second of the signal, looped, in blocks at the pace a sound card
    // takes them, for as long as the player lives.
    class Player
    {
    public:
        Player (juce::AudioPluginInstance& instance, const HostOptions& options) : plugin (instance)
        {
            Signals::Spec spec;
            spec.kind = options.signal;
            spec.sampleRate = options.sampleRate;
            spec.seconds = 1.0;   // whole periods of the default tones: the loop has no seam
            spec.frequency = options.frequency;
            spec.levelDb = options.levelDb;
            spec.channels = juce::jmax (1, plugin.getTotalNumInputChannels());
            spec.seed = options.seed;

            juce::AudioBuffer<double> generated;
            if (! Signals::generate (spec, generated))
                return;

            signal.makeCopyOf (generated);
            thread = std::thread ([this, block = options.blockSize, rate = options.sampleRate] { play (block, rate); });
        }

        ~Player()
        {
            running = false;
            if (thread.joinable())
                thread.join();
        }

        bool isPlaying() const { return thread.joinable(); }

    private:
        void play (int blockSize, double rate)
        {
            const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
            juce::AudioBuffer<float> block (channels, blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> ((double) blockSize / rate);
            auto due = std::chrono::steady_clock::now();
            int position = 0;

            while (running)
            {
                block.clear();
                for (int i = 0; i < blockSize; ++i, position = (position + 1) % signal.getNumSamples())
                    for (int c = 0; c < juce::jmin (channels, signal.getNumChannels()); ++c)
                        block.setSample (c, i, signal.getSample (c, position));

                plugin.processBlock (block, midi);
                midi.clear();

                due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (due);
            }
        }

        juce::AudioPluginInstance& plugin;
        juce::AudioBuffer<float> signal;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    // One instance of the plug-in as the host keeps it: its window, and the audio playing through
    // it. Every window is made through the framework's VST3 hosting in this one process, which
    // hands each plug-in view the same run loop (one per process, shared by every window and
    // instance), as a DAW built on it does.
    class OpenPlugin final : public ScriptedPlugin
    {
    public:
        explicit OpenPlugin (std::unique_ptr<juce::AudioPluginInstance> instanceToUse) : plugin (std::move (instanceToUse)) {}

        juce::AudioPluginInstance* instance() override { return plugin.get(); }
        juce::Component* window() override { return editor.get(); }
        juce::Image grabWindow() override
        {
            return editor != nullptr ? WindowPictures::grabScreen (editor->getScreenBounds()) : juce::Image();
        }
        void closeWindow() override { editor.reset(); }

        void release() override
        {
            stop();
            plugin.reset();
        }

        bool play (const HostOptions& options)
        {
            player = std::make_unique<Player> (*plugin, options);
            return player->isPlaying();
        }

        // A window of its own at this place on the screen, as a DAW shows a plug-in. It is open
        // once the plug-in's view sits in it: the plug-in has then made its editor and taken over
        // the host's run loop. The time that takes, in milliseconds; none when the plug-in has no
        // editor.
        std::optional<double> openWindow (juce::Point<int> topLeft)
        {
            const auto asked = std::chrono::steady_clock::now();
            editor.reset (plugin->createEditorIfNeeded());
            if (editor == nullptr)
                return std::nullopt;

            editor->setTopLeftPosition (topLeft);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
            editor->setVisible (true);
            return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - asked).count();
        }

        juce::AudioProcessorEditor* getEditor() const { return editor.get(); }

        // The audio stops before anything else goes, as a host stops its engine before it closes
        // a plug-in. Deleted while still on the desktop: the embedding window tears down its own
        // X windows first.
        void stop()
        {
            player.reset();
            editor.reset();
            if (plugin != nullptr)
                plugin->releaseResources();
        }

    private:
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<Player> player;
    };
}

bool connectedToDisplay()
{
    if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
        return true;

    std::cerr << "error: cannot connect to the X display \"" << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {})
              << "\"" << std::endl;
    return false;
}

int runEditor (const HostOptions& options)
{
    // Without a connection to the display (none running, or the process at its limit of open
    // files) the framework carries on without one and crashes at the first window: said so here,
    // before the plug-in loads, as a DAW has its display before it loads any plug-in.
    if (! connectedToDisplay())
        return 1;

    juce::String error;
    auto instances = createInstances (options, juce::jmax (1, options.editorInstances), error);
    if (instances.empty())
    {
        std::cerr << "error: " << error << std::endl;
        return 1;
    }

    std::vector<std::unique_ptr<OpenPlugin>> plugins;
    for (auto& instance : instances)
    {
        // A saved state and parameter settings, as a project brings them.
        if (! HostState::restore (*instance, options, error))
        {
            std::cerr << "error: " << error << std::endl;
            return 1;
        }

        instance->prepareToPlay (options.sampleRate, options.blockSize);
        plugins.push_back (std::make_unique<OpenPlugin> (std::move (instance)));

        if (options.editorPlays && ! plugins.back()->play (options))
        {
            std::cerr << "error: unknown signal " << options.signal << std::endl;
            return 1;
        }
    }

    // What the host registered on its run loop itself, before the plug-in first attached a view
    // (the scan and the instances made none).
    const HostLoopDescriptors hostLoop;

    // The windows side by side, from the left, none covering another.
    const auto openWindows = [&plugins]() -> std::optional<double>
    {
        std::optional<double> firstMs;
        int left = 40;
        for (auto& plugin : plugins)
        {
            const auto ms = plugin->openWindow ({ left, 40 });
            if (! ms.has_value())
                return std::nullopt;
            firstMs = firstMs.value_or (*ms);
            left = plugin->getEditor()->getRight() + 40;
        }
        return firstMs;
    };

    const auto openMs = openWindows();
    if (! openMs.has_value())
    {
        std::cerr << "error: the plug-in has no editor" << std::endl;
        return 1;
    }

    const int milliseconds = juce::jmax (200, juce::roundToInt (options.seconds * 1000.0));

    if (options.editorWidth > 0 && options.editorHeight > 0)
    {
        // Dragged once the window is up, as a user would: the plug-in sees the size it is asked
        // for and answers with the size it keeps.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        for (auto& plugin : plugins)
            plugin->getEditor()->setSize (options.editorWidth, options.editorHeight);
    }

    HostSupport::runMessageLoopLikeAHost (milliseconds);

    // Closed and opened again, as a user opens a plug-in's window for a moment and closes it: the
    // plug-in's own message thread serves it in between, and the host's run loop takes over from
    // it at every opening.
    juce::Array<juce::var> reopenMs;
    for (int i = 0; i < options.editorReopens; ++i)
    {
        for (auto& plugin : plugins)
            plugin->closeWindow();
        HostSupport::runMessageLoopLikeAHost (250);
        reopenMs.add (openWindows().value_or (-1.0));
        HostSupport::runMessageLoopLikeAHost (250);
    }

    auto result = std::make_unique<juce::DynamicObject>();

    if (options.editorScript.isNotEmpty())
    {
        std::vector<ScriptedPlugin*> scripted;
        for (auto& plugin : plugins)
            scripted.push_back (plugin.get());
        if (! runEditorScript (options.editorScript, scripted, hostLoop, options.printPluginState, *result))
            return 1;
    }

    // What follows is the first instance's. The script may have closed its window or removed it.
    auto& first = *plugins.front();
    auto* editor = first.getEditor();
    const auto bounds = editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
    result->setProperty ("width", bounds.getWidth());
    result->setProperty ("height", bounds.getHeight());
    result->setProperty ("showing", editor != nullptr && editor->isShowing());
    result->setProperty ("openMs", *openMs);
    if (options.editorReopens > 0)
        result->setProperty ("reopenMs", reopenMs);

    if (options.outputFile != juce::File() && editor != nullptr)
    {
        // A loaded machine can map the window before it has been painted: give the editor up to
        // ten seconds more to show more than the window's bare background.
        auto image = WindowPictures::grabScreen (bounds);
        for (int attempt = 0; attempt < 40 && image.isValid() && WindowPictures::countColours (image) < 16; ++attempt)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
            image = WindowPictures::grabScreen (bounds);
        }
        result->setProperty ("colours", image.isValid() ? WindowPictures::countColours (image) : 0);

        juce::PNGImageFormat png;
        options.outputFile.deleteFile();
        juce::FileOutputStream out (options.outputFile);
        if (! image.isValid() || ! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::cerr << "error: cannot write " << options.outputFile.getFullPathName() << std::endl;
            return 1;
        }
        result->setProperty ("screenshot", options.outputFile.getFullPathName());
    }

    for (auto& plugin : plugins)
        plugin->stop();

    if (auto* instance = first.instance())
    {
        if (options.printParameters)
            result->setProperty ("parameters", HostSupport::describeParameters (*instance));
        if (options.printPluginState)
            result->setProperty ("pluginState", PluginState::describe (*instance));
    }
    plugins.clear();

    // The most memory the host held at any time, in kilobytes (the plug-in's included).
    rusage usage {};
    if (getrusage (RUSAGE_SELF, &usage) == 0)
        result->setProperty ("maxResidentKb", (juce::int64) usage.ru_maxrss);

    std::cout << juce::JSON::toString (juce::var (result.release()), true) << std::endl;
    return 0;
}
