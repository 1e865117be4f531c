#pragma once

#include <vector>

// One measured transfer curve: values over inputs -1..1, evenly spaced, and optionally its
// antiderivative on the same grid.
struct StaticCurve
{
    float gainDb = 0.0f;
    float gainNorm = 0.0f;
    std::vector<float> curve;
    std::vector<float> curveF1;
};

// Transfer curves measured at increasing drive, interpolated by drive at run time.
struct StaticCurveTable
{
    std::vector<StaticCurve> curves;
    int tableSize = 0;
    float normFactor = 1.0f;
    bool valid = false;
    bool hasAntiderivative = false;

    // The transfer function at input x (-1..1 spans the table, beyond it the end values hold) and
    // drive key gain (0..1): the two curves around the key, linearly interpolated between grid
    // points and then between the curves, in single precision. A key below the first curve
    // extrapolates along the first two; above the last it takes the last. No curves: x itself.
    static float evaluate (const StaticCurveTable& table, float x, float gain) noexcept;

    // Its antiderivative over (x + 1) / 2 from the stored tables; beyond the table it continues
    // with the slope of the end values. 0 when a chosen curve has no antiderivative.
    static float evaluateAntiderivative (const StaticCurveTable& table, float x, float gain) noexcept;

    // First-order anti-aliased evaluation of the step from previousX to x (used when oversampled):
    // the mean of the interpolated curve over the step, integrated in double from the curve points
    // (long runs of whole cells from the antiderivative tables), so neither loud steps beyond the
    // table nor tiny steps lose their value. Steps under 1e-5 take the curve at the midpoint.
    // Without antiderivatives it is evaluate (x).
    static float processAntialiased (const StaticCurveTable& table, float x, float previousX, float gain) noexcept;

    // The same over a run of inputs at one drive key: out[i] is the step from x[i - 1] to x[i],
    // the first from previousX. out may be x.
    static void processAntialiased (const StaticCurveTable& table, const float* x, float* out, int count,
                                    float previousX, float gain) noexcept;

    // values[k] (one per curve) interpolated by drive key with the curves' keys; 1 without values.
    static float interpolateByGain (const StaticCurveTable& table, const std::vector<float>& values, float gain) noexcept;

    // One level factor per curve that brings a -18 dBFS input to unity gain (1 for a dead curve);
    // nothing for a table that is not valid. Allocates: construction only.
    static void computeNormalisation (const StaticCurveTable& table, std::vector<float>& values);
};

// Reference of the analog expansion; only its input scale is used by the chain.
struct ExpansionDiffCurve
{
    std::vector<float> diffCurve;
    int tableSize = 0;
    float normFactorR = 1.0f;
    bool valid = false;
};

// A fitted filter corner.
struct FilterSpec
{
    float fc;
    float q;
};
