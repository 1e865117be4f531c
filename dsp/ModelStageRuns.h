#pragma once

#include "dsp/ChainPrimitives.h"
#include "dsp/OversamplingCompensation.h"
#include "models/ModelEngines.h"
#include "models/StaticCurveTable.h"

#include <algorithm>

// What the tube and transformer stages share: the recurrent network fed one sample at a time, and
// over a run of samples (at most chain::runLength) the curve path and the delay of every other
// path. Both stages walk their blocks in such runs, so the FIR and the delay registers move their
// histories once per run, and the curve table picks its curves once per run.
namespace modelstage
{
    // Calls run (start, count) over a block of numSamples in runs of at most chain::runLength.
    template <typename Run>
    inline void forEachRun (int numSamples, Run&& run)
    {
        for (int start = 0; start < numSamples; start += chain::runLength)
            run (start, std::min (chain::runLength, numSamples - start));
    }

    // A recurrent network fed the same input step after step settles on its rest, and then, in
    // single precision, keeps circling it a few ulps away for good: where on that circle the music
    // finds it would depend on how long the host idled. So once a channel's input (sample and
    // control value) has stayed the same for restSteps steps, the network stops stepping there
    // and its last output stands for it until the input moves. Its state then stays where it
    // settled, exactly, and a network at rest costs nothing. restSteps is several times the
    // longest any of the stage networks takes to settle within 1e-7 after a loud passage.
    struct NetworkRest
    {
        static constexpr int restSteps = 2048;

        float input[2] {}, control[2] {}, output[2] {};
        int steadySteps[2] {};
        const void* network = nullptr;   // the network these counts belong to
        unsigned int restarts = 0;       // ModelEngines::networkRestarts when they were counted

        // Every count starts again.
        void reset() noexcept { steadySteps[0] = steadySteps[1] = 0; }

        // The network of this block: counts of another network, or from before its states were
        // replaced, do not carry over.
        void follow (const NetworkStep& step, unsigned int networkRestarts) noexcept
        {
            const void* identity = step.units32 != nullptr ? (const void*) step.units32
                                 : step.units64 != nullptr ? (const void*) step.units64
                                 : step.units96 != nullptr ? (const void*) step.units96
                                                           : reinterpret_cast<const void*> (step.bankStep);
            if (identity != network || networkRestarts != restarts)
                reset();
            network = identity;
            restarts = networkRestarts;
        }

        // Whether channel c rests on this input; counts it either way.
        bool rests (int c, float x, float c1) noexcept
        {
            if (x == input[c] && c1 == control[c])
                return ++steadySteps[c] > restSteps ? (steadySteps[c] = restSteps + 1, true) : false;

            input[c] = x;
            control[c] = c1;
            steadySteps[c] = 1;
            return false;
        }
    };

    // One step of the recurrent network on the channels that runs names: channel c's sample
    // normalised by scale, with the stage's control value beside it. With a NetworkRest, a
    // channel at rest gives its last output without a step.
    struct NetworkFeed
    {
        bool runs[2] {};
        alignas (32) float batches[2][8] {};
        float outputs[2] {};
        NetworkRest* rest = nullptr;

        template <typename S>
        void step (const NetworkStep& network, S* const* channels, int i, int numChannels, float scale,
                   float control) noexcept
        {
            for (int c = 0; c < numChannels; ++c)
            {
                batches[c][0] = (float) channels[c][i] / scale;
                batches[c][1] = control;
            }

            if (rest == nullptr)
            {
                network.stepChannels (numChannels, runs, batches, outputs);
                return;
            }

            bool steps[2] {};
            for (int c = 0; c < numChannels && c < 2; ++c)
                steps[c] = runs[c] && ! rest->rests (c, batches[c][0], control);

            network.stepChannels (numChannels, steps, batches, outputs);

            for (int c = 0; c < numChannels && c < 2; ++c)
            {
                if (steps[c])
                    rest->output[c] = outputs[c];
                else if (runs[c])
                    outputs[c] = rest->output[c];
            }
        }
    };

    // The wet share mix of y over the dry x.
    template <typename S>
    inline S mixed (S dry, S y, float mix) noexcept
    {
        return (S (1) - (S) mix) * dry + (S) mix * y;
    }

    // The curve path of one channel over a run, in place: the table at drive key `key` on the
    // input brought down by the stage gain (anti-aliased when oversampled, continuing from
    // previousInput), then wet (i, shaped), the stage's own finish of sample i, then the
    // compensation FIR, mixed by mix[i] with the dry input, which takes the FIR's delay.
    template <typename S, typename Wet>
    inline void curveRun (S* x, int count, const float* mix, const StaticCurveTable& table, float key,
                          float inverseStageGain, float& previousInput, double* firHistory, double* dryDelay,
                          const ChainCompensation& compensation, Wet&& wet) noexcept
    {
        float shaped[chain::runLength];
        for (int i = 0; i < count; ++i)
            shaped[i] = (float) x[i] * inverseStageGain;

        if (compensation.oversampled)
        {
            const float last = count > 0 ? shaped[count - 1] : previousInput;
            StaticCurveTable::processAntialiased (table, shaped, shaped, count, previousInput, key);
            previousInput = last;
        }
        else
        {
            for (int i = 0; i < count; ++i)
                shaped[i] = StaticCurveTable::evaluate (table, shaped[i], key);
        }

        double y[chain::runLength], dry[chain::runLength];
        for (int i = 0; i < count; ++i)
        {
            y[i] = (double) wet (i, shaped[i]);
            dry[i] = (double) x[i];
        }

        if (compensation.oversampled)
            chain::compensationFirRun (firHistory, compensation.tapCount, compensation.coefficients, y, y, count);
        if (compensation.delaysOtherPaths())
            chain::delayRun (dryDelay, compensation.delay, dry, dry, count);

        for (int i = 0; i < count; ++i)
            x[i] = mixed ((S) dry[i], (S) y[i], mix[i]);
    }

    // Every other path through a compensated stage is delayed as much as the curve path.
    template <typename S>
    inline void delayRun (S* x, int count, double* reg, const ChainCompensation& compensation) noexcept
    {
        if (! compensation.delaysOtherPaths())
            return;

        double v[chain::runLength];
        for (int i = 0; i < count; ++i)
            v[i] = (double) x[i];
        chain::delayRun (reg, compensation.delay, v, v, count);
        for (int i = 0; i < count; ++i)
            x[i] = (S) v[i];
    }
}
