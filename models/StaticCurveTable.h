#pragma once

#include <vector>

// One measured transfer curve: values over inputs -1..1, evenly spaced, and optionally its
// antiderivative on the same grid.
struct StaticCurve
{
    float gain_db = 0.0f;
    float gain_norm = 0.0f;
    std::vector<float> curve;
    std::vector<float> curve_f1;
};

// Transfer curves measured at increasing drive, interpolated by drive at run time.
struct StaticCurveTable
{
    std::vector<StaticCurve> curves;
    int table_size = 2048;
    float norm_factor = 1.0f;
    bool valid = false;
    bool hasAntiderivative = false;

    // The transfer function at input x (-1..1 spans the table) and drive key gain (0..1).
    static float evaluate (const StaticCurveTable& table, float x, float gain) noexcept;

    // Its antiderivative, for anti-aliased evaluation.
    static float evaluateAntiderivative (const StaticCurveTable& table, float x, float gain) noexcept;

    // Anti-aliased evaluation from the previous input (used when oversampled).
    static float processAntialiased (const StaticCurveTable& table, float x, float previousX, float gain) noexcept;

    // values[k] interpolated by drive key, with the curves' keys.
    static float interpolateByGain (const StaticCurveTable& table, const std::vector<float>& values, float gain) noexcept;

    // One level factor per curve that brings a -18 dBFS input to unity gain.
    static void computeNormalisation (const StaticCurveTable& table, std::vector<float>& values);
};

// Reference of the analog expansion; only its input scale is used by the chain.
struct ExpansionDiffCurve
{
    std::vector<float> diff_curve;
    int table_size = 0;
    float norm_factor_R = 1.0f;
    bool valid = false;
};

// A fitted filter corner.
struct FilterSpec
{
    float fc;
    float Q;
};
