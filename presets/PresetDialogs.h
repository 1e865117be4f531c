#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The file dialogs of the preset load and save buttons. They open asynchronously and answer on the
// message thread. Whoever opens one owns it (the editor does): destroying the owner's handle
// closes the dialog, and its completion never runs after that, so no answer can reach an editor or
// a processor that has gone, and nothing is saved that the user did not confirm.
namespace PresetDialogs
{
    struct Request
    {
        juce::String title;
        juce::File startLocation;
        juce::String pattern;
        int flags = 0; // juce::FileBrowserComponent::FileChooserFlags
    };

    // What the user chose: a file, or nothing (an invalid File) when the dialog was cancelled or
    // when the desktop's dialog answered a name that is not UTF-8, which would have become another
    // name here.
    struct Answer
    {
        juce::File file;
        bool nameNotUtf8 = false;
    };

    // Receives the answer; at most once.
    using Completion = std::function<void (const Answer&)>;

    // An open (or answered) dialog; destroying it closes the dialog if it is still open.
    class Dialog
    {
    public:
        virtual ~Dialog() = default;
    };

    using Launcher = std::function<std::unique_ptr<Dialog> (const Request&, Completion)>;

    // Opens the system's file dialog and returns at once.
    [[nodiscard]] std::unique_ptr<Dialog> launch (const Request& request, Completion completion);

    // Test seam: dialogs open through this launcher instead (an empty one restores the system's),
    // so that the save and load paths run, and answer when the test says, without a desktop.
    void setLauncherForTesting (Launcher launcher);
}
