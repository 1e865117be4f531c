#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's VST3 process call made directly on a prepared instance, as a DAW's audio engine
// makes it (audio buses, parameter changes in and out), with nothing of the host's own work around
// it: what the calling thread does inside can be told apart from what the host does. The host keeps
// everything fixed-size, so these calls allocate nothing of their own.
class DirectProcess
{
public:
    explicit DirectProcess (juce::AudioPluginInstance& instance);
    ~DirectProcess();

    bool isValid() const;

    // A change of the parameter with this VST3 ID, normalised, at the first sample of the next call.
    void setParameter (juce::uint32 vst3ParameterId, float normalisedValue);

    // The main buses' channels, in place in `buffer`; true when the plug-in took the call.
    bool process (juce::AudioBuffer<float>& buffer, bool offline);
    bool process (juce::AudioBuffer<double>& buffer, bool offline);

private:
    struct Calls;
    std::unique_ptr<Calls> calls;
};
