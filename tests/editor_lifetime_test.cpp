// Closing the editor at awkward moments, over and over: while its timer runs against playing
// audio, while one of its message windows or a file dialog is open (which closes with it), while a
// typed entry is open and right after a preset load. Nothing may crash or leak (the sanitized run
// checks the latter).
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

TEST (EditorLifetimeOnScreen, ClosingAtAnyMomentAndOpeningAgain)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TemporaryPresetFolders folders;
    FakeFileDialogs dialogs;
    proWarningShown = false;
    auto processor = makeProcessor();
    prepare (*processor, 48000.0, 256);

    const auto preset = folders.presetFolder().getChildFile ("Saved.tlqp");
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        EditorWindow window (*processor, { round % 2 == 0 ? 100 : 75, round % 3 == 0 });
        auto& editor = *window.editor;
        EditorTestAccess e (editor);

        // Audio keeps coming while the timer runs.
        for (int i = 0; i < 8; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < buffer.getNumSamples(); ++n)
                    buffer.setSample (c, n, 0.3f * (float) std::sin (0.05 * (n + 256 * i)));
            processor->processBlock (buffer, midi);
        }
        pumpMessages (40);

        switch (round % 6)
        {
            case 0:   // the Professional warning open (first round) or the About box
                if (proWarningShown.load())
                    e.settingsButton().onClick(), e.buildOptionsMenu();
                e.onModelSegmentClick (2, false);
                break;
            case 1:   // a save dialog open as the editor closes: it closes too
                e.saveButton().onClick();
                break;
            case 2:   // a preset loading as the editor closes
                e.loadButton().onClick();
                dialogs.answer (preset);
                break;
            case 3:   // a typed entry open
                processor->showValues = true;
                e.tick();
                editor.mouseDoubleClick (mouseEventAt (editor, e.dryWetBarBounds().getCentre().toFloat()));
                EXPECT_NE (e.typedEntryBox(), nullptr);
                break;
            case 4:   // every drop-down open
                e.togglePresetMenu();
                e.toggleLpfScaleMenu();
                e.settingsButton().onClick();
                break;
            default:  // the third row animating
                e.rowToggleButton().onClick();
                e.tick (3);
                break;
        }
    }

    // The save dialogs closed with their editors: an answer that still came would save nothing.
    EXPECT_EQ (dialogs.stillOpen(), 0u);
    while (! dialogs.open.empty())
        dialogs.answer (preset);
    EXPECT_FALSE (preset.exists());

    // The message windows left behind answer after their editors have gone.

    while (auto* modal = juce::Component::getCurrentlyModalComponent())
    {
        modal->exitModalState (0);
        pumpMessages (20);
    }
    pumpMessages (50);

    // A last editor still works with the processor.
    EditorWindow window (*processor, {});
    EditorTestAccess e (*window.editor);
    e.tick();
    EXPECT_TRUE (window.editor->isShowing());
}
