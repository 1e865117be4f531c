// The processor's own FiLMHybrid sets as construction leaves them: every set read from the
// embedded documents, and equal in output to the model bank's loader reading the same text.

#include "models/FiLMEngine.h"

#include "BinaryData.h"
#include "FiLMTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace
{
    // Every set's stored norm factors are compared against these with EXPECT_EQ, so they must
    // match the stored floats exactly, not approximately.
    constexpr float tubeNorm = 0.7943282127380371f;
    constexpr float normA = 1.0221350193023682f;
    constexpr float normB = 1.3460643291473389f;

    // Pointer and byte count of one embedded resource, as the bank's text loader takes them.
    struct Resource
    {
        const char* data = nullptr;
        int size = 0;
    };

    Resource resource (const char* name)
    {
        Resource r;
        // getNamedResource returns the data and writes the byte count into r.size through its
        // reference parameter.
        r.data = BinaryData::getNamedResource (name, r.size);
        return r;
    }
}

TEST (FiLMProcessor, ConstructionLoadsEverySetFromTheEmbeddedDocuments)
{
    auto processor = makeProcessor();

    // Both stages of each set must be loaded and hold the three norm factors. Each of the three
    // linear weight vectors must have one entry per channel.
    auto check = [] (const auto& set, int channels) {
        EXPECT_TRUE (set.tubeLoaded);
        EXPECT_TRUE (set.transformerLoaded);
        EXPECT_EQ (set.tubeNormFactor, tubeNorm);
        EXPECT_EQ (set.transformerANormFactor, normA);
        EXPECT_EQ (set.transformerBNormFactor, normB);
        EXPECT_EQ (set.tubeLinearWeights.size(), channels);
        EXPECT_EQ (set.transformerALinearWeights.size(), channels);
        EXPECT_EQ (set.transformerBLinearWeights.size(), channels);
    };

    // The expected channel count is the first template argument of each set's type, e.g. 16 for
    // FiLMVariantSet<16, 10>.
    check (processor->models.filmSet16x10, 16);
    check (processor->models.filmSet24x20, 24);
    check (processor->models.filmSet8x10, 8);
}

// The processor reads the parsed documents and the norm factors in them; the bank's loader parses
// the embedded text itself and takes the processor's norm factors. Both give the same output.
TEST (FiLMProcessor, ProcessorSetsEqualTheBankLoaderOnTheSameText)
{
    auto processor = makeProcessor();
    prepare (*processor, 48000.0, 512);
    auto& p = *processor;

    // The two channels get chirps made with different second arguments, and each channel's output
    // is compared separately.
    const auto left = filmtest::chirp (2048, 91);
    const auto right = filmtest::chirp (2048, 92);
    const float* channels[2] = { left.data(), right.data() };

    // The set type arrives through tag's nested type, so one lambda serves all three sizes. The
    // bank set is built from the same resource text with the processor's own norm factors handed
    // in, so only the loading path differs.
    auto compare = [&] (auto tag, auto& own, const char* tube, const char* a, const char* b) {
        using Set = typename decltype (tag)::type;
        auto bank = std::make_unique<Set>();
        const auto t = resource (tube), ra = resource (a), rb = resource (b);
        // ASSERT_TRUE returns only from this lambda, so a failed load here still lets the later
        // compare calls run.
        ASSERT_TRUE (loadTubeFiLMText (*bank, t.data, t.size, own.tubeNormFactor)) << tube;
        ASSERT_TRUE (loadTransformerFiLMText (*bank, ra.data, ra.size, own.transformerANormFactor, rb.data, rb.size,
                                              own.transformerBNormFactor)) << a;

        // Both start their stages at rest, as the plug-in does.
        p.models.prepareFiLMBuffers (own, 2048);
        // The bank set is prepared and then rested, so it starts from the same state as the
        // processor's set.
        prepareFiLMVariantSet (*bank, 2048);
        restFiLMVariantSet (*bank);

        // Both sets get the same input, sample count, channel count and the same two trailing
        // arguments, so any difference in output comes from the loaded weights.
        p.models.processTubeFiLM (own, channels, 2048, 2, 1.2589254f, 0.35f);
        runTubeFiLM (*bank, channels, 2048, 2, 1.2589254f, 0.35f);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (own.tubeOutput[ch], bank->tubeOutput[ch]) << tube << " channel " << ch;

        // Model A runs before model B on both sets. Each set goes through the same sequence of
        // calls, so whatever the A run leaves behind affects both sets alike.
        for (bool modelB : { false, true })
        {
            p.models.processTransformerFiLM (own, channels, 2048, 2, 1.0f, 0.8f, modelB);
            runTransformerFiLM (*bank, channels, 2048, 2, 1.0f, 0.8f, modelB);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (own.transformerOutput[ch], bank->transformerOutput[ch]) << (modelB ? b : a);
        }
    };

    // Each size has its own resources and its own set type, which must match the type of the
    // processor member passed with it.
    compare (std::common_type<FiLMVariantSet<16, 10>> {}, p.models.filmSet16x10, "film_tube_R_json", "film_trans_A_json",
             "film_trans_B_json");
    compare (std::common_type<FiLMVariantSet<24, 20>> {}, p.models.filmSet24x20, "film_tube_R_plus_json",
             "film_trans_A_plus_json", "film_trans_B_plus_json");
    compare (std::common_type<FiLMVariantSet<8, 10>> {}, p.models.filmSet8x10, "film_tube_R_10L8ch_json",
             "film_trans_A_10L8ch_json", "film_trans_B_10L8ch_json");
}
