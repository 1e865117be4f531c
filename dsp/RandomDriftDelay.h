#pragma once

// Slow random drift of a short delay line (the amplitude-LFO control), at the host rate.
//
// The drift itself is not built yet: the unit keeps its interface and passes the signal through.
class RandomDriftDelay
{
public:
    RandomDriftDelay() = default;

    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    // Clears both delay lines and restarts the random walk (drift values, targets, countdowns 0).
    void reset() noexcept {}

    float processSample (int channel, float x, float amount) noexcept
    {
        (void) channel;
        (void) amount;
        return x;
    }

    double sampleRate = 44100.0;
};
