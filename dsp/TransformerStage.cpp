#include "dsp/TransformerStage.h"

#include "dsp/ChainPrimitives.h"

#include <cmath>

namespace
{
    template <typename T>
    inline T denormalGuard (T y) noexcept
    {
        return std::abs (y) < T (1.0e-15) ? T (0) : y;
    }
}

void TransformerStage::prepare (double oversampledRate, const ChainSettings& settings, bool doublePrecision) noexcept
{
    transformerMixSmoother.reset (oversampledRate, 0.005);
    transformerMixSmoother.setCurrentAndTargetValue (doublePrecision ? (float) mixFor<double> (settings)
                                                                     : mixFor<float> (settings));
    reset();
}

void TransformerStage::setRate (double oversampledRate) noexcept
{
    transformerMixSmoother.reset (oversampledRate, 0.005);
}

void TransformerStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        transformerPreviousInput[ch] = 0.0f;
        std::fill (std::begin (transformerFirHistory[ch]), std::end (transformerFirHistory[ch]), 0.0);
        std::fill (std::begin (transformerDryDelay[ch]), std::end (transformerDryDelay[ch]), 0.0);
    }
}

void TransformerStage::settle() noexcept
{
    transformerMixSmoother.setCurrentAndTargetValue (0.0f);
}

template <typename S>
bool TransformerStage::process (S* const* ch, int n, int C, const ChainSettings& settings, ModelEngines& models,
                                const EngineChoice& engines, const ChainCompensation& compensation) noexcept
{
    const S transformerMix = mixFor<S> (settings);
    const float tolerance = settings.transTolerance / 100.0f;
    const bool patternB = settings.transPattern;
    const float stageGain = settings.stageGain;
    const float inverseStageGain = 1.0f / stageGain;

    const bool active = transformerMix > S (0.001) || transformerMixSmoother.getCurrentValue() > 0.001f;
    transformerMixSmoother.setTargetValue ((float) transformerMix);

    if (! active)
    {
        // The mix still moves on; the signal only takes the stage's delay.
        for (int i = 0; i < n; ++i)
            transformerMixSmoother.getNextValue();
        if (compensation.delaysOtherPaths())
            for (int c = 0; c < C; ++c)
                for (int i = 0; i < n; ++i)
                    ch[c][i] = (S) chain::delayRegister (transformerDryDelay[c], compensation.delay, (double) ch[c][i]);
        return false;
    }

    // The networks and the FiLM runner are brought to the curve tables' level at this tolerance.
    const float normT = patternB
        ? StaticCurveTable::interpolateByGain (models.transformerBCurveTable, models.transformerBCurveNormalisation, tolerance)
        : StaticCurveTable::interpolateByGain (models.transformerACurveTable, models.transformerACurveNormalisation, tolerance);

    const bool transformerFiLM = engines.transformer == StageEngine::film;
    FiLMBlockOutput film;
    if (transformerFiLM)
    {
        const S* const inputs[2] = { ch[0], C > 1 ? ch[1] : ch[0] };
        film = models.runTransformerFiLM (engines.filmVariant, inputs, n, C, stageGain, tolerance, patternB);
    }

    const StaticCurveTable& table = patternB ? models.transformerBCurveTable : models.transformerACurveTable;
    const auto& record = models.transformerRecord (engines.transformer);
    const auto network = models.transformerNetwork (engines.transformer, patternB, settings.useBank);
    const float normFactor = patternB ? record.normFactorB : record.normFactorA;
    const bool oversampled = compensation.oversampled;
    const bool delayOtherPaths = compensation.delaysOtherPaths();

    // Which channels the recurrent network runs on: all of them in the LSTM modes, and in a FiLM
    // mode a channel left without FiLM output.
    const float networkScale = stageGain * normFactor;
    bool networkRuns[2] {};
    for (int c = 0; c < C; ++c)
        networkRuns[c] = engines.transformer != StageEngine::curve && ! (transformerFiLM && film.channel[c] != nullptr);

    alignas (32) float batches[2][8] {};
    float networkOutput[2] {};

    for (int i = 0; i < n; ++i)
    {
        const float wT = transformerMixSmoother.getNextValue();

        for (int c = 0; c < C; ++c)
        {
            batches[c][0] = (float) ch[c][i] / networkScale;
            batches[c][1] = tolerance;
        }
        network.stepChannels (C, networkRuns, batches, networkOutput);

        for (int c = 0; c < C; ++c)
        {
            const S x = ch[c][i];
            S y = x;
            bool curveRan = false;

            if (engines.transformer == StageEngine::curve)
            {
                const float u = (float) x * inverseStageGain;
                double shaped;
                if (oversampled)
                {
                    float v = StaticCurveTable::processAntialiased (table, u, transformerPreviousInput[c], tolerance);
                    transformerPreviousInput[c] = u;
                    v *= stageGain;
                    shaped = chain::compensationFir (transformerFirHistory[c], compensation.tapCount,
                                                     compensation.coefficients, (double) v);
                }
                else
                {
                    shaped = (double) (StaticCurveTable::evaluate (table, u, tolerance) * stageGain);
                }
                y = (S) shaped;
                curveRan = true;
            }
            else if (transformerFiLM && film.channel[c] != nullptr)
            {
                y = denormalGuard (x + (S) (stageGain * film.normFactor * film.channel[c][i]));
                y *= (S) normT;
            }
            else
            {
                const float s = networkScale;
                y = (S) (networkOutput[c] * s);
                if (record.residual)
                    y += x;
                y = denormalGuard (y);
                y *= (S) normT;
            }

            const S dry = (curveRan && delayOtherPaths)
                              ? (S) chain::delayRegister (transformerDryDelay[c], compensation.delay, (double) x)
                              : x;
            S out = (S (1) - (S) wT) * dry + (S) wT * y;

            if (delayOtherPaths && ! curveRan)
                out = (S) chain::delayRegister (transformerDryDelay[c], compensation.delay, (double) out);

            ch[c][i] = out;
        }
    }
    return true;
}

template bool TransformerStage::process (float* const*, int, int, const ChainSettings&, ModelEngines&,
                                         const EngineChoice&, const ChainCompensation&) noexcept;
template bool TransformerStage::process (double* const*, int, int, const ChainSettings&, ModelEngines&,
                                         const EngineChoice&, const ChainCompensation&) noexcept;
