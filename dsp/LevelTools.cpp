#include "dsp/LevelTools.h"

#include <cmath>

void LevelTools::prepare (double rate)
{
    hostRate = rate;

    // Both sides share the two designs.
    using DoubleCoefficients = juce::dsp::IIR::Coefficients<double>;
    using DoubleArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<double>;
    DoubleCoefficients::Ptr shelf = new DoubleCoefficients (
        DoubleArrayCoefficients::makeHighShelf (rate, 1500.0, 0.707107, std::pow (10.0, 0.2)));
    DoubleCoefficients::Ptr highPass = new DoubleCoefficients (DoubleArrayCoefficients::makeHighPass (rate, 60.0, 0.5));

    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto* f : { &loudnessShelfIn[ch], &loudnessShelfOut[ch] })
            f->coefficients = shelf;
        for (auto* f : { &loudnessHighPassIn[ch], &loudnessHighPassOut[ch] })
            f->coefficients = highPass;
    }

    reset();
}

void LevelTools::reset() noexcept
{
    compensateGainState = idle;
    compensateSamplesLeft = 0;
    compensateChunkSquares[0] = compensateChunkSquares[1] = 0.0;
    compensateChunkFill = 0;
    compensateLouderSquares = 0.0;
    compensateSamplesMeasured = 0;

    loudnessMatchState = idle;
    loudnessSamplesLeft = 0;
    loudnessInputEnergy = loudnessOutputEnergy = 0.0;
    loudnessSampleCount = 0;
    loudnessMatchResultDb = 0.0f;
    for (auto* pair : { &loudnessShelfIn, &loudnessHighPassIn, &loudnessShelfOut, &loudnessHighPassOut })
        resetStates (*pair);
}

//==================================================================================================
void LevelTools::startLoudnessMatch() noexcept
{
    loudnessSamplesLeft = (int) (measurementSeconds * hostRate);
    loudnessInputEnergy = loudnessOutputEnergy = 0.0;
    loudnessSampleCount = 0;
    loudnessMatchResultDb = 0.0f;
    for (auto* pair : { &loudnessShelfIn, &loudnessHighPassIn, &loudnessShelfOut, &loudnessHighPassOut })
        resetStates (*pair);
    loudnessMatchState = measuring;
}

void LevelTools::startCompensateGain() noexcept
{
    compensateSamplesLeft = (int) (measurementSeconds * hostRate);
    compensateChunkSquares[0] = compensateChunkSquares[1] = 0.0;
    compensateChunkFill = 0;
    compensateLouderSquares = 0.0;
    compensateSamplesMeasured = 0;
    compensateGainState = measuring;
}

// A chunk counts by its length: the louder channel's sum of squares is its mean square times the
// number of samples it covers.
void LevelTools::finishCompensateChunk() noexcept
{
    compensateLouderSquares += juce::jmax (compensateChunkSquares[0], compensateChunkSquares[1]);
    compensateSamplesMeasured += compensateChunkFill;
    compensateChunkSquares[0] = compensateChunkSquares[1] = 0.0;
    compensateChunkFill = 0;
}

void LevelTools::updateStates (const ChainSettings& settings) noexcept
{
    // A running measurement ignores its control; a finished one waits for it to be switched off,
    // so a control left on does not start the next run by itself.
    auto follow = [] (bool on, int& state, auto&& start)
    {
        if (! on && state == finished)
            state = idle;
        else if (on && state == idle)
            start();
    };

    follow (settings.loudnessMatch, loudnessMatchState, [this] { startLoudnessMatch(); });
    follow (settings.compensateGain, compensateGainState, [this] { startCompensateGain(); });
}

//==================================================================================================
// Each sample is weighed in single precision, whatever the sample type, so that 32-bit and 64-bit
// processing measure alike: rounded before the shelf, between the two filters and after them.
template <typename S>
double LevelTools::weighedEnergy (const S* const* x, int P, int n, FilterPair& shelf, FilterPair& highPass) noexcept
{
    double energy = 0.0;
    for (int c = 0; c < juce::jmin (P, 2); ++c)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto s = (float) x[c][i];
            auto y = (float) shelf[c].processSample ((double) s);
            y = (float) highPass[c].processSample ((double) y);
            energy += (double) (y * y);
        }
    }
    return energy;
}

template <typename S>
std::optional<float> LevelTools::measureInput (const S* const* x, int P, int n, const ChainSettings& settings) noexcept
{
    std::optional<float> correction;
    P = juce::jmin (P, 2);

    if (compensateGainState == measuring)
    {
        // The block's samples up to the end of the measurement, a chunk at a time.
        const int measured = juce::jmin (n, compensateSamplesLeft);
        for (int start = 0; start < measured;)
        {
            const int count = juce::jmin (measured - start, compensateChunkLength - compensateChunkFill);
            for (int c = 0; c < P; ++c)
            {
                double sum = 0.0;
                for (int i = start; i < start + count; ++i)
                    sum += (double) (x[c][i] * x[c][i]);
                compensateChunkSquares[c] += sum;
            }
            compensateChunkFill += count;
            start += count;

            if (compensateChunkFill == compensateChunkLength)
                finishCompensateChunk();
        }
        compensateSamplesLeft -= measured;

        if (compensateSamplesLeft <= 0)
        {
            if (compensateChunkFill > 0)
                finishCompensateChunk();

            // A sine reads at its peak: the RMS times the square root of 2.
            const double mean = compensateLouderSquares / juce::jmax (1, compensateSamplesMeasured);
            const double levelDb = juce::Decibels::gainToDecibels (std::sqrt (mean) * std::sqrt (2.0), -100.0);
            correction = (float) (referenceLevelDb (settings.refLevel) - levelDb);
            compensateGainState = finished;
        }
    }

    if (loudnessMatchState == measuring)
    {
        loudnessInputEnergy += weighedEnergy (x, P, n, loudnessShelfIn, loudnessHighPassIn);
        loudnessSampleCount += P * n;
    }

    return correction;
}

template <typename S>
std::optional<float> LevelTools::measureOutput (const S* const* x, int P, int n) noexcept
{
    if (loudnessMatchState != measuring)
        return std::nullopt;

    loudnessOutputEnergy += weighedEnergy (x, P, n, loudnessShelfOut, loudnessHighPassOut);
    loudnessSamplesLeft -= n;

    if (loudnessSamplesLeft > 0)
        return std::nullopt;

    // Without energy on either side there is nothing to match: the tool finishes without a result.
    loudnessMatchState = finished;
    if (loudnessSampleCount <= 0)
        return std::nullopt;

    const double inMean = loudnessInputEnergy / loudnessSampleCount;
    const double outMean = loudnessOutputEnergy / loudnessSampleCount;
    if (! (inMean > 1.0e-20 && outMean > 1.0e-20))
        return std::nullopt;

    const auto v = (float) (10.0 * std::log10 (inMean / outMean));
    loudnessMatchResultDb = std::isnan (v) ? -24.0f : juce::jlimit (-24.0f, 24.0f, v);
    return loudnessMatchResultDb;
}

template std::optional<float> LevelTools::measureInput (const float* const*, int, int, const ChainSettings&) noexcept;
template std::optional<float> LevelTools::measureInput (const double* const*, int, int, const ChainSettings&) noexcept;
template std::optional<float> LevelTools::measureOutput (const float* const*, int, int) noexcept;
template std::optional<float> LevelTools::measureOutput (const double* const*, int, int) noexcept;
