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
