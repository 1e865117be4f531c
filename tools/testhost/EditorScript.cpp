#include "EditorScript.h"

#include "HostSupport.h"
#include "PluginState.h"
#include "WindowPictures.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>

// Input made by the X server's test extension reaches the plug-in's window exactly as a user's
// mouse and keyboard would: through the server, the embedding window and the plug-in's own event
// handling, with nothing of the plug-in called directly.
namespace
{
    using namespace WindowPictures;

    struct ScopedDisplay
    {
        ScopedDisplay() : display (XOpenDisplay (nullptr)) {}
        ~ScopedDisplay() { if (display != nullptr) XCloseDisplay (display); }
        ::Display* display;
    };

    int viewableTopLevelWindows (::Display* display)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        int viewable = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes;
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                    ++viewable;
            }
            XFree (children);
        }

        return viewable;
    }

    void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    juce::String performStep (::Display* display, const juce::StringArray& words, juce::Point<int> windowOrigin)
    {
        const auto verb = words[0];

        if (verb == "click" && words.size() == 3)
        {
            const auto at = windowOrigin + juce::Point<int> (words[1].getIntValue(), words[2].getIntValue());
            XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
            XSync (display, False);
            pump (60);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XSync (display, False);
            pump (40);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
            return {};
        }

        if (verb == "key" && words.size() == 2)
        {
            const auto keysym = XStringToKeysym (words[1].toRawUTF8());
            const KeyCode keycode = keysym != NoSymbol ? XKeysymToKeycode (display, keysym) : KeyCode { 0 };
            if (keycode == 0)
                return "unknown key " + words[1];

            XTestFakeKeyEvent (display, keycode, True, CurrentTime);
            XSync (display, False);
            pump (30);
            XTestFakeKeyEvent (display, keycode, False, CurrentTime);
            XSync (display, False);
            return {};
        }

        if ((verb == "wait" && words.size() == 2) || (verb == "await" && words.size() == 2) || (verb == "until" && words.size() == 2)
            || (verb == "watch" && words.size() == 5) || (verb == "shot" && words.size() == 2)
            || (verb == "set" && words.size() == 2 && words[1].contains ("=")) || (verb == "close" && words.size() == 1)
            || (verb == "release" && words.size() == 1))
            return {};

        return "cannot read the step \"" + words.joinIntoString (" ") + "\"";
    }

    // The window's picture once it has stopped changing (in the watched area, when there is one:
    // with audio playing the meters never stop): on a loaded machine a menu, an alert or a resize
    // shows later than the step's pause, and a picture taken mid-way would count as the step's
    // whole effect. Gives up after about three seconds and takes what shows then.
    juce::Image settledPicture (const std::function<juce::Image()>& grabWindow, juce::Rectangle<int> watched)
    {
        auto picture = grabWindow();
        for (int look = 0; look < 20; ++look)
        {
            pump (150);
            auto next = grabWindow();
            if (samePicture (picture, next, watched))
                return next;
            picture = next;
        }
        return picture;
    }

    // What the processor would save now, in a few characters: a step that changed nothing of it
    // shows the same.
    juce::String stateHash (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return juce::String::toHexString ((juce::int64) std::hash<std::string> {} (
            std::string (static_cast<const char*> (state.getData()), state.getSize())));
    }

    // The host moves a parameter by its ID to the value its text stands for, as a DAW's automation
    // or its own controls do: through the plug-in's VST3 interfaces, not its window.
    juce::String setParameter (juce::AudioPluginInstance& instance, const juce::String& assignment)
    {
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        auto* parameter = HostSupport::findParameter (instance, id);
        if (parameter == nullptr)
            return "unknown parameter " + id;

        parameter->setValueNotifyingHost (parameter->getValueForText (assignment.fromFirstOccurrenceOf ("=", false, false)));
        return {};
    }

    juce::String parameterText (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter->getCurrentValueAsText();
        return {};
    }

    // What the script keeps of each instance: its window's picture at its step before, the area
    // it watches with that area's picture when the watch began, and whether the window or the
    // whole instance has gone.
    struct Target
    {
        ScriptedPlugin* plugin = nullptr;
        juce::Image before, watchStart;
        juce::Rectangle<int> watched;
        bool closed = false, released = false;
    };

    // The instance a step is for: "@N" in front names the Nth, from 1, and is taken off the
    // words; without it, the first. Nothing for a number that names no instance.
    std::optional<size_t> addressee (juce::StringArray& words, size_t instances)
    {
        if (! words[0].startsWithChar ('@'))
            return size_t { 0 };

        const auto number = words[0].substring (1);
        if (number.isEmpty() || ! number.containsOnly ("0123456789") || number.getIntValue() < 1
            || (size_t) number.getIntValue() > instances)
            return std::nullopt;

        words.remove (0);
        return (size_t) number.getIntValue() - 1;
    }
}

bool runEditorScript (const juce::String& script, const std::vector<ScriptedPlugin*>& plugins,
                      const HostLoopDescriptors& hostLoop, bool withDocuments, juce::DynamicObject& result)
{
    ScopedDisplay x;
    if (x.display == nullptr)
    {
        std::cerr << "error: no X display for the script" << std::endl;
        return false;
    }

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (x.display, &eventBase, &errorBase, &major, &minor))
    {
        std::cerr << "error: the X server has no XTEST extension" << std::endl;
        return false;
    }

    std::vector<Target> targets;
    for (auto* plugin : plugins)
        targets.push_back ({ plugin, plugin->grabWindow(), {}, {}, false, false });

    juce::Array<juce::var> steps;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (const auto& step : juce::StringArray::fromTokens (script, ";", ""))
    {
        auto words = juce::StringArray::fromTokens (step.trim(), " ", "");
        if (words.isEmpty() || words[0].isEmpty())
            continue;

        const auto index = addressee (words, targets.size());
        if (! index.has_value() || words.isEmpty())
        {
            std::cerr << "error: no instance for the step \"" << step.trim() << "\"" << std::endl;
            return false;
        }

        auto& target = targets[*index];
        auto& plugin = *target.plugin;
        const auto verb = words[0];

        if ((target.released && verb != "wait") || (target.closed && verb != "wait" && verb != "release"))
        {
            std::cerr << "error: only \"wait\" may follow \"close\" and \"release\", and \"release\" a \"close\"" << std::endl;
            return false;
        }

        auto problem = performStep (x.display, words, target.closed ? juce::Point<int>() : plugin.window()->getScreenPosition());
        if (problem.isEmpty() && verb == "set")
            problem = setParameter (*plugin.instance(), words[1]);
        if (problem.isNotEmpty())
        {
            std::cerr << "error: " << problem << std::endl;
            return false;
        }

        // The window goes as a DAW closes it, or the whole plug-in as a DAW removes it; what the
        // plug-in leaves on screen and in its state is still reported.
        if (verb == "close")
        {
            plugin.closeWindow();
            target.closed = true;
        }
        if (verb == "release")
        {
            plugin.release();
            target.closed = target.released = true;
        }

        auto record = std::make_unique<juce::DynamicObject>();
        record->setProperty ("step", step.trim());
        record->setProperty ("instance", (int) *index + 1);

        if (target.closed)
        {
            pump (verb == "wait" ? juce::jmax (0, words[1].getIntValue()) : 400);

            record->setProperty ("at", juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start));
            record->setProperty ("windows", viewableTopLevelWindows (x.display));
            record->setProperty ("pluginFdsOnHostLoop", hostLoop.pluginCount());
            if (! target.released)
                record->setProperty ("stateHash", stateHash (*plugin.instance()));
            const juce::var entry (record.release());
            std::cerr << "after step: " << juce::JSON::toString (entry, true) << std::endl;
            steps.add (entry);
            continue;
        }

        auto& instance = *plugin.instance();
        auto& window = *plugin.window();
        const auto grabWindow = [&plugin] { return plugin.grabWindow(); };

        if (verb == "watch")
            target.watched = { words[1].getIntValue(), words[2].getIntValue(), words[3].getIntValue(), words[4].getIntValue() };

        pump (verb == "wait" ? juce::jmax (0, words[1].getIntValue()) : (verb == "click" || verb == "key" ? 400 : 0));

        // Until the watched area shows something else than at the previous step ("await") or than
        // when the watch began ("until"), or the time is up: a script can then follow what appears
        // when it appears, however loaded the machine.
        if ((verb == "await" || verb == "until") && ! target.watched.isEmpty())
        {
            const auto& reference = verb == "await" ? target.before : target.watchStart;
            const auto until = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, words[1].getIntValue());
            while (juce::Time::getMillisecondCounterHiRes() < until && samePicture (reference, grabWindow(), target.watched))
                pump (40);
        }

        // What the user now sees: the window's size, the windows on the screen (an alert is one
        // of its own), how much of the window's picture changed, and the processor's state.
        const auto after = settledPicture (grabWindow, target.watched);
        const auto at = juce::Time::getMillisecondCounterHiRes() - start;

        if (verb == "shot")
        {
            const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (words[1]));
            file.deleteFile();
            juce::FileOutputStream out (file);
            if (! out.openedOk() || ! writePicture (after, file.hasFileExtension ("ppm"), out))
            {
                std::cerr << "error: cannot write " << file.getFullPathName() << std::endl;
                return false;
            }
        }

        if (verb == "watch")
            target.watchStart = after;

        record->setProperty ("at", juce::roundToInt (at));   // milliseconds since the script began
        if (! target.watched.isEmpty())
        {
            record->setProperty ("watched", pictureHash (after, target.watched));
            record->setProperty ("watchedChangedPixels", changedPixels (target.watchStart, after, target.watched));
        }
        record->setProperty ("inputTrim", parameterText (instance, "Input Trim"));
        record->setProperty ("outputTrim", parameterText (instance, "Output Trim"));
        record->setProperty ("width", window.getWidth());
        record->setProperty ("height", window.getHeight());
        record->setProperty ("windows", viewableTopLevelWindows (x.display));
        // Held while any of the plug-in's editors is open, none once every one has closed.
        record->setProperty ("pluginFdsOnHostLoop", hostLoop.pluginCount());
        record->setProperty ("changedPixels", changedPixels (target.before, after));
        record->setProperty ("modelMode", parameterText (instance, "Model Mode"));
        record->setProperty ("stateHash", stateHash (instance));
        if (withDocuments)
            record->setProperty ("pluginState", PluginState::describe (instance));
        target.before = after;

        const juce::var entry (record.release());
        std::cerr << "after step: " << juce::JSON::toString (entry, true) << std::endl;
        steps.add (entry);
    }

    result.setProperty ("steps", steps);
    return true;
}
