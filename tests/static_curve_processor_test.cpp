// The Standard mode through the whole processor, with the embedded curve tables: the tables as
// the processor holds them after construction, and the tube stage alone (every other stage
// bypassed, no drift, fully wet) at 48 kHz.
//
// The curve's ideal output for a sine holds only the sine's harmonics. A sine with a whole number
// of periods in the analysis window, coprime with its length, puts every harmonic and every alias
// of one on its own bin; errors that depend on the sine's phase (rounding, staircases, dropouts)
// spread over harmonics of high order and so over every bin. The low harmonics are the signal, the
// rest is noise and aliasing.

#include "tests/AudioPathSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
    using audiotest::set;

    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    // The generator makes every embedded curve unit-gain at -18 dBFS, so the gains that normalise
    // the transformer's neural outputs come out within 10 % of 1, one per curve.
    TEST (StandardModeProcessor, EmbeddedTablesNormaliseNearUnity)
    {
        auto processor = makeProcessor();
        const std::pair<const StaticCurveTable*, const std::vector<float>*> tables[] = {
            { &processor->models.tubeCurveTable, &processor->models.tubeCurveNormalisation },
            { &processor->models.transformerACurveTable, &processor->models.transformerACurveNormalisation },
            { &processor->models.transformerBCurveTable, &processor->models.transformerBCurveNormalisation },
        };

        for (const auto& [table, gains] : tables)
        {
            ASSERT_TRUE (table->valid && table->hasAntiderivative);
            ASSERT_EQ (gains->size(), table->curves.size());
            for (float g : *gains)
            {
                EXPECT_GE (g, 0.9f);
                EXPECT_LE (g, 1.1f);
            }
        }
    }

    //==============================================================================================
    // The curve stages of the Standard mode: the tube (drive) and the transformer with table A or B
    // (tolerance).
    enum class Stage { tube, transformerA, transformerB };

    const char* stageName (Stage stage)
    {
        return stage == Stage::tube ? "tube" : stage == Stage::transformerA ? "transformer A" : "transformer B";
    }

    // One curve stage alone in the Standard mode at the given oversampling choice (0 1x, 1 2x,
    // 2 4x) and amount (drive or tolerance, 0..100).
    std::unique_ptr<MeridaneProcessor> standardStageOnly (Stage stage, int oversampling, float amount)
    {
        auto processor = makeProcessor();
        auto& p = *processor;
        audiotest::neutral (p);
        set (p, "modelMode", 0.0f);
        audiotest::setFactor (p, oversampling);
        set (p, "analogExpansion", 0.0f);
        if (stage == Stage::tube)
        {
            set (p, "tubeBypass", 0.0f);
            set (p, "tubeDrive", amount);
        }
        else
        {
            set (p, "transBypass", 0.0f);
            set (p, "transTolerance", amount);
            set (p, "transPattern", stage == Stage::transformerB ? 1.0f : 0.0f);
        }
        prepare (p, hostRate, blockSize);
        return processor;
    }

    std::unique_ptr<MeridaneProcessor> standardTubeOnly (int oversampling, float drive)
    {
        return standardStageOnly (Stage::tube, oversampling, drive);
    }

    // Channel 0 of a mono signal run on both channels.
    std::vector<float> renderThrough (MeridaneProcessor& processor, const std::vector<double>& input)
    {
        const auto out = audiotest::render<float> (processor, audiotest::stereo<float> (input), blockSize);
        return { out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples() };
    }

    constexpr int fftOrder = 16;
    constexpr int windowLength = 1 << fftOrder;

    // A sine of `cycles` whole periods per analysis window, filling `length` samples.
    std::vector<double> windowSine (double amplitude, int cycles, int length)
    {
        std::vector<double> x ((std::size_t) length);
        for (int n = 0; n < length; ++n)
            x[(std::size_t) n] = amplitude * std::sin (2.0 * M_PI * (double) cycles * (double) (n % windowLength) / windowLength);
        return x;
    }

    // Power per bin (0 .. windowLength / 2) of the last analysis window of y.
    std::vector<double> binPower (const std::vector<float>& y)
    {
        juce::dsp::FFT fft (fftOrder);
        std::vector<float> data (2 * windowLength, 0.0f);
        std::copy (y.end() - windowLength, y.end(), data.begin());
        fft.performRealOnlyForwardTransform (data.data(), true);

        std::vector<double> power (windowLength / 2 + 1);
        for (int k = 0; k <= windowLength / 2; ++k)
            power[(std::size_t) k] = (double) data[(std::size_t) (2 * k)] * data[(std::size_t) (2 * k)]
                                     + (double) data[(std::size_t) (2 * k + 1)] * data[(std::size_t) (2 * k + 1)];
        return power;
    }

    int foldedBin (long long bin)
    {
        bin %= windowLength;
        return (int) (bin <= windowLength / 2 ? bin : windowLength - bin);
    }

    // Signal: the fundamental and its harmonics below the host's Nyquist frequency (the table's
    // linear interpolation gives even a quiet sine a long, faint series of them); noise: every
    // other bin but DC, aliases of the higher harmonics included.
    double harmonicToRestDb (const std::vector<double>& power, int cycles)
    {
        std::vector<bool> isSignal (power.size(), false);
        isSignal[0] = true;
        for (long long m = 1; m * cycles <= windowLength / 2; ++m)
            isSignal[(std::size_t) (m * cycles)] = true;

        double signal = 0.0, rest = 0.0;
        for (std::size_t k = 1; k < power.size(); ++k)
            (isSignal[k] ? signal : rest) += power[k];
        return 10.0 * std::log10 (signal / rest);
    }

    //==============================================================================================
    constexpr Stage stages[] = { Stage::tube, Stage::transformerA, Stage::transformerB };

    TEST (StandardModeProcessor, QuietSineAtTwiceTheRateKeepsNinetyDecibels)
    {
        const int cycles = 1365; // about 1 kHz, coprime with the window
        for (Stage stage : stages)
        {
            for (float amount : { 0.0f, 50.0f, 100.0f })
            {
                auto processor = standardStageOnly (stage, 1, amount);
                const auto y = renderThrough (*processor, windowSine (0.001, cycles, 2 * windowLength));
                const double snr = harmonicToRestDb (binPower (y), cycles);
                std::cout << "[ measured ] Standard 2x, " << stageName (stage) << " at " << amount
                          << ": -60 dBFS sine, SNR " << snr << " dB\n";
                EXPECT_GE (snr, 90.0) << stageName (stage) << " at " << amount;
            }
        }
    }

    // +6 dBFS takes the table input to about +4 dB, past the end of the tables, for long
    // stretches: the anti-aliased stage keeps the curve's end value there, so it sounds as loud as
    // the plain curve at 1x and never drops to zero.
    TEST (StandardModeProcessor, LoudSineIsShapedNotSilenced)
    {
        const auto x = windowSine (std::pow (10.0, 6.0 / 20.0), 1365, windowLength);
        for (Stage stage : stages)
        {
            for (float amount : { 50.0f, 100.0f })
            {
                auto at2x = standardStageOnly (stage, 1, amount);
                auto at1x = standardStageOnly (stage, 0, amount);
                const auto y = renderThrough (*at2x, x);
                const auto plain = renderThrough (*at1x, x);

                const int latency = at2x->getLatencySamples();
                int dropouts = 0;
                double energy = 0.0, plainEnergy = 0.0;
                for (int n = windowLength / 2; n < windowLength; ++n)
                {
                    if (std::abs (x[(std::size_t) (n - latency)]) > 0.5 && std::abs (y[(std::size_t) n]) < 0.01f)
                        ++dropouts;
                    energy += (double) y[(std::size_t) n] * y[(std::size_t) n];
                    plainEnergy += (double) plain[(std::size_t) n] * plain[(std::size_t) n];
                }

                EXPECT_EQ (dropouts, 0) << stageName (stage) << " at " << amount;
                EXPECT_NEAR (10.0 * std::log10 (energy / plainEnergy), 0.0, 0.5) << stageName (stage) << " at " << amount;
            }
        }
    }

    //==============================================================================================
    // Aliasing of a 7 kHz sine at 48 kHz: everything below 24 kHz that is not the fundamental or
    // its two in-band harmonics (14 and 21 kHz), relative to the fundamental.
    double processorAliasingDb (const std::vector<float>& y, int cycles)
    {
        const auto power = binPower (y);
        double fundamental = power[(std::size_t) cycles], aliases = 0.0;
        std::vector<bool> harmonic (power.size(), false);
        for (int m = 1; m <= 3; ++m)
            harmonic[(std::size_t) foldedBin ((long long) m * cycles)] = true;
        for (std::size_t k = 1; k < power.size(); ++k)
            if (! harmonic[k])
                aliases += power[k];
        return 10.0 * std::log10 (aliases / fundamental);
    }

    // At 2x the anti-aliased curve aliases far less than the plain curve at the same rate (the
    // processor's own tube table with its antiderivatives withdrawn, which makes the chain evaluate
    // the curve plainly), and both far less than the plain curve at 1x.
    TEST (StandardModeProcessor, AntialiasingLowersAliasingOfBrightTone)
    {
        const int cycles = 9557; // 6999.8 Hz
        const auto x = windowSine (1.0, cycles, 2 * windowLength);

        auto plainHostRate = standardTubeOnly (0, 100.0f);
        auto plainTwice = standardTubeOnly (1, 100.0f);
        plainTwice->models.tubeCurveTable.hasAntiderivative = false;
        auto antialiasedTwice = standardTubeOnly (1, 100.0f);

        const double plainHostRateDb = processorAliasingDb (renderThrough (*plainHostRate, x), cycles);
        const double plainTwiceDb = processorAliasingDb (renderThrough (*plainTwice, x), cycles);
        const double antialiasedTwiceDb = processorAliasingDb (renderThrough (*antialiasedTwice, x), cycles);

        std::cout << "[ measured ] Standard, full drive, 7 kHz 0 dBFS at 48 kHz: aliasing " << plainHostRateDb
                  << " dB plain at 1x, " << plainTwiceDb << " dB plain at 2x, " << antialiasedTwiceDb
                  << " dB anti-aliased at 2x\n";
        RecordProperty ("aliasingPlain1xDb", std::to_string (plainHostRateDb));
        RecordProperty ("aliasingPlain2xDb", std::to_string (plainTwiceDb));
        RecordProperty ("aliasingAntialiased2xDb", std::to_string (antialiasedTwiceDb));

        EXPECT_LT (antialiasedTwiceDb, plainTwiceDb - 10.0);
        EXPECT_LT (plainTwiceDb, plainHostRateDb);
    }
}
