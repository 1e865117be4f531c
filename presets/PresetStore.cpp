#include "plugin/MeridaneProcessor.h"
#include "plugin/StateDocument.h"
#include "presets/FactoryPresets.h"
#include "presets/PlatformFolders.h"
#include "presets/PresetFiles.h"
#include "presets/PresetOptions.h"

juce::File MeridaneProcessor::getPresetFolder()
{
    return PresetFiles::presetFolderIn (PlatformFolders::applicationData());
}

juce::File MeridaneProcessor::getUserDefaultPresetFile()
{
    const auto folder = getPresetFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (PresetFiles::userDefaultFileName);
}

void MeridaneProcessor::saveUserDefaultPreset()
{
    const auto file = getUserDefaultPresetFile();
    if (file == juce::File())
        return;

    auto tree = parameters.copyState();
    PresetOptions::write (*this, tree);
    tree.setProperty ("userDefaultVersion", PresetFiles::userDefaultVersion, nullptr);

    if (const auto xml = tree.createXml())
    {
        file.getParentDirectory().createDirectory();
        PresetFiles::write (*xml, file);
    }
}

void MeridaneProcessor::loadUserDefaultPreset()
{
    using namespace StateDocument;

    const auto file = getUserDefaultPresetFile();
    if (file == juce::File())
        return;

    file.getParentDirectory().createDirectory();

    if (! file.existsAsFile())
    {
        saveUserDefaultPreset();
        return;
    }

    // A file we cannot read is the user's, not ours to replace.
    auto tree = stateTreeFrom (PresetFiles::read (file).get());
    if (! tree.isValid())
        return;

    if (static_cast<int> (tree.getProperty ("userDefaultVersion", 0)) < PresetFiles::userDefaultVersion)
    {
        saveUserDefaultPreset();
        return;
    }

    removeLegacyStateEntries (tree);

    refLevel.exchange (readInt (tree, "refLevel", 1, minRefLevel, maxRefLevel));
    proPlusEnabled.exchange (readBool (tree, "proPlusEnabled", false));
    readMuteFlags (tree);

    replaceWholeState (tree);
}

void MeridaneProcessor::createFactoryPresetFiles()
{
    const auto folder = getPresetFolder();
    if (folder == juce::File())
        return;

    const auto file = folder.getChildFile (PresetFiles::factoryFolderName).getChildFile (PresetFiles::factoryFileName);
    if (file.existsAsFile())
        return;

    file.getParentDirectory().createDirectory();

    auto tree = parameters.copyState();

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto child = tree.getChildWithProperty ("id", ranged->paramID); child.isValid())
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);

    for (const auto& [id, value] : getVocalChainValues())
        if (auto child = tree.getChildWithProperty ("id", juce::String (id)); child.isValid())
            child.setProperty ("value", value, nullptr);

    if (const auto xml = tree.createXml())
        PresetFiles::write (*xml, file);
}

void MeridaneProcessor::loadPresetFile (const juce::File& file)
{
    using namespace StateDocument;

    auto tree = stateTreeFrom (PresetFiles::read (file).get());
    if (! tree.isValid())
        return;

    removeLegacyStateEntries (tree);
    PresetOptions::read (*this, tree);
    readMuteFlags (tree);

    // The model mode is the user's choice of machine, not part of a sound: it stays (and never
    // passes through the preset's mode on the way).
    replaceWholeState (tree, { "modelMode" });

    (abUsesB.load() ? slotB : slotA) = parameters.copyState();
}
