#include "dsp/AnalogClipper.h"
#include "dsp/ChainPrimitives.h"
#include "dsp/FrameMembers.h"

#include <cmath>

namespace
{
    inline float rawValue (const std::atomic<float>* p) noexcept
    {
        return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
    }

    inline bool isOn (const std::atomic<float>* p) noexcept
    {
        return rawValue (p) > 0.5f;
    }

    // What runs a model stage in this block.
    enum class Engine
    {
        curve,
        film,
        lstm32,
        lstm64,
        lstm96
    };

    template <typename T>
    inline T denormalGuard (T y) noexcept
    {
        return std::abs (y) < T (1.0e-15) ? T (0) : y;
    }

    // The analog expansion's even-order term, added on one channel.
    inline float expansionTerm (float v, float amount) noexcept
    {
        return (0.047f * v - 0.014f * v * v) * amount;
    }
}

template <typename SampleType>
void MeridaneProcessor::processOversampledChain (juce::dsp::AudioBlock<SampleType>& block, SampleType outputGain,
                                                 SampleType tubeMix, SampleType transformerMix)
{
    using S = SampleType;
    using DoubleArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<double>;

    const int n = (int) block.getNumSamples();
    const int C = juce::jmin ((int) block.getNumChannels(), 2);
    if (n <= 0 || C <= 0)
        return;

    S* ch[2] = { block.getChannelPointer (0), C > 1 ? block.getChannelPointer (1) : nullptr };

    //==============================================================================================
    // Block set-up.
    const bool notFullWet = isOn (deltaMonitorParam) || rawValue (dryWetParam) < 99.5f;

    const float bloom = (notFullWet || isOn (transBypassParam) || isOn (hysteresisBypassParam)
                         || muteBloom.load (std::memory_order_relaxed))
                            ? 0.0f
                            : rawValue (hysteresisBloomParam) / 10.0f;
    if (bloom <= 0.0f)
        hysteresisBloomUnit.resetBloomAllPass();

    const float drive = rawValue (tubeDriveParam) / 100.0f;
    const float tolerance = rawValue (transToleranceParam) / 100.0f;
    const bool patternB = isOn (transPatternParam);

    const float expansionTarget = muteExpansion.load (std::memory_order_relaxed) ? 0.0f : rawValue (analogExpansionParam) / 100.0f;

    const float stageGain = refLevel.load (std::memory_order_relaxed) == 1 ? 1.2589254f : 1.0f;
    const float inverseStageGain = 1.0f / stageGain;

    const bool tubeActive = tubeMix > S (0.001) || tubeMixSmoother.getCurrentValue() > 0.001f;
    const bool transformerActive = transformerMix > S (0.001) || transformerMixSmoother.getCurrentValue() > 0.001f;

    const float normT = patternB
        ? StaticCurveTable::interpolateByGain (transformerBCurveTable, transformerBCurveNormalisation, tolerance)
        : StaticCurveTable::interpolateByGain (transformerACurveTable, transformerACurveNormalisation, tolerance);

    const bool hpfOn = ! isOn (hpfBypassParam);
    const bool clipAfterOutput = isOn (clipPostOutputParam);
    const bool clipAfterHpf = isOn (clipperPosParam);
    const bool clipOff = isOn (clipBypassParam);

    const float hysteresisTarget = (muteHyst.load (std::memory_order_relaxed) || notFullWet) ? 0.0f : rawValue (hysteresisParam) / 10.0f;
    const bool hysteresisActive = ! isOn (hysteresisBypassParam) && transformerActive;
    const int subLpf = (int) (rawValue (hystSubLPFParam) + 0.5f);

    const auto clipTargets = mapClipperParameters (rawValue (analogClipCeilParam), rawValue (analogClipCharParam),
                                                   rawValue (clipSymmetryParam), rawValue (analogClipToneParam),
                                                   muteClipCh.load (std::memory_order_relaxed),
                                                   muteClipSym.load (std::memory_order_relaxed),
                                                   clipBiasMode.load (std::memory_order_relaxed));

    tubeMixSmoother.setTargetValue ((float) tubeMix);
    transformerMixSmoother.setTargetValue ((float) transformerMix);
    expansionSmoother.setTargetValue (expansionTarget);
    hysteresisSmoother.setTargetValue (hysteresisTarget);

    if (hysteresisActive)
        hysteresisBloomUnit.setLowPassCutoff ((hysteresisTarget + 1.0f) * 63.2f);

    const double osRate = oversampledRate.load (std::memory_order_relaxed);

    {
        const float g = rawValue (lowShelfGainParam);
        if (std::abs (g - lastLowShelfGain) > 0.05f)
        {
            lastLowShelfGain = g;
            const double corner = 125.8 * std::pow (2.0, -std::abs ((double) g) / 3.0);
            const double gain = g > -100.0f ? std::pow (10.0, 0.05 * (double) g) : 0.0;
            assignCoefficients (lowShelfFilters, DoubleArrayCoefficients::makeLowShelf (osRate, corner, 0.603, gain));
        }
    }
    {
        const float g = rawValue (highShelfGainParam);
        if (std::abs (g - lastHighShelfGain) > 0.05f)
        {
            lastHighShelfGain = g;
            const double corner = 2212.5 * std::pow (2.0, std::abs ((double) g) / 3.0);
            const double gain = g > -100.0f ? std::pow (10.0, 0.05 * (double) g) : 0.0;
            assignCoefficients (highShelfFilters, DoubleArrayCoefficients::makeHighShelf (osRate, corner, 0.352, gain));
        }
    }

    chainOutputGainSmoother.setTargetValue ((float) outputGain);
    clipPreGainSmoother.setTargetValue (clipTargets.preGain);
    clipPositiveGainSmoother.setTargetValue (clipTargets.positiveGain);
    clipNegativeGainSmoother.setTargetValue (clipTargets.negativeGain);
    clipNegativeCeilingSmoother.setTargetValue (clipTargets.negativeCeiling);
    clipPositiveKneeSmoother.setTargetValue (clipTargets.positiveKnee);
    clipNegativeKneeSmoother.setTargetValue (clipTargets.negativeKnee);

    const bool ms = isOn (analogExpansionMSParam);
    const int expansionChannel = ms ? 1 : 0;

    // Model mode, with the offline choice when the host renders a bounce.
    const bool offline = isNonRealtime();
    int mode = (int) (rawValue (modelModeParam) + 0.5f);
    if (offline)
    {
        switch (bounceModel.load (std::memory_order_relaxed))
        {
            case 1: if (filmSet16x10.tubeLoaded) mode = 1; break;
            case 2: if (filmSet24x20.tubeLoaded) mode = 5; break;
            case 3: if (tubeLstm32Info.loaded) mode = 2; break;
            case 4: if (tubeLstm64Info.loaded) mode = 3; break;
            case 5: if (tubeLstm96Info.loaded) mode = 4; break;
            case 6: if (filmSet8x10.tubeLoaded) mode = 6; break;
            default: break;
        }
    }

    const bool useBank = bankInstance != nullptr && ! compatibleMode.load (std::memory_order_relaxed);

    // A mode change starts the networks from their warmed resting state. The warm-up itself ran
    // at preparation; here its result is restored, which costs far less than a block.
    {
        int& lastMode = offline ? lastModelModeOffline : lastModelModeRealtime;
        if (mode != lastMode)
        {
            if (useBank)
            {
                if (bankTable.resetAndWarmUp != nullptr)
                    bankTable.resetAndWarmUp (bankInstance, 8192);
            }
            else
            {
                restoreWarmedLstmStates();
                resetFiLMBuffers (filmSet16x10);
                resetFiLMBuffers (filmSet24x20);
                resetFiLMBuffers (filmSet8x10);
            }
            lastMode = mode;
        }
    }

    // Which engine runs each stage.
    auto lstmEngine = [] (int hiddenSize, bool loaded)
    {
        if (! loaded)
            return Engine::lstm32;
        return hiddenSize == 64 ? Engine::lstm64 : (hiddenSize == 96 ? Engine::lstm96 : Engine::lstm32);
    };

    // The FiLM set of the mode (16 x 10, 24 x 20 or 8 x 10), or none.
    const int filmVariant = mode == 1 ? 16 : (mode == 5 ? 24 : (mode == 6 ? 8 : 0));

    auto filmTubeLoaded = [&]
    {
        switch (filmVariant)
        {
            case 16: return filmSet16x10.tubeLoaded;
            case 24: return filmSet24x20.tubeLoaded;
            case 8:  return filmSet8x10.tubeLoaded;
            default: return false;
        }
    };
    auto filmTransformerLoaded = [&]
    {
        switch (filmVariant)
        {
            case 16: return filmSet16x10.transformerLoaded;
            case 24: return filmSet24x20.transformerLoaded;
            case 8:  return filmSet8x10.transformerLoaded;
            default: return false;
        }
    };

    Engine tubeEngine = Engine::lstm32, transformerEngine = Engine::lstm32;
    switch (mode)
    {
        case 0: tubeEngine = transformerEngine = Engine::curve; break;
        case 2: break;
        case 3: tubeEngine = lstmEngine (64, tubeLstm64Info.loaded); transformerEngine = lstmEngine (64, transformerLstm64Info.loaded); break;
        case 4: tubeEngine = lstmEngine (96, tubeLstm96Info.loaded); transformerEngine = lstmEngine (96, transformerLstm96Info.loaded); break;
        case 1: case 5: case 6:
            tubeEngine = filmTubeLoaded() ? Engine::film : Engine::lstm32;
            transformerEngine = filmTransformerLoaded() ? Engine::film : Engine::lstm32;
            break;
        default: break;
    }

    const TubeLstmRecord& tubeRecord = tubeEngine == Engine::lstm64 ? tubeLstm64Info
                                     : (tubeEngine == Engine::lstm96 ? tubeLstm96Info : tubeLstm32Info);
    const TransformerLstmRecord& transformerRecord = transformerEngine == Engine::lstm64 ? transformerLstm64Info
                                                   : (transformerEngine == Engine::lstm96 ? transformerLstm96Info : transformerLstm32Info);

    auto runTubeLstm = [&] (int c, const float* batch) -> float
    {
        if (useBank)
        {
            auto* step = tubeEngine == Engine::lstm64 ? bankTable.processTubeLstm64
                       : (tubeEngine == Engine::lstm96 ? bankTable.processTubeLstm96 : bankTable.processTubeLstm32);
            return step != nullptr ? step (bankInstance, c, batch) : 0.0f;
        }
        if (tubeEngine == Engine::lstm64)
            return tubeLstm64[c].forward (batch);
        if (tubeEngine == Engine::lstm96)
            return tubeLstm96[c].forward (batch);
        return tubeLstm32[c].forward (batch);
    };

    auto runTransformerLstm = [&] (int c, const float* batch) -> float
    {
        if (useBank)
        {
            auto* step = patternB ? bankTable.processTransformerBLstm32 : bankTable.processTransformerALstm32;
            if (transformerEngine == Engine::lstm64)
                step = patternB ? bankTable.processTransformerBLstm64 : bankTable.processTransformerALstm64;
            else if (transformerEngine == Engine::lstm96)
                step = patternB ? bankTable.processTransformerBLstm96 : bankTable.processTransformerALstm96;
            return step != nullptr ? step (bankInstance, c, batch) : 0.0f;
        }
        if (transformerEngine == Engine::lstm64)
            return patternB ? transformerBLstm64[c].forward (batch) : transformerALstm64[c].forward (batch);
        if (transformerEngine == Engine::lstm96)
            return patternB ? transformerBLstm96[c].forward (batch) : transformerALstm96[c].forward (batch);
        return patternB ? transformerBLstm32[c].forward (batch) : transformerALstm32[c].forward (batch);
    };

    const bool oversampled = oversamplingIndex > 0;
    const int taps = compensationTapCount;
    const int compensation = compensationDelay;
    const bool delayOtherPaths = oversampled && compensation > 0;

    // The tube stage's linear histories follow the signal into and out of mid/side, so a switch
    // of the domain never mixes left and right with mid and side.
    auto setTubeDomain = [&] (bool midSide)
    {
        if (C < 2 || midSide == tubeStageInMidSide)
            return;

        if (midSide)
        {
            chain::leftRightToMidSide (tubeDryDelay[0], tubeDryDelay[1], 32);
            chain::leftRightToMidSide (tubeFirHistory[0], tubeFirHistory[1], 63);
            chain::leftRightToMidSide (&tubePreviousInput[0], &tubePreviousInput[1], 1);
        }
        else
        {
            chain::midSideToLeftRight (tubeDryDelay[0], tubeDryDelay[1], 32);
            chain::midSideToLeftRight (tubeFirHistory[0], tubeFirHistory[1], 63);
            chain::midSideToLeftRight (&tubePreviousInput[0], &tubePreviousInput[1], 1);
        }
        tubeStageInMidSide = midSide;
    };

    auto toMidSide = [&] (int i)
    {
        const S l = ch[0][i], r = ch[1][i];
        ch[0][i] = (l + r) * S (0.5);
        ch[1][i] = (l - r) * S (0.5);
    };
    auto toLeftRight = [&] (int i)
    {
        const S m = ch[0][i], s = ch[1][i];
        ch[0][i] = m + s;
        ch[1][i] = m - s;
    };

    const S* const inputs[2] = { ch[0], C > 1 ? ch[1] : ch[0] };

    //==============================================================================================
    // Pass 1: tube stage with the analog expansion.
    const bool tubeFiLM = tubeEngine == Engine::film && tubeActive;
    bool blockMs = false;
    const float* filmTubeOutput[2] = {};
    float filmTubeNormFactor = 1.0f;

    if (tubeFiLM)
    {
        blockMs = ms && C == 2 && expansionSmoother.getCurrentValue() > 0.001f;
        setTubeDomain (blockMs);
        if (blockMs)
            for (int i = 0; i < n; ++i)
                toMidSide (i);

        auto run = [&] (auto& set)
        {
            processTubeFiLM (set, inputs, n, C, stageGain, drive);
            filmTubeNormFactor = set.tubeNormFactor;
            for (int c = 0; c < C; ++c)
                filmTubeOutput[c] = (int) set.tubeOutput[c].size() >= n ? set.tubeOutput[c].data() : nullptr;
        };
        switch (filmVariant)
        {
            case 16: run (filmSet16x10); break;
            case 24: run (filmSet24x20); break;
            default: run (filmSet8x10); break;
        }
    }

    alignas (32) float batch[8] {};

    for (int i = 0; i < n; ++i)
    {
        const float w = tubeMixSmoother.getNextValue();
        const float e = expansionSmoother.getNextValue();

        bool sampleMs = false;
        if (! tubeFiLM)
        {
            sampleMs = ms && tubeActive && C == 2 && e > 0.001f;
            setTubeDomain (sampleMs);
            if (sampleMs)
                toMidSide (i);
        }

        for (int c = 0; c < C; ++c)
        {
            const S x = ch[c][i];
            S out = x;
            bool curveRan = false;

            if (tubeActive)
            {
                const bool expand = c == expansionChannel && e > 0.001f;
                S y = x;

                if (tubeEngine == Engine::curve)
                {
                    const float u = (float) x * inverseStageGain;
                    float shaped;
                    if (oversampled)
                    {
                        shaped = StaticCurveTable::processAntialiased (tubeCurveTable, u, tubePreviousInput[c], drive);
                        tubePreviousInput[c] = u;
                    }
                    else
                    {
                        shaped = StaticCurveTable::evaluate (tubeCurveTable, u, drive);
                    }
                    shaped *= stageGain;
                    if (expand)
                        shaped += expansionTerm ((float) x / (stageGain * expansionDiffCurve.normFactorR), e);

                    y = (S) (oversampled ? chain::compensationFir (tubeFirHistory[c], taps, compensationCoefficients, (double) shaped)
                                         : (double) shaped);
                    curveRan = true;
                }
                else if (tubeFiLM && filmTubeOutput[c] != nullptr)
                {
                    const float s = stageGain * filmTubeNormFactor;
                    y = denormalGuard ((S) (s * filmTubeOutput[c][i]) + x);
                    if (expand)
                        y += (S) expansionTerm ((float) x / s, e);
                }
                else
                {
                    const float s = stageGain * tubeRecord.normFactor;
                    batch[0] = (float) x / s;
                    batch[1] = drive;
                    y = (S) (runTubeLstm (c, batch) * s);
                    if (tubeRecord.residual)
                        y += x;
                    y = denormalGuard (y);
                    if (expand)
                        y += (S) expansionTerm ((float) x / s, e);
                }

                const S dry = (curveRan && delayOtherPaths)
                                  ? (S) chain::delayRegister (tubeDryDelay[c], compensation, (double) x)
                                  : x;
                out = (S (1) - (S) w) * dry + (S) w * y;
            }

            if (delayOtherPaths && ! curveRan)
                out = (S) chain::delayRegister (tubeDryDelay[c], compensation, (double) out);

            ch[c][i] = out;
        }

        if (sampleMs)
            toLeftRight (i);
    }

    if (blockMs)
        for (int i = 0; i < n; ++i)
            toLeftRight (i);

    //==============================================================================================
    // Pass 2: shelves placed before the transformer.
    const bool lowShelfOn = ! isOn (lowShelfBypassParam);
    const bool highShelfOn = ! isOn (highShelfBypassParam);
    const bool lowPre = isOn (lowShelfPreTransParam) && lowShelfOn;
    const bool highPre = isOn (highShelfPreTransParam) && highShelfOn;

    if (lowPre || highPre)
    {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < C; ++c)
            {
                double v = (double) ch[c][i];
                if (lowPre)
                    v = lowShelfFilters[c].processSample (v);
                if (highPre)
                    v = highShelfFilters[c].processSample (v);
                ch[c][i] = (S) v;
            }
    }

    //==============================================================================================
    // The transformer's network runs on the whole block before the pass that reads it.
    const bool transformerFiLM = transformerEngine == Engine::film && transformerActive;
    const float* filmTransformerOutput[2] = {};
    float filmTransformerNormFactor = 1.0f;

    if (transformerFiLM)
    {
        auto run = [&] (auto& set)
        {
            processTransformerFiLM (set, inputs, n, C, stageGain, tolerance, patternB);
            filmTransformerNormFactor = patternB ? set.transformerBNormFactor : set.transformerANormFactor;
            for (int c = 0; c < C; ++c)
                filmTransformerOutput[c] = (int) set.transformerOutput[c].size() >= n ? set.transformerOutput[c].data() : nullptr;
        };
        switch (filmVariant)
        {
            case 16: run (filmSet16x10); break;
            case 24: run (filmSet24x20); break;
            default: run (filmSet8x10); break;
        }
    }

    const StaticCurveTable& transformerTable = patternB ? transformerBCurveTable : transformerACurveTable;
    const float transformerNormFactor = patternB ? transformerRecord.normFactorB : transformerRecord.normFactorA;
    const bool lowPost = lowShelfOn && ! lowPre;
    const bool highPost = highShelfOn && ! highPre;

    //==============================================================================================
    // Pass 3: transformer, hysteresis, shelves after the transformer, output section, alignment.
    float reductionPeak[2] = { 0.0f, 0.0f };

    for (int i = 0; i < n; ++i)
    {
        const float wT = transformerMixSmoother.getNextValue();
        const float hA = hysteresisSmoother.getNextValue();
        const float g = chainOutputGainSmoother.getNextValue();

        ClipperValues clip;
        clip.preGain = clipPreGainSmoother.getNextValue();
        clip.positiveGain = clipPositiveGainSmoother.getNextValue();
        clip.negativeGain = clipNegativeGainSmoother.getNextValue();
        clip.negativeCeiling = clipNegativeCeilingSmoother.getNextValue();
        clip.positiveKnee = clipPositiveKneeSmoother.getNextValue();
        clip.negativeKnee = clipNegativeKneeSmoother.getNextValue();

        for (int c = 0; c < C; ++c)
        {
            const S x = ch[c][i];
            S out = x;
            bool curveRan = false;

            if (transformerActive)
            {
                S y = x;

                if (transformerEngine == Engine::curve)
                {
                    const float u = (float) x * inverseStageGain;
                    double shaped;
                    if (oversampled)
                    {
                        float v = StaticCurveTable::processAntialiased (transformerTable, u, transformerPreviousInput[c], tolerance);
                        transformerPreviousInput[c] = u;
                        v *= stageGain;
                        shaped = chain::compensationFir (transformerFirHistory[c], taps, compensationCoefficients, (double) v);
                    }
                    else
                    {
                        shaped = (double) (StaticCurveTable::evaluate (transformerTable, u, tolerance) * stageGain);
                    }
                    y = (S) shaped;
                    curveRan = true;
                }
                else if (transformerFiLM && filmTransformerOutput[c] != nullptr)
                {
                    y = denormalGuard (x + (S) (stageGain * filmTransformerNormFactor * filmTransformerOutput[c][i]));
                    y *= (S) normT;
                }
                else
                {
                    const float s = stageGain * transformerNormFactor;
                    batch[0] = (float) x / s;
                    batch[1] = tolerance;
                    y = (S) (runTransformerLstm (c, batch) * s);
                    if (transformerRecord.residual)
                        y += x;
                    y = denormalGuard (y);
                    y *= (S) normT;
                }

                const S dry = (curveRan && delayOtherPaths)
                                  ? (S) chain::delayRegister (transformerDryDelay[c], compensation, (double) x)
                                  : x;
                out = (S (1) - (S) wT) * dry + (S) wT * y;
            }

            if (delayOtherPaths && ! curveRan)
                out = (S) chain::delayRegister (transformerDryDelay[c], compensation, (double) out);

            if (hysteresisActive && hA > 0.0f)
                out = (S) hysteresisBloomUnit.processSample (c, (float) out, hA, bloom, subLpf, C);

            double v = (double) out;
            if (lowPost)
                v = lowShelfFilters[c].processSample (v);
            if (highPost)
                v = highShelfFilters[c].processSample (v);

            auto highPass = [&] (double value) { return hpfOn ? hpfFiltersOversampled[c].processSample (value) : value; };

            if (clipOff)
            {
                if (delayOtherPaths)
                    v = chain::delayRegister (clipBypassDelay[c], compensation, v);
                v = highPass (v) * (double) g;
            }
            else if (clipAfterOutput)
            {
                v = highPass (v) * (double) g;
                v = clipStep (v, clip, clipPostOutputPreviousInput[c], clipPostOutputFirHistory[c], taps,
                              compensationCoefficients, oversampled, reductionPeak[c]);
            }
            else if (clipAfterHpf)
            {
                v = highPass (v);
                v = clipStep (v, clip, clipPreviousInput[c], clipFirHistory[c], taps, compensationCoefficients,
                              oversampled, reductionPeak[c]);
                v *= (double) g;
            }
            else
            {
                v = clipStep (v, clip, clipPreviousInput[c], clipFirHistory[c], taps, compensationCoefficients,
                              oversampled, reductionPeak[c]);
                v = highPass (v) * (double) g;
            }

            if (alignmentDelay > 0)
                v = chain::delayRegister (alignmentDelayLine[c], alignmentDelay, v);

            ch[c][i] = (S) v;
        }
    }

    for (int c = 0; c < C; ++c)
        if (reductionPeak[c] > clipGainReduction[c].load (std::memory_order_relaxed))
            clipGainReduction[c].store (reductionPeak[c], std::memory_order_relaxed);
}

template void MeridaneProcessor::processOversampledChain (juce::dsp::AudioBlock<float>&, float, float, float);
template void MeridaneProcessor::processOversampledChain (juce::dsp::AudioBlock<double>&, double, double, double);
