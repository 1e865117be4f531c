#pragma once

#include "models/LstmModel.h"
#include "models/LstmUnitState.h"
#include "models/LstmWarmUp.h"
#include "models/ModelBankTable.h"
#include "models/ModelDocuments.h"
#include "models/SharedLstmLayer.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

// The neural model bank's LSTM networks: the table's slots that load, step, reset and warm up the
// nine sets (tube 32/64/96, transformer A and B at 32/64/96, two channel units each), written once
// over a build of the bank (see ModelBankOperations.h).
//
// A build is a type with
//     using Bank = ...;    the instance: the members of NeuralModelBank under the same names, with
//                          the build's LSTM units, plus `ModelBankWarmStates<Unit> warmStates` and
//                          `ModelBankLayerWeights layerWeights`
//     static constexpr lstmwarmup::Stepper stepper;  which code steps its units
//     template <class Unit> static float step (Unit&, const float* batch) noexcept;
//     template <class Unit> static void stepPair (Unit&, Unit&, const float* batch0, const float* batch1,
//                                                  float* outputs) noexcept;
//     template <class Unit> static void warmUp (Unit&, int steps, float conditioning) noexcept;
//     template <class Unit, int H> static void useWeights (Unit&, const std::shared_ptr<const SharedLstmLayer<H>>&) noexcept;
// where the units have LstmModel's members (inputBatch, outputBatch, linear.{outputBatch, bias,
// weights}, lstm.{hidden, inputProduct, gateValues, cell}) and hiddenSize, and read their recurrent
// layer's weights from the shared copy useWeights hands them. The bank keeps that copy alive
// (layerWeights): every bank in the process that loads the same network shares it, so a bank's
// weights cost a session one copy, not one per instance.

// The state one network of a set reaches after modelBankWarmUpSteps steps on silence from a
// cleared state, at its stage's warm-up conditioning. Both channel units of a set hold the same
// weights, so one state serves both.
template <class Unit>
struct WarmedLstmNetwork
{
    LstmUnitState<Unit> state;
    bool valid = false;
};

// One per network: [0] tube, [1] transformer A, [2] transformer B, per hidden size.
template <template <int> class UnitOf>
struct ModelBankWarmStates
{
    WarmedLstmNetwork<UnitOf<32>> size32[3];
    WarmedLstmNetwork<UnitOf<64>> size64[3];
    WarmedLstmNetwork<UnitOf<96>> size96[3];

    // The conditioning value of the silence the networks warm up on: the tube's for the tube
    // networks, the transformer's for A and B (0 until the processor names its own).
    float tubeConditioning = 0.0f;
    float transformerConditioning = 0.0f;
};

// The shared recurrent-layer weights each network's units run (null: never loaded), per hidden
// size: [0] tube, [1] transformer A, [2] transformer B.
struct ModelBankLayerWeights
{
    std::shared_ptr<const SharedLstmLayer<32>> size32[3];
    std::shared_ptr<const SharedLstmLayer<64>> size64[3];
    std::shared_ptr<const SharedLstmLayer<96>> size96[3];
};

namespace modelbank
{
    // Per set (ModelBankLstmSet order): its hidden size and which network it is (0 tube, 1 A, 2 B).
    constexpr int hiddenSizes[bankLstmSetCount] = { 32, 64, 96, 32, 32, 64, 64, 96, 96 };
    constexpr int networks[bankLstmSetCount] = { 0, 0, 0, 1, 2, 1, 2, 1, 2 };

    // Weights a set can take: the recurrent layer's complete for hidden size H; the linear stage
    // either complete or left out (no rows or no bias: the units keep the one they hold). Anything
    // else would read outside the tensors.
    inline bool acceptsWeights (const LstmWeights& weights, const LinearWeights& linear, int H) noexcept
    {
        const bool keepsLinear = linear.weights.empty() || linear.bias.empty();
        return ! weights.inputWeights.empty() && lstmLayerWeightsMatch (weights, H)
            && (keepsLinear || linearWeightsMatch (linear, H));
    }

    // The linear stage, when the document has one; else the unit keeps its own.
    template <class Unit>
    void loadLinearStage (Unit& unit, const LinearWeights& linear) noexcept
    {
        constexpr int H = Unit::hiddenSize;
        if (! linear.weights.empty() && ! linear.bias.empty())
        {
            for (int k = 0; k < H; ++k)
                unit.linear.weights[k] = linear.weights[0][(size_t) k];
            unit.linear.bias = linear.bias[0];
        }
    }

    template <class Unit>
    void clearState (Unit& unit) noexcept
    {
        std::memset (unit.lstm.hidden, 0, sizeof (unit.lstm.hidden));
        std::memset (unit.lstm.cell, 0, sizeof (unit.lstm.cell));
    }
}

template <class Build>
struct ModelBankLstmSlots
{
    using Bank = typename Build::Bank;

    static Bank& bank (NeuralModelBank* instance) noexcept { return *reinterpret_cast<Bank*> (instance); }

    //==============================================================================================
    // Sets by index.

    template <int Set>
    static auto& pairOf (Bank& b) noexcept
    {
        if constexpr (Set == bankTubeLstm32) return b.tubeLstm32;
        else if constexpr (Set == bankTubeLstm64) return b.tubeLstm64;
        else if constexpr (Set == bankTubeLstm96) return b.tubeLstm96;
        else if constexpr (Set == bankTransformerALstm32) return b.transformerALstm32;
        else if constexpr (Set == bankTransformerBLstm32) return b.transformerBLstm32;
        else if constexpr (Set == bankTransformerALstm64) return b.transformerALstm64;
        else if constexpr (Set == bankTransformerBLstm64) return b.transformerBLstm64;
        else if constexpr (Set == bankTransformerALstm96) return b.transformerALstm96;
        else return b.transformerBLstm96;
    }

    template <int Set>
    static auto& layerWeightsOf (Bank& b) noexcept
    {
        constexpr int network = modelbank::networks[Set];
        if constexpr (modelbank::hiddenSizes[Set] == 32) return b.layerWeights.size32[network];
        else if constexpr (modelbank::hiddenSizes[Set] == 64) return b.layerWeights.size64[network];
        else return b.layerWeights.size96[network];
    }

    template <int Set>
    static auto& warmedOf (Bank& b) noexcept
    {
        constexpr int network = modelbank::networks[Set];
        if constexpr (modelbank::hiddenSizes[Set] == 32) return b.warmStates.size32[network];
        else if constexpr (modelbank::hiddenSizes[Set] == 64) return b.warmStates.size64[network];
        else return b.warmStates.size96[network];
    }

    static bool isLoaded (const Bank& b, int set) noexcept
    {
        switch (set)
        {
            case bankTubeLstm32: return b.tubeLstm32Info.loaded;
            case bankTubeLstm64: return b.tubeLstm64Info.loaded;
            case bankTubeLstm96: return b.tubeLstm96Info.loaded;
            case bankTransformerALstm32: case bankTransformerBLstm32: return b.transformerLstm32Info.info.loaded;
            case bankTransformerALstm64: case bankTransformerBLstm64: return b.transformerLstm64Info.info.loaded;
            case bankTransformerALstm96: case bankTransformerBLstm96: return b.transformerLstm96Info.info.loaded;
            default: return false;
        }
    }

    // Calls f with the set as a compile-time constant; nothing for an unknown set.
    template <class F>
    static void visitSet (int set, F&& f)
    {
        switch (set)
        {
            case bankTubeLstm32: f (std::integral_constant<int, bankTubeLstm32>()); break;
            case bankTubeLstm64: f (std::integral_constant<int, bankTubeLstm64>()); break;
            case bankTubeLstm96: f (std::integral_constant<int, bankTubeLstm96>()); break;
            case bankTransformerALstm32: f (std::integral_constant<int, bankTransformerALstm32>()); break;
            case bankTransformerBLstm32: f (std::integral_constant<int, bankTransformerBLstm32>()); break;
            case bankTransformerALstm64: f (std::integral_constant<int, bankTransformerALstm64>()); break;
            case bankTransformerBLstm64: f (std::integral_constant<int, bankTransformerBLstm64>()); break;
            case bankTransformerALstm96: f (std::integral_constant<int, bankTransformerALstm96>()); break;
            case bankTransformerBLstm96: f (std::integral_constant<int, bankTransformerBLstm96>()); break;
            default: break;
        }
    }

    static const TransformerLstmSetInfo& transformerRecord (const Bank& b, int hiddenSize) noexcept
    {
        return hiddenSize == 96 ? b.transformerLstm96Info
                                : (hiddenSize == 64 ? b.transformerLstm64Info : b.transformerLstm32Info);
    }

    //==============================================================================================
    // Slots 2 to 9.

    template <LstmSetInfo Bank::*Info>
    static LstmSetInfo tubeInfo (NeuralModelBank* instance) { return bank (instance).*Info; }

    template <TransformerLstmSetInfo Bank::*Info>
    static LstmSetInfo transformerInfo (NeuralModelBank* instance) { return (bank (instance).*Info).info; }

    static float transformerNormFactor (NeuralModelBank* instance, int hiddenSize, bool modelB)
    {
        const auto& record = transformerRecord (bank (instance), hiddenSize);
        return modelB ? record.normFactorB : record.normFactorA;
    }

    static bool transformerResidual (NeuralModelBank* instance, int hiddenSize, bool modelB)
    {
        const auto& record = transformerRecord (bank (instance), hiddenSize);
        return modelB ? record.residualB : record.info.residual;
    }

    //==============================================================================================
    // Slots 14 to 19.

    // The process's one copy of the recurrent layer these weights make (checked beforehand); null
    // when there is no memory for it.
    template <int Set>
    static auto sharedLayerFor (const LstmWeights& weights) noexcept
    {
        constexpr int H = modelbank::hiddenSizes[Set];
        try
        {
            return LstmLayer<H>::sharedWeightsFor (weights.inputWeights, weights.recurrentWeights, weights.bias);
        }
        catch (...)
        {
            return std::shared_ptr<const SharedLstmLayer<H>>();
        }
    }

    template <int Set, class Layer>
    static void loadSet (Bank& b, const Layer& layer, const LinearWeights& linear) noexcept
    {
        for (auto& unit : pairOf<Set> (b))
        {
            Build::useWeights (unit, layer);
            modelbank::loadLinearStage (unit, linear);
        }
        layerWeightsOf<Set> (b) = layer;
        warmedOf<Set> (b).valid = false;
    }

    template <int Set, LstmSetInfo Bank::*Info>
    static bool setTubeLstm (NeuralModelBank* instance, const LstmWeights& weights, const LinearWeights& linear,
                             float normFactor, bool residual)
    {
        if (! modelbank::acceptsWeights (weights, linear, modelbank::hiddenSizes[Set]))
            return false;

        const auto layer = sharedLayerFor<Set> (weights);
        if (layer == nullptr)
            return false;

        auto& b = bank (instance);
        loadSet<Set> (b, layer, linear);
        b.*Info = LstmSetInfo { true, normFactor, residual };
        return true;
    }

    template <int SetA, int SetB, TransformerLstmSetInfo Bank::*Info>
    static bool setTransformerLstm (NeuralModelBank* instance,
                                    const LstmWeights& weightsA, const LinearWeights& linearA, float normFactorA, bool residualA,
                                    const LstmWeights& weightsB, const LinearWeights& linearB, float normFactorB, bool residualB)
    {
        constexpr int H = modelbank::hiddenSizes[SetA];
        if (! modelbank::acceptsWeights (weightsA, linearA, H) || ! modelbank::acceptsWeights (weightsB, linearB, H))
            return false;

        const auto layerA = sharedLayerFor<SetA> (weightsA);
        const auto layerB = sharedLayerFor<SetB> (weightsB);
        if (layerA == nullptr || layerB == nullptr)
            return false;

        // Channel 0's A and B units, then channel 1's.
        auto& b = bank (instance);
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& unitA = pairOf<SetA> (b)[channel];
            auto& unitB = pairOf<SetB> (b)[channel];
            Build::useWeights (unitA, layerA);
            modelbank::loadLinearStage (unitA, linearA);
            Build::useWeights (unitB, layerB);
            modelbank::loadLinearStage (unitB, linearB);
        }
        layerWeightsOf<SetA> (b) = layerA;
        layerWeightsOf<SetB> (b) = layerB;
        warmedOf<SetA> (b).valid = warmedOf<SetB> (b).valid = false;

        auto& record = b.*Info;
        record.info = LstmSetInfo { true, normFactorA, residualA };
        record.residualB = residualB;
        record.normFactorA = normFactorA;
        record.normFactorB = normFactorB;
        return true;
    }

    //==============================================================================================
    // Slots 22 to 30: one step of the channel's unit (channel 0 or 1; any other value reads as 1).

    template <int Set>
    static float run (NeuralModelBank* instance, int channel, const float* inputBatch)
    {
        return Build::step (pairOf<Set> (bank (instance))[channel != 0 ? 1 : 0], inputBatch);
    }

    //==============================================================================================
    // Parts of slots 35 to 37: the units' states and their warm-up.

    static void clearStates (Bank& b) noexcept
    {
        for (int set = 0; set < bankLstmSetCount; ++set)
            visitSet (set, [&] (auto s)
                      {
                          for (auto& unit : pairOf<decltype (s)::value> (b))
                              modelbank::clearState (unit);
                      });
    }

    // Both units of a loaded set, steps steps on silence from cleared states. For the processor's
    // count the state captured at preparation (or at the first warm-up) is restored instead: it is
    // exactly what the steps would leave.
    template <int Set>
    static float warmUpConditioningOf (const Bank& b) noexcept
    {
        return modelbank::networks[Set] == 0 ? b.warmStates.tubeConditioning : b.warmStates.transformerConditioning;
    }

    template <int Set>
    static void warmSet (Bank& b, int steps) noexcept
    {
        auto& pair = pairOf<Set> (b);
        auto& warmed = warmedOf<Set> (b);
        const float conditioning = warmUpConditioningOf<Set> (b);

        if (steps != modelBankWarmUpSteps)
        {
            for (auto& unit : pair)
                Build::warmUp (unit, steps, conditioning);
            return;
        }

        if (! warmed.valid)
        {
            Build::warmUp (pair[0], steps, conditioning);
            warmed.state.capture (pair[0]);
            warmed.valid = true;
        }

        for (auto& unit : pair)
            warmed.state.restore (unit);
    }

    // Every loaded set warmed up by steps steps (after clearStates).
    static void warmLoadedSets (Bank& b, int steps) noexcept
    {
        for (int set = 0; set < bankLstmSetCount; ++set)
            if (isLoaded (b, set))
                visitSet (set, [&] (auto s) { warmSet<decltype (s)::value> (b, steps); });
    }

    // Computes the warmed state of every loaded network that lacks one, on a side copy of its
    // channel-0 unit's state, which it then puts back: the units' states do not change.
    static void captureWarmedStates (Bank& b) noexcept
    {
        for (int set = 0; set < bankLstmSetCount; ++set)
            if (isLoaded (b, set))
                visitSet (set, [&] (auto s)
                          {
                              constexpr int Set = decltype (s)::value;
                              auto& warmed = warmedOf<Set> (b);
                              if (warmed.valid)
                                  return;

                              auto& unit = pairOf<Set> (b)[0];
                              using Unit = std::remove_reference_t<decltype (unit)>;
                              LstmUnitState<Unit> saved;
                              saved.capture (unit);
                              modelbank::clearState (unit);

                              // Every bank of this build that loaded the network reaches the same
                              // state: the first one computes it, the others take it.
                              const float conditioning = warmUpConditioningOf<Set> (b);
                              alignas (64) float silence[LstmUnitState<Unit>::lanes] {};
                              silence[1] = conditioning;
                              const auto& layer = layerWeightsOf<Set> (b);
                              warmUpFromRest (unit, layer != nullptr ? &layer->warmedStates : nullptr, Build::stepper,
                                              modelBankWarmUpSteps, silence, LstmUnitState<Unit>::lanes,
                                              [&] { Build::warmUp (unit, modelBankWarmUpSteps, conditioning); });
                              warmed.state.capture (unit);
                              warmed.valid = true;
                              saved.restore (unit);
                          });
    }

    //==============================================================================================
    // Extensions.

    static void setWarmUpConditioning (NeuralModelBank* instance, float tubeConditioning, float transformerConditioning)
    {
        auto& b = bank (instance);
        auto& w = b.warmStates;
        const bool tubeChanges = tubeConditioning != w.tubeConditioning;
        const bool transformerChanges = transformerConditioning != w.transformerConditioning;
        w.tubeConditioning = tubeConditioning;
        w.transformerConditioning = transformerConditioning;

        for (int set = 0; set < bankLstmSetCount; ++set)
            if (modelbank::networks[set] == 0 ? tubeChanges : transformerChanges)
                visitSet (set, [&] (auto s) { warmedOf<decltype (s)::value> (b).valid = false; });
    }

    static void restartLstmSet (NeuralModelBank* instance, int set)
    {
        auto& b = bank (instance);
        visitSet (set, [&] (auto s)
                  {
                      constexpr int Set = decltype (s)::value;
                      for (auto& unit : pairOf<Set> (b))
                          modelbank::clearState (unit);
                      if (isLoaded (b, Set))
                          warmSet<Set> (b, modelBankWarmUpSteps);
                  });
    }

    static void processLstmPair (NeuralModelBank* instance, int set, const float* batch0, const float* batch1, float* outputs)
    {
        auto& b = bank (instance);
        visitSet (set, [&] (auto s)
                  {
                      auto& pair = pairOf<decltype (s)::value> (b);
                      Build::stepPair (pair[0], pair[1], batch0, batch1, outputs);
                  });
    }

    static void processLstmBlock (NeuralModelBank* instance, int set, const float* const* input, float* const* output,
                                  int numSamples, int numChannels, float conditioning)
    {
        auto& b = bank (instance);
        visitSet (set, [&] (auto s)
                  {
                      auto& pair = pairOf<decltype (s)::value> (b);
                      lstmkernel::stepBlock (numChannels, input, output, numSamples, conditioning,
                                             [&pair] (const float* batch) { return Build::step (pair[0], batch); },
                                             [&pair] (const float* batch0, const float* batch1, float* y)
                                             { Build::stepPair (pair[0], pair[1], batch0, batch1, y); });
                  });
    }

    static void readLstmState (NeuralModelBank* instance, int set, int channel, float* hidden, float* cell)
    {
        auto& b = bank (instance);
        visitSet (set, [&] (auto s)
                  {
                      const auto& unit = pairOf<decltype (s)::value> (b)[channel != 0 ? 1 : 0];
                      std::memcpy (hidden, unit.lstm.hidden, sizeof (unit.lstm.hidden));
                      std::memcpy (cell, unit.lstm.cell, sizeof (unit.lstm.cell));
                  });
    }

    //==============================================================================================
    static void fill (ModelBankTable& t) noexcept
    {
        t.getTubeLstm32Info = &tubeInfo<&Bank::tubeLstm32Info>;
        t.getTubeLstm64Info = &tubeInfo<&Bank::tubeLstm64Info>;
        t.getTubeLstm96Info = &tubeInfo<&Bank::tubeLstm96Info>;
        t.getTransformerLstm32Info = &transformerInfo<&Bank::transformerLstm32Info>;
        t.getTransformerLstm64Info = &transformerInfo<&Bank::transformerLstm64Info>;
        t.getTransformerLstm96Info = &transformerInfo<&Bank::transformerLstm96Info>;
        t.getTransformerLstmNormFactor = &transformerNormFactor;
        t.getTransformerLstmResidual = &transformerResidual;
        t.setTubeLstm32 = &setTubeLstm<bankTubeLstm32, &Bank::tubeLstm32Info>;
        t.setTubeLstm64 = &setTubeLstm<bankTubeLstm64, &Bank::tubeLstm64Info>;
        t.setTubeLstm96 = &setTubeLstm<bankTubeLstm96, &Bank::tubeLstm96Info>;
        t.setTransformerLstm32 = &setTransformerLstm<bankTransformerALstm32, bankTransformerBLstm32, &Bank::transformerLstm32Info>;
        t.setTransformerLstm64 = &setTransformerLstm<bankTransformerALstm64, bankTransformerBLstm64, &Bank::transformerLstm64Info>;
        t.setTransformerLstm96 = &setTransformerLstm<bankTransformerALstm96, bankTransformerBLstm96, &Bank::transformerLstm96Info>;
        t.processTubeLstm32 = &run<bankTubeLstm32>;
        t.processTubeLstm64 = &run<bankTubeLstm64>;
        t.processTubeLstm96 = &run<bankTubeLstm96>;
        t.processTransformerALstm32 = &run<bankTransformerALstm32>;
        t.processTransformerBLstm32 = &run<bankTransformerBLstm32>;
        t.processTransformerALstm64 = &run<bankTransformerALstm64>;
        t.processTransformerBLstm64 = &run<bankTransformerBLstm64>;
        t.processTransformerALstm96 = &run<bankTransformerALstm96>;
        t.processTransformerBLstm96 = &run<bankTransformerBLstm96>;
    }

    static ModelBankExtensionTable* fillExtensions (ModelBankExtensionTable& t) noexcept
    {
        t.processLstmPair = &processLstmPair;
        t.processLstmBlock = &processLstmBlock;
        t.readLstmState = &readLstmState;
        t.setWarmUpConditioning = &setWarmUpConditioning;
        t.restartLstmSet = &restartLstmSet;
        return &t;
    }
};
