#pragma once

// Measurements on rendered signals: the complex amplitude of one frequency, levels, the
// strongest frequency in a range. Free of the framework, so the host-level tests, which drive the
// bundle from outside, measure with the same helpers.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace signalanalysis
{
    constexpr double twoPi = 2.0 * 3.141592653589793238;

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

    // In-place radix-2 transform in double precision; the length must be a power of two.
    inline void fft (std::vector<std::complex<double>>& a)
    {
        const size_t n = a.size();
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j |= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }

        for (size_t length = 2; length <= n; length <<= 1)
        {
            const auto step = std::polar (1.0, -twoPi / (double) length);
            for (size_t start = 0; start < n; start += length)
            {
                std::complex<double> w (1.0);
                for (size_t k = 0; k < length / 2; ++k)
                {
                    const auto even = a[start + k];
                    const auto odd = a[start + k + length / 2] * w;
                    a[start + k] = even + odd;
                    a[start + k + length / 2] = even - odd;
                    w *= step;
                }
            }
        }
    }

    // Power per bin, bins 0 .. n / 2, of a real signal whose length is a power of two.
    template <typename T>
    std::vector<double> powerSpectrum (const std::vector<T>& x)
    {
        std::vector<std::complex<double>> a (x.begin(), x.end());
        fft (a);
        std::vector<double> power (a.size() / 2 + 1);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] = std::norm (a[k]);
        return power;
    }

    inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }
    inline double gainOf (double decibels) { return std::pow (10.0, decibels / 20.0); }

    // x[from, from + length) as its own vector.
    template <typename T>
    std::vector<T> slice (const std::vector<T>& x, int from, int length)
    {
        return std::vector<T> (x.begin() + from, x.begin() + from + length);
    }
}
