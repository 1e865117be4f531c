/*
 * Supplies the policy that ModelBankOperations is instantiated over for this build, and exports
 * the two functions that fill a caller's model bank tables through that instantiation. The policy
 * names the bank type and the warm-up cache's stepper tag, and it says how a unit takes shared
 * weights, steps one batch or a pair, and warms up.
 */
#include "models/ModelBankOperations.h"
#include "models/NeuralModelBank.h"

// The baseline build of the neural model bank: 8-float AVX2 batches, the processor's own LSTM step.
namespace
{
    struct BaselineBuild
    {
        using Bank = NeuralModelBank;
        // Becomes part of every warm-up cache key, so a state left by this build's step is never
        // restored into a unit stepped by another build.
        static constexpr lstmwarmup::Stepper stepper = lstmwarmup::eightFloatStep;

        template <class Unit, int H>
        static void useWeights (Unit& unit, const std::shared_ptr<const SharedLstmLayer<H>>& layer) noexcept
        {
            unit.lstm.shareWeights (layer);
        }

        template <class Unit>
        static float step (Unit& unit, const float* batch) noexcept
        {
            return unit.forward (batch);
        }

        template <class Unit>
        static void stepPair (Unit& first, Unit& second, const float* batch0, const float* batch1, float* outputs) noexcept
        {
            Unit::forwardPair (first, second, batch0, batch1, outputs);
        }

        template <class Unit>
        static void warmUp (Unit& unit, int steps, float conditioning) noexcept
        {
            // The second lane holds the conditioning value; the brace initialiser zeroes the first
            // lane and every remaining lane.
            alignas (32) const float silence[lstmkernel::lanes] { 0.0f, conditioning };
            unit.warmUp (steps, silence);
        }
    };

    using Operations = ModelBankOperations<BaselineBuild>;
}

ModelBankTable* fillModelBankTable (ModelBankTable& table)
{
    return Operations::fill (table);
}

ModelBankExtensionTable* fillModelBankExtensions (ModelBankExtensionTable& table)
{
    return Operations::fillExtensions (table);
}
