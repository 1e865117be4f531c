#pragma once

// Signals and yardsticks for the level tools' tests: pink noise, RMS read as a sine's peak, and
// K-weighted loudness computed on its own from the broadcast loudness standard's published filter
// coefficients for 48 kHz (a shelving pre-filter and a high-pass), ungated, as the integrated
// loudness of a steady programme.

#include "tests/PinkFilter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace leveltest
{
    // Pink noise (-3 dB per octave from some 10 Hz up) with the given RMS over its whole length.
    inline std::vector<double> pinkNoise (int length, double rms, juce::int64 seed)
    {
        juce::Random random (seed);
        testsignals::PinkFilter pink;
        std::vector<double> s ((size_t) length);
        for (auto& v : s)
            v = pink (2.0 * random.nextDouble() - 1.0);

        double sum = 0.0;
        for (auto v : s)
            sum += v * v;
        const double scale = rms / std::sqrt (sum / length);
        for (auto& v : s)
            v *= scale;
        return s;
    }

    inline std::vector<double> scaled (std::vector<double> s, double gain)
    {
        for (auto& v : s)
            v *= gain;
        return s;
    }

    inline double dbFromGain (double g) { return 20.0 * std::log10 (g); }
    inline double gainFromDb (double db) { return std::pow (10.0, db / 20.0); }

    // The RMS of samples [from, to) times the square root of 2, in dBFS: the peak of a sine of
    // that RMS.
    inline double sinePeakDbOfRms (const std::vector<double>& s, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += s[(size_t) i] * s[(size_t) i];
        return dbFromGain (std::sqrt (sum / (to - from)) * std::sqrt (2.0));
    }

    // The compensate-gain reading by its definition, in dBFS: over samples [0, length), in chunks
    // of 512 from the start (the last one shorter), the louder channel's sum of squares; their
    // total over the samples is the mean square, read as a sine's peak.
    inline double chunkedLouderLevelDb (const std::vector<double>& left, const std::vector<double>& right, int length)
    {
        double total = 0.0;
        for (int start = 0; start < length; start += 512)
        {
            double l = 0.0, r = 0.0;
            for (int i = start; i < std::min (length, start + 512); ++i)
            {
                l += left[(size_t) i] * left[(size_t) i];
                r += right[(size_t) i] * right[(size_t) i];
            }
            total += std::max (l, r);
        }
        return dbFromGain (std::sqrt (total / length) * std::sqrt (2.0));
    }

    // K-weighted loudness (LKFS) of the channels over samples [from, to), at 48 kHz.
    template <typename Channel>
    double kWeightedLoudness (const std::vector<Channel>& channels, int from, int to)
    {
        struct Biquad
        {
            double b0, b1, b2, a1, a2;
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            double operator() (double x)
            {
                const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1; x1 = x; y2 = y1; y1 = y;
                return y;
            }
        };

        double sum = 0.0;
        for (const auto& channel : channels)
        {
            Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
            Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
            double energy = 0.0;
            for (int i = 0; i < to; ++i)
            {
                const double z = highPass (shelf ((double) channel[(size_t) i]));
                if (i >= from)
                    energy += z * z;
            }
            sum += energy / (to - from);
        }
        return -0.691 + 10.0 * std::log10 (sum);
    }
}
