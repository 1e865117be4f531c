#include "presets/FactoryPresets.h"

#include "plugin/MeridaneProcessor.h"

#include <cmath>

std::vector<FactoryPreset> getFactoryPresets()
{
    return {
        { "Gentle Warmth", { { "tubeBypass", 0.0f }, { "tubeDrive", 25.0f }, { "transTolerance", 15.0f },
                             { "hysteresis", 1.5f }, { "hysteresisBloom", 1.0f }, { "lowShelfGain", 1.5f },
                             { "lowShelfBypass", 0.0f } } },
        { "Saturated", { { "tubeBypass", 0.0f }, { "tubeDrive", 65.0f }, { "transTolerance", 50.0f },
                         { "analogClipTone", 6.0f }, { "analogClipChar", 3.0f }, { "analogClipCeil", 80.0f },
                         { "hysteresis", 4.0f }, { "hysteresisBloom", 3.0f } } },
        { "Subtle Tube", { { "tubeBypass", 0.0f }, { "tubeDrive", 15.0f }, { "transBypass", 1.0f } } },
        { "Tape Machine", { { "tubeBypass", 0.0f }, { "tubeDrive", 20.0f }, { "hysteresis", 5.0f },
                            { "hysteresisBloom", 4.0f }, { "amplitudeLfo", 3.0f }, { "lowShelfGain", 1.0f },
                            { "lowShelfBypass", 0.0f } } },
        { "Bus Glue", { { "tubeBypass", 0.0f }, { "tubeDrive", 10.0f }, { "transTolerance", 10.0f },
                        { "analogClipTone", 3.0f }, { "analogClipChar", 1.0f }, { "analogClipCeil", 90.0f },
                        { "hysteresis", 1.0f }, { "lowShelfGain", 0.5f }, { "lowShelfBypass", 0.0f } } },
        { "Aggressive", { { "tubeBypass", 0.0f }, { "tubeDrive", 80.0f }, { "transTolerance", 70.0f },
                          { "analogClipTone", 12.0f }, { "analogClipChar", 5.0f }, { "analogClipCeil", 70.0f },
                          { "clipSymmetry", 50.0f }, { "hysteresis", 6.0f }, { "hysteresisBloom", 5.0f },
                          { "highShelfGain", -2.0f }, { "highShelfBypass", 0.0f } } },
        { "Vintage Warmth", { { "tubeBypass", 0.0f }, { "tubeDrive", 30.0f }, { "transTolerance", 20.0f },
                              { "analogClipTone", 2.0f }, { "analogClipChar", 2.0f }, { "analogClipCeil", 85.0f },
                              { "lowShelfGain", 2.5f }, { "lowShelfBypass", 0.0f }, { "amplitudeLfo", 1.5f } } },
        { "Transformer Color", { { "transTolerance", 40.0f }, { "hysteresis", 3.0f }, { "hysteresisBloom", 2.0f },
                                 { "tubeBypass", 1.0f } } },
        { "Clean Presence", { { "tubeBypass", 0.0f }, { "tubeDrive", 8.0f }, { "highShelfGain", 3.0f },
                              { "highShelfBypass", 0.0f }, { "transBypass", 1.0f } } },
        { "Thick & Dark", { { "tubeBypass", 0.0f }, { "tubeDrive", 45.0f }, { "transTolerance", 25.0f },
                            { "lowShelfGain", 3.0f }, { "lowShelfBypass", 0.0f }, { "highShelfGain", -3.0f },
                            { "highShelfBypass", 0.0f }, { "amplitudeLfo", 2.0f } } },
        { "Transformer Drive", { { "transTolerance", 65.0f }, { "hysteresis", 4.5f }, { "hysteresisBloom", 3.5f },
                                 { "lowShelfGain", 1.0f }, { "lowShelfBypass", 0.0f }, { "tubeBypass", 1.0f } } },
        { "Iron Tone", { { "tubeBypass", 0.0f }, { "tubeDrive", 20.0f }, { "transTolerance", 55.0f },
                         { "transPattern", 1.0f }, { "hysteresis", 3.0f }, { "hysteresisBloom", 2.0f },
                         { "highShelfGain", -1.5f }, { "highShelfBypass", 0.0f } } },
        { "Clipper Only", { { "analogClipTone", 8.0f }, { "analogClipChar", 4.0f }, { "analogClipCeil", 75.0f },
                            { "clipSymmetry", 30.0f }, { "tubeBypass", 1.0f }, { "transBypass", 1.0f },
                            { "hysteresisBypass", 1.0f } } },
    };
}

std::vector<std::pair<const char*, float>> getVocalChainValues()
{
    return { { "tubeBypass", 0.0f }, { "tubeDrive", 12.0f }, { "transTolerance", 20.0f }, { "hysteresis", 1.5f },
             { "analogClipTone", 2.0f }, { "analogClipCeil", 92.0f }, { "analogClipChar", 1.0f },
             { "lowShelfGain", 1.0f }, { "lowShelfBypass", 0.0f }, { "highShelfGain", 2.0f },
             { "highShelfBypass", 0.0f }, { "dryWet", 100.0f } };
}

void MeridaneProcessor::applyFactoryPreset (const std::vector<std::pair<juce::String, float>>& values)
{
    // A preset sets the sound, not the machine: the model mode and the oversampling stay.
    static const juce::StringArray kept { "modelMode", "oversample" };

    auto* modelMode = parameters.getParameter ("modelMode");
    const float modelModeBefore = modelMode != nullptr ? modelMode->convertFrom0to1 (modelMode->getValue()) : 0.0f;

    const WholeStateLoads::Scope load (wholeStateLoads);
    isLoadingState.exchange (true);

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! kept.contains (ranged->paramID))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& [id, value] : values)
        if (auto* p = parameters.getParameter (id); p != nullptr && std::isfinite (value))
            p->setValueNotifyingHost (p->convertTo0to1 (value));

    if (modelMode != nullptr)
        modelMode->setValueNotifyingHost (modelMode->convertTo0to1 (modelModeBefore));

    for (auto* mute : { &muteExpansion, &muteLfo, &muteHyst, &muteBloom, &muteClipCh, &muteClipSym })
        mute->exchange (false);

    muteFlagsChanged.exchange (true);
    isLoadingState.exchange (false);

    applyLinkedBypasses();
}
