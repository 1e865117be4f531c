// The real preset dialogs (no test launcher) left open while their editor closes: the dialog
// closes with it, no modal window is left for the framework to tidy up at shutdown, and nothing
// is written or loaded.
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

TEST (PresetDialogLifetimeOnScreen, AnOpenDialogClosesWithItsEditorUnanswered)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TemporaryPresetFolders folders;
    auto processor = makeProcessor();
    writeText (folders.presetFolder().getChildFile ("Kept.tlqp"), "<Parameters><PARAM id=\"tubeDrive\" value=\"42\"/></Parameters>");
    setPlainValue (*processor, "tubeDrive", 12.0f);

    auto filesOf = [&] { return folders.root.findChildFiles (juce::File::findFilesAndDirectories, true); };
    const auto files = filesOf();
    const auto userDefault = fileBytes (folders.userDefaultFile());
    auto& desktop = juce::Desktop::getInstance();

    // The framework's own browser is a modal window inside the chooser; a desktop helper (where
    // one is installed) is a process of its own instead.
    const bool frameworkBrowser = ! juce::FileChooser::isPlatformDialogAvailable();

    for (const bool save : { true, false })
    {
        SCOPED_TRACE (save ? "save" : "load");
        const int windowsBefore = desktop.getNumComponents();
        {
            EditorWindow window (*processor, {});
            EditorTestAccess e (*window.editor);
            (save ? e.saveButton() : e.loadButton()).onClick();
            pumpMessages (100);

            if (frameworkBrowser)
            {
                EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
                EXPECT_EQ (desktop.getNumComponents(), windowsBefore + 2);   // the editor's window and the dialog
            }
        }
        pumpMessages (100);

        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
    }

    EXPECT_EQ (filesOf(), files);
    EXPECT_EQ (fileBytes (folders.userDefaultFile()), userDefault);
    EXPECT_EQ (rawValue (*processor, "tubeDrive"), 12.0f);
    EXPECT_FALSE (processor->presetListChanged.load());
}
