#pragma once

#include <juce_core/juce_core.h>

// What a VST3 module's factory says about itself, read through the module's own entry points
// (ModuleEntry, GetPluginFactory, ModuleExit), independent of the framework's hosting layer.
struct VstClassInfo
{
    juce::String name, category, subCategories, vendor, version, sdkVersion, classId;
};

struct VstFactoryInfo
{
    bool ok = false;
    juce::String error;
    juce::String vendor, url, email;
    juce::Array<VstClassInfo> classes;
};

juce::File findVst3ModuleBinary (const juce::File& bundle);
VstFactoryInfo readVstFactoryInfo (const juce::File& bundle);
