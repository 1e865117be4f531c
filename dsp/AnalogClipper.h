#pragma once

#include "dsp/ChainPrimitives.h"

#include <cmath>

// The analog clipper of the oversampled chain: its parameter mapping and its per-sample step.
//
// The clipping curve itself (asymmetricClip, its antiderivative and the overflow-safe log-cosh)
// is still the straight line y = x with its antiderivative x^2 / 2: below the knees that is what
// the finished curve does, so levels and latency are already those of the real stage.

double asymmetricClip (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept;
double asymmetricClipAntiderivative (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept;
double clipperLogCosh (double x) noexcept;

// The six values the clipper's smoothers carry.
struct ClipperValues
{
    double preGain = 1.0;
    double positiveGain = 1.0;
    double negativeGain = 1.0;
    double negativeCeiling = 1.0;
    double positiveKnee = 0.501;
    double negativeKnee = 0.501;
};

// Maps the controls to the smoother targets. ceiling 0..100, character 0..10, symmetry 0..100,
// driveDb 0..24 ("Clip Drive").
ClipperValues mapClipperParameters (float ceiling, float character, float symmetry, float driveDb,
                                    bool muteCharacter, bool muteSymmetry, bool biasMode) noexcept;

// One sample through the clipper. previousInput and firHistory are the position's own memory;
// with oversampling on the curve runs anti-aliased and then through the compensation FIR, which
// together delay by tapCount / 2 samples. reductionPeak collects the block's gain reduction.
inline double clipStep (double x, const ClipperValues& v, double& previousInput, double* firHistory,
                        int tapCount, const double* coefficients, bool oversampled, float& reductionPeak) noexcept
{
    const double kp = v.positiveKnee, kn = v.negativeKnee, c = v.negativeCeiling;
    const double u = x * v.preGain;
    double y;

    if (oversampled)
    {
        const double p = previousInput;
        const double delta = u - p;

        if (std::abs (delta) > 1.0e-5)
            y = (asymmetricClipAntiderivative (u, kp, kn, c) - asymmetricClipAntiderivative (p, kp, kn, c)) / delta;
        else
            y = asymmetricClip ((p + u) * 0.5, kp, kn, c);

        y = chain::compensationFir (firHistory, tapCount, coefficients, y);
    }
    else
    {
        y = asymmetricClip (u, kp, kn, c);
    }

    const double out = y * (y >= 0.0 ? v.positiveGain : v.negativeGain);

    const float magnitude = (float) std::abs (u);
    if (magnitude > 1.0e-6f)
    {
        const float shaped = (float) std::abs (asymmetricClip (u, kp, kn, c));
        const float reduction = (magnitude - shaped) / magnitude;
        if (reduction > reductionPeak)
            reductionPeak = reduction;
    }

    previousInput = u;
    return out;
}
