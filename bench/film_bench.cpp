#include "models/Avx512FiLMKernels.h"
#include "models/FiLMEngine.h"
#include "models/JsonResource.h"
#include "plugin/CpuFeatures.h"
#include "plugin/MeridaneProcessor.h"

#include "tests/FiLMTestSupport.h"
#include "tests/ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// Cost of the FiLMHybrid runners per size, as the chain calls them: one stereo block per call.
// The headline figure is "per_sample_channel": seconds per sample and channel. The second argument
// chooses the layers' implementation: 0 the models' own (AVX2), 1 the AVX-512 kernels where there
// are any (skipped on a CPU without AVX-512).

namespace
{
    // A set whose tube models hold random weights, prepared for blocks of up to block samples;
    // null (and the benchmark marked as failed) when the document does not load.
    template <int C, int L>
    std::unique_ptr<FiLMVariantSet<C, L>> preparedTubeSet (benchmark::State& state, int block)
    {
        auto set = std::make_unique<FiLMVariantSet<C, L>>();
        const auto weights = filmtest::Weights::random (C, L, 5);

        if (! loadTubeFiLMDocument (*set, weights.document()))
        {
            state.SkipWithError ("the document did not load");
            return nullptr;
        }

        prepareFiLMVariantSet (*set, block);
        return set;
    }

    template <int C, int L>
    void filmTubeBlock (benchmark::State& state)
    {
        const int block = (int) state.range (0);
        const bool wide = state.range (1) != 0;
        if (wide && ! isAvx512Available())
        {
            state.SkipWithError ("this CPU lacks AVX-512F/BW");
            return;
        }

        auto set = preparedTubeSet<C, L> (state, block);
        if (set == nullptr)
            return;
        if (wide)
        {
            setFiLMHiddenLayerKernel (*set, avx512::filmHiddenLayerKernel (C));
            setFiLMInputLayerKernel (*set, avx512::filmInputLayerKernel (C));
        }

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
        ->ArgNames ({ "block", "wide" })->ArgsProduct ({ { 32, 128, 512, 2048 }, { 0, 1 } })              \
        ->Repetitions (5)                                                                                 \
        ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); })

MERIDANE_FILM_BLOCKS (8, 10);
MERIDANE_FILM_BLOCKS (16, 10);
MERIDANE_FILM_BLOCKS (24, 20);

//==================================================================================================
// A stage's first block after a start or a mode change: the models fill their histories with their
// resting rows first. Arg 0: a normal 64-sample stereo block; arg 1: the same block right after
// restFiLMVariantSet, so the difference is what starting at rest costs.
namespace
{
    template <int C, int L>
    void filmFirstBlockAtRest (benchmark::State& state)
    {
        constexpr int block = 64;
        const bool rest = state.range (0) != 0;
        auto set = preparedTubeSet<C, L> (state, block);
        if (set == nullptr)
            return;

        const auto left = filmtest::chirp (block, 1);
        const auto right = filmtest::chirp (block, 2);
        const float* channels[2] = { left.data(), right.data() };

        for (auto _ : state)
        {
            if (rest)
                restFiLMVariantSet (*set);
            runTubeFiLM (*set, channels, block, 2, 1.2589254f, 0.5f);
            benchmark::DoNotOptimize (set->tubeOutput[1].data());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK_TEMPLATE (filmFirstBlockAtRest, 8, 10)->ArgName ("rest")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (filmFirstBlockAtRest, 16, 10)->ArgName ("rest")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (filmFirstBlockAtRest, 24, 20)->ArgName ("rest")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

//==================================================================================================
// Resident memory of one processor instance with every FiLM set loaded and run at the chain's
// largest block (4 x the host block), after the host's preparation for 512 and 4096-sample
// blocks. Reported, not timed: "instance_MB" is the growth of the process's resident set from
// before construction, "film_sets_MB" what the three FiLM sets hold. Run one block size per
// process (--benchmark_filter=Resident.*/4096/): memory freed by an earlier instance stays with
// the allocator and hides the next one's growth.

namespace
{
    template <int C, int L>
    void loadAndRun (MeridaneProcessor& processor, FiLMVariantSet<C, L>& set, const char* tube, const char* a,
                     const char* b, int hostBlock)
    {
        // The processor may already have read its documents at construction; this is a no-op then.
        if (! set.tubeLoaded)
            loadTubeFiLMDocument (set, loadJsonResource (tube));
        if (! set.transformerLoaded)
            loadTransformerFiLMDocuments (set, loadJsonResource (a), loadJsonResource (b));

        const int n = 4 * hostBlock;
        processor.models.prepareFiLMBuffers (set, n);

        std::vector<float> x ((size_t) n, 0.25f);
        const float* channels[2] = { x.data(), x.data() };
        processor.models.processTubeFiLM (set, channels, n, 2, 1.0f, 0.5f);
        processor.models.processTransformerFiLM (set, channels, n, 2, 1.0f, 0.5f, false);
        processor.models.processTransformerFiLM (set, channels, n, 2, 1.0f, 0.5f, true);
    }

    void processorResidentMemory (benchmark::State& state)
    {
        const int hostBlock = (int) state.range (0);
        setenv ("MERIDANE_NO_UPDATE_CHECK", "1", 1);
        juce::ScopedJuceInitialiser_GUI juce;

        double instance = 0.0, total = 0.0, film = 0.0;

        for (auto _ : state)
        {
            const double before = residentMegabytes();
            {
                auto processor = std::make_unique<MeridaneProcessor>();
                processor->setRateAndBufferSizeDetails (48000.0, hostBlock);
                processor->prepareToPlay (48000.0, hostBlock);

                loadAndRun (*processor, processor->models.filmSet16x10, "film_tube_R_json", "film_trans_A_json",
                            "film_trans_B_json", hostBlock);
                loadAndRun (*processor, processor->models.filmSet24x20, "film_tube_R_plus_json", "film_trans_A_plus_json",
                            "film_trans_B_plus_json", hostBlock);
                loadAndRun (*processor, processor->models.filmSet8x10, "film_tube_R_10L8ch_json", "film_trans_A_10L8ch_json",
                            "film_trans_B_10L8ch_json", hostBlock);

                juce::AudioBuffer<float> buffer (2, hostBlock);
                juce::MidiBuffer midi;
                for (int i = 0; i < 8; ++i)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int s = 0; s < hostBlock; ++s)
                            buffer.setSample (ch, s, 0.1f * std::sin (0.01f * (float) (s + i * hostBlock)));
                    processor->processBlock (buffer, midi);
                }

                total = residentMegabytes();
                instance = total - before;
                film = (double) (processor->models.filmSet16x10.memoryBytes() + processor->models.filmSet24x20.memoryBytes()
                                 + processor->models.filmSet8x10.memoryBytes() + processor->models.filmWindowBytes())
                       / (1024.0 * 1024.0);
            }
        }

        state.counters["instance_MB"] = instance;
        state.counters["process_MB"] = total;
        state.counters["film_sets_MB"] = film;
    }
}

BENCHMARK (processorResidentMemory)->Arg (512)->Arg (4096)->Iterations (1)->Unit (benchmark::kMillisecond);
