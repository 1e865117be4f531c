#pragma once

#include "models/ModelBankFiLMSlots.h"
#include "models/ModelBankLstmSlots.h"
#include "models/ModelBankTable.h"

#include <cstring>
#include <new>

// What both builds of the neural model bank do alike: the 38 operations of ModelBankTable and the
// extensions beside them, written once over a build that supplies its instance type and its LSTM
// step (the contract is in ModelBankLstmSlots.h). The LSTM slots live in ModelBankLstmSlots.h, the
// FiLM slots in ModelBankFiLMSlots.h; this joins them with the instance's life and the resets that
// reach both. Only the two bank translation units include these headers, both compiled for the
// baseline instruction set; the AVX-512 build reaches its own step through out-of-line functions.
template <class Build>
struct ModelBankOperations
{
    using Bank = typename Build::Bank;
    using Lstm = ModelBankLstmSlots<Build>;
    using FiLM = ModelBankFiLMSlots<Bank>;

    static Bank& bank (NeuralModelBank* instance) noexcept { return *reinterpret_cast<Bank*> (instance); }

    //==============================================================================================
    // Slots 0 and 1.

    static NeuralModelBank* create()
    {
        constexpr std::align_val_t alignment { alignof (Bank) };
        void* memory = ::operator new (sizeof (Bank), alignment);
        std::memset (memory, 0, sizeof (Bank));

        try
        {
            return reinterpret_cast<NeuralModelBank*> (new (memory) Bank());
        }
        catch (...)
        {
            ::operator delete (memory, alignment);
            throw;
        }
    }

    static void destroy (NeuralModelBank* instance)
    {
        if (instance == nullptr)
            return;

        auto* b = &bank (instance);
        b->~Bank();
        ::operator delete (b, std::align_val_t { alignof (Bank) });
    }

    //==============================================================================================
    // Slots 35 to 37.

    static void resetStates (NeuralModelBank* instance)
    {
        auto& b = bank (instance);
        Lstm::clearStates (b);
        FiLM::resetSets (b);
    }

    static void resetAndWarmUp (NeuralModelBank* instance, int steps)
    {
        resetStates (instance);
        if (steps <= 0)
            return;

        auto& b = bank (instance);
        Lstm::warmLoadedSets (b, steps);
    }

    static void prepareFiLM (NeuralModelBank* instance, int blockSize)
    {
        auto& b = bank (instance);
        FiLM::prepareSets (b, blockSize);

        // Preparation is where the work that a model-mode change must not do on the audio
        // thread is done.
        Lstm::captureWarmedStates (b);
    }

    //==============================================================================================
    static ModelBankTable* fill (ModelBankTable& t) noexcept
    {
        t.create = &create;
        t.destroy = &destroy;
        Lstm::fill (t);
        FiLM::fill (t);
        t.resetStates = &resetStates;
        t.resetAndWarmUp = &resetAndWarmUp;
        t.prepareFiLM = &prepareFiLM;
        return &t;
    }

    static ModelBankExtensionTable* fillExtensions (ModelBankExtensionTable& t) noexcept
    {
        return Lstm::fillExtensions (t);
    }
};
