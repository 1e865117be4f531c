/*
 * Builds the preset and LPF-scale options panels afresh at each opening, from the box's current
 * selection, the factory table and a new scan of the preset folder, and carries out the row
 * picked. User files are listed only under the ids fillPresetBox gave them in userPresetFiles.
 * loadChosenPreset does the loading: on failure it puts the box back on shownPresetId and shows
 * the reason, and on success showChosenPreset records the id in both the box and shownPresetId.
 * applyPresetBoxSelection does the same for a choice made in the box's own list.
 */
#include "editor/LpfScaleChoices.h"
#include "editor/MeridaneEditor.h"
#include "editor/PresetBoxItems.h"
#include "editor/PresetFailureMessages.h"
#include "plugin/MeridaneProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetListing.h"

#include <unordered_map>

// The drop-downs under the preset box and the LPF-scale box, and what the preset box does when
// its own list picks a preset. The preset menu uses the box's ids, so the box can show what was
// chosen.

namespace
{
    using Item = OptionsPanel::Item;

    // Rows in the same radio group show a single tick; key places the row in the submenu of that
    // key, and an empty key puts it at the top level.
    Item radioRow (const juce::String& text, bool checked, int group, const juce::String& key, std::function<void()> action)
    {
        Item item;
        item.text = text;
        item.kind = OptionsPanel::Radio;
        item.checked = checked;
        item.radioGroup = group;
        item.key = key;
        item.action = std::move (action);
        return item;
    }

    std::vector<std::pair<juce::String, float>> factoryValues (int index)
    {
        std::vector<std::pair<juce::String, float>> values;
        // An index outside the table gives an empty list, the same list onFactoryDefaultItem
        // passes.
        const auto presets = getFactoryPresets();

        if (index >= 0 && index < (int) presets.size())
            for (const auto& [id, value] : presets[(size_t) index].values)
                values.emplace_back (id, value);

        return values;
    }

    // Paths compare exactly, as the file system does (and as juce::File's == does here).
    struct PathHash
    {
        // Equal strings give equal hashes; the map compares keys with String's exact equality.
        size_t operator() (const juce::String& path) const noexcept { return (size_t) path.hashCode64(); }
    };

    constexpr int presetRadioGroup = 500;
    constexpr int lpfScaleRadioGroup = 600;
}

void MeridaneEditor::showPanelBelow (OptionsPanel& panel, const juce::Component& box)
{
    // The factor is 1/1078, so the panel's scale is the editor's width over 1078 (1078 gives 1.0,
    // 539 gives 0.5).
    panel.scale = (float) getWidth() * 0.0009276438f;
    // The width is stored in base units, so a 200-pixel box at scale 0.5 gives 400 and the scaled
    // panel matches the box's width.
    panel.preferredWidth = (float) box.getWidth() / panel.scale;
    panel.showAt (box.getRight(), box.getBottom() + juce::roundToInt (4.0f * panel.scale), getHeight());
}

void MeridaneEditor::togglePresetMenu()
{
    // A second press on the box closes the open panel.
    if (presetPanel.isVisible())
    {
        presetPanel.dismiss();
        return;
    }

    settingsPanel.dismiss();
    // Rebuilt at every opening, so the rows match the folder and the selection as they are now.
    buildPresetMenu();
    showPanelBelow (presetPanel, presetBox);
}

void MeridaneEditor::toggleLpfScaleMenu()
{
    if (lpfScalePanel.isVisible())
    {
        lpfScalePanel.dismiss();
        return;
    }

    settingsPanel.dismiss();
    presetPanel.dismiss();
    buildLpfScaleMenu();
    showPanelBelow (lpfScalePanel, lpfScaleBox);
}

void MeridaneEditor::buildPresetMenu()
{
    presetPanel.clearItems();
    // The box's selected id decides which row carries the tick.
    const int current = presetBox.getSelectedId();

    presetPanel.addItem (radioRow ("User Default", current == 1000, presetRadioGroup, {}, [this] { onUserDefaultItem(); }));
    presetPanel.addItem (radioRow ("Factory Default", current == 1, presetRadioGroup, {}, [this] { onFactoryDefaultItem(); }));

    const auto factory = getFactoryPresets();
    if (! factory.empty())
    {
        presetPanel.addSeparator();
        presetPanel.addSubmenu ("Factory", "factory");

        for (int i = 0; i < (int) factory.size(); ++i)
        {
            // The same id as the box's factory item, so the tick and the box stay in step.
            const int id = i + 2;
            presetPanel.addItem (radioRow (juce::String::fromUTF8 (factory[(size_t) i].name), id == current, presetRadioGroup,
                                           "factory", [this, i, id] { onFactoryPresetItem (i, id); }));
        }
    }

    const auto listing = PresetListing::scan (MeridaneProcessor::getPresetFolder());

    bool userEntryAdded = false;
    auto separatorOnce = [this, &userEntryAdded]
    {
        if (! userEntryAdded)
            presetPanel.addSeparator();
        userEntryAdded = true;
    };

    // A file is listed only when the box lists it too, under the same id: one look-up per file.
    std::unordered_map<juce::String, int, PathHash> idsByPath;
    // Entry i of userPresetFiles maps to id 1001 + i, the id fillPresetBox gave it.
    idsByPath.reserve (userPresetFiles.size());
    for (size_t i = 0; i < userPresetFiles.size(); ++i)
        idsByPath.emplace (userPresetFiles[i].getFullPathName(), 1001 + (int) i);

    auto addFileRow = [this, &idsByPath, current] (const juce::File& file, const juce::String& key)
    {
        const auto found = idsByPath.find (file.getFullPathName());
        const auto name = presetDisplayName (file);
        // A file added since the box was filled, or one whose display name is empty, has no row,
        // so every row's id exists in the box.
        if (found == idsByPath.end() || name.isEmpty())
            return;

        const int id = found->second;
        presetPanel.addItem (radioRow (name, id == current, presetRadioGroup, key, [this, file, id] { onUserPresetItem (file, id); }));
    };

    auto addNote = [this] (size_t notListed, bool readWhole, const juce::String& key)
    {
        if (! hasEntriesNotListed (notListed, readWhole))
            return;

        Item note;
        note.text = notListedNote (notListed, readWhole);
        note.enabled = false;
        note.key = key;
        presetPanel.addItem (std::move (note));
    };

    for (const auto& subFolder : listing.subFolders)
    {
        separatorOnce();
        // Each sub-folder's rows share the key of its submenu.
        const auto key = "user_" + subFolder.name;
        presetPanel.addSubmenu (subFolder.name, key);

        for (const auto& file : subFolder.files)
            addFileRow (file, key);

        addNote (subFolder.filesNotListed, subFolder.readWhole, key);
    }

    for (const auto& file : listing.rootFiles)
    {
        separatorOnce();
        addFileRow (file, {});
    }

    // The root level's note comes last, after all its files, and only when hasEntriesNotListed
    // holds.
    addNote (listing.entriesNotListed, listing.readWhole, {});
}

void MeridaneEditor::buildLpfScaleMenu()
{
    lpfScalePanel.clearItems();

    // Only the scales the host rate lets take effect can be chosen (the low-pass runs at the host
    // rate, whatever the oversampling); the tick is on the scale that holds.
    const int allowed = processorRef.maxLpfScaleIndex.load();
    const int held = LpfScaleChoices::heldIndex (rawValue (rawLpfScale), allowed);

    for (int i = 0; i < LpfScaleChoices::count; ++i)
    {
        auto row = radioRow (LpfScaleChoices::text (i), i == held, lpfScaleRadioGroup, {}, [this, i] { onLpfScaleItem (i); });
        // Scales above the allowed index are still listed but cannot be chosen.
        row.enabled = i <= allowed;
        lpfScalePanel.addItem (std::move (row));
    }
}

void MeridaneEditor::onUserDefaultItem()
{
    loadChosenPreset (MeridaneProcessor::getUserDefaultPresetFile(), 1000);
}

void MeridaneEditor::onFactoryDefaultItem()
{
    // An empty value list loads the factory default.
    processorRef.applyFactoryPreset ({});
    showChosenPreset (1);
}

void MeridaneEditor::onFactoryPresetItem (int index, int id)
{
    processorRef.applyFactoryPreset (factoryValues (index));
    showChosenPreset (id);
}

void MeridaneEditor::onUserPresetItem (const juce::File& file, int id)
{
    loadChosenPreset (file, id);
}

// A file listed a moment ago may have gone or changed since; the user asked for it, so is told.
bool MeridaneEditor::loadChosenPreset (const juce::File& file, int id)
{
    const auto result = processorRef.loadPresetFile (file);
    if (! result.succeeded())
    {
        // The box goes back, without notification, to the last preset that took effect, so no
        // change callback runs for this reset.
        presetBox.setSelectedId (shownPresetId, juce::dontSendNotification);
        showPresetFailure ("Load Preset", loadFailureMessage (result, file));
        return false;
    }

    showChosenPreset (id);
    return true;
}

void MeridaneEditor::showChosenPreset (int id)
{
    presetBox.setSelectedId (id, juce::dontSendNotification);
    shownPresetId = id;
}

void MeridaneEditor::onLpfScaleItem (int index)
{
    if (auto* parameter = processorRef.getValueTreeState().getParameter ("lpfScale"))
    {
        parameter->beginChangeGesture();
        // The normalised value is index × 0.5: index 0 gives 0.0 and index 1 gives 0.5. The begin
        // and end gesture calls bracket the change so the host sees it as a single edit.
        parameter->setValueNotifyingHost ((float) index * 0.5f);
        parameter->endChangeGesture();
    }
}

void MeridaneEditor::applyPresetBoxSelection()
{
    const int id = presetBox.getSelectedId();

    // Id 0 (nothing selected) and negative ids do nothing.
    if (id < 1)
        return;

    if (id == 1000)
    {
        if (! loadChosenPreset (MeridaneProcessor::getUserDefaultPresetFile(), id))
            return;
    }
    else if (id < 1000)
    {
        // Ids 1 to 999 are factory ids: 1 gives index −1 and so the empty value list, and 2
        // onwards give factory presets 0 onwards.
        processorRef.applyFactoryPreset (factoryValues (id - 2));
        showChosenPreset (id);
    }
    else if (const auto i = (size_t) (id - 1001); i < userPresetFiles.size())
    {
        if (! loadChosenPreset (userPresetFiles[i], id))
            return;
    }

    // Reached after a factory preset is applied or a file loads; a failed load returns before
    // this.
    presetPopupPending = true;
}
