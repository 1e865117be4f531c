// The framework's X11 declarations are only visible with this switch; this file alone needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/OpenGLAvailability.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>
#endif

#include <atomic>
#include <mutex>

namespace OpenGLAvailability
{
    namespace
    {
        // -1: not forced; 0 or 1: the forced answer.
        std::atomic<int> forced { -1 };

        // Printable ASCII only: the name comes from a driver library, and nothing else of it is used.
        juce::String plainText (const char* text)
        {
            juce::String result;
            for (int i = 0; text != nullptr && text[i] != 0 && i < 256; ++i)
                if (text[i] >= 0x20 && text[i] < 0x7f)
                    result += (juce::juce_wchar) text[i];
            return result;
        }

       #if JUCE_LINUX || JUCE_BSD
        ::Display* framesDisplay()
        {
            auto* windowSystem = juce::XWindowSystem::getInstance();
            return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        }

        // The kind of configuration the framework's context asks for, without its optional extras.
        constexpr int windowConfig[] = { GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                         GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                         GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, None };

        bool displayOffersGlx (::Display* display)
        {
            int errorBase = 0, eventBase = 0;
            if (glXQueryExtension (display, &errorBase, &eventBase) != True)
                return false;

            int count = 0;
            auto* symbols = juce::X11Symbols::getInstance();
            auto* configs = glXChooseFBConfig (display, symbols->xDefaultScreen (display), windowConfig, &count);

            if (configs != nullptr)
                symbols->xFree (configs);

            return configs != nullptr && count > 0;
        }

        // Makes a context like the framework's on a small window that is never shown, and asks
        // it for its renderer. Whatever context the host has current on this thread is current
        // again afterwards.
        juce::String askRenderer (::Display* display)
        {
            auto* x = juce::X11Symbols::getInstance();
            int count = 0;
            auto* configs = glXChooseFBConfig (display, x->xDefaultScreen (display), windowConfig, &count);

            if (configs == nullptr || count <= 0)
                return {};

            const GLXFBConfig config = configs[0];
            x->xFree (configs);

            XVisualInfo* visual = glXGetVisualFromFBConfig (display, config);
            if (visual == nullptr)
                return {};

            const ::Window root = x->xRootWindow (display, visual->screen);
            const Colormap colours = x->xCreateColormap (display, root, visual->visual, AllocNone);
            XSetWindowAttributes attributes {};
            attributes.colormap = colours;
            attributes.border_pixel = 0;
            const ::Window window = x->xCreateWindow (display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                                                      CWBorderPixel | CWColormap, &attributes);
            x->xFree (visual);

            juce::String renderer;

            if (GLXContext context = glXCreateNewContext (display, config, GLX_RGBA_TYPE, nullptr, True))
            {
                ::Display* previousDisplay = glXGetCurrentDisplay();
                const GLXContext previousContext = glXGetCurrentContext();
                const GLXDrawable previousDraw = glXGetCurrentDrawable(), previousRead = glXGetCurrentReadDrawable();

                // The framework loads its GL entry points only for a context of its own.
                using GetString = const GLubyte* (*) (GLenum);
                const auto getString = reinterpret_cast<GetString> (glXGetProcAddressARB (reinterpret_cast<const GLubyte*> ("glGetString")));

                if (getString != nullptr && glXMakeContextCurrent (display, window, window, context) == True)
                {
                    renderer = plainText (reinterpret_cast<const char*> (getString (juce::gl::GL_RENDERER)));
                    glXMakeContextCurrent (display, None, None, nullptr);
                }

                if (previousContext != nullptr && previousDisplay != nullptr)
                    glXMakeContextCurrent (previousDisplay, previousDraw, previousRead, previousContext);

                glXDestroyContext (display, context);
            }

            x->xDestroyWindow (display, window);
            x->xFreeColormap (display, colours);
            x->xSync (display, False);
            return renderer;
        }
       #endif

        struct Answer
        {
            bool usable = false;
            juce::String renderer;
        };

        // Asked once: the display does not change its renderer while the process runs, and the
        // question loads the driver.
        const Answer& displayAnswer()
        {
            static std::once_flag asked;
            static Answer answer;

            std::call_once (asked, []
            {
               #if JUCE_LINUX || JUCE_BSD
                if (auto* display = framesDisplay())
                {
                    juce::XWindowSystemUtilities::ScopedXLock lock;

                    if (displayOffersGlx (display))
                    {
                        answer.renderer = askRenderer (display);
                        answer.usable = answer.renderer.isNotEmpty() && ! isSoftwareRenderer (answer.renderer);
                    }
                }
               #else
                // Other platforms' drivers are asked by their own build; a window there always has one.
                answer.usable = true;
               #endif
            });

            return answer;
        }
    }

    bool isSoftwareRenderer (const juce::String& renderer)
    {
        const auto name = renderer.toLowerCase();

        for (const char* software : { "llvmpipe", "softpipe", "swrast", "software rasterizer", "software renderer",
                                      "gdi generic", "mesa x11", "swiftshader", "lavapipe" })
            if (name.contains (software))
                return true;

        return false;
    }

    juce::String rendererName()
    {
        return displayAnswer().renderer;
    }

    bool isAvailable()
    {
        if (const int f = forced.load(); f >= 0)
            return f != 0;

        return displayAnswer().usable;
    }

    void forceForTesting (std::optional<bool> available)
    {
        forced = available.has_value() ? (*available ? 1 : 0) : -1;
    }
}
