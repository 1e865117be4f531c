#pragma once

#include "models/FiLMReader.h"
#include "models/FiLMVariantSet.h"

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The engine that loads, prepares, resets and runs FiLMVariantSet members. The processor's own
// sets and the model bank's sets share it, so both produce the same output from the same document.
//
// Running is real-time safe: nothing allocates, locks or throws. Loading and preparation allocate.
//
// These are templates compiled for the baseline instruction set. A translation unit built with
// other instruction-set flags (the model bank's AVX-512 build) must not instantiate them: the
// linker keeps one copy of each instantiation for every caller, which could then be that unit's.
// Such a unit calls baseline-compiled functions that wrap them instead.

namespace filmengine
{
    // Subnormal values arise in the networks' histories as a signal fades out and make the
    // products many times slower; they are flushed while a block runs and the caller's floating
    // point mode is restored afterwards.
    class ScopedFlushDenormals
    {
    public:
        ScopedFlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
        ~ScopedFlushDenormals() { _mm_setcsr (saved); }

        ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
        ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

    private:
        unsigned int saved;
    };

    inline float finiteOrZero (float value) noexcept
    {
        return std::isfinite (value) ? value : 0.0f;
    }
}

// Prepares count models for blocks of up to blockSize samples, clears their histories, and sizes
// the two channels' buffers, every element zero: outputs blockSize floats, activations and input
// pairs one sub-block (at most FiLMHybridModel::maxSubBlock rows). Allocates; preparation only.
template <int C, int L>
void prepareFiLMSet (const int& blockSize, FiLMHybridModel<C, L>* models, int count,
                     AlignedFloats* activations, std::vector<float>* inputPairs, std::vector<float>* outputs)
{
    for (int i = 0; i < count; ++i)
    {
        models[i].prepare (blockSize);
        models[i].resetHistory();
    }

    const int n = std::max (0, blockSize);
    const int rows = std::min (n, FiLMHybridModel<C, L>::maxSubBlock);

    for (int ch = 0; ch < 2; ++ch)
    {
        activations[ch].assign ((size_t) rows * C, 0.0f);
        inputPairs[ch].assign ((size_t) rows * 2, 0.0f);
        outputs[ch].assign ((size_t) n, 0.0f);
    }
}

// Runs one block of one stage for numChannels channels (at most 2): each model is conditioned on
// the conditioning value first, then per channel the samples, divided by divisor and paired with
// the conditioning value, run through the model and the linear stage into outputs[ch], in
// normalised units (no scaling back, no input added).
//
// Bad input is recovered locally: a sample or conditioning value that is not finite after the
// division counts as 0; the channel count is clamped to 0..2 and the block to the prepared output
// length; an unprepared set or an empty output stage leaves outputs untouched or at the bias.
template <int C, int L, typename Sample>
void processFiLMBlock (FiLMHybridModel<C, L>* models, const Eigen::VectorXf& linearWeights, float linearBias,
                       AlignedFloats* activations, std::vector<float>* inputPairs,
                       std::vector<float>* outputs, const Sample* const* input, int numSamples, int numChannels,
                       float divisor, float conditioning) noexcept
{

    numChannels = std::clamp (numChannels, 0, 2);
    conditioning = filmengine::finiteOrZero (conditioning);

    for (int ch = 0; ch < numChannels; ++ch)
        models[ch].setConditioning (conditioning);

    if (numSamples <= 0 || input == nullptr)
        return;

    const filmengine::ScopedFlushDenormals flushDenormals;
    const bool hasOutputStage = linearWeights.size() == C;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const Sample* x = input[ch];
        float* acts = activations[ch].data();
        float* pairs = inputPairs[ch].data();
        float* y = outputs[ch].data();
        const int rows = (int) std::min (activations[ch].size() / C, inputPairs[ch].size() / 2);
        const int total = (int) std::min ((size_t) numSamples, outputs[ch].size());

        if (x == nullptr || rows == 0)
            continue;

        for (int done = 0; done < total;)
        {
            const int n = std::min (rows, total - done);

            for (int i = 0; i < n; ++i)
            {
                pairs[2 * i] = filmengine::finiteOrZero ((float) x[done + i] / divisor);
                pairs[2 * i + 1] = conditioning;
            }

            models[ch].forward (pairs, acts, n);

            float* block = y + done;
            std::fill_n (block, n, 0.0f);

            // Row by row, each the same sum in the same order: a matrix-vector product would sum a
            // lone row differently from a row among others, so the output would depend on where
            // the host cut its blocks.
            if (hasOutputStage)
            {
                const Eigen::Map<const Eigen::Matrix<float, C, 1>> weights (linearWeights.data());
                for (int i = 0; i < n; ++i)
                    block[i] += Eigen::Map<const Eigen::Matrix<float, C, 1>> (acts + (size_t) i * C).dot (weights);
            }

            for (int i = 0; i < n; ++i)
                block[i] += linearBias;

            done += n;
        }
    }
}

//==================================================================================================
// Set-level operations.

// Prepares the six models for blocks of up to n samples, clears their histories and sizes the
// buffers (tube, then transformer A, then transformer B; A and B share the transformer buffers).
template <int C, int L>
void prepareFiLMVariantSet (FiLMVariantSet<C, L>& set, int n)
{
    prepareFiLMSet (n, set.tubeModels, 2, set.tubeActivations, set.tubeInputPairs, set.tubeOutput);
    prepareFiLMSet (n, set.transformerAModels, 2, set.transformerActivations, set.transformerInputPairs,
                    set.transformerOutput);
    prepareFiLMSet (n, set.transformerBModels, 2, set.transformerActivations, set.transformerInputPairs,
                    set.transformerOutput);
}

// Calls f with each of the six models: per audio channel the tube's, transformer A's and B's.
template <int C, int L, typename Function>
void forEachFiLMModel (FiLMVariantSet<C, L>& set, Function&& f) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        f (set.tubeModels[ch]);
        f (set.transformerAModels[ch]);
        f (set.transformerBModels[ch]);
    }
}

// Runs the six models' hidden layers through another implementation of the same arithmetic (see
// FiLMHiddenLayerKernel), or their own code again for null.
template <int C, int L>
void setFiLMHiddenLayerKernel (FiLMVariantSet<C, L>& set, FiLMHiddenLayerKernel kernel) noexcept
{
    forEachFiLMModel (set, [kernel] (auto& model) { model.setHiddenLayerKernel (kernel); });
}

// The same for the six models' first layers (see FiLMInputLayerKernel).
template <int C, int L>
void setFiLMInputLayerKernel (FiLMVariantSet<C, L>& set, FiLMInputLayerKernel kernel) noexcept
{
    forEachFiLMModel (set, [kernel] (auto& model) { model.setInputLayerKernel (kernel); });
}

// Clears the histories of the six models; buffers, weights and flags stay.
template <int C, int L>
void resetFiLMVariantSet (FiLMVariantSet<C, L>& set) noexcept
{
    forEachFiLMModel (set, [] (auto& model) { model.resetHistory(); });
}

// Returns the six models to rest: each starts its next block as if it had been running on silence
// at that block's conditioning value. This is how a stage starts in the plug-in; the histories of
// zeros that preparation and resetFiLMVariantSet leave are the networks' training-time padding.
template <int C, int L>
void restFiLMVariantSet (FiLMVariantSet<C, L>& set) noexcept
{
    forEachFiLMModel (set, [] (auto& model) { model.resetToRest(); });
}

template <int C, int L, typename Sample>
void runTubeFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input, int numSamples, int numChannels,
                  float stageGain, float conditioning) noexcept
{
    const float divisor = stageGain * set.tubeNormFactor;
    processFiLMBlock (set.tubeModels, set.tubeLinearWeights, set.tubeLinearBias, set.tubeActivations,
                      set.tubeInputPairs, set.tubeOutput, input, numSamples, numChannels, divisor, conditioning);
}

template <int C, int L, typename Sample>
void runTransformerFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input, int numSamples, int numChannels,
                         float stageGain, float conditioning, bool modelB) noexcept
{
    const float divisor = stageGain * (modelB ? set.transformerBNormFactor : set.transformerANormFactor);
    processFiLMBlock (modelB ? set.transformerBModels : set.transformerAModels,
                      modelB ? set.transformerBLinearWeights : set.transformerALinearWeights,
                      modelB ? set.transformerBLinearBias : set.transformerALinearBias,
                      set.transformerActivations, set.transformerInputPairs, set.transformerOutput, input,
                      numSamples, numChannels, divisor, conditioning);
}

//==================================================================================================
// Loading. Both channel models of a kind receive the same document.

template <int C, int L>
void readTubeFiLMModels (FiLMVariantSet<C, L>& set, const nlohmann::json& document)
{
    for (int ch = 0; ch < 2; ++ch)
        readFiLMHybridModel (document, set.tubeModels[ch], set.tubeLinearWeights, set.tubeLinearBias);
}

template <int C, int L>
void readTransformerFiLMModels (FiLMVariantSet<C, L>& set, const nlohmann::json& documentA,
                                const nlohmann::json& documentB)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        readFiLMHybridModel (documentA, set.transformerAModels[ch], set.transformerALinearWeights,
                             set.transformerALinearBias);
        readFiLMHybridModel (documentB, set.transformerBModels[ch], set.transformerBLinearWeights,
                             set.transformerBLinearBias);
    }
}

// The processor's loaders, from parsed documents: the norm factor comes from the document itself
// and is stored first (it stays when the models fail); the loaded flag is set only when every
// model was read. Returns whether the set loaded; never throws.
template <int C, int L>
bool loadTubeFiLMDocument (FiLMVariantSet<C, L>& set, const nlohmann::json& document) noexcept
{
    try
    {
        set.tubeNormFactor = readFiLMNormFactor (document);
        readTubeFiLMModels (set, document);
        set.tubeLoaded = true;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

template <int C, int L>
bool loadTransformerFiLMDocuments (FiLMVariantSet<C, L>& set, const nlohmann::json& documentA,
                                   const nlohmann::json& documentB) noexcept
{
    try
    {
        set.transformerANormFactor = readFiLMNormFactor (documentA);
        set.transformerBNormFactor = readFiLMNormFactor (documentB);
        readTransformerFiLMModels (set, documentA, documentB);
        set.transformerLoaded = true;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// The model bank's loaders, from document text (exactly size bytes, strict JSON) and a norm factor
// handed in by the caller: nothing is written before every text has parsed; the norm factors and
// the loaded flag change only on success. Returns whether the set loaded; never throws.
namespace filmengine
{
    inline nlohmann::json parseDocument (const char* text, int size)
    {
        if (text == nullptr || size < 0)
            throw FiLMDocumentError ("no document text");

        return nlohmann::json::parse (text, text + size, nullptr, true, false);
    }

    inline void requireNormFactor (float normFactor)
    {
        if (! std::isfinite (normFactor) || normFactor <= 0.0f)
            throw FiLMDocumentError ("the norm factor is not a positive finite number");
    }
}

template <int C, int L>
bool loadTubeFiLMText (FiLMVariantSet<C, L>& set, const char* text, int size, float normFactor) noexcept
{
    try
    {
        filmengine::requireNormFactor (normFactor);
        const auto document = filmengine::parseDocument (text, size);
        readTubeFiLMModels (set, document);
        set.tubeNormFactor = normFactor;
        set.tubeLoaded = true;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

template <int C, int L>
bool loadTransformerFiLMText (FiLMVariantSet<C, L>& set, const char* textA, int sizeA, float normFactorA,
                              const char* textB, int sizeB, float normFactorB) noexcept
{
    try
    {
        filmengine::requireNormFactor (normFactorA);
        filmengine::requireNormFactor (normFactorB);
        const auto documentA = filmengine::parseDocument (textA, sizeA);
        const auto documentB = filmengine::parseDocument (textB, sizeB);
        readTransformerFiLMModels (set, documentA, documentB);
        set.transformerANormFactor = normFactorA;
        set.transformerBNormFactor = normFactorB;
        set.transformerLoaded = true;
        return true;
    }
    catch (...)
    {
        return false;
    }
}
