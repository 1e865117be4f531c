#pragma once

#include "models/LstmWeights.h"

// State of one LSTM set held by the neural model bank.
struct LstmSetInfo
{
    bool loaded = false;
    float normFactor = 0.0f;
    bool residual = false;
};

struct TransformerLstmSetInfo
{
    LstmSetInfo info; // norm factor and residual flag of model A
    bool residualB = false;
    float normFactorA = 1.0f;
    float normFactorB = 1.0f;
};

struct NeuralModelBank;

// The bank is reached only through this table of plain functions and an opaque instance, so that
// the instruction-set build behind it can be chosen at run time. Slot order is an ABI: both builds
// fill the same 38 slots with the same contracts.
struct ModelBankTable
{
    NeuralModelBank* (*create)();                                                       // 0
    void (*destroy) (NeuralModelBank*);                                                 // 1
    LstmSetInfo (*getTubeLstm32Info) (NeuralModelBank*);                                // 2
    LstmSetInfo (*getTubeLstm64Info) (NeuralModelBank*);                                // 3
    LstmSetInfo (*getTubeLstm96Info) (NeuralModelBank*);                                // 4
    LstmSetInfo (*getTransformerLstm32Info) (NeuralModelBank*);                         // 5
    LstmSetInfo (*getTransformerLstm64Info) (NeuralModelBank*);                         // 6
    LstmSetInfo (*getTransformerLstm96Info) (NeuralModelBank*);                         // 7
    float (*getTransformerLstmNormFactor) (NeuralModelBank*, int hiddenSize, bool modelB); // 8
    bool (*getTransformerLstmResidual) (NeuralModelBank*, int hiddenSize, bool modelB);    // 9
    bool (*isTubeFiLMLoaded) (NeuralModelBank*, int variant);                           // 10
    bool (*isTransformerFiLMLoaded) (NeuralModelBank*, int variant);                    // 11
    float (*getTubeFiLMNormFactor) (NeuralModelBank*, int variant);                     // 12
    float (*getTransformerFiLMNormFactor) (NeuralModelBank*, int variant, bool modelB); // 13
    bool (*setTubeLstm32) (NeuralModelBank*, const LstmWeights&, const LinearWeights&, float normFactor, bool residual); // 14
    bool (*setTubeLstm64) (NeuralModelBank*, const LstmWeights&, const LinearWeights&, float normFactor, bool residual); // 15
    bool (*setTubeLstm96) (NeuralModelBank*, const LstmWeights&, const LinearWeights&, float normFactor, bool residual); // 16
    bool (*setTransformerLstm32) (NeuralModelBank*,
                                  const LstmWeights& weightsA, const LinearWeights& linearA, float normFactorA, bool residualA,
                                  const LstmWeights& weightsB, const LinearWeights& linearB, float normFactorB, bool residualB); // 17
    bool (*setTransformerLstm64) (NeuralModelBank*,
                                  const LstmWeights&, const LinearWeights&, float, bool,
                                  const LstmWeights&, const LinearWeights&, float, bool);  // 18
    bool (*setTransformerLstm96) (NeuralModelBank*,
                                  const LstmWeights&, const LinearWeights&, float, bool,
                                  const LstmWeights&, const LinearWeights&, float, bool);  // 19
    bool (*loadTubeFiLM) (NeuralModelBank*, int variant, const char* text, int size, float normFactor); // 20
    bool (*loadTransformerFiLM) (NeuralModelBank*, int variant,
                                 const char* textA, int sizeA, float normFactorA,
                                 const char* textB, int sizeB, float normFactorB);      // 21
    float (*processTubeLstm32) (NeuralModelBank*, int channel, const float* inputBatch);            // 22
    float (*processTubeLstm64) (NeuralModelBank*, int channel, const float* inputBatch);            // 23
    float (*processTubeLstm96) (NeuralModelBank*, int channel, const float* inputBatch);            // 24
    float (*processTransformerALstm32) (NeuralModelBank*, int channel, const float* inputBatch);    // 25
    float (*processTransformerBLstm32) (NeuralModelBank*, int channel, const float* inputBatch);    // 26
    float (*processTransformerALstm64) (NeuralModelBank*, int channel, const float* inputBatch);    // 27
    float (*processTransformerBLstm64) (NeuralModelBank*, int channel, const float* inputBatch);    // 28
    float (*processTransformerALstm96) (NeuralModelBank*, int channel, const float* inputBatch);    // 29
    float (*processTransformerBLstm96) (NeuralModelBank*, int channel, const float* inputBatch);    // 30
    void (*processTubeFiLM) (NeuralModelBank*, int variant, const float* const* input, int numSamples,
                             int numChannels, float stageGain, float conditioning);               // 31
    void (*processTransformerFiLM) (NeuralModelBank*, int variant, bool modelB, const float* const* input,
                                    int numSamples, int numChannels, float stageGain, float conditioning); // 32
    float (*getTubeFiLMOutput) (NeuralModelBank*, int variant, int channel, int index);         // 33
    float (*getTransformerFiLMOutput) (NeuralModelBank*, int variant, int channel, int index);  // 34
    void (*resetStates) (NeuralModelBank*);                                                     // 35
    void (*resetAndWarmUp) (NeuralModelBank*, int steps);                                       // 36
    void (*prepareFiLM) (NeuralModelBank*, int blockSize);                                      // 37
};

static_assert (sizeof (ModelBankTable) == 38 * sizeof (void*), "the table is an ABI of 38 slots");

// The step count the processor warms its recurrent networks up with, the bank's and its own alike.
// Each build keeps the states its loaded sets reach after this many steps on silence, so that
// resetAndWarmUp with this count restores them instead of running the steps on the audio thread.
constexpr int modelBankWarmUpSteps = 8192;

// The bank's LSTM units by set, in the order of the run slots: run slot 22 + set steps one unit of
// the set.
enum ModelBankLstmSet : int
{
    bankTubeLstm32, bankTubeLstm64, bankTubeLstm96,
    bankTransformerALstm32, bankTransformerBLstm32,
    bankTransformerALstm64, bankTransformerBLstm64,
    bankTransformerALstm96, bankTransformerBLstm96,
    bankLstmSetCount
};

// Operations beside the 38 slots, faster ways to do what the run slots do, and a view of the
// recurrent state for tests. Each build fills them for its own instances; an instance is only
// ever handed to the build that created it.
struct ModelBankExtensionTable
{
    // One step of both channel units of a set in one pass over its weights: outputs[0] and
    // outputs[1] equal the set's run slot for channel 0 on batch0 and channel 1 on batch1.
    void (*processLstmPair) (NeuralModelBank*, int set, const float* batch0, const float* batch1, float* outputs);

    // numSamples steps of the units of channels 0 .. numChannels - 1 (1 or 2) of a set, channel c
    // on the batches (input[c][i], conditioning), writing output[c][i]; two channels step together.
    void (*processLstmBlock) (NeuralModelBank*, int set, const float* const* input, float* const* output,
                              int numSamples, int numChannels, float conditioning);

    // Copies a unit's hidden output and cell state (the set's hidden size in floats, each).
    void (*readLstmState) (NeuralModelBank*, int set, int channel, float* hidden, float* cell);

    // The conditioning value (0 to 1) of the silence the tube networks and the transformer networks
    // warm up on, in resetAndWarmUp and in the states captured for it (0 for both until set). A
    // changed value drops the captured states of its networks; prepareFiLM captures them again.
    void (*setWarmUpConditioning) (NeuralModelBank*, float tubeConditioning, float transformerConditioning);

    // Both units of one set back to the state resetAndWarmUp (modelBankWarmUpSteps) leaves them in,
    // the other sets untouched; a set that is not loaded is cleared.
    void (*restartLstmSet) (NeuralModelBank*, int set);
};

// Baseline (AVX2) build of the bank.
ModelBankTable* fillModelBankTable (ModelBankTable& table);
ModelBankExtensionTable* fillModelBankExtensions (ModelBankExtensionTable& table);

namespace avx512
{
    // AVX-512 build of the bank; only called when the CPU and the OS support it.
    ModelBankTable* fillModelBankTable (ModelBankTable& table);
    ModelBankExtensionTable* fillModelBankExtensions (ModelBankExtensionTable& table);
}
