#pragma once

#include "HostCommands.h"

// What the host hands the plug-in before it renders and takes back after, as a DAW restores a
// project, applies its automation and saves the project again.
namespace HostState
{
    // The host's saved state of the plug-in (options.stateIn), then the plug-in's own state block
    // (options.pluginStateIn, then options.pluginStateXml), then the parameter settings; false,
    // with error set, when a file cannot be read or a parameter is unknown.
    bool restore (juce::AudioPluginInstance& instance, const HostOptions& options, juce::String& error);

    // The host's state of the plug-in into options.stateOut, when that is named.
    bool save (juce::AudioPluginInstance& instance, const HostOptions& options, juce::String& error);
}
