// The editor on screen with its OpenGL renderer, and in software where the display has no GL.
#include "editor/OpenGLAvailability.h"
#include "tests/EditorTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

TEST (EditorOpenGLOnScreen, RendersThroughOpenGLWhereTheDisplayOffersIt)
{
    if (! hasDisplay() || ! OpenGLAvailability::isAvailable())
        GTEST_SKIP() << "no display with OpenGL";

   #if defined (__SANITIZE_ADDRESS__)
    // The GL driver (software GL on a virtual display) and the framework's context keep a few
    // allocations for good (the framework never frees the X visual of a context), which the
    // leak checker reports without a frame of ours. Attaching and detaching the context is
    // covered under the sanitizers by the off-screen editor tests.
    GTEST_SKIP() << "OpenGL driver allocations under the leak checker";
   #endif

    auto processor = makeProcessor();
    EditorWindow window (*processor, { 100, true, false, true });
    EditorTestAccess e (*window.editor);

    // The context comes up on its render thread and paints the editor through it.
    EXPECT_TRUE (pumpUntil ([&] { return e.openGLContext().isAttached() && e.openGLContext().getRawContext() != nullptr; }, 5000));
    EXPECT_TRUE (pumpUntil ([&] { return e.backgroundRenderCount() > 0; }, 5000));

    // Repaints keep flowing through it (the timer repaints the meters).
    const int before = e.backgroundRenderCount();
    window.editor->setSize (1348, 1062);
    EXPECT_TRUE (pumpUntil ([&] { return e.backgroundRenderCount() > before; }, 5000));

    window.editor.reset();   // detaches the context first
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
