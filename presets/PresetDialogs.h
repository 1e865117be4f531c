#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The file dialogs of the preset load and save buttons. They open asynchronously and answer on the
// message thread, possibly long after the editor or even the processor that opened them is gone.
namespace PresetDialogs
{
    struct Request
    {
        juce::String title;
        juce::File startLocation;
        juce::String pattern;
        int flags = 0; // juce::FileBrowserComponent::FileChooserFlags
    };

    // Receives the chosen file, or an invalid File when the dialog was cancelled.
    using Completion = std::function<void (const juce::File&)>;
    using Launcher = std::function<void (const Request&, Completion)>;

    // Opens the system's file dialog and returns at once.
    void launch (const Request& request, Completion completion);

    // Test seam: dialogs open through this launcher instead (an empty one restores the system's),
    // so that the save and load paths run, and answer when the test says, without a desktop.
    void setLauncherForTesting (Launcher launcher);
}
