// What the preset menu costs with a large preset folder. The menu is built from the folder at
// every opening; the preset box is filled when the editor opens and again after each save. The
// folders: an empty one, many presets in the preset folder itself, the same with a symbolic link
// inside it that points back at the folder, 400 sub-folders of 2,001 presets each (800,400 files,
// far past the menu's bound of 10,000 entries; making them takes a minute), and a million presets
// in one folder (fifty times the names a folder is read up to; as long to make). Each folder is
// made once per run, on its first use, and removed when the run ends. Needs a display
// (tools/with-display.sh starts a virtual one).
#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"
#include "presets/PlatformFolders.h"
#include "presets/PresetFiles.h"
#include "tests/EditorTestSupport.h"
#include "tools/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    bool displayReady()
    {
        static const bool ready = []
        {
            setenv ("MERIDANE_NO_UPDATE_CHECK", "1", 1);
            prepareVirtualDisplay();
            // Kept for the life of the process: the framework's singletons must outlive everything.
            static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
            juce::ignoreUnused (initialiser);
            return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
        }();
        return ready;
    }

    // A scratch application-data folder whose preset folder holds `count` empty preset files (or,
    // with `subFolders`, that many sub-folders of `count` each), and, when asked, a link named
    // "Loop" to the preset folder itself.
    struct LargePresetFolder
    {
        juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("meridane-preset-bench-", "", false);
        juce::File applicationData = root.getChildFile ("config");
        juce::File presets = PresetFiles::presetFolderIn (applicationData);

        LargePresetFolder (int count, bool loop, int subFolders)
        {
            presets.createDirectory();

            auto fill = [count] (const juce::File& folder)
            {
                for (int i = 0; i < count; ++i)
                {
                    const auto path = folder.getChildFile ("Preset " + juce::String (i).paddedLeft ('0', 5) + ".tlqp").getFullPathName();
                    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    if (fd >= 0)
                        ::close (fd);
                }
            };

            if (subFolders == 0)
                fill (presets);

            for (int f = 0; f < subFolders; ++f)
            {
                const auto folder = presets.getChildFile ("Folder " + juce::String (f).paddedLeft ('0', 3));
                folder.createDirectory();
                fill (folder);
            }

            if (loop)
                (void) ::symlink (presets.getFullPathName().toRawUTF8(), presets.getChildFile ("Loop").getFullPathName().toRawUTF8());
        }

        ~LargePresetFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all (root.getFullPathName().toStdString(), ignored);
        }
    };

    // The benchmark runs its function more than once to settle the number of iterations: each
    // folder is made once and kept to the end of the run.
    std::shared_ptr<LargePresetFolder> folderFor (int count, bool loop, int subFolders)
    {
        static std::map<std::tuple<int, bool, int>, std::shared_ptr<LargePresetFolder>> made;
        auto& folder = made[{ count, loop, subFolders }];
        if (folder == nullptr)
            folder = std::make_shared<LargePresetFolder> (count, loop, subFolders);
        return folder;
    }

    struct OpenEditor
    {
        std::shared_ptr<LargePresetFolder> folder;
        PlatformFolders::ScopedOverride redirect { folder->applicationData };
        std::unique_ptr<MeridaneProcessor> processor = std::make_unique<MeridaneProcessor>();
        std::unique_ptr<MeridaneEditor> editor;

        OpenEditor (int count, bool loop, int subFolders) : folder (folderFor (count, loop, subFolders))
        {
            processor->useOpenGL = false;
            editor = std::make_unique<MeridaneEditor> (*processor);
            editor->stopTimer();
        }

        ~OpenEditor()
        {
            editor.reset();
            processor.reset();
        }
    };

    // The editor over the benchmark's folder (its arguments: how many presets, and whether a link
    // loops back), or nothing, with the benchmark marked, when there is no display.
    std::unique_ptr<OpenEditor> openEditorFor (benchmark::State& state)
    {
        if (! displayReady())
        {
            state.SkipWithError ("no display");
            return nullptr;
        }

        return std::make_unique<OpenEditor> ((int) state.range (0), state.range (1) != 0, (int) state.range (2));
    }

    // One opening of the preset menu: built from the folder, then shown below the box.
    void presetMenuOpen (benchmark::State& state)
    {
        const auto open = openEditorFor (state);
        if (open == nullptr)
            return;

        EditorTestAccess e (*open->editor);

        for (auto _ : state)
        {
            e.togglePresetMenu();

            state.PauseTiming();
            benchmark::DoNotOptimize (e.presetPanel().getItems().size());
            e.presetPanel().dismiss();
            state.ResumeTiming();
        }

        state.counters["rows"] = (double) e.presetPanel().getItems().size();
    }

    // The preset box filled from the folder, as when the editor opens or a preset was saved.
    void presetBoxRefresh (benchmark::State& state)
    {
        const auto open = openEditorFor (state);
        if (open == nullptr)
            return;

        EditorTestAccess e (*open->editor);

        for (auto _ : state)
        {
            e.refreshPresetBox();
            benchmark::DoNotOptimize (e.userPresetFiles().size());
        }

        state.counters["files"] = (double) e.userPresetFiles().size();
    }
}

// 1,500 presets fit in one menu level; 10,000 do not, and 2,000 of them are listed. Of 400
// sub-folders of 2,001, the menu lists its bound: the first five folders, up to 10,000 entries.
// Of a million, the first 20,000 names read, and 2,000 of those.
BENCHMARK (presetMenuOpen)->ArgNames ({ "presets", "loop", "folders" })->Args ({ 0, 0, 0 })->Args ({ 1500, 0, 0 })
    ->Args ({ 10000, 0, 0 })->Args ({ 10000, 1, 0 })->Args ({ 2001, 0, 400 })->Args ({ 1000000, 0, 0 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (presetBoxRefresh)->ArgNames ({ "presets", "loop", "folders" })->Args ({ 0, 0, 0 })->Args ({ 1500, 0, 0 })
    ->Args ({ 10000, 0, 0 })->Args ({ 10000, 1, 0 })->Args ({ 2001, 0, 400 })->Args ({ 1000000, 0, 0 })
    ->Unit (benchmark::kMillisecond);
