// The editor's preset messages on the display: whatever the length of the name they give, the
// window stays inside the editor at every scale, and the name keeps its start and its end.
#include "editor/PresetFailureMessages.h"
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST (EditorPresetMessagesOnScreen, ALongNameIsShortenedSoThatTheWindowStaysInsideTheEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    using OutsideFiles::ReadFailure;
    using OutsideFiles::WriteFailure;

    // Names as long as a dialog's answer may be: Latin letters, Japanese (each character wider,
    // and a line in the taller face), and a folder path that the save message names whole.
    const auto latin = "Start" + juce::String::repeatedString ("a", 5000) + "End.tlqp";
    const auto japanese = juce::String::fromUTF8 ("\xe5\xa7\x8b") + juce::String::repeatedString (juce::String::fromUTF8 ("\xe5\xa3\xb0"), 5000)
                        + juce::String::fromUTF8 ("\xe7\xb5\x82.tlqp");   // 始 声… 終
    const auto deepFolder = "/home/user/" + juce::String::repeatedString ("folder/", 700) + "last";

    struct Case
    {
        const char* what;
        const char* title;
        juce::String message;
        juce::String start, end;   // of the name, still shown
    };
    const Case cases[] = {
        { "a long Latin name that cannot be read", "Load Preset",
          loadFailureMessage ({ ReadFailure::unreadable, ENAMETOOLONG }, juce::File ("/tmp/" + latin)), "Start", "End.tlqp" },
        { "a long Japanese name that is not a preset", "Load Preset",
          loadFailureMessage ({ ReadFailure::otherRoot }, juce::File ("/tmp/" + japanese)), japanese.substring (0, 1), japanese.getLastCharacters (6) },
        { "a long folder path that is not writable", "Save Preset",
          saveFailureMessage ({ WriteFailure::folderNotWritable, EACCES }, juce::File (deepFolder + "/Lead.tlqp")), "/home/user/", "/last" },
    };

    for (const int scale : { 75, 100, 125, 150 })
    {
        auto processor = makeProcessor();
        EditorWindow window (*processor, { scale, false });
        EditorTestAccess e (*window.editor);
        const auto editorArea = window.editor->getScreenBounds();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (scale) + " %");
            e.showPresetFailure (c.title, c.message);
            ASSERT_FALSE (e.ownAlerts().empty());
            auto shown = e.ownAlerts().back();
            ASSERT_NE (shown, nullptr);
            pumpMessages (20);

            EXPECT_TRUE (editorArea.contains (shown->getScreenBounds())) << shown->getScreenBounds().toString() << " in " << editorArea.toString();
            const auto text = shown->getMessageText();
            EXPECT_LT (text.length(), 700) << "the name is shortened";
            EXPECT_TRUE (text.contains (c.start) && text.contains (c.end)) << text;
            EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\xe2\x80\xa6"))) << "an ellipsis where the middle was";

            shown->exitModalState (0);
            pumpUntil ([&shown] { return shown == nullptr; });
        }
    }
}

TEST (EditorPresetMessages, ANameIsShortenedOnlyWhenLongerThanALine)
{
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    for (const auto& [letters, whole] : { std::pair (43, true), std::pair (44, false) })   // with ".tlqp": 48 and 49 characters
    {
        const juce::File file ("/home/user/" + juce::String::repeatedString ("b", letters) + ".tlqp");
        const auto message = loadFailureMessage ({ OutsideFiles::ReadFailure::notWellFormed }, file);
        EXPECT_EQ (message.contains ("\"" + file.getFileName() + "\" is not well-formed XML."), whole) << message;
        EXPECT_EQ (message.contains (ellipsis), ! whole) << message;
    }
}
