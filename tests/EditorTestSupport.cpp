/*
 * Opens the editor for tests: openEditor writes the options into the processor before constructing
 * the editor, which reads them while it is built, and EditorWindow shows that editor on the
 * desktop and takes it off again before destroying it.
 */
#include "tests/EditorTestSupport.h"
#include "tests/WidgetTestSupport.h"

std::unique_ptr<MeridaneEditor> openEditor (MeridaneProcessor& processor, const EditorOptions& options)
{
    processor.editorScale = options.scale;
    processor.row2Expanded = options.secondRow;
    processor.helpMode = options.helpMode;
    processor.useOpenGL = options.openGL;
    return std::make_unique<MeridaneEditor> (processor);
}

EditorWindow::EditorWindow (MeridaneProcessor& processor, const EditorOptions& options)
    : editor (openEditor (processor, options))
{
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    pumpMessages (100);
}

EditorWindow::~EditorWindow()
{
    // Skipped when a test has already reset or moved the editor.
    if (editor != nullptr)
        editor->removeFromDesktop();
    editor.reset();
}
