// Screenshots of the editor with its drop-downs open and of the Professional warning, for a
// person to look at; the probes check that the panels really cover what they should.
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

TEST (EditorMenuScreenshotsOnScreen, OpenMenusAndTheWarning)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TemporaryPresetFolders folders;
    writeText (folders.presetFolder().getChildFile ("Bright Vocal.tlqp"), "<Parameters/>");
    proWarningShown = false;
    auto processor = makeProcessor();
    processor->latestVersion = "1.4.0";
    processor->updateUrl = "https://tollvane.example/products";
    processor->updateAvailable = true;

    EditorWindow window (*processor, { 100, true });
    auto& editor = *window.editor;
    EditorTestAccess e (editor);

    e.settingsButton().onClick();
    ASSERT_TRUE (e.settingsPanel().isVisible());
    const auto& items = e.settingsPanel().getItems();
    for (int i = 0; i < (int) items.size(); ++i)
        if (items[(size_t) i].text == "Window Size")
            e.settingsPanel().openSubmenu (i);
    ASSERT_NE (e.settingsPanel().getChildPanel(), nullptr);
    ASSERT_TRUE (e.settingsPanel().getChildPanel()->isVisible());
    pumpMessages (60);

    auto shot = renderComponent (editor);
    saveScreenshot (shot, "editor-settings-menu");
    // The panel's own dark body where it hangs under the gear.
    const auto panel = e.settingsPanel().getBounds().reduced (4);
    EXPECT_GT (countPixelsUnlike (shot, panel, juce::Colour (0xff101018), 4), panel.getWidth());

    e.settingsPanel().dismiss();
    e.togglePresetMenu();
    ASSERT_TRUE (e.presetPanel().isVisible());
    pumpMessages (60);
    saveScreenshot (renderComponent (editor), "editor-preset-menu");
    e.presetPanel().dismiss();

    e.onModelSegmentClick (2, false);
    ASSERT_FALSE (e.ownAlerts().empty());
    auto warning = e.ownAlerts().back();
    ASSERT_NE (warning, nullptr);
    pumpMessages (80);
    saveScreenshot (renderComponent (*warning), "editor-professional-warning");
    EXPECT_GT (warning->getWidth(), 200);

    warning->triggerButtonClick ("OK");
    pumpUntil ([&warning] { return warning == nullptr; });
    EXPECT_EQ ((int) rawValue (*processor, "modelMode"), 2);
}

TEST (EditorMenuScreenshotsOnScreen, LpfScaleMenuAtEachRate)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // At 44.1 and 48 kHz only the first scale takes effect, at 96 kHz the first two; the box and
    // the menu name them alike and the tick is on the one that holds (the second, asked for at
    // 96 kHz as the highest).
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto processor = makeProcessor();
        prepare (*processor, rate, 512);
        setPlainValue (*processor, "lpfScale", 2.0f);
        EditorWindow window (*processor, { 100, false });
        auto& editor = *window.editor;
        EditorTestAccess e (editor);

        e.toggleLpfScaleMenu();
        ASSERT_TRUE (e.lpfScalePanel().isVisible());
        pumpMessages (60);

        const auto area = e.lpfScaleBox().getBounds().getUnion (e.lpfScalePanel().getBounds()).expanded (12);
        const auto shot = editor.createComponentSnapshot (area, true, 2.0f);
        saveScreenshot (shot, "editor-lpf-scale-menu-" + juce::String ((int) rate));

        // Rows the rate does not allow are drawn faint: fewer bright text pixels than an allowed row.
        const auto panel = e.lpfScalePanel().getBounds();
        const int rowHeight = e.lpfScalePanel().getContentHeight() / 3;
        auto brightPixels = [&] (int row)
        {
            const auto rowArea = juce::Rectangle<int> (panel.getX(), panel.getY() + row * rowHeight, panel.getWidth(), rowHeight)
                                     .translated (-area.getX(), -area.getY()) * 2;
            return countPixelsLike (shot, rowArea, juce::Colour (0xffddddee), 60);
        };
        const int allowed = rate >= 88200.0 ? 1 : 0;
        EXPECT_GT (brightPixels (0), 2 * brightPixels (2) + 10) << rate;
        if (allowed == 0)
        {
            EXPECT_GT (brightPixels (0), 2 * brightPixels (1) + 10) << rate;
        }
    }
}

TEST (EditorMenuScreenshotsOnScreen, ProfessionalWarningAtEveryScale)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // The warning grows with the editor, English and Japanese alike (the Japanese lines set in
    // the taller face height that makes them look as large as the English), twice enlarged.
    int widthAtBase = 0;
    for (const int scale : { 100, 75, 125, 150 })
    {
        SCOPED_TRACE (scale);
        proWarningShown = false;
        auto processor = makeProcessor();
        EditorWindow window (*processor, { scale, false });
        EditorTestAccess e (*window.editor);

        e.onModelSegmentClick (2, false);
        ASSERT_FALSE (e.ownAlerts().empty());
        auto warning = e.ownAlerts().back();
        ASSERT_NE (warning, nullptr);
        pumpMessages (80);
        saveScreenshot (renderComponent (*warning, 2.0f), "editor-professional-warning-" + juce::String (scale));

        const auto lines = warning->getMessageLines();
        auto japanese = [] (const juce::String& line)
        {
            for (auto c = line.getCharPointer(); ! c.isEmpty(); ++c)
                if (*c >= 0x3040 && *c < 0xa000)
                    return true;
            return false;
        };
        EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), japanese));
        if (scale == 100)
            widthAtBase = warning->getMessageComponent().getWidth();
        else if (widthAtBase > 0)
        {
            EXPECT_NEAR (warning->getMessageComponent().getWidth(), widthAtBase * scale / 100, 2);
        }

        warning->triggerButtonClick ("Cancel");
        pumpUntil ([&warning] { return warning == nullptr; });
        EXPECT_NE ((int) rawValue (*processor, "modelMode"), 2);
    }
}
