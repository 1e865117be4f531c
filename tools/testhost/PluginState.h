#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's own state block, as the plug-in writes and reads it, inside the state a VST3 host
// keeps for it. Lets tests hand a plug-in exactly the bytes they mean (an older version's state, a
// damaged one) and read back exactly what it saved.
namespace PluginState
{
    // A state block around XML text, as the framework's copyXmlToBinary lays it out; the text is
    // taken as it is, well-formed or not.
    juce::MemoryBlock wrapXmlText (const juce::MemoryBlock& text);

    // Gives the plug-in this block of its own, the way a host restores a project.
    void load (juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginBlock);

    // The plug-in's saved state document, by the state document's names: its root tag (as the
    // plug-in reads it), root options and every PARAM's value by ID, and how many other elements
    // and attributes it holds ("otherNames"); void when the plug-in saved no readable document.
    juce::var describe (juce::AudioPluginInstance& instance);
}
