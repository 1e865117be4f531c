#include "editor/PresetBoxItems.h"

#include "editor/Branding.h"

void sortPresetPaths (juce::Array<juce::File>& files)
{
    // By full path without regard to case; paths that differ only in case keep a fixed order.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const int folded = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return folded != 0 ? folded < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });
}

juce::Array<juce::File> presetFilesIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + Branding::presetExtension);
    sortPresetPaths (files);
    return files;
}

juce::Array<juce::File> presetSubFolders (const juce::File& folder)
{
    auto folders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    sortPresetPaths (folders);
    return folders;
}

juce::String presetDisplayName (const juce::File& file)
{
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

std::vector<juce::File> fillPresetBox (juce::ComboBox& box, const PresetSources& sources)
{
    box.clear (juce::dontSendNotification);
    box.addItem ("User Default", 1000);
    box.addItem ("Factory Default", 1);

    if (! sources.factoryNames.isEmpty())
    {
        box.addSeparator();
        juce::PopupMenu factory;
        for (int i = 0; i < sources.factoryNames.size(); ++i)
            factory.addItem (i + 2, sources.factoryNames[i]);
        box.getRootMenu()->addSubMenu ("Factory", factory);
    }

    std::vector<juce::File> userFiles;
    const auto& folder = sources.presetFolder;

    if (folder != juce::File() && folder.isDirectory())
    {
        bool separatorAdded = false;
        auto addSeparatorOnce = [&]
        {
            if (! separatorAdded)
                box.addSeparator();
            separatorAdded = true;
        };

        // A file whose name is empty (".tlqp") still takes its id, so ids match the preset menu's.
        auto takeId = [&] (const juce::File& file)
        {
            userFiles.push_back (file);
            return 1000 + (int) userFiles.size();
        };

        for (const auto& subFolder : presetSubFolders (folder))
        {
            const auto files = presetFilesIn (subFolder);
            if (files.isEmpty())
                continue;

            addSeparatorOnce();
            juce::PopupMenu submenu;

            for (const auto& file : files)
            {
                const int id = takeId (file);
                if (const auto name = presetDisplayName (file); name.isNotEmpty())
                    submenu.addItem (id, name);
            }

            box.getRootMenu()->addSubMenu (subFolder.getFileName(), submenu);
        }

        const auto userDefault = folder.getChildFile (Branding::userDefaultPresetFile);

        for (const auto& file : presetFilesIn (folder))
        {
            if (file == userDefault)
                continue;

            addSeparatorOnce();
            const int id = takeId (file);
            if (const auto name = presetDisplayName (file); name.isNotEmpty())
                box.addItem (name, id);
        }
    }

    box.setSelectedId (0, juce::dontSendNotification);
    return userFiles;
}
