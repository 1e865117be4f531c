/*
 * Builds the preset combo box's items and the text helpers the preset menu shares. The ids follow
 * one scheme: User Default 1000, Factory Default 1, factory preset i as i + 2, and user files 1001
 * onwards in listing order. The returned vector's index i matches id 1001 + i, so the caller can
 * turn a selected id back into a file.
 */
#include "editor/PresetBoxItems.h"

juce::String presetDisplayName (const juce::File& file)
{
    const auto name = file.getFileName();
    // With no dot, lastIndexOfChar gives -1 and the whole name is kept: "Warm.tlqp" gives "Warm",
    // "a.b.tlqp" gives "a.b", "notes" gives "notes".
    const int dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

juce::String notListedNote (size_t count, bool readWhole)
{
    // Read whole, the count is exact: 3 gives "3 more not listed".
    if (readWhole)
        return juce::String ((juce::int64) count) + " more not listed";

    // The names never read may be presets or not: what is known is a lower bound.
    return count > 0 ? juce::String ((juce::int64) count) + " or more not listed" : juce::String ("More not listed");
}

std::vector<juce::File> fillPresetBox (juce::ComboBox& box, const PresetSources& sources)
{
    // Cleared without notification, so refilling fires no selection change.
    box.clear (juce::dontSendNotification);
    box.addItem ("User Default", 1000);
    box.addItem ("Factory Default", 1);

    if (! sources.factoryNames.isEmpty())
    {
        box.addSeparator();
        juce::PopupMenu factory;
        // Id 1 belongs to Factory Default, so the first factory preset is 2.
        for (int i = 0; i < sources.factoryNames.size(); ++i)
            factory.addItem (i + 2, sources.factoryNames[i]);
        box.getRootMenu()->addSubMenu ("Factory", factory);
    }

    std::vector<juce::File> userFiles;
    const auto listing = PresetListing::scan (sources.presetFolder);

    bool separatorAdded = false;
    // Adds one separator before the first user entry, and none when the folder lists no entries.
    auto addSeparatorOnce = [&]
    {
        if (! separatorAdded)
            box.addSeparator();
        separatorAdded = true;
    };

    // A file whose name is empty (".tlqp") still takes its id, so ids match the preset menu's.
    auto takeId = [&] (const juce::File& file)
    {
        // The id is 1000 plus the size after the push, so the first file gets 1001 and entry i of
        // userFiles matches id 1001 + i.
        userFiles.push_back (file);
        return 1000 + (int) userFiles.size();
    };

    for (const auto& subFolder : listing.subFolders)
    {
        addSeparatorOnce();
        juce::PopupMenu submenu;

        for (const auto& file : subFolder.files)
        {
            const int id = takeId (file);
            if (const auto name = presetDisplayName (file); name.isNotEmpty())
                submenu.addItem (id, name);
        }

        // The note ends the sub-folder's submenu, after its files.
        if (hasEntriesNotListed (subFolder.filesNotListed, subFolder.readWhole))
            submenu.addSectionHeader (notListedNote (subFolder.filesNotListed, subFolder.readWhole));

        box.getRootMenu()->addSubMenu (subFolder.name, submenu);
    }

    for (const auto& file : listing.rootFiles)
    {
        addSeparatorOnce();
        const int id = takeId (file);
        if (const auto name = presetDisplayName (file); name.isNotEmpty())
            box.addItem (name, id);
    }

    if (hasEntriesNotListed (listing.entriesNotListed, listing.readWhole))
        box.addSectionHeading (notListedNote (listing.entriesNotListed, listing.readWhole));

    // Id 0 matches no item, so the box shows no selection.
    box.setSelectedId (0, juce::dontSendNotification);
    return userFiles;
}
