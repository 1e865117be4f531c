#include "dsp/AnalogClipper.h"

#include <algorithm>

// Linear between -kn and kp (inline in the header), then a tanh knee that meets the line with equal
// slope and levels off at +1 above and at -c below. A knee that has reached its ceiling is a hard
// clip.
double asymmetricClipBeyondKnees (double x, double kp, double kn, double c) noexcept
{
    if (x >= 0.0)
    {
        if (x <= kp)
            return x;

        const double d = 1.0 - kp;
        return d < 1.0e-10 ? 1.0 : kp + d * std::tanh ((x - kp) / d);
    }

    const double m = -x;
    if (m <= kn)
        return x;

    const double d = c - kn;
    return d < 1.0e-10 ? -c : -(kn + d * std::tanh ((m - kn) / d));
}

// The integral of asymmetricClip from 0, so that each piece meets the parabola x^2 / 2 (inline in
// the header) at its knee.
double asymmetricClipAntiderivativeBeyondKnees (double x, double kp, double kn, double c) noexcept
{
    if (x >= 0.0)
    {
        if (x <= kp)
            return x * x * 0.5;

        const double d = 1.0 - kp;
        if (d < 1.0e-10)
            return (kp * kp * 0.5 + x) - kp;
        return d * d * clipperLogCosh ((x - kp) / d) + x * kp - kp * kp * 0.5;
    }

    const double m = -x;
    if (m <= kn)
        return x * x * 0.5;

    const double d = c - kn;
    if (d < 1.0e-10)
        return (m * c + kn * kn * 0.5) - kn * c;
    return d * d * clipperLogCosh ((m - kn) / d) + m * kn - kn * kn * 0.5;
}

double clipperLogCosh (double x) noexcept
{
    const double a = std::abs (x);
    return a > 20.0 ? a - 0.6931471805599453 : std::log (std::cosh (x));
}

namespace
{
    float decibelsToGain (float db) noexcept
    {
        return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
    }
}

ClipperValues mapClipperParameters (float ceiling, float character, float symmetry, float driveDb,
                                    bool muteCharacter, bool muteSymmetry, bool biasMode) noexcept
{
    const float ceilingDb = -24.0f + 24.0f * ceiling / 100.0f;
    const float ceilingGain = decibelsToGain (ceilingDb);

    if (muteCharacter)
        character = 0.0f;
    if (muteSymmetry)
        symmetry = 0.0f;

    const float symmetryFactor = symmetry / 100.0f * 0.100000024f + 1.0f;
    const float kneeDb = (1.0f - character / 10.0f) * 6.0f;
    const float knee = kneeDb < 0.01f ? 1.0f : std::pow (10.0f, -kneeDb * 0.05f);

    ClipperValues v;

    if (biasMode)
    {
        v.negativeKnee = knee;
        v.negativeCeiling = 1.0;
        v.negativeGain = (double) ceilingGain / (double) symmetryFactor;
    }
    else
    {
        v.negativeKnee = std::min (knee, 1.0f / symmetryFactor);
        v.negativeCeiling = 1.0 / (double) symmetryFactor;
        v.negativeGain = ceilingGain;
    }

    v.positiveKnee = knee;
    v.positiveGain = ceilingGain;
    v.preGain = (double) decibelsToGain (driveDb) / (double) ceilingGain;
    return v;
}
