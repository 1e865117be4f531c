#pragma once

#include "dsp/ChainSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Stage switching without crossfading two signals: a change of the stage configuration (or a
// restart of the signal path) silences the wet signal for a while and then fades it in linearly.
// A change that arrives while a transition runs starts no second one.
class Transition
{
public:
    static constexpr uint32_t unknown = 0xFFFFFFFFu;

    // The configuration mask of the settings: every switch whose change starts a transition.
    static uint32_t configurationMask (const ChainSettings& settings) noexcept;

    // Preparation: the first blocks fade in.
    void prepare() noexcept
    {
        transitionBlocks = 3;
        configMask = unknown;
    }

    // The path restarts now: `blocks` chunks of transition (the last one fades in); the next
    // chunk only records the configuration.
    void restart (int blocks) noexcept
    {
        transitionBlocks = blocks;
        configMask = unknown;
    }

    // The configuration of this chunk. Returns the bits that changed when this starts a
    // transition, 0 otherwise.
    uint32_t noteConfiguration (uint32_t mask) noexcept
    {
        uint32_t changed = 0;
        if (configMask != unknown && mask != configMask && transitionBlocks == 0)
        {
            transitionBlocks = 2;
            changed = mask ^ configMask;
        }
        configMask = mask;
        return changed;
    }

    // The wet signal of a chunk: whole chunks silenced, then one faded in over the chunk.
    template <typename S>
    void apply (juce::AudioBuffer<S>& buffer, int numChannels, int numSamples) noexcept
    {
        if (transitionBlocks <= 0)
            return;

        --transitionBlocks;
        if (transitionBlocks > 0)
        {
            buffer.clear();
            return;
        }
        for (int c = 0; c < numChannels; ++c)
        {
            S* x = buffer.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                x[i] *= (S) (i + 1) / (S) numSamples;
        }
    }

    bool running() const noexcept { return transitionBlocks > 0; }

    int transitionBlocks = 0;
    uint32_t configMask = unknown;
};
