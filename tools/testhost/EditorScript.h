#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Plays the editor command's script (see HostOptions::editorScript) into the plug-in's open
// window and adds, per step, what a user sees and what the processor holds to result["steps"].
// grabWindow reads back the window's picture from the display; closeWindow closes the plug-in's
// window as a DAW does (the "close" step; only "wait" may follow it); withDocuments adds the
// plug-in's saved document to each step. False on a step it cannot take.
bool runEditorScript (const juce::String& script, juce::AudioPluginInstance& instance, juce::Component& window,
                      const std::function<juce::Image()>& grabWindow, const std::function<void()>& closeWindow,
                      bool withDocuments, juce::DynamicObject& result);
