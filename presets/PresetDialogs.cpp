#include "presets/PresetDialogs.h"

#include "outside/DialogAnswers.h"
#include "plugin/MeridaneProcessor.h"
#include "presets/PlatformFolders.h"
#include "presets/PresetFiles.h"
#include "presets/PresetOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace PresetDialogs
{
    namespace
    {
        Launcher& testLauncher()
        {
            static Launcher launcher;
            return launcher;
        }

        // The framework's chooser, owned here and nowhere else: the framework's own browser (where
        // no desktop dialog helper is installed) is a modal window inside the chooser, which the
        // framework's modal manager would otherwise try to delete at release; a desktop helper is
        // a child process, which the chooser ends when it goes.
        class SystemDialog final : public Dialog
        {
        public:
            SystemDialog (const Request& request, Completion completionToUse)
                : chooser (request.title, request.startLocation, request.pattern, true),
                  completion (std::move (completionToUse))
            {
                chooser.launchAsync (request.flags, [this] (const juce::FileChooser& answered)
                {
                    if (auto done = std::exchange (completion, nullptr))
                        done ({ answered.getResult(), DialogAnswers::nameNotUtf8() });
                });
            }

        private:
            juce::FileChooser chooser;
            Completion completion;
        };
    }

    std::unique_ptr<Dialog> launch (const Request& request, Completion completion)
    {
        if (auto& launcher = testLauncher())
            return launcher (request, std::move (completion));

        return std::make_unique<SystemDialog> (request, std::move (completion));
    }

    void setLauncherForTesting (Launcher launcher)
    {
        testLauncher() = std::move (launcher);
    }
}

std::unique_ptr<PresetDialogs::Dialog> MeridaneProcessor::loadPresetWithDialog (LoadOutcome onLoaded)
{
    auto start = getPresetFolder();
    if (! start.isDirectory())
        start = PlatformFolders::documents();

    const PresetDialogs::Request request { "Load Preset", start, PresetFiles::pattern,
                                           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };

    return PresetDialogs::launch (request, [this, alive = alive, onLoaded = std::move (onLoaded)] (const PresetDialogs::Answer& answer)
    {
        if (! alive->load())
            return;

        if (answer.nameNotUtf8)
        {
            if (onLoaded)
                onLoaded ({ OutsideFiles::ReadFailure::nameNotUtf8 }, {});
            return;
        }

        if (answer.file == juce::File())
            return;

        const auto result = loadPresetFile (answer.file);

        if (onLoaded)
            onLoaded (result, answer.file);
    });
}

std::unique_ptr<PresetDialogs::Dialog> MeridaneProcessor::savePresetWithDialog (SaveOutcome onSaved)
{
    // The file gets the settings of the moment the dialog opened.
    auto tree = parameters.copyState();
    PresetOptions::write (*this, tree);

    const std::shared_ptr<const juce::XmlElement> xml = tree.createXml();
    if (xml == nullptr)
        return {};

    const auto folder = getPresetFolder();
    if (folder != juce::File())
        folder.createDirectory();

    const PresetDialogs::Request request { "Save Preset", folder, PresetFiles::pattern,
                                           juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles };

    return PresetDialogs::launch (request, [this, alive = alive, xml, onSaved = std::move (onSaved)] (const PresetDialogs::Answer& answer)
    {
        if (! alive->load())
            return;

        if (answer.nameNotUtf8)
        {
            if (onSaved)
                onSaved ({ OutsideFiles::WriteFailure::nameNotUtf8 }, {});
            return;
        }

        const auto& chosen = answer.file;
        if (chosen == juce::File())
            return;

        const auto target = PresetFiles::saveTargetFor (chosen);
        const auto result = [&]() -> OutsideFiles::WriteResult
        {
            if (target == juce::File())
                return { OutsideFiles::WriteFailure::unusableName };

            // Saved over the user default, the file must still count as one at the next start, or
            // the next processor would replace it with its own settings.
            if (target == getUserDefaultPresetFile())
            {
                juce::XmlElement asUserDefault (*xml);
                asUserDefault.setAttribute ("userDefaultVersion", PresetFiles::userDefaultVersion);
                return PresetFiles::write (asUserDefault, target);
            }

            return PresetFiles::write (*xml, target);
        }();

        if (result.succeeded())
            presetListChanged.exchange (true);

        if (onSaved)
            onSaved (result, target != juce::File() ? target : chosen);
    });
}
