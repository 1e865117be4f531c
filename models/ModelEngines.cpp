/*
 * Chooses, prepares, restarts and runs the engines of the tube and transformer stages: the
 * processor's own LSTM units, three sizes of FiLM sets, and a neural model bank reached through
 * function tables. Preparation warms every loaded LSTM set on silence, keeps one state per network
 * in WarmedLstmStates and sizes the FiLM buffers, so later restarts restore that state instead of
 * warming again. For each block, engageMode settles the mode and restarts the networks on a
 * change, chooseEngines maps the mode to engines, and tubeNetwork / transformerNetwork or
 * runTubeFiLM / runTransformerFiLM resolve what runs. The three FiLM sizes share six windows, one
 * per stage and channel, and takeFiLMWindows records which size used each one last.
 */
#include "models/ModelEngines.h"

#include "models/Avx512FiLMKernels.h"
#include "models/FiLMEngine.h"
#include "models/LstmUnitState.h"
#include "models/LstmWarmUp.h"

#include <algorithm>
#include <iterator>

namespace
{
    // From zero state, the bank's warm-up count of silent steps at the stage's conditioning: the
    // state the bank's networks restart from, so that both paths sound alike. Both units of a set
    // hold the same weights, so one is warmed and the other takes its state. The steps run once
    // per process for each network and conditioning; later units take the state they left.
    template <typename Unit>
    void resetAndWarm (Unit (&units)[2], float conditioning) noexcept
    {
        // Element 1 carries the conditioning, and brace initialisation zeroes the other six, so
        // the input sample (element 0) is silence; the width of eight matches eightFloatStep and
        // the batches that NetworkStep::stepChannels passes.
        alignas (32) const float silence[8] { 0.0f, conditioning };
        // The reset comes first so the warm-up starts from zero state; the cache beside the shared
        // weights, the step kind, the step count and the batch go to warmUpFromRest, and the
        // lambda is how the steps run on units[0].
        units[0].reset();
        warmUpFromRest (units[0], &units[0].lstm.sharedWeights()->warmedStates, lstmwarmup::eightFloatStep,
                        modelBankWarmUpSteps, silence, 8, [&] { units[0].warmUp (modelBankWarmUpSteps, silence); });
        // Whole assignment, so unit 1 gets unit 0's warmed state and both channels start from the
        // same point.
        units[1] = units[0];
    }
}

// Recurrent states of the processor's own LSTM units as they stand after the warm-up at
// preparation. A restart restores them instead of warming the networks up again inside an audio
// block. Both units of a set hold the same state after the warm-up, so one per network is kept.
struct ModelEngines::WarmedLstmStates
{
    // One captured state per network: three hidden sizes times tube, transformer A and transformer
    // B, nine in all, since unit 1 of each set is a copy of unit 0 after the warm-up.
    LstmUnitState<LstmModel<32>> tube32, transformerA32, transformerB32;
    LstmUnitState<LstmModel<64>> tube64, transformerA64, transformerB64;
    LstmUnitState<LstmModel<96>> tube96, transformerA96, transformerB96;
};

ModelEngines::ModelEngines()
{
    // Each window is as large as the largest size needs, because any of the three sizes may take
    // any window in turn.
    constexpr int floats = std::max ({ FiLMHybridModel<16, 10>::windowFloatCount(), FiLMHybridModel<24, 20>::windowFloatCount(),
                                       FiLMHybridModel<8, 10>::windowFloatCount() });
    // One block holds all six windows; window k occupies floats [k * floats, (k + 1) * floats).
    filmWindowBlock = DemandZeroFloats (std::size (filmWindows) * (size_t) floats, true);
    // For example, with floats = 1000, window 3 begins at float 3000 of the block.
    for (size_t k = 0; k < std::size (filmWindows); ++k)
        filmWindows[k] = std::make_unique<FiLMWindowMemory> (filmWindowBlock.data() + k * (size_t) floats, (size_t) floats);

    // Windows 0-1 go to the tube channels, 2-3 to transformer A, 4-5 to transformer B: the same 2
    // * stage + ch layout that takeFiLMWindows indexes filmWindowUsers with.
    auto takeTurns = [this] (auto& set)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            set.tubeModels[ch].takeTurnsIn (*filmWindows[ch]);
            set.transformerAModels[ch].takeTurnsIn (*filmWindows[2 + ch]);
            set.transformerBModels[ch].takeTurnsIn (*filmWindows[4 + ch]);
        }
    };
    // All three sizes are bound to the same six windows, which is why a change of size must rest
    // the model that takes a window over.
    takeTurns (filmSet16x10);
    takeTurns (filmSet24x20);
    takeTurns (filmSet8x10);
}

ModelEngines::~ModelEngines() = default;

template <int C, int L>
void ModelEngines::takeFiLMWindows (FiLMVariantSet<C, L>& set, int stage, int numChannels) noexcept
{
    // Stage 0 picks the tube models, 1 transformer A, and any other value transformer B.
    auto* models = stage == 0 ? set.tubeModels : (stage == 1 ? set.transformerAModels : set.transformerBModels);
    for (int ch = 0; ch < numChannels && ch < 2; ++ch)
    {
        // The users start at 0, which no size's channel count equals, so the first run of any size
        // on a window also sends its model to rest.
        int& user = filmWindowUsers[2 * stage + ch];
        if (user != C)
        {
            // Clears whatever history another size left in the shared window before this model
            // reads it.
            models[ch].resetToRest();
            user = C;
        }
    }
}

size_t ModelEngines::filmWindowBytes() const noexcept
{
    // The whole shared block, all six windows, counted once.
    return filmWindowBlock.size() * sizeof (float);
}

//==================================================================================================
template <int C, int L>
void ModelEngines::loadTubeFiLM (FiLMVariantSet<C, L>& set, const nlohmann::json& document)
{
    // A forwarder to the free loader; the definitions live here and reach other files only through
    // the explicit instantiations below.
    loadTubeFiLMDocument (set, document);
}

template <int C, int L>
void ModelEngines::loadTransformerFiLM (FiLMVariantSet<C, L>& set, const nlohmann::json& documentA,
                                        const nlohmann::json& documentB)
{
    loadTransformerFiLMDocuments (set, documentA, documentB);
}

template <int C, int L>
void ModelEngines::prepareFiLMBuffers (FiLMVariantSet<C, L>& set, int n)
{
    // The set is sized first and then rested, so its models start from rest on buffers of the new
    // length.
    prepareFiLMVariantSet (set, n);
    restFiLMVariantSet (set);
}

template <int C, int L>
void ModelEngines::resetFiLMBuffers (FiLMVariantSet<C, L>& set)
{
    restFiLMVariantSet (set);
}

template <int C, int L, typename Sample>
void ModelEngines::processTubeFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input, int numSamples,
                                    int numChannels, float stageGain, float conditioning)
{
    // Windows are claimed only for a block that will run; an empty block or a null input leaves
    // the record of users as it is.
    if (numSamples > 0 && input != nullptr)
        takeFiLMWindows (set, 0, numChannels);
    ::runTubeFiLM (set, input, numSamples, numChannels, stageGain, conditioning);
}

template <int C, int L, typename Sample>
void ModelEngines::processTransformerFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input, int numSamples,
                                           int numChannels, float stageGain, float conditioning, bool modelB)
{
    if (numSamples > 0 && input != nullptr)
        takeFiLMWindows (set, modelB ? 2 : 1, numChannels);
    ::runTransformerFiLM (set, input, numSamples, numChannels, stageGain, conditioning, modelB);
}

// Every member template defined above is instantiated for each set size, and the block runners for
// both float and double samples, since other files see only their declarations.
#define MERIDANE_INSTANTIATE_FILM(C, L)                                                                      \
    template void ModelEngines::loadTubeFiLM (FiLMVariantSet<C, L>&, const nlohmann::json&);                \
    template void ModelEngines::loadTransformerFiLM (FiLMVariantSet<C, L>&, const nlohmann::json&,          \
                                                     const nlohmann::json&);                                 \
    template void ModelEngines::prepareFiLMBuffers (FiLMVariantSet<C, L>&, int);                             \
    template void ModelEngines::resetFiLMBuffers (FiLMVariantSet<C, L>&);                                    \
    template void ModelEngines::processTubeFiLM (FiLMVariantSet<C, L>&, const float* const*, int, int,      \
                                                 float, float);                                              \
    template void ModelEngines::processTubeFiLM (FiLMVariantSet<C, L>&, const double* const*, int, int,     \
                                                 float, float);                                              \
    template void ModelEngines::processTransformerFiLM (FiLMVariantSet<C, L>&, const float* const*, int,    \
                                                        int, float, float, bool);                            \
    template void ModelEngines::processTransformerFiLM (FiLMVariantSet<C, L>&, const double* const*, int,   \
                                                        int, float, float, bool);

// The three sizes of the filmSet members, named by channels and the second parameter.
MERIDANE_INSTANTIATE_FILM (16, 10)
MERIDANE_INSTANTIATE_FILM (24, 20)
MERIDANE_INSTANTIATE_FILM (8, 10)

#undef MERIDANE_INSTANTIATE_FILM

//==================================================================================================
void ModelEngines::prepare (int maxBlockSize, bool useBank, float tubeConditioning, float transformerConditioning)
{
    // Recurrent models: warmed up on silence at the conditioning they will run at, and remembered
    // in that state. The processor's own sets are warmed whenever they are loaded, also while the
    // bank runs the networks: a switch to them at run time restarts them from this state, never
    // from zeros.
    const float d = tubeConditioning, t = transformerConditioning;
    // Counting the restart lets the stages drop what they remember of the networks' last steps.
    ++networkRestarts;
    // Only loaded sets are warmed; tube sets at the drive d, both transformer patterns at the
    // tolerance t.
    if (tubeLstm32Info.loaded) resetAndWarm (tubeLstm32, d);
    if (tubeLstm64Info.loaded) resetAndWarm (tubeLstm64, d);
    if (tubeLstm96Info.loaded) resetAndWarm (tubeLstm96, d);
    if (transformerLstm32Info.loaded) { resetAndWarm (transformerALstm32, t); resetAndWarm (transformerBLstm32, t); }
    if (transformerLstm64Info.loaded) { resetAndWarm (transformerALstm64, t); resetAndWarm (transformerBLstm64, t); }
    if (transformerLstm96Info.loaded) { resetAndWarm (transformerALstm96, t); resetAndWarm (transformerBLstm96, t); }
    // Captures unit 0 of every set, loaded or not; the restores check the loaded flags, so
    // unloaded captures are never written back.
    captureWarmedLstmStates();

    // The largest block the sets see is a host block at 4x. The windows get their memory now,
    // so that the audio thread never waits for it, whichever size it runs.
    const int filmBlock = 4 * maxBlockSize;
    prepareFiLMBuffers (filmSet16x10, filmBlock);
    prepareFiLMBuffers (filmSet24x20, filmBlock);
    prepareFiLMBuffers (filmSet8x10, filmBlock);
    filmWindowBlock.makeResident();

    // The bank captures its warmed states here (at the same conditioning), and its networks start
    // from them.
    if (bankInstance != nullptr)
    {
        // Each bank entry is checked for null before it is called; the conditioning is handed over
        // before the warm-up so the bank warms at the same values as the processor's own sets.
        if (bankExtensions.setWarmUpConditioning != nullptr)
            bankExtensions.setWarmUpConditioning (bankInstance, d, t);
        if (bankTable.prepareFiLM != nullptr)
            bankTable.prepareFiLM (bankInstance, maxBlockSize);
        // The bank's networks are warmed only when it runs them; its FiLM buffers are prepared
        // either way.
        if (useBank && bankTable.resetAndWarmUp != nullptr)
            bankTable.resetAndWarmUp (bankInstance, modelBankWarmUpSteps);
    }
}

void ModelEngines::restartFromRest (bool useBank) noexcept
{
    // Counted on both paths, so every restart drops the stages' memory of the networks.
    ++networkRestarts;

    // The FiLM sets run on the processor's own models on either path.
    resetFiLMBuffers (filmSet16x10);
    resetFiLMBuffers (filmSet24x20);
    resetFiLMBuffers (filmSet8x10);

    // Without the bank, the processor's own units get their warmed states back; with it, only the
    // bank restarts, and the own units stay as they were until a later restart without the bank.
    if (! useBank)
        restoreWarmedLstmStates();
    else if (bankTable.resetAndWarmUp != nullptr)
        bankTable.resetAndWarmUp (bankInstance, modelBankWarmUpSteps); // restores, see prepare
}

void ModelEngines::restartTubeNetworks (const EngineChoice& engines, bool useBank) noexcept
{
    // The curve engine has no recurrent state, so nothing restarts.
    if (engines.tube == StageEngine::curve)
        return;

    // Only the tube models of the chosen FiLM set rest; the transformer models keep running.
    if (engines.tube == StageEngine::film)
        withFiLMSet (engines.filmVariant, [] (auto& set)
        {
            for (auto& model : set.tubeModels)
                model.resetToRest();
        });

    // The FiLM modes fall back to this set where a block has no FiLM output.
    const auto lstm = engines.tube == StageEngine::film ? StageEngine::lstm32 : engines.tube;
    // Only the one size this engine uses is restored; with the bank, any engine other than lstm64
    // or lstm96 names the bank's hidden-32 tube set.
    if (! useBank)
        restoreWarmedTubeStates (lstm);
    else if (bankExtensions.restartLstmSet != nullptr)
        bankExtensions.restartLstmSet (bankInstance, lstm == StageEngine::lstm64 ? bankTubeLstm64
                                                   : (lstm == StageEngine::lstm96 ? bankTubeLstm96 : bankTubeLstm32));
}

int ModelEngines::modeFor (int modeParameter, bool offline, int bounceModel) const noexcept
{
    // In real time the bounce choice is ignored; offline, bounceModel 1 to 6 picks modes 1, 5, 2,
    // 3, 4 and 6 when that tube set loaded, e.g. bounceModel 2 with filmSet24x20 loaded gives mode
    // 5, and an unloaded set falls through to the parameter.
    if (offline)
    {
        switch (bounceModel)
        {
            case 1: if (filmSet16x10.tubeLoaded) return 1; break;
            case 2: if (filmSet24x20.tubeLoaded) return 5; break;
            case 3: if (tubeLstm32Info.loaded) return 2; break;
            case 4: if (tubeLstm64Info.loaded) return 3; break;
            case 5: if (tubeLstm96Info.loaded) return 4; break;
            case 6: if (filmSet8x10.tubeLoaded) return 6; break;
            default: break;
        }
    }
    return modeParameter;
}

int ModelEngines::engageMode (int modeParameter, bool offline, int bounceModel, bool useBank) noexcept
{
    const int mode = modeFor (modeParameter, offline, bounceModel);

    // A mode change starts the networks from their warmed resting state, and so does a switch
    // between the bank's networks and the processor's own: the ones that take over start from
    // rest, not from wherever they were left. The warm-up itself ran at preparation; here its
    // result is restored, which costs far less than a block.
    int& lastMode = offline ? lastModelModeOffline : lastModelModeRealtime;
    if (mode != lastMode || useBank != lastUseBank)
    {
        // The restart comes before the bookkeeping, so the block that triggered it already runs
        // from rest.
        restartFromRest (useBank);
        lastMode = mode;
        lastUseBank = useBank;
    }
    return mode;
}

bool ModelEngines::tubeFiLMLoaded (int variant) const noexcept
{
    // The variant is the set's channel count; any other value reports nothing loaded.
    switch (variant)
    {
        case 16: return filmSet16x10.tubeLoaded;
        case 24: return filmSet24x20.tubeLoaded;
        case 8:  return filmSet8x10.tubeLoaded;
        default: return false;
    }
}

bool ModelEngines::transformerFiLMLoaded (int variant) const noexcept
{
    switch (variant)
    {
        case 16: return filmSet16x10.transformerLoaded;
        case 24: return filmSet24x20.transformerLoaded;
        case 8:  return filmSet8x10.transformerLoaded;
        default: return false;
    }
}

EngineChoice ModelEngines::chooseEngines (int mode) const noexcept
{
    // A larger network that did not load, or a FiLM set that did not, falls back to LSTM 32.
    auto lstm = [] (StageEngine engine, bool loaded) { return loaded ? engine : StageEngine::lstm32; };

    EngineChoice choice;
    // For example, mode 5 names variant 24 and mode 3 names none (0).
    choice.filmVariant = mode == 1 ? 16 : (mode == 5 ? 24 : (mode == 6 ? 8 : 0));

    // Mode 2 and any unknown mode keep the EngineChoice defaults, lstm32 on both stages.
    switch (mode)
    {
        case 0:
            choice.tube = choice.transformer = StageEngine::curve;
            break;
        case 3:
            choice.tube = lstm (StageEngine::lstm64, tubeLstm64Info.loaded);
            choice.transformer = lstm (StageEngine::lstm64, transformerLstm64Info.loaded);
            break;
        case 4:
            // The stages fall back separately: with only the tube's 96 set loaded, mode 4 gives
            // tube lstm96 and transformer lstm32.
            choice.tube = lstm (StageEngine::lstm96, tubeLstm96Info.loaded);
            choice.transformer = lstm (StageEngine::lstm96, transformerLstm96Info.loaded);
            break;
        case 1: case 5: case 6:
            choice.tube = tubeFiLMLoaded (choice.filmVariant) ? StageEngine::film : StageEngine::lstm32;
            choice.transformer = transformerFiLMLoaded (choice.filmVariant) ? StageEngine::film : StageEngine::lstm32;
            break;
        default:
            break;
    }
    return choice;
}

const TubeLstmRecord& ModelEngines::tubeRecord (StageEngine engine) const noexcept
{
    // Curve, film and lstm32 all give the hidden-32 record.
    return engine == StageEngine::lstm64 ? tubeLstm64Info : (engine == StageEngine::lstm96 ? tubeLstm96Info : tubeLstm32Info);
}

const TransformerLstmRecord& ModelEngines::transformerRecord (StageEngine engine) const noexcept
{
    return engine == StageEngine::lstm64 ? transformerLstm64Info
                                         : (engine == StageEngine::lstm96 ? transformerLstm96Info : transformerLstm32Info);
}

NetworkStep ModelEngines::tubeNetwork (StageEngine engine, bool useBank) noexcept
{
    NetworkStep step;
    // With the bank the unit pointers stay null, so operator() reaches bankStep; a null
    // bankPairStep makes pair fall back to two single steps.
    if (useBank)
    {
        step.bankStep = engine == StageEngine::lstm64 ? bankTable.processTubeLstm64
                      : (engine == StageEngine::lstm96 ? bankTable.processTubeLstm96 : bankTable.processTubeLstm32);
        step.bankPairStep = bankExtensions.processLstmPair;
        step.bankSet = engine == StageEngine::lstm64 ? bankTubeLstm64
                     : (engine == StageEngine::lstm96 ? bankTubeLstm96 : bankTubeLstm32);
        step.bankInstance = bankInstance;
    }
    else if (engine == StageEngine::lstm64)
        step.units64 = tubeLstm64;
    else if (engine == StageEngine::lstm96)
        step.units96 = tubeLstm96;
    else
        step.units32 = tubeLstm32;
    return step;
}

NetworkStep ModelEngines::transformerNetwork (StageEngine engine, bool patternB, bool useBank) noexcept
{
    NetworkStep step;
    if (useBank)
    {
        // The hidden-32 bank entries are set first and replaced only for lstm64 or lstm96, so
        // every other engine steps the 32 set.
        step.bankStep = patternB ? bankTable.processTransformerBLstm32 : bankTable.processTransformerALstm32;
        step.bankSet = patternB ? bankTransformerBLstm32 : bankTransformerALstm32;
        if (engine == StageEngine::lstm64)
        {
            step.bankStep = patternB ? bankTable.processTransformerBLstm64 : bankTable.processTransformerALstm64;
            step.bankSet = patternB ? bankTransformerBLstm64 : bankTransformerALstm64;
        }
        else if (engine == StageEngine::lstm96)
        {
            step.bankStep = patternB ? bankTable.processTransformerBLstm96 : bankTable.processTransformerALstm96;
            step.bankSet = patternB ? bankTransformerBLstm96 : bankTransformerALstm96;
        }
        step.bankPairStep = bankExtensions.processLstmPair;
        step.bankInstance = bankInstance;
    }
    else if (engine == StageEngine::lstm64)
        step.units64 = patternB ? transformerBLstm64 : transformerALstm64;
    else if (engine == StageEngine::lstm96)
        step.units96 = patternB ? transformerBLstm96 : transformerALstm96;
    else
        step.units32 = patternB ? transformerBLstm32 : transformerALstm32;
    return step;
}

template <typename Function>
void ModelEngines::withFiLMSet (int variant, Function&& function)
{
    // Any variant other than 16 or 24, 0 included, runs the 8x10 set.
    switch (variant)
    {
        case 16: function (filmSet16x10); break;
        case 24: function (filmSet24x20); break;
        default: function (filmSet8x10); break;
    }
}

template <typename Sample>
FiLMBlockOutput ModelEngines::runTubeFiLM (int variant, const Sample* const* input, int numSamples, int numChannels,
                                           float stageGain, float conditioning) noexcept
{
    FiLMBlockOutput result;
    withFiLMSet (variant, [&] (auto& set)
    {
        processTubeFiLM (set, input, numSamples, numChannels, stageGain, conditioning);
        // Read after the run, from the set that just ran.
        result.normFactor = set.tubeNormFactor;
        for (int c = 0; c < numChannels && c < 2; ++c)
            result.channel[c] = (int) set.tubeOutput[c].size() >= numSamples ? set.tubeOutput[c].data() : nullptr;
    });
    return result;
}

template <typename Sample>
FiLMBlockOutput ModelEngines::runTransformerFiLM (int variant, const Sample* const* input, int numSamples,
                                                  int numChannels, float stageGain, float conditioning,
                                                  bool patternB) noexcept
{
    FiLMBlockOutput result;
    withFiLMSet (variant, [&] (auto& set)
    {
        processTransformerFiLM (set, input, numSamples, numChannels, stageGain, conditioning, patternB);
        result.normFactor = patternB ? set.transformerBNormFactor : set.transformerANormFactor;
        for (int c = 0; c < numChannels && c < 2; ++c)
            result.channel[c] = (int) set.transformerOutput[c].size() >= numSamples ? set.transformerOutput[c].data() : nullptr;
    });
    return result;
}

// Both sample types are instantiated for callers in other files.
template FiLMBlockOutput ModelEngines::runTubeFiLM (int, const float* const*, int, int, float, float) noexcept;
template FiLMBlockOutput ModelEngines::runTubeFiLM (int, const double* const*, int, int, float, float) noexcept;
template FiLMBlockOutput ModelEngines::runTransformerFiLM (int, const float* const*, int, int, float, float, bool) noexcept;
template FiLMBlockOutput ModelEngines::runTransformerFiLM (int, const double* const*, int, int, float, float, bool) noexcept;

void ModelEngines::runFiLMLayersOnAvx512() noexcept
{
    // Only kernel pointers change; each size asks for the kernels of its own channel count.
    setFiLMHiddenLayerKernel (filmSet16x10, avx512::filmHiddenLayerKernel (16));
    setFiLMHiddenLayerKernel (filmSet24x20, avx512::filmHiddenLayerKernel (24));
    setFiLMHiddenLayerKernel (filmSet8x10, avx512::filmHiddenLayerKernel (8));
    setFiLMInputLayerKernel (filmSet16x10, avx512::filmInputLayerKernel (16));
    setFiLMInputLayerKernel (filmSet24x20, avx512::filmInputLayerKernel (24));
    setFiLMInputLayerKernel (filmSet8x10, avx512::filmInputLayerKernel (8));
}

//==================================================================================================
void ModelEngines::captureWarmedLstmStates()
{
    // Allocated at the first preparation, on the message thread; later preparations overwrite the
    // same storage.
    if (warmedLstmStates == nullptr)
        warmedLstmStates = std::make_unique<WarmedLstmStates>();

    auto& w = *warmedLstmStates;
    // Unit 0 alone is captured, since unit 1 was assigned from it after the warm-up.
    w.tube32.capture (tubeLstm32[0]);
    w.tube64.capture (tubeLstm64[0]);
    w.tube96.capture (tubeLstm96[0]);
    w.transformerA32.capture (transformerALstm32[0]);
    w.transformerB32.capture (transformerBLstm32[0]);
    w.transformerA64.capture (transformerALstm64[0]);
    w.transformerB64.capture (transformerBLstm64[0]);
    w.transformerA96.capture (transformerALstm96[0]);
    w.transformerB96.capture (transformerBLstm96[0]);
}

void ModelEngines::restoreWarmedTubeStates (StageEngine engine) noexcept
{
    // Before the first preparation nothing was captured, so there is nothing to restore.
    if (warmedLstmStates == nullptr)
        return;

    const auto& w = *warmedLstmStates;
    for (int ch = 0; ch < 2; ++ch)
    {
        // Only the requested size, and only when it loaded; both channels get the same captured
        // state.
        if (engine == StageEngine::lstm32 && tubeLstm32Info.loaded)
            w.tube32.restore (tubeLstm32[ch]);
        if (engine == StageEngine::lstm64 && tubeLstm64Info.loaded)
            w.tube64.restore (tubeLstm64[ch]);
        if (engine == StageEngine::lstm96 && tubeLstm96Info.loaded)
            w.tube96.restore (tubeLstm96[ch]);
    }
}

void ModelEngines::restoreWarmedLstmStates() noexcept
{
    // Before the first preparation nothing was captured, so the units keep their present state.
    if (warmedLstmStates == nullptr)
        return;

    const auto& w = *warmedLstmStates;
    for (int ch = 0; ch < 2; ++ch)
    {
        if (tubeLstm32Info.loaded)
            w.tube32.restore (tubeLstm32[ch]);
        if (tubeLstm64Info.loaded)
            w.tube64.restore (tubeLstm64[ch]);
        if (tubeLstm96Info.loaded)
            w.tube96.restore (tubeLstm96[ch]);
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        // A and B share one loaded flag, so they are restored together, both channels from the one
        // state captured per pattern.
        if (transformerLstm32Info.loaded)
        {
            w.transformerA32.restore (transformerALstm32[ch]);
            w.transformerB32.restore (transformerBLstm32[ch]);
        }
        if (transformerLstm64Info.loaded)
        {
            w.transformerA64.restore (transformerALstm64[ch]);
            w.transformerB64.restore (transformerBLstm64[ch]);
        }
        if (transformerLstm96Info.loaded)
        {
            w.transformerA96.restore (transformerALstm96[ch]);
            w.transformerB96.restore (transformerBLstm96[ch]);
        }
    }
}
