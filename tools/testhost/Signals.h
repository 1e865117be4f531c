#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Test and demo signals, generated at a given rate and level (dBFS peak for tones and impulses,
// dBFS RMS for noise).
namespace Signals
{
    struct Spec
    {
        juce::String kind = "sine"; // impulse, sine, noise, sweep, silence, demo
        double sampleRate = 48000.0;
        double seconds = 1.0;
        double frequency = 1000.0;
        double levelDb = -18.0;
        int channels = 2;
        int impulseOffset = 0;
        juce::int64 seed = 1;
    };

    // Fills a buffer with the signal; false for an unknown kind.
    bool generate (const Spec& spec, juce::AudioBuffer<double>& out);
}
