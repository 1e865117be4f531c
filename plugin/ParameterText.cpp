#include "plugin/ParameterText.h"

#include <cmath>

namespace ParameterText
{
    namespace
    {
        juce::String withOneDecimal (float value)
        {
            return juce::String (value, 1);
        }

        // The leading number of the text; "nan", "inf" and overflowing exponents read as 0, so
        // typed text can never bring a non-finite value into a parameter.
        float leadingNumber (const juce::String& text)
        {
            const auto value = text.getFloatValue();
            return std::isfinite (value) ? value : 0.0f;
        }
    }

    juce::String percentStringFromValue (float value, int)
    {
        return withOneDecimal (value) + " %";
    }

    juce::String numberStringFromValue (float value, int)
    {
        return withOneDecimal (value);
    }

    juce::String decibelStringFromValue (float value, int)
    {
        return withOneDecimal (value) + " dB";
    }

    juce::String ceilingStringFromValue (float value, int)
    {
        const float dbfs = value / 100.0f * 12.0f - 12.0f;

        // Values that would print as "-0.0" show as 0.
        if (dbfs > -0.05f)
            return "0.0 dBFS";

        return withOneDecimal (dbfs) + " dBFS";
    }

    float numberValueFromString (const juce::String& text)
    {
        return leadingNumber (text);
    }

    float characterValueFromString (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (trimmed.equalsIgnoreCase ("Cold"))
            return 0.0f;

        if (trimmed.equalsIgnoreCase ("Hot"))
            return 10.0f;

        return leadingNumber (trimmed);
    }

    float ceilingValueFromString (const juce::String& text)
    {
        const auto dbfs = juce::jlimit (-12.0f, 0.0f, leadingNumber (text.trim()));
        return (dbfs + 12.0f) / 12.0f * 100.0f;
    }
}
