#include "models/LstmModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <new>
#include <random>

// One LSTM step per unit and hidden size, in time per sample (one step is one sample of one
// channel; the per_sample counter). Goal on an AVX2 core of the target class: 230 / 850 / 1650 ns
// for hidden 32 / 64 / 96, aim 150 / 600 / 1200 ns. Hidden 64 and 96 stream their 64 kB and
// 144 kB of recurrent weights from L2 on every step, which bounds them from below. Weights are small random values, as a trained network's are; the input is a sine with a
// slowly moving conditioning value, so exp and tanh see varied arguments.
namespace
{
    template <int H>
    struct AlignedModel
    {
        AlignedModel()
            : model (new (std::align_val_t { 32 }) LstmModel<H>())
        {
            std::mt19937 rng (1234u + (unsigned) H);
            std::uniform_real_distribution<float> weight (-0.5f / std::sqrt ((float) H), 0.5f / std::sqrt ((float) H));
            auto layer = std::make_unique<LstmLayerWeights<H>>();
            for (auto& gate : layer->inputWeights)
                for (auto& row : gate)
                    for (auto& v : row) v = weight (rng) * 4.0f;
            for (auto& gate : layer->recurrentWeights)
                for (auto& row : gate)
                    for (auto& v : row) v = weight (rng);
            for (auto& gate : layer->gateBiases)
                for (auto& v : gate) v = weight (rng);
            model->lstm.shareWeights (internLstmLayerWeights<H> (*layer));
            for (auto& v : model->linear.weights) v = weight (rng);
        }

        struct Deleter
        {
            void operator() (LstmModel<H>* m) const
            {
                m->~LstmModel<H>();
                ::operator delete (m, std::align_val_t { 32 });
            }
        };

        std::unique_ptr<LstmModel<H>, Deleter> model;
    };

    template <int H>
    void lstmStep (benchmark::State& state)
    {
        AlignedModel<H> unit;
        alignas (32) float batch[8] {};
        constexpr int stepsPerIteration = 256;
        float phase = 0.0f;
        float sink = 0.0f;

        for (auto _ : state)
        {
            for (int n = 0; n < stepsPerIteration; ++n)
            {
                phase += 0.0654f;
                if (phase > 6.2831853f)
                    phase -= 6.2831853f;
                batch[0] = 0.5f * std::sin (phase);
                batch[1] = 0.5f + 0.4f * std::sin (phase * 0.01f);
                sink += unit.model->forward (batch);
            }
            benchmark::DoNotOptimize (sink);
        }

        // Seconds per step, shown with an SI prefix (206n = 206 ns per sample).
        state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * stepsPerIteration,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK_TEMPLATE (lstmStep, 32);
BENCHMARK_TEMPLATE (lstmStep, 64);
BENCHMARK_TEMPLATE (lstmStep, 96);
