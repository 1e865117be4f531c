/*
 * Checks the about box text line by line, then, on a real display, how editor alerts behave:
 * modal, centred on an editor-sized window, drawn with the editor's look and colours, fixed in
 * place when dragged, closed once by Escape, cleaned up after the editor is gone, and wrapping a
 * long two-language warning at three scales. EditorWindow supplies the host component and look for
 * each on-screen test. The window comes back as a SafePointer, which turns null once the window
 * deletes itself, so each test waits for that before its host is destroyed.
 */
#include "WidgetTestSupport.h"
#include "editor/AboutBox.h"
#include "tests/TextSamples.h"
#include "widgets/CustomLookAndFeel.h"
#include "widgets/Palette.h"

using namespace texttest;

namespace
{
    // The wrap test strips spaces and newlines before comparing, so the blank-line join only
    // separates the paragraphs on screen.
    const juce::String warningMessage = warningEn + "\n\n" + warningJa;

    // An editor-sized window on the screen, with the editor's look.
    struct EditorWindow
    {
        // Declared before the editor, so it is destroyed after it; the destructor also detaches it
        // from the editor first.
        CustomLookAndFeel look;
        Backdrop editor;

        EditorWindow()
        {
            editor.setLookAndFeel (&look);
            editor.setBounds (100, 80, 1078, 590);
            // Putting the editor on the desktop gives real screen bounds, which the centring
            // checks compare against.
            editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor.setVisible (true);
        }

        ~EditorWindow()
        {
            editor.removeFromDesktop();
            editor.setLookAndFeel (nullptr);
        }
    };

    // One pixel of slack absorbs the rounding when the width difference is odd, e.g. widths 1078
    // and 401 leave centres 0.5 apart.
    bool isCentredOn (const juce::Component& window, const juce::Component& editor)
    {
        return std::abs (window.getScreenBounds().getCentreX() - editor.getScreenBounds().getCentreX()) <= 1
            && std::abs (window.getScreenBounds().getCentreY() - editor.getScreenBounds().getCentreY()) <= 1;
    }

    // The null check covers a window that has already gone. Deletion happens after the key press,
    // so the message loop is pumped until the SafePointer clears.
    void closeWithEscape (juce::Component::SafePointer<FixedAlertWindow>& window)
    {
        if (window != nullptr)
            static_cast<juce::Component&> (*window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpUntil ([&] { return window == nullptr; });
    }
}

TEST (AboutBox, MessageReadsLineByLine)
{
    // Blank separator lines are part of the expected array, so a missing or extra newline fails
    // here.
    const auto lines = juce::StringArray::fromLines (aboutBoxMessage());
    const juce::StringArray expected { "Version 1.3.0",
                                       "",
                                       "Tube and transformer colouration with neural models,",
                                       "analog clipper, shelves and filters.",
                                       "",
                                       "Developed by Orsel",
                                       "Tollvane - tollvane.example" };
    EXPECT_EQ (lines, expected);
}

TEST (AboutBoxOnScreen, OpensModalCentredInTheEditorsLookAndColours)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";
    EditorWindow host;

    auto window = showAboutBox (host.editor, host.look);
    ASSERT_NE (window, nullptr);
    // Pumping lets the window be shown and laid out before its position and lines are read.
    pumpMessages();

    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (&window->getLookAndFeel(), &host.look);
    EXPECT_TRUE (isCentredOn (*window, host.editor));
    EXPECT_EQ (window->getName(), "QEM-404 Meridane");
    EXPECT_EQ (window->getMessageText(), aboutBoxMessage());
    // The wrapped lines equal the source lines only if no line had to be broken.
    EXPECT_EQ (window->getMessageLines(), juce::StringArray::fromLines (aboutBoxMessage())) << "every line fits unbroken";
    EXPECT_EQ (window->findColour (juce::AlertWindow::backgroundColourId).getARGB(), 0xe00e0e16u);
    EXPECT_EQ (window->findColour (juce::AlertWindow::textColourId), Palette::text);
    EXPECT_EQ (window->findColour (juce::AlertWindow::outlineColourId), juce::Colour (0xff333355));

    ASSERT_EQ (window->getNumButtons(), 1);
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            EXPECT_EQ (button->getButtonText(), "OK");
            EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff2a2a4a));
            EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), Palette::accent);
        }

    closeWithEscape (window);
}

TEST (AboutBoxOnScreen, PressingAndDraggingItsBodyDoesNotMoveIt)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";
    EditorWindow host;

    auto window = showAboutBox (host.editor, host.look);
    pumpMessages();
    const auto before = window->getScreenPosition();

    // A press at (30, 30) followed by a drag to (130, 90), in the window's own coordinates, would
    // move a draggable window by (100, 60).
    window->mouseDown (mouseEventAt (*window, { 30.0f, 30.0f }));
    auto drag = mouseEventAt (*window, { 130.0f, 90.0f });
    window->mouseDrag (drag.withNewPosition (juce::Point<float> (130.0f, 90.0f)));
    pumpMessages();

    EXPECT_EQ (window->getScreenPosition(), before);
    closeWithEscape (window);
}

TEST (AboutBoxOnScreen, EscapeClosesItAndItIsDeletedOnce)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";
    EditorWindow host;

    // Counting calls proves the callback runs exactly once, with the result 0 bound to Escape.
    int results = 0;
    auto window = showEditorAlert (host.editor, host.look, "QEM-404 Meridane", aboutBoxMessage(),
                                   { { "OK", 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                   [&] (int result) { ++results; EXPECT_EQ (result, 0); });
    pumpMessages();

    // A true return shows the window itself handled Escape.
    EXPECT_TRUE (static_cast<juce::Component&> (*window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (pumpUntil ([&] { return window == nullptr; }));
    pumpMessages();
    EXPECT_EQ (results, 1);
    // An empty modal stack shows the window also left the modal manager.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (AboutBoxOnScreen, ClosingItAfterTheEditorHasGoneStillCleansUp)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";

    auto host = std::make_unique<EditorWindow>();
    auto window = showAboutBox (host->editor, host->look);
    pumpMessages();

    // The editor and its look go first (the look is released by the window's callback, so the
    // editor's owner keeps the look alive until then, as the editor does).
    CustomLookAndFeel* look = new CustomLookAndFeel();
    // The window is moved to a heap look before the host and its look are destroyed; that look is
    // deleted only after the window has gone.
    window->setLookAndFeel (look);
    host.reset();

    window->triggerButtonClick ("OK");
    EXPECT_TRUE (pumpUntil ([&] { return window == nullptr; }));
    delete look;
}

TEST (FixedAlertWindowOnScreen, ALongMixedMessageWrapsInsideTheWindowInTheEmbeddedFaces)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";

    // The message width scales with the look, e.g. 0.75 gives 270 pixels and 1.5 gives 540.
    for (float scale : { 0.75f, 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        EditorWindow host;
        host.look.setScale (scale);

        auto window = showEditorAlert (host.editor, host.look, "Professional Mode", warningMessage,
                                       { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                         { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } });
        pumpMessages();

        const auto lines = window->getMessageLines();
        // More than six lines shows that the long paragraphs were wrapped.
        ASSERT_GT (lines.size(), 6);

        int japaneseLines = 0;
        for (const auto& line : lines)
            japaneseLines += containsJapanese (line) ? 1 : 0;
        EXPECT_GE (japaneseLines, 2) << "the Japanese paragraph wraps";
        // Spaces are removed on both sides because breaks can drop them. An equal result means the
        // wrapping lost or repeated no text.
        EXPECT_EQ (lines.joinIntoString ("").removeCharacters (" "), warningMessage.removeCharacters (" \n"));

        // The message sits inside the window, above the buttons, and centred.
        auto& message = window->getMessageComponent();
        EXPECT_EQ (message.getWidth(), juce::roundToInt (360.0f * scale));
        EXPECT_TRUE (window->getLocalBounds().contains (message.getBounds()));
        EXPECT_NEAR (message.getBounds().getCentreX(), window->getWidth() / 2, 1);

        for (auto* child : window->getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // Each button starts at or below the bottom of the message.
                EXPECT_LE (message.getBottom(), button->getY());
            }
        }

        EXPECT_TRUE (isCentredOn (*window, host.editor));
        closeWithEscape (window);
    }
}
