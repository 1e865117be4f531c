#include "plugin/FiniteParameters.h"

#include <cmath>

// The framework's parameter classes store their value in a private member and have no way to set
// it apart from their private setValue, which an override cannot call. The one standard way to
// name a private member is an explicit instantiation, where access is not checked: it yields a
// pointer to each class's value member, and the overrides below store into it exactly what the
// framework's own setValue stores, in the same order (value, then valueChanged). This is tied to
// the framework's 7.0 classes, like everything in this file.
namespace
{
    struct FloatValue { using Type = std::atomic<float> juce::AudioParameterFloat::*; friend Type pointerTo (FloatValue); };
    struct BoolValue { using Type = std::atomic<float> juce::AudioParameterBool::*; friend Type pointerTo (BoolValue); };
    struct ChoiceValue { using Type = std::atomic<float> juce::AudioParameterChoice::*; friend Type pointerTo (ChoiceValue); };

    // Each instantiation defines the function its tag declares.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wnon-template-friend"
#endif
    template <typename Tag, typename Tag::Type member>
    struct PrivateMember
    {
        friend typename Tag::Type pointerTo (Tag) { return member; }
    };
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic pop
#endif

    template struct PrivateMember<FloatValue, &juce::AudioParameterFloat::value>;
    template struct PrivateMember<BoolValue, &juce::AudioParameterBool::value>;
    template struct PrivateMember<ChoiceValue, &juce::AudioParameterChoice::value>;
}

namespace FiniteParameters
{
    bool RefusalNote::accepts (float normalisedValue) noexcept
    {
        if (std::isfinite (normalisedValue))
            return true;

        refused.store (true);
        return false;
    }

    void Float::setValue (float newValue)
    {
        if (! accepts (newValue))
            return;

        this->*pointerTo (FloatValue {}) = convertFrom0to1 (newValue);
        valueChanged (get());
    }

    void Bool::setValue (float newValue)
    {
        if (! accepts (newValue))
            return;

        this->*pointerTo (BoolValue {}) = newValue;
        valueChanged (get());
    }

    void Choice::setValue (float newValue)
    {
        if (! accepts (newValue))
            return;

        this->*pointerTo (ChoiceValue {}) = convertFrom0to1 (newValue);
        valueChanged (getIndex());
    }

    void resendKeptValues (const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        for (auto* parameter : parameters)
            if (auto* note = dynamic_cast<RefusalNote*> (parameter); note != nullptr && note->takeRefusal())
                parameter->setValueNotifyingHost (parameter->getValue());
    }
}
