#pragma once

#include "models/FiLMVariantSet.h"
#include "models/LstmModel.h"
#include "models/ModelBankTable.h"
#include "models/StaticCurveTable.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <vector>

// Record of one of the processor's own tube LSTM sets.
struct TubeLstmRecord
{
    bool residual = false;
    bool loaded = false;
    float normFactor = 1.0f;
};

// Record of one of the processor's own transformer LSTM sets (A and B models).
struct TransformerLstmRecord
{
    bool residual = false; // taken from model A
    bool loaded = false;
    float normFactorA = 1.0f;
    float normFactorB = 1.0f;
};

// What runs a model stage in a block.
enum class StageEngine
{
    curve,
    film,
    lstm32,
    lstm64,
    lstm96
};

// The engines of the tube and transformer stages in one model mode, and the FiLM set (16, 24 or
// 8 channels, 0 for none) that the mode names.
struct EngineChoice
{
    StageEngine tube = StageEngine::lstm32;
    StageEngine transformer = StageEngine::lstm32;
    int filmVariant = 0;
};

// The recurrent network that runs a stage in a block, resolved once for the block: one step of
// it on a channel, or on both channels at once, on the processor's own units or through the bank.
struct NetworkStep
{
    LstmModel<32>* units32 = nullptr;
    LstmModel<64>* units64 = nullptr;
    LstmModel<96>* units96 = nullptr;
    float (*bankStep) (NeuralModelBank*, int channel, const float* batch) = nullptr;
    void (*bankPairStep) (NeuralModelBank*, int set, const float* batch0, const float* batch1, float* outputs) = nullptr;
    int bankSet = 0;
    NeuralModelBank* bankInstance = nullptr;

    float operator() (int channel, const float* batch) const noexcept
    {
        if (units32 != nullptr)
            return units32[channel].forward (batch);
        if (units64 != nullptr)
            return units64[channel].forward (batch);
        if (units96 != nullptr)
            return units96[channel].forward (batch);
        return bankStep != nullptr ? bankStep (bankInstance, channel, batch) : 0.0f;
    }

    // Channel 0 on batch0 and channel 1 on batch1: the same outputs as two single steps, in one
    // pass over the weights where the network offers it (the recurrent step reads far more
    // weights than it computes with).
    void pair (const float* batch0, const float* batch1, float* outputs) const noexcept
    {
        if (units32 != nullptr)
            LstmModel<32>::forwardPair (units32[0], units32[1], batch0, batch1, outputs);
        else if (units64 != nullptr)
            LstmModel<64>::forwardPair (units64[0], units64[1], batch0, batch1, outputs);
        else if (units96 != nullptr)
            LstmModel<96>::forwardPair (units96[0], units96[1], batch0, batch1, outputs);
        else if (bankPairStep != nullptr)
            bankPairStep (bankInstance, bankSet, batch0, batch1, outputs);
        else
        {
            outputs[0] = (*this) (0, batch0);
            outputs[1] = (*this) (1, batch1);
        }
    }

    // One sample of the channels 0 .. numChannels - 1 (at most 2) for which runs says so, channel
    // c on batches[c] into outputs[c]: both together where both run.
    void stepChannels (int numChannels, const bool* runs, const float (*batches)[8], float* outputs) const noexcept
    {
        if (numChannels == 2 && runs[0] && runs[1])
            pair (batches[0], batches[1], outputs);
        else
            for (int c = 0; c < numChannels && c < 2; ++c)
                if (runs[c])
                    outputs[c] = (*this) (c, batches[c]);
    }
};

// One FiLM stage's results of a block: per channel, normalised, and the norm factor that scales
// them back (with the stage gain).
struct FiLMBlockOutput
{
    const float* channel[2] {};
    float normFactor = 1.0f;
};

// Every network, curve table and reference the tube and transformer stages run on, and the neural
// model bank that may run the recurrent networks in their place. It answers which engine runs a
// stage in a mode, runs it, and brings the networks back to rest. What is loaded into it is read
// once, while the processor is constructed; nothing on the audio thread allocates here.
//
// The bank is used for a block only when the caller says so (useBank): the processor's
// compatibility flag decides that, and the bank exists only when the flag was off at construction.
class ModelEngines
{
public:
    ModelEngines();
    ~ModelEngines();

    ModelEngines (const ModelEngines&) = delete;
    ModelEngines& operator= (const ModelEngines&) = delete;

    //==============================================================================================
    // The processor's own LSTM sets (one unit per channel) and the expansion reference.
    LstmModel<32> tubeLstm32[2];
    TubeLstmRecord tubeLstm32Info;
    ExpansionDiffCurve expansionDiffCurve;
    LstmModel<32> transformerALstm32[2];
    LstmModel<32> transformerBLstm32[2];
    TransformerLstmRecord transformerLstm32Info;
    LstmModel<64> tubeLstm64[2];
    TubeLstmRecord tubeLstm64Info;
    LstmModel<64> transformerALstm64[2];
    LstmModel<64> transformerBLstm64[2];
    TransformerLstmRecord transformerLstm64Info;
    LstmModel<96> tubeLstm96[2];
    TubeLstmRecord tubeLstm96Info;
    LstmModel<96> transformerALstm96[2];
    LstmModel<96> transformerBLstm96[2];
    TransformerLstmRecord transformerLstm96Info;

private:
    // The FiLM networks' windows (their histories): one per stage and channel (tube, transformer
    // A, transformer B; channel 0, 1), taken in turns by the three sizes' networks of that stage
    // and channel. Only one size runs at a time, and a change of size (a model-mode change) sends
    // every network to rest, so none of them needs a history of its own while another runs: the
    // one that runs next starts from rest (see takeFiLMWindows). Declared before the sets, which
    // use them.
    DemandZeroFloats filmWindowBlock;                // the six, one after another, in large pages
    std::unique_ptr<FiLMWindowMemory> filmWindows[6];
    int filmWindowUsers[6] {}; // channels (16, 24, 8) of the set whose network ran there last

public:
    FiLMVariantSet<16, 10> filmSet16x10;
    FiLMVariantSet<24, 20> filmSet24x20;
    FiLMVariantSet<8, 10> filmSet8x10;

    StaticCurveTable tubeCurveTable, transformerACurveTable, transformerBCurveTable;
    std::vector<float> tubeCurveNormalisation, transformerACurveNormalisation, transformerBCurveNormalisation;

    // The neural model bank, when the processor has one: the opaque instance and its operations.
    NeuralModelBank* bankInstance = nullptr;
    ModelBankTable bankTable {};
    ModelBankExtensionTable bankExtensions {}; // the faster steps and restarts beside the table

    // The mode of the last block of each kind; -1: none yet, so the first block counts as a change.
    int lastModelModeRealtime = -1, lastModelModeOffline = -1;
    bool lastUseBank = false;   // the networks of the last block were the bank's

    // Counts every time the recurrent networks' states were replaced (preparation, restarts), so
    // that what a stage remembers of a network's last steps is dropped with them. A restart of the
    // tube networks alone (restartTubeNetworks) does not count: the tube stage, which asks for it
    // in the middle of a block, drops its own memory then.
    unsigned int networkRestarts = 0;

    //==============================================================================================
    // FiLMHybrid sets. Loading reads a parsed document (never throws; the flags say what loaded).
    template <int C, int L>
    void loadTubeFiLM (FiLMVariantSet<C, L>& set, const nlohmann::json& document);
    template <int C, int L>
    void loadTransformerFiLM (FiLMVariantSet<C, L>& set, const nlohmann::json& documentA, const nlohmann::json& documentB);

    // Sizes a set's buffers for n samples and brings its models to rest (preparation only).
    template <int C, int L>
    void prepareFiLMBuffers (FiLMVariantSet<C, L>& set, int n);

    // Brings a set's models to rest; the buffers stay.
    template <int C, int L>
    void resetFiLMBuffers (FiLMVariantSet<C, L>& set);

    // Block runners: per channel, normalise the samples by stageGain x the set's norm factor, pair
    // them with the conditioning value, run the models and the linear stage; the result stays in
    // the set's tubeOutput / transformerOutput, in normalised units.
    template <int C, int L, typename Sample>
    void processTubeFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input, int numSamples,
                          int numChannels, float stageGain, float conditioning);
    template <int C, int L, typename Sample>
    void processTransformerFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input, int numSamples,
                                 int numChannels, float stageGain, float conditioning, bool modelB);

    //==============================================================================================
    // Preparation for blocks of up to maxBlockSize host samples (message thread): every loaded
    // LSTM set, the processor's own and (with useBank) the bank's, warmed up on silence at the
    // stage's present conditioning (the tube drive, the transformer tolerance, 0 to 1) for
    // modelBankWarmUpSteps steps, and that state kept for every later restart; the FiLM sets sized
    // for the largest oversampled block and at rest; the bank's FiLM buffers whenever it exists.
    void prepare (int maxBlockSize, bool useBank, float tubeConditioning, float transformerConditioning);

    // The signal path starts again (the master bypass released, the oversampling factor changed,
    // a non-finite value escaped a stage): every network from rest.
    void restartFromRest (bool useBank) noexcept;

    // The tube stage's signal changes domain (left/right, mid/side): its networks start again
    // from rest, so that no memory of one domain is carried into the other.
    void restartTubeNetworks (const EngineChoice& engines, bool useBank) noexcept;

    // The model mode that runs a block: the parameter's, or offline the bounce choice when its
    // tube set is loaded.
    int modeFor (int modeParameter, bool offline, int bounceModel) const noexcept;

    // The same, and a block whose mode differs from the last of its kind (real time or offline),
    // or whose networks are the bank's where the last block's were the processor's own or the
    // other way round, restarts the networks from their warmed state first.
    int engageMode (int modeParameter, bool offline, int bounceModel, bool useBank) noexcept;

    // Which engines run the two stages in a mode.
    EngineChoice chooseEngines (int mode) const noexcept;

    const TubeLstmRecord& tubeRecord (StageEngine engine) const noexcept;
    const TransformerLstmRecord& transformerRecord (StageEngine engine) const noexcept;

    // The recurrent network of a stage's engine for a block (lstm64 or lstm96; any other engine
    // steps the hidden-32 set, where a FiLM mode falls back to it).
    NetworkStep tubeNetwork (StageEngine engine, bool useBank) noexcept;
    NetworkStep transformerNetwork (StageEngine engine, bool patternB, bool useBank) noexcept;

    // Runs a stage's FiLM set (by variant) on a block; the outputs stay valid until the set's
    // next run of that stage. A channel whose output buffer is shorter than the block gets null.
    template <typename Sample>
    FiLMBlockOutput runTubeFiLM (int variant, const Sample* const* input, int numSamples, int numChannels,
                                 float stageGain, float conditioning) noexcept;
    template <typename Sample>
    FiLMBlockOutput runTransformerFiLM (int variant, const Sample* const* input, int numSamples, int numChannels,
                                        float stageGain, float conditioning, bool patternB) noexcept;

    bool tubeFiLMLoaded (int variant) const noexcept;
    bool transformerFiLMLoaded (int variant) const noexcept;

    // Back to the state the warm-up at preparation left (loaded sets only).
    void restoreWarmedLstmStates() noexcept;

    // The FiLM sets' first and hidden layers on the AVX-512 build's kernels (the same results, bit
    // for bit); only where the CPU and the operating system support AVX-512F and AVX-512BW.
    void runFiLMLayersOnAvx512() noexcept;

    // Bytes of the FiLM sets' windows, which the sets' own memoryBytes() do not count.
    size_t filmWindowBytes() const noexcept;

private:
    struct WarmedLstmStates;
    std::unique_ptr<WarmedLstmStates> warmedLstmStates;

    void captureWarmedLstmStates();
    void restoreWarmedTubeStates (StageEngine engine) noexcept;

    template <typename Function>
    void withFiLMSet (int variant, Function&& function);

    // Before a set's networks of one stage (0 tube, 1 transformer A, 2 transformer B) run on
    // numChannels channels: a network whose windows another size's network used since it last ran
    // starts from rest.
    template <int C, int L>
    void takeFiLMWindows (FiLMVariantSet<C, L>& set, int stage, int numChannels) noexcept;
};
