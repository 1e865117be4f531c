#include "EditorScript.h"

#include "PluginState.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <iostream>
#include <string>

// Input made by the X server's test extension reaches the plug-in's window exactly as a user's
// mouse and keyboard would: through the server, the embedding window and the plug-in's own event
// handling, with nothing of the plug-in called directly.
namespace
{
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

        if ((verb == "wait" && words.size() == 2) || (verb == "await" && words.size() == 2) || (verb == "watch" && words.size() == 5)
            || (verb == "shot" && words.size() == 2) || (verb == "close" && words.size() == 1))
            return {};

        return "cannot read the step \"" + words.joinIntoString (" ") + "\"";
    }

    // A pixel a person would see change: the edges of shapes come out a few steps apart between a
    // whole window's paint and a paint of a part of it, which nobody sees.
    bool visiblyDifferent (juce::Colour a, juce::Colour b)
    {
        auto apart = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) > 8; };
        return apart (a.getRed(), b.getRed()) || apart (a.getGreen(), b.getGreen()) || apart (a.getBlue(), b.getBlue());
    }

    // Whether two pictures agree in the area (the whole picture when the area is empty).
    bool samePicture (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {})
    {
        if (a.getBounds() != b.getBounds())
            return false;

        if (area.isEmpty())
            area = a.getBounds();
        area = area.getIntersection (a.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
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

    // A PNG, or a binary PPM (a short header, then each pixel's red, green and blue bytes, row by
    // row), which a test reads without an image library.
    bool writePicture (const juce::Image& picture, bool asPpm, juce::OutputStream& out)
    {
        if (! asPpm)
            return juce::PNGImageFormat().writeImageToStream (picture, out);

        out << "P6\n" << picture.getWidth() << " " << picture.getHeight() << "\n255\n";
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto pixel = picture.getPixelAt (x, y);
                const juce::uint8 rgb[] { pixel.getRed(), pixel.getGreen(), pixel.getBlue() };
                out.write (rgb, sizeof (rgb));
            }
        return true;
    }

    juce::String pictureHash (const juce::Image& picture, juce::Rectangle<int> area)
    {
        std::string pixels;
        area = area.getIntersection (picture.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto argb = picture.getPixelAt (x, y).getARGB();
                pixels.append (reinterpret_cast<const char*> (&argb), sizeof (argb));
            }
        return juce::String::toHexString ((juce::int64) std::hash<std::string> {} (pixels));
    }
}

bool runEditorScript (const juce::String& script, juce::AudioPluginInstance& instance, juce::Component& window,
                      const std::function<juce::Image()>& grabWindow, const std::function<void()>& closeWindow,
                      bool withDocuments, juce::DynamicObject& result)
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

    auto parameterText = [&instance] (const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter->getCurrentValueAsText();
        return juce::String();
    };

    juce::Image before = grabWindow();
    juce::Array<juce::var> steps;
    juce::Rectangle<int> watched;
    bool closed = false;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (const auto& step : juce::StringArray::fromTokens (script, ";", ""))
    {
        const auto words = juce::StringArray::fromTokens (step.trim(), " ", "");
        if (words.isEmpty() || words[0].isEmpty())
            continue;

        if (closed && words[0] != "wait")
        {
            std::cerr << "error: only \"wait\" may follow \"close\"" << std::endl;
            return false;
        }

        if (const auto problem = performStep (x.display, words, closed ? juce::Point<int>() : window.getScreenPosition());
            problem.isNotEmpty())
        {
            std::cerr << "error: " << problem << std::endl;
            return false;
        }

        // The window goes as a DAW closes it; what the plug-in leaves on screen and in its state
        // is still reported.
        if (words[0] == "close")
        {
            closeWindow();
            closed = true;
        }

        if (closed)
        {
            pump (words[0] == "wait" ? juce::jmax (0, words[1].getIntValue()) : 400);

            auto record = std::make_unique<juce::DynamicObject>();
            record->setProperty ("step", step.trim());
            record->setProperty ("at", juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start));
            record->setProperty ("windows", viewableTopLevelWindows (x.display));
            record->setProperty ("stateHash", stateHash (instance));
            const juce::var entry (record.release());
            std::cerr << "after step: " << juce::JSON::toString (entry, true) << std::endl;
            steps.add (entry);
            continue;
        }

        if (words[0] == "watch")
            watched = { words[1].getIntValue(), words[2].getIntValue(), words[3].getIntValue(), words[4].getIntValue() };

        pump (words[0] == "wait" ? juce::jmax (0, words[1].getIntValue()) : (words[0] == "click" || words[0] == "key" ? 400 : 0));

        // Until the watched area shows something else than at the previous step, or the time is up:
        // a script can then follow what appears when it appears, however loaded the machine.
        if (words[0] == "await" && ! watched.isEmpty())
        {
            const auto until = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, words[1].getIntValue());
            while (juce::Time::getMillisecondCounterHiRes() < until && samePicture (before, grabWindow(), watched))
                pump (40);
        }

        // What the user now sees: the window's size, the windows on the screen (an alert is one
        // of its own), how much of the window's picture changed, and the processor's state.
        const auto after = settledPicture (grabWindow, watched);
        const auto at = juce::Time::getMillisecondCounterHiRes() - start;

        if (words[0] == "shot")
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

        int changed = 0;
        if (before.getBounds() == after.getBounds())
        {
            for (int y = 0; y < after.getHeight(); ++y)
                for (int px = 0; px < after.getWidth(); ++px)
                    changed += visiblyDifferent (before.getPixelAt (px, y), after.getPixelAt (px, y)) ? 1 : 0;
        }
        else
        {
            changed = after.getWidth() * after.getHeight();
        }
        before = after;

        auto record = std::make_unique<juce::DynamicObject>();
        record->setProperty ("step", step.trim());
        record->setProperty ("at", juce::roundToInt (at));   // milliseconds since the script began
        if (! watched.isEmpty())
            record->setProperty ("watched", pictureHash (after, watched));
        record->setProperty ("outputTrim", parameterText ("Output Trim"));
        record->setProperty ("width", window.getWidth());
        record->setProperty ("height", window.getHeight());
        record->setProperty ("windows", viewableTopLevelWindows (x.display));
        record->setProperty ("changedPixels", changed);
        record->setProperty ("modelMode", parameterText ("Model Mode"));
        record->setProperty ("stateHash", stateHash (instance));
        if (withDocuments)
            record->setProperty ("pluginState", PluginState::describe (instance));
        const juce::var entry (record.release());
        std::cerr << "after step: " << juce::JSON::toString (entry, true) << std::endl;
        steps.add (entry);
    }

    result.setProperty ("steps", steps);
    return true;
}
