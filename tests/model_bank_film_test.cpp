/*
 * Tests the model bank's FiLM operations once for each build, skipping any build this CPU cannot
 * run. Documents builds three random weight sets of one size (tube, A, B) and their document text.
 * loadVariant puts that text into one variant of a bank. inBlocks drives any block runner over a
 * stereo stream and collects each block's output before the next block overwrites it. runBank and
 * runOwn both go through inBlocks, so the bank's output and the processor's own runners can be
 * compared sample for sample. The tests cover load flags and norm factors, failed loads, agreement
 * with the own runners and between block sizes, and what reset and preparation clear.
 */
#include "tests/FiLMTestSupport.h"
#include "tests/ModelBankTestSupport.h"

#include "models/FiLMEngine.h"

#include <memory>
#include <string>

// The model bank's FiLMHybrid operations (slots 20, 21 and 31-37), for each build: loading from
// document text, blocks that equal the processor's own runners, resets and preparation.
using namespace banktest;

namespace
{
    class ModelBankFiLM : public testing::TestWithParam<Build>
    {
    protected:
        // Runs before each test body: a build the machine cannot run skips the whole test.
        void SetUp() override { SKIP_UNLESS_BUILD_RUNS (GetParam()); }
    };

    struct Documents
    {
        // The three sets take seeds seed, seed + 1 and seed + 2, so tube, A and B weights differ.
        // The texts carry norm factors 0.8, 1.02 and 1.35, the same values loadVariant passes to
        // the bank.
        Documents (int channels, int layers, unsigned seed)
            : tube (filmtest::Weights::random (channels, layers, seed)),
              a (filmtest::Weights::random (channels, layers, seed + 1)),
              b (filmtest::Weights::random (channels, layers, seed + 2)),
              tubeText (tube.document (true, 0.8f).dump()),
              aText (a.document (true, 1.02f).dump()),
              bText (b.document (true, 1.35f).dump())
        {
        }

        // Kept so runOwn can rebuild the same documents for the processor's own set.
        filmtest::Weights tube, a, b;
        std::string tubeText, aText, bText;
    };

    bool loadVariant (const Bank& bank, int variant, const Documents& d)
    {
        // Both loads run before their results are combined, so a failed tube load does not stop
        // the transformer load.
        const bool tube = bank.t().loadTubeFiLM (bank.instance, variant, d.tubeText.data(), (int) d.tubeText.size(), 0.8f);
        const bool transformer = bank.t().loadTransformerFiLM (bank.instance, variant, d.aText.data(), (int) d.aText.size(), 1.02f,
                                                               d.bText.data(), (int) d.bText.size(), 1.35f);
        return tube && transformer;
    }

    // Runs the stream in blocks through run (channels, length) and collects what read (channel,
    // index) gives for each block's samples.
    template <class Run, class Read>
    std::vector<std::vector<float>> inBlocks (const std::vector<float> (&input)[2], int block, Run&& run, Read&& read)
    {
        // Example: 300 samples in blocks of 128 run as 128, 128 and 44. Each block's output is
        // read before the next run, because the buffers hold only the current block.
        const size_t n = input[0].size();
        std::vector<std::vector<float>> out (2);
        for (size_t done = 0; done < n; done += (size_t) block)
        {
            const int len = (int) std::min ((size_t) block, n - done);
            const float* channels[2] = { input[0].data() + done, input[1].data() + done };
            run (channels, len);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < len; ++i)
                    out[(size_t) ch].push_back (read (ch, i));
        }
        return out;
    }

    // The bank's block output of a kind (0 tube, 1 A, 2 B) for channels 0 and 1, read through slots
    // 33 and 34.
    std::vector<std::vector<float>> runBank (const Bank& bank, int variant, int kind, const std::vector<float> (&input)[2],
                                             int block, float stageGain, float conditioning)
    {
        const auto& t = bank.t();
        return inBlocks (input, block,
                         [&] (const float* const* channels, int len)
                         {
                             // Kind 2 passes true to select document B; kind 1 passes false for A.
                             if (kind == 0)
                                 t.processTubeFiLM (bank.instance, variant, channels, len, 2, stageGain, conditioning);
                             else
                                 t.processTransformerFiLM (bank.instance, variant, kind == 2, channels, len, 2, stageGain, conditioning);
                         },
                         [&] (int ch, int i)
                         {
                             return kind == 0 ? t.getTubeFiLMOutput (bank.instance, variant, ch, i)
                                              : t.getTransformerFiLMOutput (bank.instance, variant, ch, i);
                         });
    }

    // The processor's own runner on its own set, loaded from the same documents.
    template <int C, int L>
    std::vector<std::vector<float>> runOwn (const Documents& d, int kind, const std::vector<float> (&input)[2], int block,
                                            float stageGain, float conditioning)
    {
        // A new set on every call, loaded from the same Weights objects and norm factors as
        // loadVariant, so each kind starts from a newly prepared set.
        auto set = std::make_unique<FiLMVariantSet<C, L>>();
        EXPECT_TRUE (loadTubeFiLMDocument (*set, d.tube.document (true, 0.8f)));
        EXPECT_TRUE (loadTransformerFiLMDocuments (*set, d.a.document (true, 1.02f), d.b.document (true, 1.35f)));
        prepareFiLMVariantSet (*set, block);

        return inBlocks (input, block,
                         [&] (const float* const* channels, int len)
                         {
                             if (kind == 0)
                                 runTubeFiLM (*set, channels, len, 2, stageGain, conditioning);
                             else
                                 runTransformerFiLM (*set, channels, len, 2, stageGain, conditioning, kind == 2);
                         },
                         [&] (int ch, int i)
                         {
                             return (kind == 0 ? set->tubeOutput : set->transformerOutput)[ch][(size_t) i];
                         });
    }

    // Different seeds, so the two channels carry different signals.
    void stereoChirp (std::vector<float> (&input)[2], size_t n)
    {
        input[0] = filmtest::chirp (n, 41);
        input[1] = filmtest::chirp (n, 42);
    }
}

// The fixture runs once with the baseline build and once with AVX-512, and buildName names each
// run.
INSTANTIATE_TEST_SUITE_P (Builds, ModelBankFiLM, testing::Values (Build::baseline, Build::avx512), buildName);

TEST_P (ModelBankFiLM, LoadingRecordsFlagsAndTheCallersNormFactors)
{
    const Bank bank (GetParam());
    const auto& t = bank.t();
    // Variant 2 takes 8 x 10 models and variant 1 takes 24 x 20; variant 0 takes 16 x 10, as the
    // test below loads it.
    const Documents small (8, 10, 3), plus (24, 20, 6);

    EXPECT_TRUE (loadVariant (bank, 2, small));
    EXPECT_TRUE (t.isTubeFiLMLoaded (bank.instance, 2));
    EXPECT_TRUE (t.isTransformerFiLMLoaded (bank.instance, 2));
    EXPECT_EQ (t.getTubeFiLMNormFactor (bank.instance, 2), 0.8f);
    EXPECT_EQ (t.getTransformerFiLMNormFactor (bank.instance, 2, false), 1.02f);
    EXPECT_EQ (t.getTransformerFiLMNormFactor (bank.instance, 2, true), 1.35f);

    // The norm factor is the caller's, never the document's own.
    EXPECT_TRUE (t.loadTubeFiLM (bank.instance, 1, plus.tubeText.data(), (int) plus.tubeText.size(), 0.5f));
    // The bank records the 0.5 it was passed, not the 0.8 written into the document.
    EXPECT_EQ (t.getTubeFiLMNormFactor (bank.instance, 1), 0.5f);
    // A tube load alone leaves the transformer flag of that variant clear, and the other variants
    // untouched.
    EXPECT_FALSE (t.isTransformerFiLMLoaded (bank.instance, 1));
    EXPECT_FALSE (t.isTubeFiLMLoaded (bank.instance, 0));

    // A document of another size does not fit the variant.
    EXPECT_FALSE (t.loadTubeFiLM (bank.instance, 0, small.tubeText.data(), (int) small.tubeText.size(), 0.8f));
    // The 8 x 10 document does not fit variant 0, and the failed load leaves its flag clear.
    EXPECT_FALSE (t.isTubeFiLMLoaded (bank.instance, 0));
}

TEST_P (ModelBankFiLM, FailedLoadsKeepTheFlagsAndNormFactors)
{
    const Bank bank (GetParam());
    const auto& t = bank.t();
    const Documents d (16, 10, 9);
    // Text that breaks off inside an array, so it cannot parse.
    const std::string notJson = "{\"conv0.weight\": [";

    EXPECT_FALSE (t.loadTubeFiLM (bank.instance, 0, notJson.data(), (int) notJson.size(), 0.8f));
    EXPECT_FALSE (t.isTubeFiLMLoaded (bank.instance, 0));

    // Document B does not parse: nothing of A is applied, nothing is recorded.
    std::vector<float> input[2];
    // freshA is what A outputs on variant 0 with nothing loaded. The reset before the failed load
    // makes the later run start from the same history.
    stereoChirp (input, 300);
    t.prepareFiLM (bank.instance, 128);
    const auto freshA = runBank (bank, 0, 1, input, 128, 1.0f, 0.5f);
    t.resetStates (bank.instance);
    EXPECT_FALSE (t.loadTransformerFiLM (bank.instance, 0, d.aText.data(), (int) d.aText.size(), 1.02f,
                                         notJson.data(), (int) notJson.size(), 1.35f));
    EXPECT_FALSE (t.isTransformerFiLMLoaded (bank.instance, 0));
    // An unloaded variant reports a norm factor of 1.0. The failed load did not replace it with
    // the 1.02 it was given.
    EXPECT_EQ (t.getTransformerFiLMNormFactor (bank.instance, 0, false), 1.0f);
    EXPECT_EQ (runBank (bank, 0, 1, input, 128, 1.0f, 0.5f), freshA);

    // A document without "linear.bias" fails after the convolutions were read: flag and norm factor
    // stay, the model already holds the new convolutions, the output stage keeps its old values.
    ASSERT_TRUE (loadVariant (bank, 0, d));
    // Seed 99 gives weights unlike d's, so any part of the failed load that was applied shows in
    // the output.
    auto broken = filmtest::Weights::random (16, 10, 99).document (true, 0.8f);
    broken.erase ("linear.bias");
    const auto brokenText = broken.dump();
    // The 0.3 passed here is not recorded: the factor stays at 0.8.
    EXPECT_FALSE (t.loadTubeFiLM (bank.instance, 0, brokenText.data(), (int) brokenText.size(), 0.3f));
    EXPECT_TRUE (t.isTubeFiLMLoaded (bank.instance, 0));
    EXPECT_EQ (t.getTubeFiLMNormFactor (bank.instance, 0), 0.8f);

    // Channel 0's model was read before the failure, channel 1's was not: the same input now gives
    // two different outputs.
    const std::vector<float> same[2] = { input[0], input[0] };
    // Both channels get the same input. Equal models would give equal outputs, so a difference
    // shows that the channels' models now differ.
    t.prepareFiLM (bank.instance, 128);
    const auto afterFailure = runBank (bank, 0, 0, same, 128, 1.0f, 0.5f);
    EXPECT_NE (afterFailure[0], afterFailure[1]);

    // A norm factor the chain could not divide by is refused.
    EXPECT_FALSE (t.loadTubeFiLM (bank.instance, 2, d.tubeText.data(), (int) d.tubeText.size(), 0.0f));
}

// Slots 31-34 compute what the processor's runners compute on its own sets: bit for bit, for every
// variant and kind, block after block.
TEST_P (ModelBankFiLM, BlocksEqualTheProcessorsOwnRunners)
{
    const Bank bank (GetParam());
    const Documents d16 (16, 10, 11), d24 (24, 20, 14), d8 (8, 10, 17);
    ASSERT_TRUE (loadVariant (bank, 0, d16));
    ASSERT_TRUE (loadVariant (bank, 1, d24));
    ASSERT_TRUE (loadVariant (bank, 2, d8));

    // 1500 samples run as five blocks of 300, each checked against the own runner.
    const int block = 300;
    bank.t().prepareFiLM (bank.instance, block);
    std::vector<float> input[2];
    stereoChirp (input, 1500);

    for (int kind = 0; kind < 3; ++kind)
    {
        // Each kind runs with its own conditioning (0.2, 0.5, 0.8). The vector comparison below
        // demands exact equality, not closeness.
        const float gain = 1.2589254f, conditioning = 0.2f + 0.3f * (float) kind;
        EXPECT_EQ (runBank (bank, 0, kind, input, block, gain, conditioning), (runOwn<16, 10> (d16, kind, input, block, gain, conditioning))) << kind;
        EXPECT_EQ (runBank (bank, 1, kind, input, block, gain, conditioning), (runOwn<24, 20> (d24, kind, input, block, gain, conditioning))) << kind;
        EXPECT_EQ (runBank (bank, 2, kind, input, block, gain, conditioning), (runOwn<8, 10> (d8, kind, input, block, gain, conditioning))) << kind;
    }
}

TEST_P (ModelBankFiLM, OneSampleBlocksAgreeWithLongerOnes)
{
    const Documents d (16, 10, 21);
    const Bank single (GetParam()), whole (GetParam());
    ASSERT_TRUE (loadVariant (single, 0, d));
    ASSERT_TRUE (loadVariant (whole, 0, d));
    // One bank prepared for one-sample blocks, the other for a single block of 256, both fed the
    // same 256 samples.
    single.t().prepareFiLM (single.instance, 1);
    whole.t().prepareFiLM (whole.instance, 256);

    std::vector<float> input[2];
    stereoChirp (input, 256);
    const auto a = runBank (single, 0, 0, input, 1, 1.0f, 0.6f);
    const auto b = runBank (whole, 0, 0, input, 256, 1.0f, 0.6f);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < a[(size_t) ch].size(); ++i)
            EXPECT_NEAR (a[(size_t) ch][i], b[(size_t) ch][i], 1e-5f * (1.0f + std::abs (b[(size_t) ch][i])));
}

TEST_P (ModelBankFiLM, ResetAndPreparationClearTheHistoriesAndSizeTheBuffers)
{
    const Documents d (8, 10, 31);
    const Bank bank (GetParam()), fresh (GetParam());
    const auto& t = bank.t();
    ASSERT_TRUE (loadVariant (bank, 2, d));
    ASSERT_TRUE (loadVariant (fresh, 2, d));

    // Before any preparation there is nothing to read.
    EXPECT_EQ (t.getTubeFiLMOutput (bank.instance, 2, 0, 0), 0.0f);

    t.prepareFiLM (bank.instance, 200);
    fresh.t().prepareFiLM (fresh.instance, 200);
    std::vector<float> input[2];
    stereoChirp (input, 400);

    // Running A moves its history. After resetStates, the next run must match a bank that has
    // never run.
    runBank (bank, 2, 1, input, 200, 1.0f, 0.4f);
    t.resetStates (bank.instance);
    EXPECT_EQ (runBank (bank, 2, 1, input, 200, 1.0f, 0.4f), runBank (fresh, 2, 1, input, 200, 1.0f, 0.4f));

    runBank (bank, 2, 2, input, 200, 1.0f, 0.4f);
    // Preparation alone, without resetStates, also returns B's history to rest.
    t.prepareFiLM (bank.instance, 200);
    EXPECT_EQ (runBank (bank, 2, 2, input, 200, 1.0f, 0.4f), runBank (fresh, 2, 2, input, 200, 1.0f, 0.4f));

    // Buffers hold one prepared block: every sample of it reads 0 after preparation, none beyond it.
    t.prepareFiLM (bank.instance, 64);
    // After preparing for 64, the last index of the block (63) reads 0.
    EXPECT_EQ (t.getTransformerFiLMOutput (bank.instance, 2, 1, 63), 0.0f);
    const float* channels[2] = { input[0].data(), input[1].data() };
    // A 64-sample run fills index 63; index 64 is beyond the prepared block and still reads 0.
    t.processTransformerFiLM (bank.instance, 2, false, channels, 64, 2, 1.0f, 0.4f);
    EXPECT_NE (t.getTransformerFiLMOutput (bank.instance, 2, 1, 63), 0.0f);
    EXPECT_EQ (t.getTransformerFiLMOutput (bank.instance, 2, 1, 64), 0.0f);

    // Preparing for 0 leaves no samples to hold, so even index 0 reads 0.
    t.prepareFiLM (bank.instance, 0);
    EXPECT_EQ (t.getTransformerFiLMOutput (bank.instance, 2, 1, 0), 0.0f);
}
