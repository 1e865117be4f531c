#include "plugin/MeridaneProcessor.h"

// The framework's plug-in client calls this once per instance the host creates. C++17 aligned new
// honours the processor's 32-byte alignment, and its deleting destructor frees it to match.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MeridaneProcessor();
}
