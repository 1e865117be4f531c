// The framework's X11 declarations are only visible with this switch; this file alone needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/OpenGLAvailability.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>
#endif

#include <atomic>

namespace OpenGLAvailability
{
    namespace
    {
        // -1: not forced; 0 or 1: the forced answer.
        std::atomic<int> forced { -1 };

       #if JUCE_LINUX || JUCE_BSD
        bool displayOffersGlx()
        {
            auto* windowSystem = juce::XWindowSystem::getInstance();
            ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

            if (display == nullptr)
                return false;

            juce::XWindowSystemUtilities::ScopedXLock lock;

            int errorBase = 0, eventBase = 0;
            if (glXQueryExtension (display, &errorBase, &eventBase) != True)
                return false;

            // The kind of configuration the framework's context asks for, without its optional
            // extras.
            const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                                       GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                       None };
            int count = 0;
            auto* symbols = juce::X11Symbols::getInstance();
            auto* configs = glXChooseFBConfig (display, symbols->xDefaultScreen (display), attributes, &count);

            if (configs != nullptr)
                symbols->xFree (configs);

            return configs != nullptr && count > 0;
        }
       #endif
    }

    bool isAvailable()
    {
        if (const int f = forced.load(); f >= 0)
            return f != 0;

       #if JUCE_LINUX || JUCE_BSD
        return displayOffersGlx();
       #else
        return true;
       #endif
    }

    void forceForTesting (std::optional<bool> available)
    {
        forced = available.has_value() ? (*available ? 1 : 0) : -1;
    }
}
