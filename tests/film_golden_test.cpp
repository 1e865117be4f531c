/*
 * Checks FiLMHybridModel at three sizes against reference outputs stored as JSON in the test data
 * folder. readGolden loads one case, and the typed suite runs every test for 8×10, 16×10 and
 * 24×20. LoadedModel reads the embedded network document named by the golden file and runs it
 * block by block, reducing each step's C features through a linear output stage to one sample. The
 * tests compare blocks of 1 and 64 against the stored output, the processor's runTubeFiLM path on
 * scaled stage samples, and blocks of 1 and 64 against a run in blocks of 4096.
 */
#include "models/FiLMEngine.h"
#include "models/JsonResource.h"

#include "FiLMTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

// The embedded FiLMHybrid documents against the outputs PyTorch computes from the same weights
// (tests/data/golden, written by the model generator): the raw network output, linear(skip sum),
// from silence, with the control held over aligned 64-sample blocks.

namespace
{
    using json = nlohmann::json;

    // A file that cannot be opened gives a null json, and unparsable text gives a discarded value
    // because exceptions are turned off; callers catch both with is_object.
    json readGolden (const std::string& fileName)
    {
        std::ifstream in (std::string (MERIDANE_TEST_DATA_DIR) + "/golden/" + fileName);
        return in ? json::parse (in, nullptr, false) : json();
    }

    template <int C, int L>
    struct GoldenCase
    {
        static constexpr int channels = C;
        static constexpr int layers = L;
        // Any channel count other than 8 or 16 falls through to the 24×20 file.
        static const char* file() { return C == 8 ? "film_8x10.json" : C == 16 ? "film_16x10.json" : "film_24x20.json"; }
    };

    // A model loaded from the document the golden file names, with its output stage.
    template <int C, int L>
    struct LoadedModel
    {
        explicit LoadedModel (const json& document)
        {
            // Fills the network and the output stage's weights and bias from the document.
            readFiLMHybridModel (document, *model, linearWeights, linearBias);
        }

        // Output for input and control, run in blocks of blockLength with the control of each
        // block's first step.
        std::vector<float> run (const std::vector<float>& input, const std::vector<float>& control, int blockLength)
        {
            std::vector<float> output (input.size()), pairs, features;

            for (size_t done = 0; done < input.size(); done += (size_t) blockLength)
            {
                // The final block may be short: for example, 1000 samples in blocks of 64 give 15
                // full blocks and a last one of 40.
                const size_t n = std::min ((size_t) blockLength, input.size() - done);
                pairs.resize (2 * n);
                features.resize (n * C);

                for (size_t i = 0; i < n; ++i)
                {
                    // The network takes interleaved (sample, control) pairs.
                    pairs[2 * i] = input[done + i];
                    pairs[2 * i + 1] = control[done + i];
                }

                // Each block runs under its first step's control; with blocks of 1 every sample
                // uses its own, and with the golden control held over aligned 64-sample blocks
                // both splits see the same value.
                model->setConditioning (control[done]);
                model->forward (pairs.data(), features.data(), (int) n);

                for (size_t i = 0; i < n; ++i)
                {
                    // The output stage is a dot product of the step's C features with
                    // linearWeights, plus linearBias.
                    float y = 0.0f;
                    for (int c = 0; c < C; ++c)
                        y += features[i * C + (size_t) c] * linearWeights[c];
                    output[done + i] = y + linearBias;
                }
            }

            return output;
        }

        std::unique_ptr<FiLMHybridModel<C, L>> model = std::make_unique<FiLMHybridModel<C, L>>();
        Eigen::VectorXf linearWeights;
        float linearBias = 0.0f;
    };

    std::vector<double> toDouble (const std::vector<float>& v) { return { v.begin(), v.end() }; }
}

template <typename G>
class FiLMGoldenTest : public ::testing::Test
{
};

using GoldenCases = ::testing::Types<GoldenCase<8, 10>, GoldenCase<16, 10>, GoldenCase<24, 20>>;
TYPED_TEST_SUITE (FiLMGoldenTest, GoldenCases);

TYPED_TEST (FiLMGoldenTest, MatchesPyTorchInBlocksOfOneAndSixtyFour)
{
    constexpr int C = TypeParam::channels;
    constexpr int L = TypeParam::layers;

    const json golden = readGolden (TypeParam::file());
    ASSERT_TRUE (golden.is_object()) << "missing golden file " << TypeParam::file();
    ASSERT_EQ (golden.at ("channels").get<int>(), C);
    ASSERT_EQ (golden.at ("layers").get<int>(), L);
    // Both block lengths reproduce the golden output only if its control really is held over
    // 64-sample blocks.
    ASSERT_EQ (golden.at ("condition_block").get<int>(), 64);

    const json document = loadJsonResource (golden.at ("document").get<std::string>().c_str());
    ASSERT_TRUE (document.is_object()) << "the build does not embed " << golden.at ("document");

    const auto input = golden.at ("input").get<std::vector<float>>();
    const auto control = golden.at ("condition").get<std::vector<float>>();
    const auto expected = toDouble (golden.at ("output").get<std::vector<float>>());
    // The tolerance is relative: an expected RMS of 0.5 allows a largest difference of 5e-5.
    const double tolerance = 1e-4 * filmtest::rms (expected);

    for (int block : { 1, 64 })
    {
        // A fresh model for each block length, so that no history carries over from the previous
        // run.
        LoadedModel<C, L> loaded (document);
        EXPECT_LE (filmtest::maxAbsDifference (loaded.run (input, control, block), expected), tolerance)
            << "blocks of " << block;
    }
}

// The processor's path: the stage's samples are divided by stage gain x norm factor before they
// reach the network, and the runner works through the block in sub-blocks.
TYPED_TEST (FiLMGoldenTest, RunnerMatchesPyTorchOnTheStageSamples)
{
    constexpr int C = TypeParam::channels;
    constexpr int L = TypeParam::layers;

    const json golden = readGolden (TypeParam::file());
    ASSERT_TRUE (golden.is_object());
    const json document = loadJsonResource (golden.at ("document").get<std::string>().c_str());
    ASSERT_TRUE (document.is_object());

    auto set = std::make_unique<FiLMVariantSet<C, L>>();
    ASSERT_TRUE (loadTubeFiLMDocument (*set, document));
    // The norm factor must be read from the document exactly, with no rounding.
    EXPECT_EQ (set->tubeNormFactor, 0.7943282127380371f);
    prepareFiLMVariantSet (*set, 4 * 512);

    const auto input = golden.at ("input").get<std::vector<float>>();
    const auto control = golden.at ("condition").get<std::vector<float>>();
    const auto expected = toDouble (golden.at ("output").get<std::vector<float>>());

    const float stageGain = 1.2589254f;
    const float divisor = stageGain * set->tubeNormFactor;
    std::vector<double> stageSamples;
    for (float u : input)
        stageSamples.push_back ((double) u * (double) divisor);

    std::vector<float> output;
    for (size_t done = 0; done < input.size(); done += 64)
    {
        // Both channels get the same samples; only channel 1's output is collected.
        const double* channels[2] = { stageSamples.data() + done, stageSamples.data() + done };
        runTubeFiLM (*set, channels, 64, 2, stageGain, control[done]);
        output.insert (output.end(), set->tubeOutput[1].begin(), set->tubeOutput[1].begin() + 64);
    }

    EXPECT_LE (filmtest::maxAbsDifference (output, expected), 1e-4 * filmtest::rms (expected));
}

// The same stream through the embedded network in host blocks of 1, 64 and 4096 samples, with the
// control stepping every 4096 samples so that every split sees the same control per sample.
TYPED_TEST (FiLMGoldenTest, EmbeddedNetworkIsIndependentOfTheBlockLength)
{
    constexpr int C = TypeParam::channels;
    constexpr int L = TypeParam::layers;

    const json golden = readGolden (TypeParam::file());
    ASSERT_TRUE (golden.is_object());
    const json document = loadJsonResource (golden.at ("document").get<std::string>().c_str());
    ASSERT_TRUE (document.is_object());

    // That gives three full 4096-sample segments plus a 700-sample tail, 12988 samples in all.
    const size_t n = 3 * 4096 + 700;
    const auto input = filmtest::chirp (n, 12);
    std::vector<float> control (n);
    for (size_t t = 0; t < n; ++t)
        control[t] = std::vector<float> { 0.1f, 0.9f, 0.5f, 0.0f }[t / 4096];

    LoadedModel<C, L> reference (document);
    // The control steps fall on 4096-sample boundaries, so every block of this reference run holds
    // one control value throughout.
    const auto expected = toDouble (reference.run (input, control, 4096));
    // The floor of 1 keeps the tolerance from shrinking towards zero when the output is quiet.
    const double tolerance = 1e-5 * std::max (1.0, filmtest::rms (expected));

    for (int block : { 1, 64 })
    {
        LoadedModel<C, L> loaded (document);
        EXPECT_LE (filmtest::maxAbsDifference (loaded.run (input, control, block), expected), tolerance)
            << "blocks of " << block;
    }
}
