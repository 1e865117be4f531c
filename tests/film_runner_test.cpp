#include "models/FiLMEngine.h"

#include "FiLMTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace filmtest;

namespace
{
    using Set = FiLMVariantSet<8, 10>;
    constexpr int Channels = 8;
    constexpr int Layers = 10;

    // A loaded 8 x 10 set: tube, A and B each with their own weights, both channels alike.
    struct LoadedSet
    {
        LoadedSet (int blockSize = 4096)
        {
            tube = Weights::random (Channels, Layers, 21);
            a = Weights::random (Channels, Layers, 22);
            b = Weights::random (Channels, Layers, 23);
            EXPECT_TRUE (loadTubeFiLMDocument (*set, tube.document (true, 0.8f)));
            EXPECT_TRUE (loadTransformerFiLMDocuments (*set, a.document (true, 1.02f), b.document (true, 1.35f)));
            prepareFiLMVariantSet (*set, blockSize);
        }

        std::unique_ptr<Set> set = std::make_unique<Set>();
        Weights tube, a, b;
    };

    template <typename Sample>
    std::vector<std::vector<Sample>> stereoChirps (size_t n)
    {
        const auto left = chirp (n, 31);
        const auto right = chirp (n, 32);
        return { std::vector<Sample> (left.begin(), left.end()), std::vector<Sample> (right.begin(), right.end()) };
    }

    template <typename Sample>
    std::vector<std::vector<float>> runTube (Set& set, const std::vector<std::vector<Sample>>& input, int block,
                                             float stageGain, float conditioning, int numChannels = 2)
    {
        const size_t n = input[0].size();
        std::vector<std::vector<float>> out ((size_t) numChannels, std::vector<float> (n));

        for (size_t done = 0; done < n; done += (size_t) block)
        {
            const int len = (int) std::min ((size_t) block, n - done);
            const Sample* channels[2] = { input[0].data() + done, input[1].data() + done };
            runTubeFiLM (set, channels, len, numChannels, stageGain, conditioning);

            for (int ch = 0; ch < numChannels; ++ch)
                std::copy_n (set.tubeOutput[ch].begin(), len, out[(size_t) ch].begin() + (long) done);
        }

        return out;
    }
}

// Per channel the runner divides by stage gain x norm factor, pairs with the conditioning value
// and applies the linear stage: the reference network on x / divisor, in normalised units.
TEST (FiLMRunner, TubeOutputIsTheLinearStageOfTheNetworkOnNormalisedInput)
{
    LoadedSet loaded;
    const auto input = stereoChirps<float> (3000);
    const float gain = 1.2589254f;
    const float divisor = gain * 0.8f;
    const auto out = runTube (*loaded.set, input, 512, gain, 0.3f);

    for (int ch = 0; ch < 2; ++ch)
    {
        std::vector<float> normalised;
        for (float v : input[(size_t) ch])
            normalised.push_back (v / divisor);

        const auto expected = loaded.tube.referenceOutput (normalised, std::vector<float> (normalised.size(), 0.3f));
        EXPECT_LE (maxAbsDifference (out[(size_t) ch], expected), 1e-4 * rms (expected)) << "channel " << ch;
    }
}

TEST (FiLMRunner, TransformerRunsModelAOrBWithItsOwnNormFactorAndOutputStage)
{
    for (bool modelB : { false, true })
    {
        LoadedSet loaded;
        const auto input = stereoChirps<float> (2000);
        const float* channels[2] = { input[0].data(), input[1].data() };
        runTransformerFiLM (*loaded.set, channels, 2000, 2, 1.0f, 0.7f, modelB);

        const auto& weights = modelB ? loaded.b : loaded.a;
        const float divisor = modelB ? 1.35f : 1.02f;

        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> normalised;
            for (float v : input[(size_t) ch])
                normalised.push_back (v / divisor);

            const auto expected = weights.referenceOutput (normalised, std::vector<float> (normalised.size(), 0.7f));
            const std::vector<float> actual (loaded.set->transformerOutput[ch].begin(),
                                             loaded.set->transformerOutput[ch].begin() + 2000);
            EXPECT_LE (maxAbsDifference (actual, expected), 1e-4 * rms (expected)) << "B " << modelB << " channel " << ch;
        }
    }
}

// Host blocks of 1, 64 and 4096 samples (beyond the sub-block length and the receptive field) give
// the same stream, bit for bit: every row is the same sums in the same order wherever a block ends.
TEST (FiLMRunner, BlockLengthsGiveTheSameOutput)
{
    const auto input = stereoChirps<float> (9000);
    LoadedSet reference (4096);
    const auto expected = runTube (*reference.set, input, 4096, 1.0f, 0.55f);

    for (int block : { 1, 64, 1000, 4096 })
    {
        LoadedSet loaded (block);
        const auto out = runTube (*loaded.set, input, block, 1.0f, 0.55f);

        EXPECT_EQ (out, expected) << "block " << block;
    }
}

TEST (FiLMRunner, DoubleSamplesGiveTheFloatResult)
{
    LoadedSet floats, doubles;
    const auto input = stereoChirps<float> (1500);
    std::vector<std::vector<double>> wide;
    for (const auto& ch : input)
        wide.emplace_back (ch.begin(), ch.end());

    EXPECT_EQ (runTube (*floats.set, input, 700, 1.2589254f, 0.9f), runTube (*doubles.set, wide, 700, 1.2589254f, 0.9f));
}

// A and B keep their own histories; the shared buffers carry nothing from one block to the next.
TEST (FiLMRunner, SwitchingModelsKeepsEachModelsStream)
{
    LoadedSet alternating, aOnly;
    const auto input = stereoChirps<float> (1536);
    std::vector<float> aOutputs, alternatingOutputs;

    for (int block = 0; block < 3; ++block)
    {
        const float* channels[2] = { input[0].data() + block * 512, input[1].data() + block * 512 };

        runTransformerFiLM (*aOnly.set, channels, 512, 2, 1.0f, 0.5f, false);
        aOutputs.insert (aOutputs.end(), aOnly.set->transformerOutput[1].begin(),
                         aOnly.set->transformerOutput[1].begin() + 512);

        runTransformerFiLM (*alternating.set, channels, 512, 2, 1.0f, 0.5f, false);
        alternatingOutputs.insert (alternatingOutputs.end(), alternating.set->transformerOutput[1].begin(),
                                   alternating.set->transformerOutput[1].begin() + 512);

        const float* other[2] = { input[1].data(), input[0].data() };
        runTransformerFiLM (*alternating.set, other, 512, 2, 1.0f, 0.9f, true);
    }

    EXPECT_EQ (alternatingOutputs, aOutputs);
}

// A block of one sample takes the same sum for its row as a row among many: a matrix-vector product
// summed a lone row differently, so the output depended on where the host cut its blocks.
TEST (FiLMRunner, SingleSampleBlocksGiveTheRowsOfLongBlocks)
{
    LoadedSet single, blocked;
    const auto input = stereoChirps<float> (600);
    const auto one = runTube (*single.set, input, 1, 1.0f, 0.25f);
    const auto many = runTube (*blocked.set, input, 600, 1.0f, 0.25f);
    EXPECT_EQ (one, many);
}

TEST (FiLMRunner, EdgeBlocks)
{
    LoadedSet loaded;
    auto& set = *loaded.set;
    const auto input = stereoChirps<float> (64);
    const float* channels[2] = { input[0].data(), input[1].data() };

    set.tubeOutput[0].assign (set.tubeOutput[0].size(), -3.0f);
    const auto history = [&set] { return std::vector<float> (set.tubeModels[0].history (0), set.tubeModels[0].history (0) + 4); };
    const auto historyBefore = history();
    const auto gammaBefore = set.tubeModels[0].gammas[0];

    // No channels: nothing is written and no model is conditioned.
    runTubeFiLM (set, channels, 64, 0, 1.0f, 0.8f);
    EXPECT_EQ (set.tubeOutput[0][0], -3.0f);
    EXPECT_TRUE (set.tubeModels[0].gammas[0] == gammaBefore);

    // No samples: the models are conditioned, nothing else changes.
    runTubeFiLM (set, channels, 0, 2, 1.0f, 0.8f);
    EXPECT_EQ (set.tubeOutput[0][0], -3.0f);
    EXPECT_FALSE (set.tubeModels[0].gammas[0] == gammaBefore);
    EXPECT_FALSE (set.tubeModels[1].gammas[0] == gammaBefore);
    EXPECT_EQ (history(), historyBefore);

    // A block longer than the prepared length is cut to it; more than two channels to two.
    LoadedSet small (16);
    const auto longInput = stereoChirps<float> (100);
    const float* longChannels[3] = { longInput[0].data(), longInput[1].data(), longInput[1].data() };
    runTubeFiLM (*small.set, longChannels, 100, 3, 1.0f, 0.5f);
    EXPECT_EQ (small.set->tubeOutput[0].size(), 16u);
    EXPECT_NE (small.set->tubeOutput[1][15], 0.0f);

    // An unprepared set writes nothing and does not crash.
    auto unprepared = std::make_unique<Set>();
    runTubeFiLM (*unprepared, channels, 64, 2, 1.0f, 0.5f);
    EXPECT_TRUE (unprepared->tubeOutput[0].empty());
}

// The conditioning value enters as every layer's FiLM conditioning and as the second input of
// every pair: each path alone changes the output.
TEST (FiLMRunner, ConditioningEntersTwice)
{
    auto outputFor = [] (Weights w, float conditioning) {
        auto set = std::make_unique<Set>();
        EXPECT_TRUE (loadTubeFiLMDocument (*set, w.document()));
        prepareFiLMVariantSet (*set, 256);
        const auto input = stereoChirps<float> (256);
        const float* channels[2] = { input[0].data(), input[1].data() };
        runTubeFiLM (*set, channels, 256, 1, 1.0f, conditioning);
        return set->tubeOutput[0];
    };

    Weights inputOnly = Weights::random (Channels, Layers, 40);
    std::fill (inputOnly.filmWeight.begin(), inputOnly.filmWeight.end(), 0.0f);
    EXPECT_NE (outputFor (inputOnly, 0.2f), outputFor (inputOnly, 0.8f));

    Weights filmOnly = Weights::random (Channels, Layers, 41);
    for (auto& output : filmOnly.conv[0])
        for (auto& tap : output[1])
            tap = 0.0f;
    for (auto& output : filmOnly.resProj)
        output[1][0] = 0.0f;
    EXPECT_NE (outputFor (filmOnly, 0.2f), outputFor (filmOnly, 0.8f));
}

// A non-finite sample counts as silence and leaves nothing behind in the histories; a non-finite
// conditioning value counts as 0; a zero stage gain cannot turn samples into infinities.
TEST (FiLMRunner, NonFiniteInputIsTreatedAsSilence)
{
    const auto input = stereoChirps<float> (2048);
    auto poisoned = input;
    auto zeroed = input;

    for (size_t i : { 10u, 700u, 701u, 1500u })
    {
        poisoned[0][i] = std::numeric_limits<float>::quiet_NaN();
        poisoned[1][i] = (i % 2) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        zeroed[0][i] = zeroed[1][i] = 0.0f;
    }

    LoadedSet a, b;
    EXPECT_EQ (runTube (*a.set, poisoned, 256, 1.0f, 0.5f), runTube (*b.set, zeroed, 256, 1.0f, 0.5f));

    LoadedSet c, d;
    EXPECT_EQ (runTube (*c.set, input, 256, 1.0f, std::numeric_limits<float>::quiet_NaN()),
               runTube (*d.set, input, 256, 1.0f, 0.0f));

    LoadedSet e;
    for (const auto& channel : runTube (*e.set, input, 256, 0.0f, 0.5f))
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

// Preparation sizes the outputs for the whole block and everything else for one sub-block; reset
// clears histories only.
TEST (FiLMRunner, PreparationAndReset)
{
    LoadedSet loaded (4 * 4096);
    auto& set = *loaded.set;

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (set.tubeOutput[ch].size(), 16384u);
        EXPECT_EQ (set.transformerOutput[ch].size(), 16384u);
        EXPECT_EQ (set.tubeActivations[ch].size(), (size_t) (Set::Model::maxSubBlock * Channels));
        EXPECT_EQ (set.transformerInputPairs[ch].size(), (size_t) (Set::Model::maxSubBlock * 2));
        EXPECT_EQ (set.tubeModels[ch].blockSize, 16384);
        EXPECT_EQ (set.transformerBModels[ch].blockSize, 16384);
    }

    LoadedSet tiny (4);
    EXPECT_EQ (tiny.set->tubeActivations[0].size(), (size_t) (4 * Channels));
    EXPECT_EQ (tiny.set->tubeOutput[1].size(), 4u);

    // Block size 0 leaves every buffer empty, and a block then writes nothing.
    prepareFiLMVariantSet (*tiny.set, 0);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (tiny.set->tubeActivations[ch].empty());
        EXPECT_TRUE (tiny.set->transformerActivations[ch].empty());

        for (const auto* buffer : { &tiny.set->tubeInputPairs[ch], &tiny.set->transformerInputPairs[ch],
                                    &tiny.set->tubeOutput[ch], &tiny.set->transformerOutput[ch] })
            EXPECT_TRUE (buffer->empty());
    }

    const auto few = stereoChirps<float> (8);
    const float* fewChannels[2] = { few[0].data(), few[1].data() };
    runTransformerFiLM (*tiny.set, fewChannels, 8, 2, 1.0f, 0.5f, true);

    // Reset, then the same input: the same output as a fresh set.
    const auto input = stereoChirps<float> (1024);
    runTube (set, input, 1024, 1.0f, 0.5f);
    const auto weights = set.tubeLinearWeights;
    resetFiLMVariantSet (set);
    EXPECT_TRUE (set.tubeLoaded);
    EXPECT_TRUE (set.tubeLinearWeights == weights);

    LoadedSet fresh (4 * 4096);
    EXPECT_EQ (runTube (set, input, 1024, 1.0f, 0.5f), runTube (*fresh.set, input, 1024, 1.0f, 0.5f));

    // A second preparation clears the stream too.
    runTube (set, input, 1024, 1.0f, 0.5f);
    prepareFiLMVariantSet (set, 4 * 4096);
    LoadedSet other (4 * 4096);
    EXPECT_EQ (runTube (set, input, 1024, 1.0f, 0.5f), runTube (*other.set, input, 1024, 1.0f, 0.5f));
}

// The work memory of a set does not grow with four times the host block, channels and layers:
// between blocks of 4 and of 16384 samples only the outputs (four vectors of n floats) differ.
TEST (FiLMRunner, SetMemoryGrowsOnlyByItsOutputs)
{
    auto set = std::make_unique<FiLMVariantSet<24, 20>>();
    prepareFiLMVariantSet (*set, 4);
    const size_t small = set->memoryBytes();

    prepareFiLMVariantSet (*set, 4 * 4096);
    const size_t large = set->memoryBytes();

    const size_t subBlockBuffers = (size_t) FiLMHybridModel<24, 20>::maxSubBlock * (24 + 2) * 4 * sizeof (float);
    EXPECT_LE (large - small, (4 * 4 * 4096) * sizeof (float) + subBlockBuffers);
    EXPECT_LT (large, 12u << 20);
}
