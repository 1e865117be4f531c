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
