// The editor on screen with its OpenGL renderer where the display draws GL on a graphics
// processor, and in software where the display has no GL or rasterises it on the processor.
#include "editor/OpenGLAvailability.h"
#include "tests/EditorTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

TEST (OpenGLAvailability, RenderersThatRasteriseOnTheProcessorCountAsNone)
{
    const std::pair<const char*, bool> names[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Software Rasterizer", true },
        { "Mesa DRI swrast", true },
        { "Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true },
        { "zink (llvmpipe (LLVM 15.0.6, 256 bits))", true },
        { "Apple Software Renderer", true },
        { "GDI Generic", true },
        { "Mesa X11", true },
        { "Google SwiftShader", true },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "virgl (NVIDIA GeForce GTX 1080)", false },
    };

    for (const auto& [name, software] : names)
        EXPECT_EQ (OpenGLAvailability::isSoftwareRenderer (name), software) << name;
}

TEST (EditorOpenGLOnScreen, TheDisplaysOwnAnswerFollowsItsRenderer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // A virtual display's GL is Mesa's software rasteriser: the editor paints without it, though
    // the option is on.
    const auto renderer = OpenGLAvailability::rendererName();
    RecordProperty ("renderer", renderer.toStdString());
    EXPECT_EQ (OpenGLAvailability::isAvailable(), renderer.isNotEmpty() && ! OpenGLAvailability::isSoftwareRenderer (renderer))
        << renderer;

    auto processor = makeProcessor();
    EditorWindow window (*processor, { 100, false, false, true });
    EditorTestAccess e (*window.editor);
    EXPECT_EQ (e.openGLContext().getTargetComponent() != nullptr, OpenGLAvailability::isAvailable()) << renderer;
    EXPECT_TRUE (pumpUntil ([&] { return e.backgroundRenderCount() > 0; }, 5000));
}

TEST (EditorOpenGLOnScreen, RendersThroughOpenGLWhereItIsTaken)
{
    if (! hasDisplay() || OpenGLAvailability::rendererName().isEmpty())
        GTEST_SKIP() << "no display with OpenGL";

   #if defined (__SANITIZE_ADDRESS__)
    // The GL driver (software GL on a virtual display) and the framework's context keep a few
    // allocations for good (the framework never frees the X visual of a context), which the
    // leak checker reports without a frame of ours. Attaching and detaching the context is
    // covered under the sanitizers by the off-screen editor tests.
    GTEST_SKIP() << "OpenGL driver allocations under the leak checker";
   #endif

    // Taken on any GL here, software or not, to see the path a graphics processor takes.
    OpenGLAvailability::forceForTesting (true);
    auto processor = makeProcessor();
    EditorWindow window (*processor, { 100, true, false, true });
    EditorTestAccess e (*window.editor);

    // The context comes up on its render thread and paints the editor through it.
    EXPECT_TRUE (pumpUntil ([&] { return e.openGLContext().isAttached() && e.openGLContext().getRawContext() != nullptr; }, 5000));
    EXPECT_TRUE (pumpUntil ([&] { return e.backgroundRenderCount() > 0; }, 5000));

    // Repaints keep flowing through it.
    const int before = e.backgroundRenderCount();
    window.editor->setSize (1348, 1062);
    EXPECT_TRUE (pumpUntil ([&] { return e.backgroundRenderCount() > before; }, 5000));

    window.editor.reset();   // detaches the context first
    OpenGLAvailability::forceForTesting (std::nullopt);
}

TEST (EditorOpenGLOnScreen, PaintsInSoftwareWhereOpenGLIsMissing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    OpenGLAvailability::forceForTesting (false);
    auto processor = makeProcessor();
    {
        EditorWindow window (*processor, { 100, false, false, true });
        EditorTestAccess e (*window.editor);
        EXPECT_EQ (e.openGLContext().getTargetComponent(), nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return e.backgroundRenderCount() > 0; }, 5000));
        EXPECT_TRUE (window.editor->isShowing());
    }
    OpenGLAvailability::forceForTesting (std::nullopt);
}
