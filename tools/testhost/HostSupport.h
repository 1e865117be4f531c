#pragma once

#include "HostCommands.h"

#include <optional>

// What the host's commands share: loading the plug-in the way a DAW does, finding and listing its
// parameters, and printing.
namespace HostSupport
{
    void print (const juce::String& text);
    void printError (const juce::String& text);
    juce::String toJson (const juce::var& value);

    struct LoadedPlugin
    {
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    // The plug-in from options.bundle, described from options.pluginCache when that holds a
    // description (and written there after a scan when it is named but missing). A plug-in that
    // does not load is reported on the error stream; the command then ends with status 2.
    std::optional<LoadedPlugin> loadPlugin (const HostOptions& options);

    // A parameter by the plug-in's parameter ID or by the VST3 ID derived from it.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id);

    // Every parameter with its ID, name, range, value and flags, in the plug-in's order.
    juce::var describeParameters (juce::AudioPluginInstance& instance);

    // A plug-in tells the host of a changed latency from its message thread, as VST3 asks; a host
    // with a message loop hears of it before audio starts. Give those messages their turn.
    void deliverPendingMessages();

    // Runs the message loop for this long as a host's does: asleep until the next event. The
    // framework's own dispatch loop looks for one every millisecond, which would make a window at
    // rest look far busier than it is.
    void runMessageLoopLikeAHost (int milliseconds);
}
