#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Whether the editor should render through OpenGL here: only where the display offers GLX with a
// double-buffered RGBA configuration and its OpenGL is drawn by a graphics processor. The
// framework version we build on takes a missing GLX for granted and crashes its render thread; a
// renderer that rasterises on the processor (Mesa's llvmpipe on a virtual or remote display, say)
// works, but composites the whole window for every small repaint, many times the cost of painting
// in software. The editor paints in software in both cases.
namespace OpenGLAvailability
{
    bool isAvailable();

    // The renderer the display's OpenGL reports (GL_RENDERER of a context made for the question,
    // asked once per process); empty where there is no usable GLX.
    juce::String rendererName();

    // A renderer name that stands for rasterising on the processor: llvmpipe, softpipe, swrast and
    // the like.
    bool isSoftwareRenderer (const juce::String& renderer);

    // Tests force the answer (empty: the display's own answer again).
    void forceForTesting (std::optional<bool> available);
}
