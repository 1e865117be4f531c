#pragma once

#include <cmath>

// The level of one meter pair, as the editor shows it: per channel the peak of a block and the
// RMS of a one-pole mean square over 300 ms, scaled so that a full-scale sine reads 1.
struct MeterReading
{
    float peak[2] {};
    float rms[2] {};
};

class LevelMeter
{
public:
    void prepare (double sampleRate) noexcept
    {
        coefficient = 1.0 - std::exp (-1.0 / (sampleRate * 0.3));
        meanSquare[0] = meanSquare[1] = 0.0;
    }

    // Channels 0 .. numChannels - 1 (at most 2); the RMS of both indices is given.
    template <typename S>
    MeterReading measure (const S* const* x, int numChannels, int numSamples) noexcept
    {
        MeterReading reading;
        for (int c = 0; c < numChannels; ++c)
        {
            S peak = 0;
            double ms = meanSquare[c];
            for (int i = 0; i < numSamples; ++i)
            {
                const S v = x[c][i];
                peak = std::max (peak, std::abs (v));
                ms = coefficient * ((double) v * (double) v) + (1.0 - coefficient) * ms;
            }
            meanSquare[c] = ms;
            reading.peak[c] = (float) peak;
        }
        for (int c = 0; c < 2; ++c)
            reading.rms[c] = (float) (std::sqrt (meanSquare[c]) * std::sqrt (2.0));
        return reading;
    }

    double coefficient = 0.0;
    double meanSquare[2] {};
};
