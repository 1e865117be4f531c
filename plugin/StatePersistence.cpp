#include "plugin/MeridaneProcessor.h"
#include "plugin/StateDocument.h"

#include <algorithm>
#include <array>

std::atomic<bool> proWarningShown { false };

namespace
{
    const juce::Identifier muteKeys[] { "muteExpansion", "muteLfo", "muteHyst", "muteBloom", "muteClipCh", "muteClipSym" };

    template <typename Processor>
    auto muteFlagsOf (Processor& p)
    {
        return std::array { &p.muteExpansion, &p.muteLfo, &p.muteHyst, &p.muteBloom, &p.muteClipCh, &p.muteClipSym };
    }
}

void MeridaneProcessor::removeLegacyStateEntries (juce::ValueTree& tree)
{
    static const juce::Identifier legacyChildren[] { "hybridMode", "professionalMode", "bypassMasterLink", "standardMode" };

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto type = tree.getChild (i).getType();
        if (std::find (std::begin (legacyChildren), std::end (legacyChildren), type) != std::end (legacyChildren))
            tree.removeChild (i, nullptr);
    }

    tree.removeProperty ("professionalWarningShown", nullptr);
    tree.removeProperty ("useFiLMHybrid", nullptr);
}

void MeridaneProcessor::readMuteFlags (const juce::ValueTree& tree)
{
    const auto flags = muteFlagsOf (*this);
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i]->exchange (StateDocument::readBool (tree, muteKeys[i], false));

    muteFlagsChanged.exchange (true);
}

void MeridaneProcessor::writeMuteFlags (juce::ValueTree& tree) const
{
    const auto flags = muteFlagsOf (*this);
    for (size_t i = 0; i < flags.size(); ++i)
        tree.setProperty (muteKeys[i], flags[i]->load(), nullptr);
}

void MeridaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::SpinLock::ScopedLockType lock (stateLock);

    // The copy is made under the parameter tree's own lock; the live tree is never changed here.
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
    state.setProperty ("proWarningShown", proWarningShown.load(), nullptr);
    state.setProperty ("useOpenGL", useOpenGL.load(), nullptr);
    writeMuteFlags (state);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MeridaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    using namespace StateDocument;

    const juce::SpinLock::ScopedLockType lock (stateLock);

    auto state = stateTreeFrom (parseHostState (data, sizeInBytes).get());
    if (! state.isValid())
        return;

    removeLegacyStateEntries (state);

    // The options the chain reads belong to the load as much as the parameters.
    const WholeStateLoads::Scope load (wholeStateLoads);
    row2Expanded.exchange (readBool (state, "row2Expanded", false));
    editorScale.exchange (readInt (state, "editorScale", 100, minEditorScale, maxEditorScale));
    helpMode.exchange (readBool (state, "helpMode", true));
    refLevel.exchange (readInt (state, "refLevel", 1, minRefLevel, maxRefLevel));
    proPlusEnabled.exchange (readBool (state, "proPlusEnabled", false));
    editWhileBypassed.exchange (readBool (state, "editWhileBypassed", false));
    showValues.exchange (readBool (state, "showValues", false));
    bounceAutoOS.exchange (readBool (state, "bounceAutoOS", false));
    bounceModel.exchange (readInt (state, "bounceModel", 0, minBounceModel, maxBounceModel));
    clipBiasMode.exchange (readBool (state, "clipBiasMode", false));
    proWarningShown.exchange (readBool (state, "proWarningShown", false));
    useOpenGL.exchange (readBool (state, "useOpenGL", true));
    readMuteFlags (state);

    replaceWholeState (state);
}
