// The Standard mode's curve stage with real signals, on the embedded tables and on a synthetic
// tube-like table: small signals keep their noise floor, loud signals are shaped rather than
// silenced, oversampled anti-aliasing lowers the aliasing of a bright tone, and the embedded
// tables' normalisation gains sit near unity.
//
// The stage runs as the oversampled chain runs it (table at x / r, anti-aliased from the previous
// table input above 1x, output times r); the chain's up/down-sampling filters and its delay
// compensation are linear and outside this check: the signal is made at the oversampled rate and
// analysed there, the band below the host's Nyquist frequency standing for what the downsampler
// keeps.

#include "CurveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iostream>
#include <string>

namespace
{
    using curvetest::StandardStage;
    using curvetest::embeddedTable;

    struct TableSource
    {
        const char* name;
        const char* resource; // nullptr: the synthetic tube-like table
    };

    std::ostream& operator<< (std::ostream& os, const TableSource& s) { return os << s.name; }

    const TableSource tableSources[] = {
        { "TubeLike", nullptr },
        { "EmbeddedTube", "static_curves_tube_R_json" },
        { "EmbeddedTransformerA", "static_curves_trans_A_json" },
        { "EmbeddedTransformerB", "static_curves_trans_B_json" },
    };

    class CurveStageSignals : public ::testing::TestWithParam<TableSource>
    {
    protected:
        void SetUp() override
        {
            const auto& source = GetParam();
            table = source.resource == nullptr ? curvetest::tubeLikeTable() : embeddedTable (source.resource);
            ASSERT_TRUE (table.valid && table.hasAntiderivative) << "table not readable: " << source.name;
            ASSERT_EQ (table.curves.front().gainNorm, 0.0f);
            ASSERT_EQ (table.curves.back().gainNorm, 1.0f);
        }

        StaticCurveTable table;
    };

    constexpr double oversampledRate = 96000.0; // 48 kHz at 2x

    std::vector<float> floatSine (double amplitude, double frequency, int length)
    {
        std::vector<float> x ((std::size_t) length);
        for (int n = 0; n < length; ++n)
            x[(std::size_t) n] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * n / oversampledRate));
        return x;
    }

    std::vector<float> runCurve (StandardStage stage, const std::vector<float>& input)
    {
        std::vector<float> out (input.size());
        for (std::size_t n = 0; n < input.size(); ++n)
            out[n] = stage.process (input[n]);
        return out;
    }

    // The exact anti-aliased output: r times the mean of the interpolated curve over each step of
    // the table input.
    std::vector<long double> exactAntialiased (const StaticCurveTable& table, float key, const std::vector<float>& input)
    {
        const long double r = curvetest::stageGain;
        std::vector<long double> out (input.size());
        long double previous = 0.0L;
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            const long double u = (long double) input[n] / r;
            out[n] = curvetest::exactMean (table, key, previous, u) * r;
            previous = u;
        }
        return out;
    }

    //==============================================================================================
    // A -60 dBFS sine at 2x keeps at least 90 dB of signal to noise against the curve's ideal
    // output, at low, middle and high frequencies (small steps take the midpoint branch, larger
    // ones the quotient) and at every drive. The float antiderivative quotient of the plain
    // formula leaves about 0 dB here.
    TEST_P (CurveStageSignals, QuietSineKeepsNinetyDecibelsSignalToNoise)
    {
        const double amplitude = 0.001; // -60 dBFS
        double worst = 1000.0;

        for (float key : { 0.0f, 0.5f, 1.0f })
        {
            for (double frequency : { 50.0, 1000.0, 10000.0 })
            {
                const auto x = floatSine (amplitude, frequency, 48000);
                const auto y = runCurve ({ table, key, true }, x);

                const double snr = curvetest::snrDb (y, exactAntialiased (table, key, x), 16);
                EXPECT_GE (snr, 90.0) << "key " << key << ", " << frequency << " Hz";
                worst = std::min (worst, snr);

                // Below the high band the anti-aliased stage is the curve itself, half a sample late.
                if (frequency <= 1000.0)
                {
                    const double toCurve = curvetest::snrDb (y, curvetest::idealStandardOutput (table, key, true, x), 16);
                    EXPECT_GE (toCurve, 90.0) << "against the curve, key " << key << ", " << frequency << " Hz";
                    worst = std::min (worst, toCurve);
                }
            }
        }

        std::cout << "[ measured ] " << GetParam().name << ": -60 dBFS sine at 2x, worst SNR " << worst << " dB\n";
        RecordProperty ("worstSnrDb", std::to_string (worst));
    }

    // At 1x the stage evaluates the curve in single precision; its floor is set by the float
    // resolution of the table position (about -146 dBFS), which leaves a -60 dBFS sine a little
    // under 90 dB. Pinned here so that a regression of the plain path shows.
    TEST_P (CurveStageSignals, QuietSineAtHostRateStaysNearFloatResolution)
    {
        double worst = 1000.0;
        for (float key : { 0.0f, 0.5f, 1.0f })
        {
            const auto x = floatSine (0.001, 1000.0, 48000);
            const auto y = runCurve ({ table, key, false }, x);
            const double snr = curvetest::snrDb (y, curvetest::idealStandardOutput (table, key, false, x));
            EXPECT_GE (snr, 80.0) << "key " << key;
            worst = std::min (worst, snr);
        }
        std::cout << "[ measured ] " << GetParam().name << ": -60 dBFS sine at 1x, worst SNR " << worst << " dB\n";
    }

    //==============================================================================================
    // A +6 dBFS sine drives the table input to about +4 dB, past the end of the table, for
    // stretches of many samples. The stage must keep the curve's end value there (the flat
    // continuation of the curve), not drop to zero, and match the exact anti-aliased output.
    TEST_P (CurveStageSignals, LoudSineIsShapedNotSilenced)
    {
        for (float key : { 0.0f, 0.5f, 1.0f })
        {
            for (double frequency : { 100.0, 1000.0 })
            {
                const auto x = floatSine (std::pow (10.0, 6.0 / 20.0), frequency, 19200);
                const auto y = runCurve ({ table, key, true }, x);
                const auto plain = runCurve ({ table, key, false }, x);
                const auto ideal = exactAntialiased (table, key, x);

                int dropouts = 0, beyondTable = 0;
                double maxError = 0.0, energy = 0.0, plainEnergy = 0.0;
                for (std::size_t n = 1; n < x.size(); ++n)
                {
                    if (std::abs (x[n]) > curvetest::stageGain && std::abs (x[n - 1]) > curvetest::stageGain)
                        ++beyondTable;
                    if (std::abs ((double) ideal[n]) > 0.05 && std::abs (y[n]) < 0.01f)
                        ++dropouts;
                    maxError = std::max (maxError, (double) std::abs ((long double) y[n] - ideal[n]));
                    energy += (double) y[n] * y[n];
                    plainEnergy += (double) plain[n] * plain[n];
                }

                ASSERT_GT (beyondTable, 1000);
                EXPECT_EQ (dropouts, 0) << "key " << key << ", " << frequency << " Hz";
                EXPECT_LT (maxError, 2.0e-5) << "key " << key << ", " << frequency << " Hz";
                EXPECT_NEAR (10.0 * std::log10 (energy / plainEnergy), 0.0, 0.2) << "key " << key << ", " << frequency << " Hz";
            }
        }
    }

    //==============================================================================================
    // Power of each 1 kHz bin of one period of a signal whose period is 96 samples at 96 kHz.
    std::vector<double> periodSpectrum (const std::vector<float>& y, std::size_t start)
    {
        std::vector<double> power (49);
        for (int k = 0; k <= 48; ++k)
        {
            std::complex<double> sum = 0.0;
            for (int n = 0; n < 96; ++n)
                sum += (double) y[start + (std::size_t) n] * std::polar (1.0, -2.0 * M_PI * k * n / 96.0);
            power[(std::size_t) k] = std::norm (sum);
        }
        return power;
    }

    // Aliasing of a 7 kHz sine at 48 kHz (2x): everything the stage leaves below 24 kHz that is
    // not a harmonic of 7 kHz, relative to the fundamental. The sine is exactly periodic in 96
    // samples, so every component lies on a 1 kHz bin.
    double signalAliasingDb (const std::vector<float>& y)
    {
        const auto power = periodSpectrum (y, 96 * 2);
        double aliases = 0.0;
        for (int k = 1; k <= 24; ++k)
            if (k % 7 != 0)
                aliases += power[(std::size_t) k];
        return 10.0 * std::log10 (aliases / power[7]);
    }

    TEST_P (CurveStageSignals, AntialiasingLowersAliasingOfBrightTone)
    {
        std::vector<float> x (96 * 4);
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] = (float) std::sin (2.0 * M_PI * 7.0 * (double) (n % 96) / 96.0); // 0 dBFS, 7 kHz

        const float key = 1.0f; // full drive: the stage saturates hardest
        const double plain = signalAliasingDb (runCurve ({ table, key, false }, x));
        const double antialiased = signalAliasingDb (runCurve ({ table, key, true }, x));

        std::cout << "[ measured ] " << GetParam().name << ": 7 kHz 0 dBFS at 48 kHz x2, full drive: aliasing "
                  << plain << " dB plain, " << antialiased << " dB anti-aliased\n";
        RecordProperty ("aliasingPlainDb", std::to_string (plain));
        RecordProperty ("aliasingAntialiasedDb", std::to_string (antialiased));

        EXPECT_LT (antialiased, plain - 10.0);
    }

    INSTANTIATE_TEST_SUITE_P (Tables, CurveStageSignals, ::testing::ValuesIn (tableSources),
                              [] (const ::testing::TestParamInfo<TableSource>& param) { return std::string (param.param.name); });

    //==============================================================================================
    // The generator makes every embedded curve unit-gain at -18 dBFS, so the gains that
    // normalise the transformer's neural outputs stay within 10 % of 1 at every curve and key.
    TEST (EmbeddedCurveNormalisation, GainsWithinTenPercentOfUnity)
    {
        for (const char* name : { "static_curves_tube_R_json", "static_curves_trans_A_json", "static_curves_trans_B_json" })
        {
            const auto table = embeddedTable (name);
            ASSERT_TRUE (table.valid) << name;

            std::vector<float> gains;
            StaticCurveTable::computeNormalisation (table, gains);
            ASSERT_EQ (gains.size(), table.curves.size()) << name;

            for (std::size_t k = 0; k < gains.size(); ++k)
            {
                EXPECT_GE (gains[k], 0.9f) << name << " curve " << k;
                EXPECT_LE (gains[k], 1.1f) << name << " curve " << k;
            }

            for (float key = 0.0f; key <= 1.0f; key += 0.05f)
            {
                const float g = StaticCurveTable::interpolateByGain (table, gains, key);
                EXPECT_GE (g, 0.9f) << name << " key " << key;
                EXPECT_LE (g, 1.1f) << name << " key " << key;
            }
        }
    }
}
