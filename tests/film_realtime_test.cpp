// The FiLM runners on the audio thread: no heap allocation at any block length, for the engine
// and for the processor's own runners (tests/AllocationCounter.h counts).

#include "models/FiLMEngine.h"

#include "AllocationCounter.h"
#include "FiLMTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace
{
    template <int C, int L>
    void loadAll (FiLMVariantSet<C, L>& set)
    {
        using filmtest::Weights;
        ASSERT_TRUE (loadTubeFiLMDocument (set, Weights::random (C, L, 1).document()));
        ASSERT_TRUE (loadTransformerFiLMDocuments (set, Weights::random (C, L, 2).document(),
                                                   Weights::random (C, L, 3).document()));
    }

    // Everything the audio thread does with a set, at the block lengths the chain produces.
    template <int C, int L, typename Run>
    void exerciseAudioThread (FiLMVariantSet<C, L>& set, const std::vector<float>& x, const std::vector<double>& xd,
                              Run&& run)
    {
        const float* floats[2] = { x.data(), x.data() + 1 };
        const double* doubles[2] = { xd.data(), xd.data() + 1 };

        for (int block : { 1, 3, 64, 257, 4096, 16384 })
        {
            run (set, floats, doubles, block);
            resetFiLMVariantSet (set);
        }
    }
}

// The counter sees both the C++ and Eigen's allocations; without this, the tests below could
// pass for the wrong reason.
TEST (FiLMRealtime, AllocationCounterSeesAllocations)
{
    const long seen = allocationsDuring ([] {
        auto v = std::make_unique<std::vector<float>> (100);
        Eigen::VectorXf e (100);
        (void) v;
        (void) e;
    });
    EXPECT_GE (seen, 2);
}

TEST (FiLMRealtime, RunnersDoNotAllocate)
{
    const auto x = filmtest::chirp (16384 + 1);
    const std::vector<double> xd (x.begin(), x.end());

    auto check = [&] (auto tag) {
        using Set = typename decltype (tag)::type;
        auto set = std::make_unique<Set>();
        loadAll (*set);
        prepareFiLMVariantSet (*set, 16384);

        const long count = allocationsDuring ([&] {
            exerciseAudioThread (*set, x, xd, [] (Set& s, const float* const* f, const double* const* d, int n) {
                runTubeFiLM (s, f, n, 2, 1.2589254f, 0.5f);
                runTubeFiLM (s, d, n, 2, 1.0f, 0.1f);
                runTransformerFiLM (s, f, n, 2, 1.0f, 0.9f, false);
                runTransformerFiLM (s, d, n, 1, 1.2589254f, 0.9f, true);
            });
        });

        EXPECT_EQ (count, 0) << "channels " << Set::channels;
    };

    check (std::common_type<FiLMVariantSet<8, 10>> {});
    check (std::common_type<FiLMVariantSet<16, 10>> {});
    check (std::common_type<FiLMVariantSet<24, 20>> {});
}

// The processor's own runners, on its own sets, after its own preparation of the buffers.
TEST (FiLMRealtime, ProcessorRunnersDoNotAllocate)
{
    auto processor = makeProcessor();
    prepare (*processor, 48000.0, 4096);

    loadAll (processor->models.filmSet16x10);
    loadAll (processor->models.filmSet24x20);
    loadAll (processor->models.filmSet8x10);
    processor->models.prepareFiLMBuffers (processor->models.filmSet16x10, 4 * 4096);
    processor->models.prepareFiLMBuffers (processor->models.filmSet24x20, 4 * 4096);
    processor->models.prepareFiLMBuffers (processor->models.filmSet8x10, 4 * 4096);

    const auto x = filmtest::chirp (16384 + 1);
    const std::vector<double> xd (x.begin(), x.end());
    auto& p = *processor;

    const long count = allocationsDuring ([&] {
        auto run = [&p] (auto& set, const float* const* f, const double* const* d, int n) {
            p.models.processTubeFiLM (set, f, n, 2, 1.0f, 0.5f);
            p.models.processTubeFiLM (set, d, n, 2, 1.0f, 0.5f);
            p.models.processTransformerFiLM (set, f, n, 2, 1.0f, 0.5f, true);
            p.models.processTransformerFiLM (set, d, n, 2, 1.0f, 0.5f, false);
            p.models.resetFiLMBuffers (set);
        };

        exerciseAudioThread (p.models.filmSet16x10, x, xd, run);
        exerciseAudioThread (p.models.filmSet24x20, x, xd, run);
        exerciseAudioThread (p.models.filmSet8x10, x, xd, run);
    });

    EXPECT_EQ (count, 0);
}
