#pragma once

// Measurements on rendered signals: the complex amplitude of one frequency, levels, the
// strongest frequency in a range.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace signalanalysis
{
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

    // A cos (w t + phi) over a whole number of periods gives A e^(i phi).
    template <typename T>
    std::complex<double> toneAt (const T* x, int length, double frequency, double sampleRate)
    {
        const double w = twoPi * frequency / sampleRate;
        std::complex<double> sum;
        for (int i = 0; i < length; ++i)
            sum += (double) x[i] * std::polar (1.0, -w * i);
        return sum * (2.0 / length);
    }

    template <typename T>
    std::complex<double> toneAt (const std::vector<T>& x, double frequency, double sampleRate)
    {
        return toneAt (x.data(), (int) x.size(), frequency, sampleRate);
    }

    // The frequency between low and high (in steps of step Hz) where x is strongest.
    template <typename T>
    double strongestFrequency (const std::vector<T>& x, double sampleRate, double low, double high, double step)
    {
        double best = low, bestLevel = -1.0;
        for (double f = low; f <= high + 1.0e-9; f += step)
        {
            const double level = std::abs (toneAt (x, f, sampleRate));
            if (level > bestLevel)
            {
                bestLevel = level;
                best = f;
            }
        }
        return best;
    }

    template <typename T>
    double rms (const std::vector<T>& x)
    {
        double sum = 0.0;
        for (auto v : x)
            sum += (double) v * (double) v;
        return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
    }

    // The largest sample-by-sample difference of two equally long signals.
    template <typename T>
    double maxDifference (const std::vector<T>& a, const std::vector<T>& b)
    {
        double largest = 0.0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            largest = std::max (largest, std::abs ((double) a[i] - (double) b[i]));
        return a.size() == b.size() ? largest : HUGE_VAL;
    }

    inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

    // x[from, from + length) as its own vector.
    template <typename T>
    std::vector<T> slice (const std::vector<T>& x, int from, int length)
    {
        return std::vector<T> (x.begin() + from, x.begin() + from + length);
    }
}
