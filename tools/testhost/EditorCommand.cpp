// The framework's own connection to the display, which the editor command checks before anything
// else (juce::XWindowSystem).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "EditorScript.h"
#include "HostCommands.h"
#include "HostState.h"
#include "HostSupport.h"
#include "PluginState.h"
#include "Signals.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

namespace
{
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const HostOptions& options, juce::String& error)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, options.bundle.getFullPathName());

        if (types.isEmpty())
        {
            error = "no VST3 plug-in found in " + options.bundle.getFullPathName();
            return nullptr;
        }

        return format.createInstanceFromDescription (*types.getFirst(), options.sampleRate, options.blockSize, error);
    }

    // What the screen shows in this area, read back from the X server: the plug-in paints into
    // windows of its own (and possibly through OpenGL), which only the server has seen whole.
    juce::Image grabScreen (juce::Rectangle<int> area)
    {
        ::Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return {};

        XSync (display, False);
        juce::Image image;

        if (XImage* grabbed = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                         (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            auto channel = [] (unsigned long pixel, unsigned long mask)
            {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0)
                {
                    mask >>= 1;
                    ++shift;
                }
                return (juce::uint8) (((pixel >> shift) & mask) * 255 / juce::jmax (1ul, mask));
            };

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto p = XGetPixel (grabbed, x, y);
                    pixels.setPixelColour (x, y, juce::Colour (channel (p, grabbed->red_mask), channel (p, grabbed->green_mask),
                                                               channel (p, grabbed->blue_mask)));
                }

            XDestroyImage (grabbed);
        }

        XCloseDisplay (display);
        return image;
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

    int countColours (const juce::Image& image)
    {
        std::set<juce::uint32> colours;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                colours.insert (image.getPixelAt (x, y).getARGB());
        return (int) colours.size();
    }
}

int runEditor (const HostOptions& options)
{
    // Without a connection to the display (none running, or the process at its limit of open
    // files) the framework carries on without one and crashes at the first window: said so here,
    // before the plug-in loads, as a DAW has its display before it loads any plug-in.
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
    {
        std::cerr << "error: cannot connect to the X display \"" << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {})
                  << "\"" << std::endl;
        return 1;
    }

    juce::String error;
    auto instance = createInstance (options, error);

    if (instance == nullptr)
    {
        std::cerr << "error: " << error << std::endl;
        return 1;
    }

    // A saved state and parameter settings, as a project brings them.
    if (! HostState::restore (*instance, options, error))
    {
        std::cerr << "error: " << error << std::endl;
        return 1;
    }

    instance->prepareToPlay (options.sampleRate, options.blockSize);

    std::unique_ptr<Player> player;
    if (options.editorPlays)
    {
        player = std::make_unique<Player> (*instance, options);
        if (! player->isPlaying())
        {
            std::cerr << "error: unknown signal " << options.signal << std::endl;
            return 1;
        }
    }

    // A window of its own, as a DAW shows a plug-in. It is open once the plug-in's view sits in
    // it: the plug-in has then made its editor and taken over the host's run loop. The time that
    // takes, in milliseconds; none when the plug-in has no editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto openWindow = [&]() -> std::optional<double>
    {
        const auto asked = std::chrono::steady_clock::now();
        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return std::nullopt;

        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        editor->setVisible (true);
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - asked).count();
    };

    const auto openMs = openWindow();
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
        editor->setSize (options.editorWidth, options.editorHeight);
    }

    HostSupport::runMessageLoopLikeAHost (milliseconds);

    // Closed and opened again, as a user opens a plug-in's window for a moment and closes it: the
    // plug-in's own message thread serves it in between, and the host's run loop takes over from
    // it at every opening.
    juce::Array<juce::var> reopenMs;
    for (int i = 0; i < options.editorReopens; ++i)
    {
        editor.reset();
        HostSupport::runMessageLoopLikeAHost (250);
        reopenMs.add (openWindow().value_or (-1.0));
        HostSupport::runMessageLoopLikeAHost (250);
    }

    auto result = std::make_unique<juce::DynamicObject>();

    if (options.editorScript.isNotEmpty()
        && ! runEditorScript (options.editorScript, *instance, *editor,
                              [&editor] { return grabScreen (editor->getScreenBounds()); }, [&editor] { editor.reset(); },
                              options.printPluginState, *result))
        return 1;

    // The script may have closed the window.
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
        auto image = grabScreen (bounds);
        for (int attempt = 0; attempt < 40 && image.isValid() && countColours (image) < 16; ++attempt)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
            image = grabScreen (bounds);
        }
        result->setProperty ("colours", image.isValid() ? countColours (image) : 0);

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

    // The audio stops before anything else goes, as a host stops its engine before it closes a
    // plug-in. Deleted while still on the desktop: the embedding window tears down its own X
    // windows first.
    player.reset();
    editor.reset();
    instance->releaseResources();

    if (options.printParameters)
        result->setProperty ("parameters", HostSupport::describeParameters (*instance));
    if (options.printPluginState)
        result->setProperty ("pluginState", PluginState::describe (*instance));
    instance.reset();

    // The most memory the host held at any time, in kilobytes (the plug-in's included).
    rusage usage {};
    if (getrusage (RUSAGE_SELF, &usage) == 0)
        result->setProperty ("maxResidentKb", (juce::int64) usage.ru_maxrss);

    std::cout << juce::JSON::toString (juce::var (result.release()), true) << std::endl;
    return 0;
}
