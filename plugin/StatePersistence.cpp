#include "plugin/MeridaneProcessor.h"

#include <cmath>

namespace
{
    // A saved value that is not a finite number is dropped, so the parameter keeps its default.
    void dropNonFiniteParameterValues (juce::ValueTree& state)
    {
        for (int i = state.getNumChildren(); --i >= 0;)
        {
            auto child = state.getChild (i);
            if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
                continue;

            const auto value = static_cast<double> (child.getProperty ("value"));
            if (! std::isfinite (value))
                state.removeChild (i, nullptr);
        }
    }
}

void MeridaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::SpinLock::ScopedLockType lock (stateLock);

    auto state = parameters.copyState();
    state.setProperty ("row2Expanded", row2Expanded.load(), nullptr);
    state.setProperty ("editorScale", editorScale.load(), nullptr);
    state.setProperty ("helpMode", helpMode.load(), nullptr);
    state.setProperty ("refLevel", refLevel.load(), nullptr);
    state.setProperty ("proPlusEnabled", proPlusEnabled.load(), nullptr);
    state.setProperty ("editWhileBypassed", editWhileBypassed.load(), nullptr);
    state.setProperty ("showValues", showValues.load(), nullptr);
    state.setProperty ("bounceAutoOS", bounceAutoOS.load(), nullptr);
    state.setProperty ("bounceModel", bounceModel.load(), nullptr);
    state.setProperty ("clipBiasMode", clipBiasMode.load(), nullptr);
    state.setProperty ("useOpenGL", useOpenGL.load(), nullptr);
    state.setProperty ("muteExpansion", muteExpansion.load(), nullptr);
    state.setProperty ("muteLfo", muteLfo.load(), nullptr);
    state.setProperty ("muteHyst", muteHyst.load(), nullptr);
    state.setProperty ("muteBloom", muteBloom.load(), nullptr);
    state.setProperty ("muteClipCh", muteClipCh.load(), nullptr);
    state.setProperty ("muteClipSym", muteClipSym.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MeridaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::SpinLock::ScopedLockType lock (stateLock);

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    dropNonFiniteParameterValues (state);

    auto readBool = [&state] (const char* key, bool fallback) { return static_cast<bool> (state.getProperty (key, fallback)); };
    auto readInt = [&state] (const char* key, int fallback, int low, int high)
    {
        return juce::jlimit (low, high, static_cast<int> (state.getProperty (key, fallback)));
    };

    row2Expanded = readBool ("row2Expanded", false);
    editorScale = readInt ("editorScale", 100, 75, 150);
    helpMode = readBool ("helpMode", true);
    refLevel = readInt ("refLevel", 1, 0, 1);
    proPlusEnabled = readBool ("proPlusEnabled", false);
    editWhileBypassed = readBool ("editWhileBypassed", false);
    showValues = readBool ("showValues", false);
    bounceAutoOS = readBool ("bounceAutoOS", false);
    bounceModel = readInt ("bounceModel", 0, 0, 6);
    clipBiasMode = readBool ("clipBiasMode", false);
    useOpenGL = readBool ("useOpenGL", true);
    muteExpansion = readBool ("muteExpansion", false);
    muteLfo = readBool ("muteLfo", false);
    muteHyst = readBool ("muteHyst", false);
    muteBloom = readBool ("muteBloom", false);
    muteClipCh = readBool ("muteClipCh", false);
    muteClipSym = readBool ("muteClipSym", false);
    muteFlagsChanged = true;

    isLoadingState = true;
    parameters.replaceState (state);
    isLoadingState = false;
    undoManager.clearUndoHistory();
}
