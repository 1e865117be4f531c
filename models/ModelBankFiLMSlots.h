/*
 * Provides the FiLM-network entries of the neural model bank's function table for one build's bank
 * type. fill stores static functions that each read the opaque instance as Bank and dispatch on
 * the variant index through withFiLMSet. Loading first tries to reuse an embedded document that
 * has already been read, and falls back to parsing the text. The process slots write per-channel
 * output buffers, which the output slots then read one sample at a time. resetSets and prepareSets
 * are helpers for other slots to call.
 */
#pragma once

#include "models/EmbeddedFiLMReading.h"
#include "models/FiLMEngine.h"
#include "models/ModelBankTable.h"

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

// The neural model bank's dilated-convolution FiLM networks: the table's slots that load, run, read
// and reset the three variant sets (16 x 10, 24 x 20, 8 x 10), written once over a build's
// instance type, whose film16x10, film24x20 and film8x10 members are FiLMVariantSets.
template <class Bank>
struct ModelBankFiLMSlots
{
    // The table passes every instance as NeuralModelBank*. Each slot therefore relies on the
    // instance having been created as this build's Bank, because reinterpret_cast makes no check.
    static Bank& bank (NeuralModelBank* instance) noexcept { return *reinterpret_cast<Bank*> (instance); }

    // f on the FiLM set of the variant (0 16 x 10, 1 24 x 20, 2 8 x 10); otherwise for any other.
    template <class R, class F>
    static R withFiLMSet (Bank& b, int variant, R otherwise, F&& f)
    {
        // Any other index, such as 3 or -1, returns otherwise without calling f. On a bad variant
        // every slot is then a no-op or yields its default.
        switch (variant)
        {
            case 0: return f (b.film16x10);
            case 1: return f (b.film24x20);
            case 2: return f (b.film8x10);
            default: return otherwise;
        }
    }

    //==============================================================================================
    // Slots 10 to 13.

    static bool isTubeFiLMLoaded (NeuralModelBank* instance, int variant)
    {
        return withFiLMSet (bank (instance), variant, false, [] (auto& set) { return set.tubeLoaded; });
    }

    static bool isTransformerFiLMLoaded (NeuralModelBank* instance, int variant)
    {
        return withFiLMSet (bank (instance), variant, false, [] (auto& set) { return set.transformerLoaded; });
    }

    static float tubeFiLMNormFactor (NeuralModelBank* instance, int variant)
    {
        // 1.0f is the default for an unknown variant, so a caller that scales by this factor
        // leaves the signal unchanged.
        return withFiLMSet (bank (instance), variant, 1.0f, [] (auto& set) { return set.tubeNormFactor; });
    }

    static float transformerFiLMNormFactor (NeuralModelBank* instance, int variant, bool modelB)
    {
        return withFiLMSet (bank (instance), variant, 1.0f, [modelB] (auto& set)
                            { return modelB ? set.transformerBNormFactor : set.transformerANormFactor; });
    }

    //==============================================================================================
    // Slots 20 and 21. An embedded document that the process has loaded already is not parsed
    // again: models that held no weights take the weights its reading gave (shared with every
    // other model of the network) and its output stage, which is exactly what reading its text
    // would write into them.

    template <class Model>
    static bool holdNoWeights (const Model (&models)[2]) noexcept
    {
        // Reuse is allowed only when both channel models are empty. A set that already holds
        // weights always goes through the text loader.
        return models[0].hasUnloadedWeights() && models[1].hasUnloadedWeights();
    }

    static bool isUsable (float normFactor) noexcept
    {
        // Rejects NaN, infinities, zero and negative values. Such a factor skips reuse and is left
        // for the text loader to handle.
        return std::isfinite (normFactor) && normFactor > 0.0f;
    }

    template <class Model, int C, int L>
    static void take (Model (&models)[2], Eigen::VectorXf& linearWeights, float& linearBias,
                      const FiLMReading<C, L>& reading)
    {
        // Each channel model is given the same reading's weights, and the output stage is copied
        // from the reading.
        for (auto& model : models)
            model.shareWeights (reading.weights);
        linearWeights = reading.linearWeights;
        linearBias = reading.linearBias;
    }

    static bool loadTubeFiLM (NeuralModelBank* instance, int variant, const char* text, int size, float normFactor)
    {
        return withFiLMSet (bank (instance), variant, false, [&] (auto& set)
        {
            using Set = std::decay_t<decltype (set)>;
            // An exception thrown while building the reading or looking it up is swallowed, so the
            // text loader still gets its turn.
            try
            {
                FiLMReading<Set::channels, Set::layers> reading;
                // Every check runs before take. If any check fails, the set is unchanged and the
                // text path does the whole load.
                if (isUsable (normFactor) && holdNoWeights (set.tubeModels)
                    && findEmbeddedFiLMReading (text, size, reading))
                {
                    take (set.tubeModels, set.tubeLinearWeights, set.tubeLinearBias, reading);
                    set.tubeNormFactor = normFactor;
                    set.tubeLoaded = true;
                    return true;
                }
            }
            catch (...)
            {
            }
            return loadTubeFiLMText (set, text, size, normFactor);
        });
    }

    static bool loadTransformerFiLM (NeuralModelBank* instance, int variant, const char* textA, int sizeA,
                                     float normFactorA, const char* textB, int sizeB, float normFactorB)
    {
        return withFiLMSet (bank (instance), variant, false, [&] (auto& set)
        {
            using Set = std::decay_t<decltype (set)>;
            try
            {
                FiLMReading<Set::channels, Set::layers> readingA, readingB;
                // Both documents must be found before either is taken. A and B therefore both come
                // from reuse or both come from text, never one from each.
                if (isUsable (normFactorA) && isUsable (normFactorB) && holdNoWeights (set.transformerAModels)
                    && holdNoWeights (set.transformerBModels) && findEmbeddedFiLMReading (textA, sizeA, readingA)
                    && findEmbeddedFiLMReading (textB, sizeB, readingB))
                {
                    take (set.transformerAModels, set.transformerALinearWeights, set.transformerALinearBias, readingA);
                    take (set.transformerBModels, set.transformerBLinearWeights, set.transformerBLinearBias, readingB);
                    set.transformerANormFactor = normFactorA;
                    set.transformerBNormFactor = normFactorB;
                    set.transformerLoaded = true;
                    return true;
                }
            }
            catch (...)
            {
            }
            return loadTransformerFiLMText (set, textA, sizeA, normFactorA, textB, sizeB, normFactorB);
        });
    }

    //==============================================================================================
    // Slots 31 to 34.

    static void processTubeFiLM (NeuralModelBank* instance, int variant, const float* const* input, int numSamples,
                                 int numChannels, float stageGain, float conditioning)
    {
        // The returned 0 only gives withFiLMSet its R. On an unknown variant nothing runs.
        withFiLMSet (bank (instance), variant, 0, [&] (auto& set)
                     {
                         runTubeFiLM (set, input, numSamples, numChannels, stageGain, conditioning);
                         return 0;
                     });
    }

    static void processTransformerFiLM (NeuralModelBank* instance, int variant, bool modelB, const float* const* input,
                                        int numSamples, int numChannels, float stageGain, float conditioning)
    {
        withFiLMSet (bank (instance), variant, 0, [&] (auto& set)
                     {
                         runTransformerFiLM (set, input, numSamples, numChannels, stageGain, conditioning, modelB);
                         return 0;
                     });
    }

    // Sample index of a channel's output buffer; 0 outside it.
    static float outputSample (const std::vector<float>* outputs, int channel, int index) noexcept
    {
        // Any nonzero channel reads the second buffer, so channel 5 reads channel 1's samples. An
        // index of -1, or one equal to the size, gives 0.
        const auto& output = outputs[channel != 0 ? 1 : 0];
        return index >= 0 && (size_t) index < output.size() ? output[(size_t) index] : 0.0f;
    }

    static float tubeFiLMOutput (NeuralModelBank* instance, int variant, int channel, int index)
    {
        return withFiLMSet (bank (instance), variant, 0.0f,
                            [&] (auto& set) { return outputSample (set.tubeOutput, channel, index); });
    }

    static float transformerFiLMOutput (NeuralModelBank* instance, int variant, int channel, int index)
    {
        return withFiLMSet (bank (instance), variant, 0.0f,
                            [&] (auto& set) { return outputSample (set.transformerOutput, channel, index); });
    }

    //==============================================================================================
    // Parts of slots 35 to 37.

    static void resetSets (Bank& b) noexcept
    {
        // All three sets are reset, whichever of them are loaded.
        resetFiLMVariantSet (b.film16x10);
        resetFiLMVariantSet (b.film24x20);
        resetFiLMVariantSet (b.film8x10);
    }

    static void prepareSets (Bank& b, int blockSize)
    {
        prepareFiLMVariantSet (b.film16x10, blockSize);
        prepareFiLMVariantSet (b.film24x20, blockSize);
        prepareFiLMVariantSet (b.film8x10, blockSize);
    }

    //==============================================================================================
    static void fill (ModelBankTable& t) noexcept
    {
        // Only the FiLM entries are written, and every other member of the table keeps its value.
        t.isTubeFiLMLoaded = &isTubeFiLMLoaded;
        t.isTransformerFiLMLoaded = &isTransformerFiLMLoaded;
        t.getTubeFiLMNormFactor = &tubeFiLMNormFactor;
        t.getTransformerFiLMNormFactor = &transformerFiLMNormFactor;
        t.loadTubeFiLM = &loadTubeFiLM;
        t.loadTransformerFiLM = &loadTransformerFiLM;
        t.processTubeFiLM = &processTubeFiLM;
        t.processTransformerFiLM = &processTransformerFiLM;
        t.getTubeFiLMOutput = &tubeFiLMOutput;
        t.getTransformerFiLMOutput = &transformerFiLMOutput;
    }
};
