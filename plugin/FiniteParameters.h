#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The plug-in's parameter types: the framework's own, except that a normalised value that is not a
// finite number is refused and the parameter keeps the value it had. The framework's VST3 wrapper
// passes whatever a host sends (automation gone wrong, a host's own arithmetic) straight to
// setValue, from the host's message thread or from the audio thread; a NaN kept there would reach
// the editor's read-outs and every later save.
namespace FiniteParameters
{
    // What the three types share: a note that a value was refused since the host was last told.
    class RefusalNote
    {
    public:
        virtual ~RefusalNote() = default;

        // True once for each run of refusals.
        bool takeRefusal() noexcept { return refused.exchange (false); }

    protected:
        // Whether the value may be taken; a refusal is noted. Safe on the audio thread.
        bool accepts (float normalisedValue) noexcept;

    private:
        std::atomic<bool> refused { false };
    };

    class Float final : public juce::AudioParameterFloat, public RefusalNote
    {
    public:
        using juce::AudioParameterFloat::AudioParameterFloat;

    private:
        void setValue (float newValue) override;
    };

    class Bool final : public juce::AudioParameterBool, public RefusalNote
    {
    public:
        using juce::AudioParameterBool::AudioParameterBool;

    private:
        void setValue (float newValue) override;
    };

    class Choice final : public juce::AudioParameterChoice, public RefusalNote
    {
    public:
        using juce::AudioParameterChoice::AudioParameterChoice;

    private:
        void setValue (float newValue) override;
    };

    // Tells the host, from the message thread, the value each parameter kept after a refusal: the
    // host and the wrapper's controller took the refused value for the parameter's, and the
    // editor's controls were handed it too.
    void resendKeptValues (const juce::Array<juce::AudioProcessorParameter*>& parameters);
}
