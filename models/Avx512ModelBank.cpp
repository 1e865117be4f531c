// The AVX-512 build of the neural model bank, its baseline-compiled half: the instance, loading,
// the FiLM networks, resets and the table. This file is compiled for the baseline instruction set
// like the rest of the product; the LSTM step it calls lives in LstmKernels_avx512.cpp, the only
// code built for AVX-512, and runs only on units of this build.

#include "models/Avx512FiLMKernels.h"
#include "models/Avx512LstmUnit.h"
#include "models/FiLMVariantSet.h"
#include "models/ModelBankOperations.h"

namespace avx512
{
namespace
{
    // The AVX-512 build's instance: the members of the baseline NeuralModelBank, with 16-float
    // units aligned to 64 bytes. Units are plain data, value-initialised (zeroed) here. The FiLM
    // networks run their layers through the AVX-512 kernels (the same results).
    struct alignas (64) NeuralModelBank
    {
        NeuralModelBank()
        {
            setFiLMHiddenLayerKernel (film16x10, filmHiddenLayerKernel (16));
            setFiLMHiddenLayerKernel (film24x20, filmHiddenLayerKernel (24));
            setFiLMHiddenLayerKernel (film8x10, filmHiddenLayerKernel (8));
            setFiLMInputLayerKernel (film16x10, filmInputLayerKernel (16));
            setFiLMInputLayerKernel (film24x20, filmInputLayerKernel (24));
            setFiLMInputLayerKernel (film8x10, filmInputLayerKernel (8));
        }

        LstmUnit<32> tubeLstm32[2] {};
        LstmSetInfo tubeLstm32Info;
        LstmUnit<64> tubeLstm64[2] {};
        LstmSetInfo tubeLstm64Info;
        LstmUnit<96> tubeLstm96[2] {};
        LstmSetInfo tubeLstm96Info;

        LstmUnit<32> transformerALstm32[2] {};
        LstmUnit<32> transformerBLstm32[2] {};
        TransformerLstmSetInfo transformerLstm32Info;
        LstmUnit<64> transformerALstm64[2] {};
        LstmUnit<64> transformerBLstm64[2] {};
        TransformerLstmSetInfo transformerLstm64Info;
        LstmUnit<96> transformerALstm96[2] {};
        LstmUnit<96> transformerBLstm96[2] {};
        TransformerLstmSetInfo transformerLstm96Info;

        FiLMVariantSet<16, 10> film16x10;
        FiLMVariantSet<24, 20> film24x20;
        FiLMVariantSet<8, 10> film8x10;

        ModelBankWarmStates<LstmUnit> warmStates;
        ModelBankLayerWeights layerWeights;
    };

    struct Avx512Build
    {
        using Bank = NeuralModelBank;
        static constexpr lstmwarmup::Stepper stepper = lstmwarmup::sixteenFloatStep;

        // The units point into the shared copy, which the bank keeps alive (layerWeights).
        template <class Unit, int H>
        static void useWeights (Unit& unit, const std::shared_ptr<const SharedLstmLayer<H>>& layer) noexcept
        {
            unit.lstm.weights = &layer->weights;
        }

        template <class Unit>
        static float step (Unit& unit, const float* batch) noexcept
        {
            return lstmStep (unit, batch);
        }

        template <class Unit>
        static void stepPair (Unit& first, Unit& second, const float* batch0, const float* batch1, float* outputs) noexcept
        {
            lstmStepPair (first, second, batch0, batch1, outputs);
        }

        template <class Unit>
        static void warmUp (Unit& unit, int steps, float conditioning) noexcept
        {
            lstmWarmUp (unit, steps, conditioning);
        }
    };

    using Operations = ModelBankOperations<Avx512Build>;
}

ModelBankTable* fillModelBankTable (ModelBankTable& table)
{
    return Operations::fill (table);
}

ModelBankExtensionTable* fillModelBankExtensions (ModelBankExtensionTable& table)
{
    return Operations::fillExtensions (table);
}
}
