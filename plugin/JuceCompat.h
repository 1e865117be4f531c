#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The few places where the framework version we build against differs from the one the product
// was designed on. Everything that would change with a framework upgrade lives here.
namespace JuceCompat
{
    // Host detection; a Linux host never reports Studio One.
    inline bool isHostStudioOne()
    {
        return juce::PluginHostType().isStudioOne();
    }
}
