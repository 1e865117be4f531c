#pragma once

#include "dsp/ChainPrimitives.h"

#include <cmath>
#include <cstring>

// The analog clipper of the oversampled chain: its curve, the parameter mapping and the
// per-sample step.
//
// The curve f is linear between the negative knee -kn and the positive knee kp and bends through
// a tanh knee towards +1 above and towards the negative ceiling -c below, keeping its slope
// continuous at both knees. F is its antiderivative with F(0) = 0; with oversampling on the step
// runs the difference quotient of F (first-order antiderivative anti-aliasing). clipperLogCosh is
// ln(cosh(x)) without overflow, the building block of F.

double clipperLogCosh (double x) noexcept;

// The pieces beyond the knees, out of line; the linear middle, where most samples fall, is inline.
double asymmetricClipBeyondKnees (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept;
double asymmetricClipAntiderivativeBeyondKnees (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept;

inline double asymmetricClip (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept
{
    if (x >= 0.0 ? x <= positiveKnee : -x <= negativeKnee)
        return x;
    return asymmetricClipBeyondKnees (x, positiveKnee, negativeKnee, negativeCeiling);
}

inline double asymmetricClipAntiderivative (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept
{
    if (x >= 0.0 ? x <= positiveKnee : -x <= negativeKnee)
        return x * x * 0.5;
    return asymmetricClipAntiderivativeBeyondKnees (x, positiveKnee, negativeKnee, negativeCeiling);
}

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

// The clipper's curve on one pre-gained sample u: with oversampling the difference quotient of F
// over the step from previousInput (the curve at the midpoint for tiny steps), which the
// compensation FIR then follows; without it the curve itself. previousInput moves on to u.
inline double clipCurve (double u, const ClipperValues& v, double& previousInput, bool oversampled) noexcept
{
    const double kp = v.positiveKnee, kn = v.negativeKnee, c = v.negativeCeiling;
    double y;

    if (oversampled)
    {
        const double p = previousInput;
        const double delta = u - p;

        if (std::abs (delta) > 1.0e-5)
            y = (asymmetricClipAntiderivative (u, kp, kn, c) - asymmetricClipAntiderivative (p, kp, kn, c)) / delta;
        else
            y = asymmetricClip ((p + u) * 0.5, kp, kn, c);
    }
    else
    {
        y = asymmetricClip (u, kp, kn, c);
    }

    previousInput = u;
    return y;
}

// A clipper position's memory: the previous input and the last value of F it computed, kept with
// every input it was computed from. Each step needs F at the previous input, which the step before
// has usually just computed; it is taken again only when the input and the three curve values are
// bit for bit the ones it came from, so it is always the value a fresh evaluation would give.
struct ClipperMemory
{
    double previousInput = 0.0;

    struct Antiderivative
    {
        double x = 0.0, positiveKnee = 0.0, negativeKnee = 0.0, negativeCeiling = 0.0, value = 0.0;
        bool known = false;
    } antiderivative;

    void clear() noexcept { *this = ClipperMemory {}; }
};

namespace clipper_detail
{
    inline bool sameBits (double a, double b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (double)) == 0;
    }

    // F (x) for the curve values, from the memory when it holds exactly this evaluation.
    inline double antiderivativeAt (double x, double kp, double kn, double c,
                                    const ClipperMemory::Antiderivative& known) noexcept
    {
        if (known.known && sameBits (known.x, x) && sameBits (known.positiveKnee, kp)
            && sameBits (known.negativeKnee, kn) && sameBits (known.negativeCeiling, c))
            return known.value;
        return asymmetricClipAntiderivative (x, kp, kn, c);
    }
}

// clipCurve with the position's memory: the same values, F at the previous input reused.
inline double clipCurve (double u, const ClipperValues& v, ClipperMemory& memory, bool oversampled) noexcept
{
    if (! oversampled)
        return clipCurve (u, v, memory.previousInput, false);

    const double kp = v.positiveKnee, kn = v.negativeKnee, c = v.negativeCeiling;
    const double p = memory.previousInput;
    const double delta = u - p;
    double y;

    if (std::abs (delta) > 1.0e-5)
    {
        const double fu = asymmetricClipAntiderivative (u, kp, kn, c);
        const double fp = clipper_detail::antiderivativeAt (p, kp, kn, c, memory.antiderivative);
        y = (fu - fp) / delta;
        memory.antiderivative = { u, kp, kn, c, fu, true };
    }
    else
    {
        y = asymmetricClip ((p + u) * 0.5, kp, kn, c);
    }

    memory.previousInput = u;
    return y;
}

// The clipper's output from y (clipCurve's value, after the FIR when oversampled) for the input
// u: the gain of y's polarity. reductionPeak collects the block's gain reduction.
inline double clipOutput (double y, double u, const ClipperValues& v, bool oversampled, float& reductionPeak) noexcept
{
    const double out = y * (y >= 0.0 ? v.positiveGain : v.negativeGain);

    const float magnitude = (float) std::abs (u);
    if (magnitude > 1.0e-6f)
    {
        // Without oversampling y is already f(u).
        const float shaped = (float) std::abs (oversampled ? asymmetricClip (u, v.positiveKnee, v.negativeKnee, v.negativeCeiling)
                                                           : y);
        const float reduction = (magnitude - shaped) / magnitude;
        if (reduction > reductionPeak)
            reductionPeak = reduction;
    }
    return out;
}

// One sample through the clipper. memory and firHistory are the position's own memory;
// with oversampling on the curve runs anti-aliased and then through the compensation FIR, which
// together delay by tapCount / 2 samples. reductionPeak collects the block's gain reduction.
inline double clipStep (double x, const ClipperValues& v, ClipperMemory& memory, double* firHistory,
                        int tapCount, const double* coefficients, bool oversampled, float& reductionPeak) noexcept
{
    const double u = x * v.preGain;
    double y = clipCurve (u, v, memory, oversampled);
    if (oversampled)
        y = chain::compensationFir (firHistory, tapCount, coefficients, y);
    return clipOutput (y, u, v, oversampled, reductionPeak);
}

// The same over a run of count samples (at most chain::runLength) in place, values[i] for sample
// i, the FIR moving its history once for the run.
inline void clipRun (double* x, int count, const ClipperValues* values, ClipperMemory& memory, double* firHistory,
                     int tapCount, const double* coefficients, bool oversampled, float& reductionPeak) noexcept
{
    double u[chain::runLength], y[chain::runLength];
    for (int i = 0; i < count; ++i)
    {
        u[i] = x[i] * values[i].preGain;
        y[i] = clipCurve (u[i], values[i], memory, oversampled);
    }

    if (oversampled)
        chain::compensationFirRun (firHistory, tapCount, coefficients, y, y, count);

    // The peak in a local, so the compiler need not keep storing it through the reference.
    float peak = reductionPeak;
    for (int i = 0; i < count; ++i)
        x[i] = clipOutput (y[i], u[i], values[i], oversampled, peak);
    reductionPeak = peak;
}
