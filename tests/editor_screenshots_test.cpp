// Pictures of the whole editor in real windows, written into the build tree (screenshots/) for a
// person to look at: every scale, the third row shown and hidden, help mode with its bubble, and
// the meters with signal.
#include "tests/EditorTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"

namespace
{
    // Levels as a mix playing at about -12 dBFS would leave them.
    void feedMeters (MeridaneProcessor& processor)
    {
        processor.inputRms[0] = 0.12f;
        processor.inputRms[1] = 0.10f;
        processor.outputRms[0] = 0.30f;
        processor.outputRms[1] = 0.27f;
        processor.inputPeak[0] = 0.35f;
        processor.inputPeak[1] = 0.3f;
        processor.outputPeak[0] = 0.8f;
        processor.outputPeak[1] = 0.7f;
    }

    juce::Image shoot (EditorWindow& window, const juce::String& name)
    {
        window.editor->repaint();
        pumpMessages (50);
        auto image = renderComponent (*window.editor);
        saveScreenshot (image, name);
        return image;
    }
}

TEST (EditorScreenshotsOnScreen, EveryScaleWithAndWithoutTheThirdRow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    for (int scale : { 75, 100, 125, 150 })
    {
        for (bool secondRow : { false, true })
        {
            auto processor = makeProcessor();
            EditorWindow window (*processor, { scale, secondRow, false, false });
            const auto image = shoot (window, "editor-" + juce::String (scale) + (secondRow ? "-row2" : ""));
            EXPECT_EQ (image.getWidth(), window.editor->getWidth());
        }
    }
}

TEST (EditorScreenshotsOnScreen, WithSignalAndInHelpMode)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    for (int scale : { 75, 100, 125, 150 })
    {
        auto processor = makeProcessor();
        EditorWindow window (*processor, { scale, true, true, false });
        EditorTestAccess access (*window.editor);
        const auto name = "editor-" + juce::String (scale) + "-row2-help";

        // Signal on the meters on every tick, as while audio plays, and the pointer resting on
        // Clip Drive (the longest text).
        access.hoveredKnob() = &access.analogClipToneKnob();
        for (int tick = 0; tick < 30; ++tick)
        {
            feedMeters (*processor);
            access.tick();
        }
        const auto image = shoot (window, name);

        // The bubble lies inside the window, over the meters, and is drawn.
        const auto bubble = access.helpBubbleLabel().getBounds();
        EXPECT_TRUE (window.editor->getLocalBounds().contains (bubble));
        EXPECT_EQ (access.helpBubbleAlpha(), 1.0f);

        if (scale == 100)
        {
            access.hoveredKnob() = nullptr;
            access.helpTarget() = &access.abCopyButton();
            for (int tick = 0; tick < 30; ++tick)
            {
                feedMeters (*processor);
                access.tick();
            }
            shoot (window, name + "-copy");
        }
    }
}

TEST (EditorScreenshotsOnScreen, IconsCloseUp)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto processor = makeProcessor();
    EditorWindow window (*processor, { 100, false, false, false });
    const auto& e = *window.editor;
    const int hb = 40, fy = e.getHeight() - 40;

    // The header's icon buttons and the footer's home button, three times enlarged.
    saveScreenshot (window.editor->createComponentSnapshot ({ 0, 0, 470, hb }, true, 3.0f), "editor-icons-header-x3");
    saveScreenshot (window.editor->createComponentSnapshot ({ e.getWidth() - 120, 0, 120, hb }, true, 3.0f), "editor-icons-settings-x3");
    saveScreenshot (window.editor->createComponentSnapshot ({ 0, fy, 160, 40 }, true, 3.0f), "editor-icons-home-x3");
}

TEST (EditorScreenshotsOnScreen, UndoAndRedoAtEveryScale)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // The header's undo and redo buttons at 75, 100, 125 and 150 %, four times enlarged (undo
    // turns counter-clockwise, its head at the arc's end; redo is its mirror image).
    for (const int scale : { 75, 100, 125, 150 })
    {
        auto processor = makeProcessor();
        EditorWindow window (*processor, { scale, false, false, false });
        EditorTestAccess e (*window.editor);
        const auto area = e.undoButton().getBounds().getUnion (e.redoButton().getBounds()).expanded (juce::roundToInt (8.0f * (float) scale / 100.0f));

        saveScreenshot (window.editor->createComponentSnapshot (area, true, 4.0f), "editor-undo-redo-" + juce::String (scale));

        // The icons draw in the text colour on the dark buttons, a stroke's worth of pixels each.
        const auto shot = window.editor->createComponentSnapshot (window.editor->getLocalBounds(), true, 1.0f);
        for (auto* button : { &e.undoButton(), &e.redoButton() })
            EXPECT_GT (countPixelsLike (shot, button->getBounds(), juce::Colour (0xffddddee), 40), 6 * scale / 100) << scale;
    }
}
