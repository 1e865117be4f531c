#pragma once

#include "tests/TestSupport.h"

#include "presets/PlatformFolders.h"
#include "presets/PresetDialogs.h"
#include "presets/PresetFiles.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

// A private application-data folder (and documents folder) for one test; it and every preset
// written into it are removed at the end (by the system's names: the framework's own removal
// leaves a file whose name is not UTF-8, and so the folder).
struct TemporaryPresetFolders
{
    juce::File root = makeScratchFolder ("meridane-presets-");
    juce::File applicationData = root.getChildFile ("config");
    juce::File documents = root.getChildFile ("Documents");

    TemporaryPresetFolders() { root.createDirectory(); }
    ~TemporaryPresetFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all (root.getFullPathName().toStdString(), ignored);
    }

    juce::File presetFolder() const { return PresetFiles::presetFolderIn (applicationData); }
    juce::File userDefaultFile() const { return presetFolder().getChildFile ("User Default.tlqp"); }
    juce::File factoryFile() const { return presetFolder().getChildFile ("Vocal").getChildFile ("Vocal Chain.tlqp"); }

private:
    PlatformFolders::ScopedOverride redirect { applicationData, documents };
};

// File dialogs that open nowhere: a test sees each request and answers it when it likes. A dialog
// whose owner has let go of it is closed, and answers nothing.
struct FakeFileDialogs
{
    struct Pending
    {
        PresetDialogs::Completion completion;
        bool closed = false;
    };

    std::vector<PresetDialogs::Request> requests;
    std::deque<std::shared_ptr<Pending>> open;   // not answered yet, oldest first (closed ones too)

    FakeFileDialogs()
    {
        PresetDialogs::setLauncherForTesting ([this] (const PresetDialogs::Request& request, PresetDialogs::Completion completion)
                                                  -> std::unique_ptr<PresetDialogs::Dialog>
        {
            struct Handle final : PresetDialogs::Dialog
            {
                std::shared_ptr<Pending> dialog;
                ~Handle() override { dialog->closed = true; }
            };

            requests.push_back (request);
            auto handle = std::make_unique<Handle>();
            handle->dialog = std::make_shared<Pending> (Pending { std::move (completion) });
            open.push_back (handle->dialog);
            return handle;
        });
    }

    ~FakeFileDialogs() { PresetDialogs::setLauncherForTesting ({}); }

    // Answers the oldest dialog not answered yet with this file (an invalid File cancels it), as
    // the user would, unless its owner has closed it.
    void answer (const juce::File& chosen) { give ({ chosen }); }

    // Answers it as the desktop's dialog does when the chosen name is not UTF-8: nothing chosen.
    void answerNameNotUtf8() { give ({ {}, true }); }

    void give (const PresetDialogs::Answer& given)
    {
        const auto dialog = open.front();
        open.pop_front();
        if (! dialog->closed)
            dialog->completion (given);
    }

    size_t stillOpen() const
    {
        return (size_t) std::count_if (open.begin(), open.end(), [] (const auto& d) { return ! d->closed; });
    }
};

inline float rawValue (MeridaneProcessor& processor, const juce::String& id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// Sets a parameter in its own units, as the editor does (host notified, listeners called).
inline void setPlainValue (MeridaneProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// Sets parameters without the link rules reacting, as a state load does.
inline void setPlainValuesQuietly (MeridaneProcessor& processor, const std::vector<std::pair<juce::String, float>>& values)
{
    processor.isLoadingState = true;
    for (const auto& [id, value] : values)
        setPlainValue (processor, id, value);
    processor.isLoadingState = false;
}

// Every parameter's plain value, by ID, in the processor's order.
inline std::vector<std::pair<juce::String, float>> allPlainValues (MeridaneProcessor& processor)
{
    std::vector<std::pair<juce::String, float>> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values.emplace_back (ranged->paramID, rawValue (processor, ranged->paramID));
    return values;
}

inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, "\r\n");
}

inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
