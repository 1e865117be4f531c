#pragma once

#include <juce_core/juce_core.h>

// Value-to-text and text-to-value functions of the float parameters. None of them lets a
// non-finite number through: text such as "nan" or "inf" reads as 0, like text that is no number.
namespace ParameterText
{
    juce::String percentStringFromValue (float value, int maximumLength);
    juce::String numberStringFromValue (float value, int maximumLength);
    juce::String decibelStringFromValue (float value, int maximumLength);
    juce::String ceilingStringFromValue (float value, int maximumLength);

    float numberValueFromString (const juce::String& text);
    float characterValueFromString (const juce::String& text);
    float ceilingValueFromString (const juce::String& text);
}
