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

OutsideFiles::WriteResult MeridaneProcessor::saveUserDefaultPreset()
{
    const auto file = getUserDefaultPresetFile();
    if (file == juce::File())
        return { OutsideFiles::WriteFailure::unusableName };

    auto tree = parameters.copyState();
    PresetOptions::write (*this, tree);
    tree.setProperty ("userDefaultVersion", PresetFiles::userDefaultVersion, nullptr);

    const auto xml = tree.createXml();
    if (xml == nullptr)
        return { OutsideFiles::WriteFailure::otherError };

    file.getParentDirectory().createDirectory();
    return PresetFiles::write (*xml, file);
}

void MeridaneProcessor::loadUserDefaultPreset()
{
    using namespace StateDocument;

    const auto file = getUserDefaultPresetFile();
    if (file == juce::File())
        return;

    file.getParentDirectory().createDirectory();

    // With no editor there is nobody to tell of a write that failed: the file stays as it was.
    if (! file.existsAsFile())
    {
        (void) saveUserDefaultPreset();
        return;
    }

    // A file we cannot read is the user's, not ours to replace.
    auto tree = stateTreeFrom (PresetFiles::read (file).get());
    if (! tree.isValid())
        return;

    if (static_cast<int> (tree.getProperty ("userDefaultVersion", 0)) < PresetFiles::userDefaultVersion)
    {
        (void) saveUserDefaultPreset();
        return;
    }

    removeLegacyStateEntries (tree);

    // The options the chain reads belong to the load as much as the parameters.
    const WholeStateLoads::Scope load (wholeStateLoads);
    refLevel.exchange (readInt (tree, "refLevel", 1, minRefLevel, maxRefLevel));
    proPlusEnabled.exchange (readBool (tree, "proPlusEnabled", false));
    readMuteFlags (tree);

    replaceWholeState (tree);
}

OutsideFiles::WriteResult MeridaneProcessor::createFactoryPresetFiles()
{
    const auto folder = getPresetFolder();
    if (folder == juce::File())
        return { OutsideFiles::WriteFailure::unusableName };

    const auto file = folder.getChildFile (PresetFiles::factoryFolderName).getChildFile (PresetFiles::factoryFileName);
    if (file.existsAsFile())
        return {};

    file.getParentDirectory().createDirectory();

    auto tree = parameters.copyState();

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto child = tree.getChildWithProperty ("id", ranged->paramID); child.isValid())
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);

    for (const auto& [id, value] : getVocalChainValues())
        if (auto child = tree.getChildWithProperty ("id", juce::String (id)); child.isValid())
            child.setProperty ("value", value, nullptr);

    const auto xml = tree.createXml();
    return xml != nullptr ? PresetFiles::write (*xml, file) : OutsideFiles::WriteResult { OutsideFiles::WriteFailure::otherError };
}

OutsideFiles::ReadResult MeridaneProcessor::loadPresetFile (const juce::File& file)
{
    using namespace StateDocument;

    OutsideFiles::ReadResult result;
    auto tree = stateTreeFrom (PresetFiles::read (file, &result).get());
    if (! tree.isValid())
        return result.succeeded() ? OutsideFiles::ReadResult { OutsideFiles::ReadFailure::otherRoot } : result;

    removeLegacyStateEntries (tree);

    const WholeStateLoads::Scope load (wholeStateLoads);
    PresetOptions::read (*this, tree);
    readMuteFlags (tree);

    // The model mode is the user's choice of machine, not part of a sound: it stays (and never
    // passes through the preset's mode on the way).
    replaceWholeState (tree, { "modelMode" });

    (abUsesB.load() ? slotB : slotA) = parameters.copyState();
    return result;
}
