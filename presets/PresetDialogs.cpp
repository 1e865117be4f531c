#include "presets/PresetDialogs.h"

#include "plugin/MeridaneProcessor.h"
#include "presets/PlatformFolders.h"
#include "presets/PresetFiles.h"
#include "presets/PresetOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace PresetDialogs
{
    namespace
    {
        Launcher& testLauncher()
        {
            static Launcher launcher;
            return launcher;
        }

        void launchSystemDialog (const Request& request, Completion completion)
        {
            auto chooser = std::make_shared<juce::FileChooser> (request.title, request.startLocation, request.pattern, true);

            // The callback keeps the chooser alive until the dialog has answered.
            chooser->launchAsync (request.flags, [chooser, completion = std::move (completion)] (const juce::FileChooser& c)
            {
                completion (c.getResult());
            });
        }
    }

    void launch (const Request& request, Completion completion)
    {
        if (auto& launcher = testLauncher())
            launcher (request, std::move (completion));
        else
            launchSystemDialog (request, std::move (completion));
    }

    void setLauncherForTesting (Launcher launcher)
    {
        testLauncher() = std::move (launcher);
    }
}

void MeridaneProcessor::loadPresetWithDialog()
{
    auto start = getPresetFolder();
    if (! start.isDirectory())
        start = PlatformFolders::documents();

    const PresetDialogs::Request request { "Load Preset", start, PresetFiles::pattern,
                                           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };

    PresetDialogs::launch (request, [this, alive = alive] (const juce::File& chosen)
    {
        if (alive->load() && chosen != juce::File())
            loadPresetFile (chosen);
    });
}

void MeridaneProcessor::savePresetWithDialog()
{
    // The file gets the settings of the moment the dialog opened.
    auto tree = parameters.copyState();
    PresetOptions::write (*this, tree);

    const std::shared_ptr<const juce::XmlElement> xml = tree.createXml();
    if (xml == nullptr)
        return;

    const auto folder = getPresetFolder();
    if (folder != juce::File())
        folder.createDirectory();

    const PresetDialogs::Request request { "Save Preset", folder, PresetFiles::pattern,
                                           juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles };

    // Runs even when the processor is gone: the document is the callback's own.
    PresetDialogs::launch (request, [this, alive = alive, xml] (const juce::File& chosen)
    {
        const auto target = PresetFiles::saveTargetFor (chosen);
        if (target == juce::File())
            return;

        // Saved over the user default, the file must still count as one at the next start, or
        // the next processor would replace it with its own settings.
        if (target == getUserDefaultPresetFile())
        {
            juce::XmlElement userDefault (*xml);
            userDefault.setAttribute ("userDefaultVersion", PresetFiles::userDefaultVersion);
            PresetFiles::write (userDefault, target);
        }
        else
        {
            PresetFiles::write (*xml, target);
        }

        if (alive->load())
            presetListChanged.exchange (true);
    });
}
