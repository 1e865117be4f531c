// The analog clipper on its own: its static transfer at the controls' settings, its ceilings,
// the smoothness of its curve and antiderivative, the anti-aliased step, the gain-reduction
// read-out and the aliasing of a 5 kHz sine through the whole oversampled path.
//
// Expected transfers were computed apart from this code from the curve's description: linear
// between the knees, then knee + (ceiling - knee) tanh((|x| - knee) / (ceiling - knee)), with the
// knees, ceilings and gains mapped from the controls in single precision.

#include "dsp/AnalogClipper.h"
#include "dsp/OversamplingCompensation.h"

#include "tests/SignalAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace signalanalysis;

namespace
{
    struct Controls
    {
        float ceiling = 100.0f, character = 0.0f, symmetry = 0.0f, driveDb = 0.0f;
        bool biasMode = false;
    };

    ClipperValues mapped (const Controls& c)
    {
        return mapClipperParameters (c.ceiling, c.character, c.symmetry, c.driveDb, false, false, c.biasMode);
    }

    // The clipper without oversampling: the plain curve.
    struct PlainClipper
    {
        explicit PlainClipper (const ClipperValues& v) : values (v) {}

        double operator() (double x) { return clipStep (x, values, memory, history, 0, coefficients, false, peak); }

        ClipperValues values;
        ClipperMemory memory;
        double history[63] {}, coefficients[32] {};
        float peak = 0.0f;
    };

    // The clipper with oversampling on: anti-aliased curve and the factor's compensation FIR.
    struct OversampledClipper
    {
        OversampledClipper (const ClipperValues& v, int factorIndex) : values (v)
        {
            int alignment = 0;
            computeOversamplingCompensation (factorIndex, 512, &alignment, &taps, coefficients, factorIndex == 1 ? 64 : 32);
        }

        double operator() (double x) { return clipStep (x, values, memory, history, taps, coefficients, true, peak); }

        ClipperValues values;
        int taps = 0;
        ClipperMemory memory;
        double history[63] {}, coefficients[32] {};
        float peak = 0.0f;
    };

    double ceilingGain (float ceiling) { return std::pow (10.0, (-24.0 + 0.24 * ceiling) / 20.0); }
    double symmetryFactor (float symmetry) { return 1.0 + 0.1 * symmetry / 100.0; }
}

//==================================================================================================
TEST (AnalogClipper, StaticTransferAtTheControlsSettings)
{
    struct Case
    {
        Controls controls;
        double out[7];  // for the inputs below
    };
    const double inputs[7] = { 0.25, 0.6, -0.6, 1.5, -1.5, 4.0, -4.0 };

    const Case cases[] = {
        // character 0: knees at -6 dB, soft
        { { 100, 0, 0, 0, false }, { 0.25, 0.598727434, -0.598727434, 0.982140182, -0.982140182, 0.999999194, -0.999999194 } },
        // character 5: knees at -3 dB
        { { 100, 5, 0, 0, false }, { 0.25, 0.6, -0.6, 0.997435751, -0.997435751, 1.0, -1.0 } },
        // character 10: hard clip at the ceiling
        { { 100, 10, 0, 0, false }, { 0.25, 0.6, -0.6, 1.0, -1.0, 1.0, -1.0 } },
        // ceiling -24 dB: driven 24 dB into the curve, scaled back down
        { { 0, 0, 0, 0, false }, { 0.0630956743, 0.0630957335, -0.0630957335, 0.0630957335, -0.0630957335, 0.0630957335, -0.0630957335 } },
        // ceiling -12 dB
        { { 50, 0, 0, 0, false }, { 0.220814498, 0.251059189, -0.251059189, 0.251188636, -0.251188636, 0.251188636, -0.251188636 } },
        // full symmetry: the negative ceiling drops to 1 / 1.1
        { { 100, 0, 100, 0, false }, { 0.25, 0.598727434, -0.598111446, 0.982140182, -0.903044617, 0.999999194, -0.90909086 } },
        // full symmetry in bias mode: a symmetric curve, its negative half scaled by 1 / 1.1
        { { 100, 0, 100, 0, true }, { 0.25, 0.598727434, -0.544297656, 0.982140182, -0.892854691, 0.999999194, -0.909090156 } },
        // hard clip with full symmetry: -0.909 through a knee about 1e-8 wide
        { { 100, 10, 100, 0, false }, { 0.25, 0.6, -0.6, 1.0, -0.909090889, 1.0, -0.909090889 } },
        // 12 dB of drive, character 3, symmetry 50
        { { 100, 3, 50, 12, false }, { 0.90658791, 0.999925845, -0.952363487, 1.0, -0.952380996, 1.0, -0.952380996 } },
        // everything at once, bias mode
        { { 25, 7.5f, 30, 6, true }, { 0.125892535, 0.125892535, -0.122225765, 0.125892535, -0.122225765, 0.125892535, -0.122225765 } },
    };

    for (const auto& c : cases)
    {
        const auto& k = c.controls;
        SCOPED_TRACE (testing::Message() << "ceiling " << k.ceiling << ", character " << k.character << ", symmetry "
                                         << k.symmetry << ", drive " << k.driveDb << " dB, bias " << k.biasMode);
        for (int i = 0; i < 7; ++i)
        {
            PlainClipper clip (mapped (k));
            EXPECT_NEAR (clip (inputs[i]), c.out[i], 2.0e-6) << "input " << inputs[i];
        }
    }
}

TEST (AnalogClipper, OutputNeverPassesItsCeilings)
{
    // Without oversampling the output stays within the ceiling above and the ceiling divided by
    // the symmetry factor below, in both bias modes, for any input.
    for (float ceiling : { 0.0f, 50.0f, 100.0f })
        for (float character : { 0.0f, 5.0f, 10.0f })
            for (float symmetry : { 0.0f, 100.0f })
                for (bool bias : { false, true })
                {
                    const Controls k { ceiling, character, symmetry, 24.0f, bias };
                    PlainClipper clip (mapped (k));
                    const double top = ceilingGain (ceiling), bottom = top / symmetryFactor (symmetry);
                    double highest = 0.0, lowest = 0.0;
                    for (double x = -20.0; x <= 20.0; x += 0.0005)
                    {
                        const double y = clip (x);
                        highest = std::max (highest, y);
                        lowest = std::min (lowest, y);
                    }
                    EXPECT_LE (highest, top * (1.0 + 1.0e-6)) << ceiling << " " << character << " " << symmetry << " " << bias;
                    EXPECT_GE (lowest, -bottom * (1.0 + 1.0e-6)) << ceiling << " " << character << " " << symmetry << " " << bias;
                    EXPECT_GT (highest, top * 0.999);
                    EXPECT_LT (lowest, -bottom * 0.999);
                }
}

TEST (AnalogClipper, OversampledOutputOvershootsItsCeilingOnlyByTheCompensationRipple)
{
    // With oversampling the anti-aliased step still never leaves the curve's range: it averages
    // the curve between two inputs. Only the compensation FIR that follows (which undoes the
    // averaging's treble loss) can ring past the ceiling, by at most the sum of its |taps|, and
    // by far less on a hard-clipped tone.
    for (int factorIndex : { 1, 2 })
    {
        const double rate = 44100.0 * (1 << factorIndex);
        for (float character : { 0.0f, 10.0f })
        {
            OversampledClipper clip (mapped ({ 100, character, 0, 24, false }), factorIndex);

            double firGain = 0.0;
            for (int j = 0; j < clip.taps / 2; ++j)
                firGain += 2.0 * std::abs (clip.coefficients[j]);

            double highest = 0.0;
            for (int i = 0; i < (int) rate; ++i)
                highest = std::max (highest, std::abs (clip (std::sin (signalanalysis::twoPi * 1000.0 * i / rate))));

            SCOPED_TRACE (testing::Message() << (1 << factorIndex) << "x, character " << character);
            EXPECT_LE (highest, firGain);
            EXPECT_LT (highest, 1.2) << "ringing past the ceiling";
        }
    }
}

//==================================================================================================
TEST (AnalogClipper, CurveAndSlopeAreContinuousAtTheKnees)
{
    struct Shape
    {
        double kp, kn, c;
    };
    const Shape shapes[] = {
        { 0.501187, 0.501187, 1.0 },
        { 0.707946, 0.5, 0.909091 },
        { 0.3, 0.2, 0.6 },
        { 0.9, 0.909090881, 1.0 / 1.100000024 },
        { 1.0, 0.909090881, 1.0 / 1.100000024 },  // hard clip at both ends
        { 1.0, 1.0, 1.0 },
    };
    const double h = 1.0e-7;

    for (const auto& s : shapes)
    {
        SCOPED_TRACE (testing::Message() << "kp " << s.kp << ", kn " << s.kn << ", c " << s.c);
        const auto f = [&] (double x) { return asymmetricClip (x, s.kp, s.kn, s.c); };

        for (double knee : { s.kp, -s.kn })
        {
            EXPECT_NEAR (f (knee), knee, 1.0e-15);
            EXPECT_NEAR (f (knee + h), f (knee - h), 2.0 * h * (1.0 + 1.0e-6));

            // A soft knee meets the line with its slope, 1; a knee at its ceiling bends at once.
            const double ceiling = knee > 0.0 ? 1.0 : s.c;
            if (ceiling - std::abs (knee) > 1.0e-6)
            {
                const double inner = (f (knee) - f (knee - std::copysign (h, knee))) / h * std::copysign (1.0, knee);
                const double outer = (f (knee + std::copysign (h, knee)) - f (knee)) / h * std::copysign (1.0, knee);
                EXPECT_NEAR (inner, 1.0, 1.0e-6);
                EXPECT_NEAR (outer, 1.0, 1.0e-5);
            }
        }

        // Far out the curve reaches its ceilings.
        EXPECT_NEAR (f (100.0), 1.0, 1.0e-12);
        EXPECT_NEAR (f (-100.0), -s.c, 1.0e-8);
    }
}

TEST (AnalogClipper, AntiderivativeDifferentiatesToTheCurve)
{
    struct Shape
    {
        double kp, kn, c;
    };
    const Shape shapes[] = {
        { 0.501187, 0.501187, 1.0 }, { 0.707946, 0.5, 0.909091 }, { 0.3, 0.2, 0.6 },
        { 1.0, 0.909090881, 1.0 / 1.100000024 }, { 1.0, 1.0, 1.0 },
    };

    for (const auto& s : shapes)
    {
        SCOPED_TRACE (testing::Message() << "kp " << s.kp << ", kn " << s.kn << ", c " << s.c);
        const auto F = [&] (double x) { return asymmetricClipAntiderivative (x, s.kp, s.kn, s.c); };

        EXPECT_EQ (F (0.0), 0.0);
        EXPECT_NEAR (F (s.kp), s.kp * s.kp * 0.5, 1.0e-15);
        EXPECT_NEAR (F (-s.kn), s.kn * s.kn * 0.5, 1.0e-15);

        const double h = 1.0e-5;
        for (double x = -30.0; x <= 30.0; x += 0.0137)
        {
            const double slope = (F (x + h) - F (x - h)) / (2.0 * h);
            ASSERT_NEAR (slope, asymmetricClip (x, s.kp, s.kn, s.c), 1.0e-6) << "x " << x;
        }

        // Continuous across the knees.
        for (double knee : { s.kp, -s.kn })
            EXPECT_NEAR (F (knee + 1.0e-9), F (knee - 1.0e-9), 3.0e-9);
    }
}

TEST (AnalogClipper, LogCoshHoldsItsRange)
{
    const double ln2 = std::log (2.0);
    EXPECT_DOUBLE_EQ (clipperLogCosh (25.0), 25.0 - ln2);
    EXPECT_DOUBLE_EQ (clipperLogCosh (-25.0), 25.0 - ln2);
    EXPECT_DOUBLE_EQ (clipperLogCosh (20.0), std::log (std::cosh (20.0)));
    EXPECT_DOUBLE_EQ (clipperLogCosh (0.0), 0.0);
    EXPECT_NEAR (clipperLogCosh (20.0 + 1.0e-9), clipperLogCosh (20.0), 2.0e-9);
    EXPECT_DOUBLE_EQ (clipperLogCosh (1.0e6), 1.0e6 - ln2);
    EXPECT_TRUE (std::isfinite (clipperLogCosh (1.0e300)));
}

//==================================================================================================
TEST (AnalogClipper, AntiAliasedStepAveragesTheCurveBetweenTwoInputs)
{
    const auto v = mapped ({ 100, 2, 60, 6, false });
    const auto f = [&] (double u) { return asymmetricClip (u, v.positiveKnee, v.negativeKnee, v.negativeCeiling); };

    // The mean of f over [p, u], by Simpson's rule.
    const auto mean = [&] (double p, double u)
    {
        const int n = 4000;
        const double step = (u - p) / n;
        double sum = f (p) + f (u);
        for (int i = 1; i < n; ++i)
            sum += f (p + i * step) * (i % 2 == 1 ? 4.0 : 2.0);
        return sum * step / 3.0 / (u - p);
    };

    struct Pair
    {
        double previous, current;  // clipper inputs before the drive
    };
    const Pair pairs[] = { { 0.0, 0.1 }, { 0.1, 0.5 }, { 0.5, -0.5 }, { -0.2, -2.0 }, { 3.0, 0.2 }, { 0.3, 0.3 }, { 0.7, 0.700000001 } };

    for (const auto& pair : pairs)
    {
        // No compensation taps: the step's own output.
        ClipperMemory memory;
        double history[63] {}, coefficients[32] {};
        float peak = 0.0f;
        clipStep (pair.previous, v, memory, history, 0, coefficients, true, peak);
        const double y = clipStep (pair.current, v, memory, history, 0, coefficients, true, peak);

        const double p = pair.previous * v.preGain, u = pair.current * v.preGain;
        const double expected = std::abs (u - p) > 1.0e-5 ? mean (p, u) : f ((p + u) * 0.5);
        const double gain = expected >= 0.0 ? v.positiveGain : v.negativeGain;
        EXPECT_NEAR (y, expected * gain, 1.0e-8) << pair.previous << " -> " << pair.current;
        EXPECT_EQ (memory.previousInput, u);
    }

    // Silence stays silence, with no reduction.
    ClipperMemory memory;
    double history[63] {}, coefficients[32] {};
    float peak = 0.0f;
    EXPECT_EQ (clipStep (0.0, v, memory, history, 0, coefficients, true, peak), 0.0);
    EXPECT_EQ (peak, 0.0f);
}

//==================================================================================================
TEST (AnalogClipper, GainReductionReadsTheReductionItApplies)
{
    struct Case
    {
        Controls controls;
        double level;
    };
    const Case cases[] = {
        { { 100, 10, 0, 0, false }, 2.0 },   // hard clip, 6 dB over: half the level taken
        { { 100, 0, 0, 0, false }, 0.4 },    // below the knee: nothing taken
        { { 100, 0, 0, 12, false }, 0.5 },
        { { 0, 5, 0, 6, false }, 0.1 },
        { { 60, 3, 100, 18, false }, 0.7 },
    };

    for (const auto& c : cases)
    {
        const auto& k = c.controls;
        SCOPED_TRACE (testing::Message() << "ceiling " << k.ceiling << ", character " << k.character << ", drive "
                                         << k.driveDb << ", level " << c.level);
        const auto v = mapped (k);
        const double drive = std::pow (10.0, k.driveDb / 20.0);

        // A sine over a whole number of periods, its peaks on samples.
        PlainClipper plain (v);
        OversampledClipper oversampled (v, 1);
        double applied = 0.0;
        for (int i = 0; i < 4000; ++i)
        {
            const double x = c.level * std::sin (signalanalysis::twoPi * i / 400.0);
            const double y = plain (x);
            oversampled (x);
            if (std::abs (x) > 1.0e-6)
                applied = std::max (applied, 1.0 - std::abs (y) / (std::abs (x) * drive));
        }

        EXPECT_NEAR (plain.peak, applied, 1.0e-6);
        EXPECT_NEAR (oversampled.peak, plain.peak, 1.0e-7) << "the read-out does not depend on the oversampling";
    }

    // The hard-clip case, by hand: 2.0 into a ceiling of 1.0.
    PlainClipper hard (mapped ({ 100, 10, 0, 0, false }));
    hard (2.0);
    EXPECT_NEAR (hard.peak, 0.5, 1.0e-7);
}

//==================================================================================================
namespace
{
    // A sine at bin 7430 of 65536 (4999.8 Hz at 44.1 kHz): it, its harmonics and every alias of
    // them fall exactly on bins, so the bins that are not harmonics hold the aliasing alone.
    constexpr int fftLength = 65536;
    constexpr int toneBin = 7430;

    enum class Path { plainHostRate, plainOversampled, antiAliased };

    std::vector<double> renderFiveKilohertz (const ClipperValues& v, Path path, int factorIndex)
    {
        const int settle = 16384, length = settle + fftLength, block = 512;

        std::vector<double> in ((size_t) length), out ((size_t) length);
        for (int i = 0; i < length; ++i)
            in[(size_t) i] = 0.5 * std::sin (twoPi * toneBin * (double) i / fftLength);

        if (path == Path::plainHostRate)
        {
            PlainClipper clip (v);
            for (int i = 0; i < length; ++i)
                out[(size_t) i] = clip (in[(size_t) i]);
        }
        else
        {
            juce::dsp::Oversampling<double> oversampler (1, (size_t) factorIndex,
                                                         juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple, true, false);
            oversampler.initProcessing ((size_t) block);
            PlainClipper plain (v);
            OversampledClipper antiAliased (v, factorIndex);

            for (int start = 0; start < length; start += block)
            {
                double* channel = in.data() + start;
                const juce::dsp::AudioBlock<double> hostBlock (&channel, 1, (size_t) block);
                auto up = oversampler.processSamplesUp (hostBlock);
                auto* s = up.getChannelPointer (0);
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                    s[i] = path == Path::antiAliased ? antiAliased (s[i]) : plain (s[i]);

                double* target = out.data() + start;
                juce::dsp::AudioBlock<double> outBlock (&target, 1, (size_t) block);
                oversampler.processSamplesDown (outBlock);
            }
        }
        return slice (out, settle, fftLength);
    }

    // Power of everything that is neither DC nor a harmonic, relative to the tone, in dB.
    double aliasingDb (const std::vector<double>& signal)
    {
        const auto power = powerSpectrum (signal);
        double aliases = 0.0;
        for (size_t k = 1; k < power.size(); ++k)
            if (k % toneBin != 0)
                aliases += power[k];
        return 10.0 * std::log10 (aliases / power[toneBin]);
    }
}

TEST (AnalogClipper, AntiAliasingLowersTheAliasesOfAFiveKilohertzSine)
{
    struct Case
    {
        Controls controls;
        int factorIndex;
        double atLeastDb;  // improvement over the plain curve at the same rate
    };

    // Measured: 16 to 18 dB less aliasing at 2x, 20 to 21 dB at 4x.
    const Case cases[] = {
        { { 100, 0, 0, 12, false }, 1, 12.0 },
        { { 100, 10, 0, 12, false }, 1, 12.0 },
        { { 100, 0, 0, 12, false }, 2, 15.0 },
        { { 100, 10, 0, 12, false }, 2, 15.0 },
        { { 100, 5, 100, 18, false }, 1, 12.0 },
    };

    for (const auto& c : cases)
    {
        const auto v = mapped (c.controls);
        const double hostRate = aliasingDb (renderFiveKilohertz (v, Path::plainHostRate, 0));
        const double plain = aliasingDb (renderFiveKilohertz (v, Path::plainOversampled, c.factorIndex));
        const double antiAliased = aliasingDb (renderFiveKilohertz (v, Path::antiAliased, c.factorIndex));

        SCOPED_TRACE (testing::Message() << (1 << c.factorIndex) << "x, character " << c.controls.character
                                         << ", drive " << c.controls.driveDb << " dB: aliasing " << hostRate
                                         << " dB at 1x, " << plain << " dB plain, " << antiAliased << " dB anti-aliased");
        EXPECT_LT (antiAliased, plain - c.atLeastDb);
        EXPECT_LT (plain, hostRate);
    }
}
