#pragma once

#include "models/LstmUnitState.h"
#include "models/SharedLstmLayer.h"

#include <cstring>
#include <vector>

// Warming an LSTM unit up from rest (hidden output and cell zero): the steps on one constant
// input that bring a network to the state it sits in on silence. The result depends only on the
// network's weights, the input, the number of steps and the code that steps (the builds of the
// step may differ in the last bits of the output), so it is computed once per process and kept
// with the network's shared weights (SharedLstmLayer): every further unit of the network, in this
// plug-in instance or another, takes the kept state, bit for bit what its own steps would leave.
//
// Preparation only: looking a state up takes a lock, keeping one allocates.
namespace lstmwarmup
{
    // Which code steps a unit: the 8-float step (the processor's own units and the model bank's
    // baseline build) or the model bank's AVX-512 build.
    enum Stepper : int { eightFloatStep = 1, sixteenFloatStep = 2 };

    template <class Unit>
    bool isAtRest (const Unit& unit) noexcept
    {
        for (int k = 0; k < Unit::hiddenSize; ++k)
        {
            unsigned int h, c;
            std::memcpy (&h, unit.lstm.hidden + k, sizeof h);
            std::memcpy (&c, unit.lstm.cell + k, sizeof c);
            if ((h | c) != 0u)
                return false;
        }
        return true;
    }

    // Everything the steps read apart from the recurrent layer's weights and the state: the code,
    // the count, every lane of the input batch, the linear stage.
    template <class Unit>
    std::vector<unsigned char> keyOf (Stepper stepper, int steps, const float* batch, size_t lanes, const Unit& unit)
    {
        const int header[2] = { (int) stepper, steps };
        std::vector<unsigned char> key (sizeof header + lanes * sizeof (float) + sizeof (unit.linear.weights)
                                        + sizeof (unit.linear.bias));
        size_t at = 0;
        auto append = [&key, &at] (const void* data, size_t bytes)
        {
            std::memcpy (key.data() + at, data, bytes);
            at += bytes;
        };
        append (header, sizeof header);
        append (batch, lanes * sizeof (float));
        append (unit.linear.weights, sizeof (unit.linear.weights));
        append (&unit.linear.bias, sizeof (unit.linear.bias));
        return key;
    }
}

// Brings unit, at rest, to where steps steps on batch (lanes floats; what run steps) leave it:
// from the cache when the state is kept there, else by run(), whose result it then keeps. A unit
// that is not at rest, or a count of 0 or less, simply runs. Never throws: without memory for
// the cache the steps run.
template <class Unit, class Run>
void warmUpFromRest (Unit& unit, const WarmedStateCache* cache, lstmwarmup::Stepper stepper, int steps,
                     const float* batch, size_t lanes, Run&& run) noexcept
{
    if (cache == nullptr || steps <= 0 || ! lstmwarmup::isAtRest (unit))
    {
        run();
        return;
    }

    try
    {
        const auto key = lstmwarmup::keyOf (stepper, steps, batch, lanes, unit);
        LstmUnitState<Unit> state;
        if (cache->find (key, &state, sizeof state))
        {
            state.restore (unit);
            return;
        }

        run();
        state.capture (unit);
        cache->keep (key, &state, sizeof state);
    }
    catch (...)
    {
        if (lstmwarmup::isAtRest (unit))
            run();
    }
}
