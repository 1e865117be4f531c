#include "plugin/MeridaneProcessor.h"
#include "plugin/StateDocument.h"

#include <utility>
#include <vector>

namespace
{
    const juce::Identifier idKey ("id"), valueKey ("value");

    // The child the framework connects a parameter to: the last one whose "id" names it.
    juce::ValueTree entryFor (const juce::ValueTree& tree, const juce::String& parameterId)
    {
        for (int i = tree.getNumChildren(); --i >= 0;)
            if (const auto child = tree.getChild (i); child.getProperty (idKey).toString() == parameterId)
                return child;

        return {};
    }

    // The framework connects a parameter to any child whose "id" names it, whatever the child's
    // type, and to the last of several. Only PARAM children are entries of the state document, one
    // per parameter: any other child that names a parameter goes, and so do the earlier ones of
    // several PARAM entries for one parameter, so that what is saved again is what was applied.
    void keepOneEntryPerParameter (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
    {
        const juce::Identifier entryType (StateDocument::parameterType);
        juce::StringArray seen;

        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            const auto child = tree.getChild (i);
            const auto id = child.getProperty (idKey).toString();
            if (parameters.getParameter (id) == nullptr)
                continue;

            if (! child.hasType (entryType) || seen.contains (id))
                tree.removeChild (i, nullptr);
            else
                seen.add (id);
        }
    }
}

void MeridaneProcessor::replaceWholeState (juce::ValueTree tree, const juce::StringArray& kept)
{
    const WholeStateLoads::Scope load (wholeStateLoads);
    keepOneEntryPerParameter (tree, parameters);

    for (const auto& id : kept)
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        auto entry = entryFor (tree, id);
        if (! entry.isValid())
        {
            entry = juce::ValueTree (StateDocument::parameterType);
            entry.setProperty (idKey, id, nullptr);
            tree.appendChild (entry, nullptr);
        }
        entry.setProperty (valueKey, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
    }

    // Each parameter's value from the document as it came (the framework adds entries of its own
    // while it replaces the tree), converted as the framework converts it.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> targets;
    for (auto* p : getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto fallback = parameter->convertFrom0to1 (parameter->getDefaultValue());
            const auto entry = entryFor (tree, parameter->paramID);
            const auto plain = entry.isValid() ? static_cast<float> (entry.getProperty (valueKey, fallback)) : fallback;
            targets.emplace_back (parameter, parameter->convertTo0to1 (plain));
        }

    isLoadingState.exchange (true);

    // Under the tree's lock; clears the undo history.
    parameters.replaceState (tree);

    for (const auto& [parameter, normalised] : targets)
        if (parameter->getValue() != normalised)
            parameter->setValueNotifyingHost (normalised);

    // Every entry names its value, also those the framework added for parameters the document
    // lacked: it leaves the value out where the parameter already held it, and a state saved from
    // such a tree would otherwise leave that parameter to whatever default a later version has.
    for (const auto& target : targets)
        if (auto entry = entryFor (tree, target.first->paramID); entry.isValid() && ! entry.hasProperty (valueKey))
            entry.setProperty (valueKey, target.first->convertFrom0to1 (target.first->getValue()), nullptr);

    // What the parameters now hold goes into the live tree at once; left to the tree's timer, it
    // would arrive later as an edit the user could undo.
    parameters.copyState();
    undoManager.clearUndoHistory();

    isLoadingState.exchange (false);

    applyLinkedBypasses();
}
