#pragma once

#include <optional>

// Whether the editor can render through OpenGL here: a display whose server offers GLX with a
// double-buffered RGBA configuration. The framework version we build on takes a missing GLX for
// granted and crashes its render thread, so the editor asks first and paints in software
// otherwise (a headless machine, a remote display, a virtual server without GL).
namespace OpenGLAvailability
{
    bool isAvailable();

    // Tests force the answer (empty: ask the display again).
    void forceForTesting (std::optional<bool> available);
}
