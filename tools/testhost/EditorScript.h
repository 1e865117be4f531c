#pragma once

#include "HostLoopDescriptors.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// One instance of the plug-in with its window, as the editor command keeps them and a script
// drives them.
class ScriptedPlugin
{
public:
    virtual ~ScriptedPlugin() = default;

    virtual juce::AudioPluginInstance* instance() = 0; // null once released
    virtual juce::Component* window() = 0;             // null once closed
    // What the display shows of the window.
    virtual juce::Image grabWindow() = 0;
    // As a DAW closes a plug-in's window: the instance stays.
    virtual void closeWindow() = 0;
    // As a DAW removes a plug-in: its audio stops, its window closes and the instance goes.
    virtual void release() = 0;
};

// Plays the editor command's script (see HostOptions::editorScript) into the plug-ins' open
// windows (a step starting "@N" into the Nth's, any other into the first's) and adds, per step,
// what a user sees, what that instance's processor holds and how many descriptors the plug-in
// holds on the host's run loop (beyond hostLoop's own) to result["steps"]; withDocuments adds the
// plug-in's saved document to each step. False on a step it cannot take.
bool runEditorScript (const juce::String& script, const std::vector<ScriptedPlugin*>& plugins,
                      const HostLoopDescriptors& hostLoop, bool withDocuments, juce::DynamicObject& result);
