#include "dsp/OversamplingCompensation.h"

#include <cmath>
#include <utility>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int maxHalf = 32;
    constexpr int gridPoints = 64;

    // Solves G c = b (h x h, row-major in a maxHalf-wide array) by Gaussian elimination with
    // partial pivoting; the first row wins a tie for the pivot.
    void solve (double (&g)[maxHalf][maxHalf], double (&b)[maxHalf], int h, double* c)
    {
        for (int p = 0; p < h; ++p)
        {
            int pivot = p;
            for (int r = p + 1; r < h; ++r)
                if (std::abs (g[r][p]) > std::abs (g[pivot][p]))
                    pivot = r;

            if (pivot != p)
            {
                for (int k = 0; k < h; ++k)
                    std::swap (g[p][k], g[pivot][k]);
                std::swap (b[p], b[pivot]);
            }

            // Neither design comes near a singular system; a vanishing pivot leaves its unknown 0
            // rather than dividing by it.
            if (std::abs (g[p][p]) < 1.0e-30)
                continue;

            for (int r = p + 1; r < h; ++r)
            {
                const double factor = g[r][p] / g[p][p];
                for (int k = p; k < h; ++k)
                    g[r][k] -= factor * g[p][k];
                b[r] -= factor * b[p];
            }
        }

        for (int i = h - 1; i >= 0; --i)
        {
            if (std::abs (g[i][i]) < 1.0e-30)
            {
                c[i] = 0.0;
                continue;
            }

            double sum = b[i];
            for (int j = i + 1; j < h; ++j)
                sum -= g[i][j] * c[j];
            c[i] = sum / g[i][i];
        }
    }
}

void designCompensationFilter (int ratio, int tapCount, double* coefficients)
{
    const int h = tapCount / 2;
    if (h <= 0 || h > maxHalf || ratio < 2)
        return;

    double g[maxHalf][maxHalf] {};
    double b[maxHalf] {};
    double phi[maxHalf];

    auto accumulate = [&] (double omega, double target, double weight)
    {
        for (int j = 0; j < h; ++j)
            phi[j] = 2.0 * std::cos ((h - 0.5 - j) * omega);

        for (int r = 0; r < h; ++r)
        {
            for (int k = 0; k < h; ++k)
                g[r][k] += weight * phi[r] * phi[k];
            b[r] += weight * target * phi[r];
        }
    };

    // Passband up to the host's Nyquist frequency: the inverse of the two-point average.
    for (int i = 0; i < gridPoints; ++i)
    {
        const double omega = (i + 0.5) * (pi / ratio) / gridPoints;
        accumulate (omega, 1.0 / std::cos (omega * 0.5), 1.0);
    }

    // Stopband, weighted harder so the images the oversampler leaves stay down.
    const double stopStart = ratio == 2 ? 0.7 * pi : 0.5 * pi;
    for (int i = 0; i < gridPoints; ++i)
    {
        const double omega = stopStart + (i + 0.5) * (pi - stopStart) / gridPoints;
        accumulate (omega, 0.0, 5.0);
    }

    solve (g, b, h, coefficients);
}

int designOversamplingCompensation (int factorIndex, float oversamplerLatency, int extraDelay,
                                    int* alignment, int* tapCount, double* coefficients)
{
    if (factorIndex <= 0)
    {
        if (alignment != nullptr)
            *alignment = 0;
        if (tapCount != nullptr)
            *tapCount = 0;
        if (coefficients != nullptr)
            for (int i = 0; i < 32; ++i)
                coefficients[i] = 0.0;
        return 0;
    }

    const int ratio = 1 << factorIndex;

    // The oversamplers' latency in oversampled samples, rounded half away from zero.
    const float scaled = (float) ratio * oversamplerLatency;
    const int oversamplerDelay = (int) std::lround (scaled);

    const int taps = factorIndex == 1 ? 64 : 32;
    const int half = taps / 2;
    const int total = half + oversamplerDelay + extraDelay;
    const int align = (ratio - total % ratio) % ratio;

    if (alignment != nullptr)
        *alignment = align;
    if (tapCount != nullptr)
        *tapCount = taps;

    if (coefficients != nullptr)
    {
        for (int i = 0; i < 32; ++i)
            coefficients[i] = 0.0;
        designCompensationFilter (ratio, taps, coefficients);
    }

    return (align + total) / ratio;
}
