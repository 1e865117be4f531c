#include "models/FiLMEngine.h"

#include "tests/FiLMTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

// Cost of the FiLMHybrid runners per size, as the chain calls them: one stereo block per call.
// The headline figure is "per_sample_channel": seconds per sample and channel.

namespace
{
    template <int C, int L>
    void filmTubeBlock (benchmark::State& state)
    {
        const int block = (int) state.range (0);
        auto set = std::make_unique<FiLMVariantSet<C, L>>();
        const auto weights = filmtest::Weights::random (C, L, 5);

        if (! loadTubeFiLMDocument (*set, weights.document()))
        {
            state.SkipWithError ("the document did not load");
            return;
        }

        prepareFiLMVariantSet (*set, block);

        const auto left = filmtest::chirp (48000, 1);
        const auto right = filmtest::chirp (48000, 2);
        size_t position = 0;

        for (auto _ : state)
        {
            if (position + (size_t) block > left.size())
                position = 0;

            const float* channels[2] = { left.data() + position, right.data() + position };
            runTubeFiLM (*set, channels, block, 2, 1.2589254f, 0.5f);
            benchmark::DoNotOptimize (set->tubeOutput[1].data());
            benchmark::ClobberMemory();
            position += (size_t) block;
        }

        state.counters["per_sample_channel"] =
            benchmark::Counter ((double) block * 2.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

// The machines these run on are shared: the fastest of several repetitions is the figure to read.
#define MERIDANE_FILM_BLOCKS(...)                                                                         \
    BENCHMARK_TEMPLATE (filmTubeBlock, __VA_ARGS__)                                                      \
        ->Arg (32)->Arg (128)->Arg (512)->Arg (2048)                                                     \
        ->Repetitions (5)                                                                                 \
        ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); })

MERIDANE_FILM_BLOCKS (8, 10);
MERIDANE_FILM_BLOCKS (16, 10);
MERIDANE_FILM_BLOCKS (24, 20);
