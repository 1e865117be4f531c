#include "plugin/FiniteParameters.h"
#include "plugin/MeridaneProcessor.h"
#include "plugin/ParameterText.h"

#include <cmath>

namespace
{
    using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

    enum class Text
    {
        frameworkDefault,
        percent,
        number,
        character,
        decibel,
        ceiling
    };

    // The framework's own parser, minus non-finite numbers.
    float finiteFloatValue (const juce::String& text)
    {
        const auto value = text.getFloatValue();
        return std::isfinite (value) ? value : 0.0f;
    }

    juce::AudioParameterFloatAttributes textAttributes (Text text, const juce::String& label)
    {
        using namespace ParameterText;
        auto attributes = juce::AudioParameterFloatAttributes().withLabel (label);

        switch (text)
        {
            case Text::frameworkDefault:
                return attributes.withValueFromStringFunction (finiteFloatValue);
            case Text::percent:
                return attributes.withStringFromValueFunction (percentStringFromValue)
                                 .withValueFromStringFunction (numberValueFromString);
            case Text::number:
                return attributes.withStringFromValueFunction (numberStringFromValue)
                                 .withValueFromStringFunction (numberValueFromString);
            case Text::character:
                return attributes.withStringFromValueFunction (numberStringFromValue)
                                 .withValueFromStringFunction (characterValueFromString);
            case Text::decibel:
                return attributes.withStringFromValueFunction (decibelStringFromValue)
                                 .withValueFromStringFunction (numberValueFromString);
            case Text::ceiling:
                return attributes.withStringFromValueFunction (ceilingStringFromValue)
                                 .withValueFromStringFunction (ceilingValueFromString);
        }

        return attributes;
    }

    void addFloat (ParameterList& list, const char* id, const char* name, float start, float end,
                   float defaultValue, Text text, const char* label = "")
    {
        list.push_back (std::make_unique<FiniteParameters::Float> (
            juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (start, end, 0.1f),
            defaultValue, textAttributes (text, label)));
    }

    void addBool (ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue,
                  bool meta = false)
    {
        list.push_back (std::make_unique<FiniteParameters::Bool> (
            juce::ParameterID { id, 1 }, name, defaultValue,
            juce::AudioParameterBoolAttributes().withMeta (meta)));
    }

    void addChoice (ParameterList& list, const char* id, int versionHint, const char* name,
                    const juce::StringArray& choices, int defaultIndex)
    {
        list.push_back (std::make_unique<FiniteParameters::Choice> (
            juce::ParameterID { id, versionHint }, name, choices, defaultIndex));
    }
}

void MeridaneProcessor::addBypassAndLinkParameters (ParameterList& list, const juce::String& id,
                                                    const juce::String& name)
{
    addBool (list, id + "Bypass", name + " Bypass", false);
    addBool (list, id + "Link", name + " Link", false, true);
}

juce::AudioProcessorValueTreeState::ParameterLayout MeridaneProcessor::createParameterLayout()
{
    ParameterList list;

    addFloat (list, "inputTrim", "Input Trim", -24.0f, 24.0f, 0.0f, Text::frameworkDefault, "dB");
    addBool (list, "invertPolarity", "Polarity Invert", false);
    addFloat (list, "tubeDrive", "Tube Drive", 0.0f, 100.0f, 50.0f, Text::percent);
    addFloat (list, "transTolerance", "Transformer Tolerance", 0.0f, 100.0f, 50.0f, Text::percent);
    addFloat (list, "analogExpansion", "Analog Expansion", 0.0f, 100.0f, 50.0f, Text::percent);
    addBool (list, "analogExpansionMS", "Expansion M/S", true);
    addFloat (list, "hysteresis", "Hysteresis", 0.0f, 10.0f, 2.5f, Text::number);
    addFloat (list, "lpfResonance", "LPF Resonance", 0.0f, 100.0f, 50.0f, Text::frameworkDefault, "%");
    addFloat (list, "hpfResonance", "HPF Resonance", 0.0f, 100.0f, 50.0f, Text::frameworkDefault, "%");
    addFloat (list, "dryWet", "Dry/Wet", 0.0f, 100.0f, 100.0f, Text::percent);
    addFloat (list, "hysteresisBloom", "Hysteresis Bloom", 0.0f, 10.0f, 0.0f, Text::number);
    addChoice (list, "hystSubLPF", 2, "Hyst Sub LPF", { "Off", "2P", "4P" }, 2);
    addBool (list, "deltaMonitor", "Delta Monitor", false);
    addFloat (list, "outputTrim", "Output Trim", -24.0f, 24.0f, 0.0f, Text::frameworkDefault, "dB");
    addBool (list, "unityMode", "Unity Gain", false);
    addBool (list, "lpfBypass", "LPF Bypass", false);
    addBool (list, "hpfBypass", "HPF Bypass", false);
    addBool (list, "hpfTight", "HPF Tight", false);
    addBool (list, "clipperPos", "Clipper Position", false);
    addBool (list, "transPattern", "Trans Pattern", false);
    addBool (list, "loudnessMatch", "Loudness Match", false);
    addBool (list, "compensateGain", "Compensate Gain", false);
    addFloat (list, "analogClipCeil", "Analog Clip Ceiling", 0.0f, 100.0f, 100.0f, Text::ceiling);
    addBool (list, "tubeBypass", "Tube Bypass", true);
    addBool (list, "tubeLink", "Tube Link", false, true);

    addBypassAndLinkParameters (list, "trans", "Transformer");
    addBypassAndLinkParameters (list, "expansion", "Expansion");
    addBypassAndLinkParameters (list, "clip", "Clipper");
    addBypassAndLinkParameters (list, "hysteresis", "Hysteresis");

    addBool (list, "lowShelfBypass", "Low Shelf Bypass", true);
    addBool (list, "lowShelfLink", "Low Shelf Link", false, true);
    addBool (list, "highShelfBypass", "High Shelf Bypass", true);
    addBool (list, "highShelfLink", "High Shelf Link", false, true);
    addBool (list, "filterLink", "HPF Link", false, true);
    addBool (list, "lpfLink", "LPF Link", false, true);
    addBool (list, "bypass", "Main Bypass", false);
    addBool (list, "bypassLinked", "Bypass Linked", false, true);
    addFloat (list, "analogClipChar", "Analog Clip Character", 0.0f, 10.0f, 0.0f, Text::character);
    addChoice (list, "oversample", 1, "Oversampling", { "1x", "2x", "4x" }, 1);
    addFloat (list, "analogClipTone", "Clip Drive", 0.0f, 24.0f, 0.0f, Text::decibel);
    addFloat (list, "clipSymmetry", "Clip Symmetry", 0.0f, 100.0f, 50.0f, Text::percent);
    addBool (list, "clipPostOutput", "Clip Post Output", false);
    addChoice (list, "lpfScale", 1, "LPF Scale", { "18.97kHz", "37.95kHz", "75.90kHz" }, 0);
    addFloat (list, "amplitudeLfo", "Amplitude LFO", 0.0f, 10.0f, 1.0f, Text::number);
    addFloat (list, "lowShelfGain", "Low Shelf", -6.0f, 6.0f, 0.0f, Text::frameworkDefault, "dB");
    addFloat (list, "highShelfGain", "High Shelf", -6.0f, 6.0f, 0.0f, Text::frameworkDefault, "dB");
    addBool (list, "lowShelfPreTrans", "Low Shelf Pre Trans", false);
    addBool (list, "highShelfPreTrans", "High Shelf Pre Trans", false);
    addChoice (list, "modelMode", 1, "Model Mode",
               { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" }, 6);

    return { list.begin(), list.end() };
}
