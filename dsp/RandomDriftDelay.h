#pragma once

#include "dsp/LagrangeDelayLine.h"

#include <juce_core/juce_core.h>

#include <cmath>

// Slow random drift of a short delay line (the amplitude-LFO control), at the host rate after
// downsampling.
//
// Each channel draws a new random point every 1.25 s and glides towards it through a 1.5 Hz
// one-pole smoother; the smoothed value sets a delay between 1 and 1 + amount x depth samples
// (depth about 0.12 ms), read with third-order Lagrange interpolation. The result is a gentle,
// independent pitch wander per channel. With amount 0 the unit is a plain one-sample delay.
//
// Its memory is fixed in size; prepare() and reset() allocate nothing.
class RandomDriftDelay
{
public:
    static constexpr int maximumDelaySamples = 128;

    // Seeds both generators from the system (after a fixed seed 1), so instances drift apart.
    RandomDriftDelay();

    RandomDriftDelay (const RandomDriftDelay&) = delete;
    RandomDriftDelay& operator= (const RandomDriftDelay&) = delete;

    // Interval, depth and smoother for the host rate, then reset().
    void prepare (double newSampleRate) noexcept;

    // Clears both delay lines and restarts the random walk (drift values, targets, countdowns 0),
    // so the next sample of each channel draws a new target.
    void reset() noexcept;

    // Replaces a channel's generator seed, for a reproducible drift.
    void setRandomSeed (int channel, juce::int64 seed) noexcept { randoms[channel].setSeed (seed); }

    // Pushes x into the channel's line and returns the drifting delayed sample. amount 0..1.
    float processSample (int channel, float x, float amount) noexcept
    {
        const int c = channel;
        const float delay = nextDelay (c, amount);

        float y = delayLines[c].process (x, delay);
        if (std::abs (y) < 1.0e-15f)
            y = 0.0f;
        return y;
    }

    // The same without the output, for a unit that is not heard: the line takes in x and the random
    // walk goes on exactly as if it were.
    void listen (int channel, float x, float amount) noexcept
    {
        nextDelay (channel, amount);
        delayLines[channel].push (x);
    }

    // State; per-channel arrays hold channel 0 and 1.
    double sampleRate = 44100.0;
    LagrangeDelayLine<maximumDelaySamples> delayLines[2];
    juce::Random randoms[2] { juce::Random (1), juce::Random (1) };
    float current[2] {};
    float target[2] {};
    int countdown[2] {};
    float smoothingCoefficient = 0.0f;
    int targetInterval = 1;
    float depth = 0.0f;

private:
    // The channel's random walk one sample on, and the delay it sets.
    float nextDelay (int c, float amount) noexcept
    {
        if (--countdown[c] <= 0)
        {
            target[c] = randoms[c].nextFloat();
            countdown[c] = targetInterval;
        }

        current[c] = current[c] + (target[c] - current[c]) * smoothingCoefficient;
        return 1.0f + current[c] * (amount * depth);
    }
};
