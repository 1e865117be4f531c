#pragma once

#include "widgets/CpuBar.h"

#include <juce_audio_processors/juce_audio_processors.h>

class MeridaneProcessor;

// The plug-in's editor. Until its own controls exist it shows every parameter through the
// framework's generic parameter view.
class MeridaneEditor : public juce::AudioProcessorEditor
{
public:
    // The thin CPU-load and gain-reduction bars; the class lives with the other widgets.
    using CpuBar = ::CpuBar;

    explicit MeridaneEditor (MeridaneProcessor& processor);
    ~MeridaneEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    MeridaneProcessor& processorRef;
    juce::GenericAudioProcessorEditor parameterView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeridaneEditor)
};
