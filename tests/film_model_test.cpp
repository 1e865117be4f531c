#include "models/FiLMHybridModel.h"

#include "FiLMTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace filmtest;

namespace
{
    // Runs a model over x with per-block conditioning, cutting the stream into the given block
    // lengths (repeated), and returns the features of every step.
    template <int C, int L>
    std::vector<float> runFeatures (FiLMHybridModel<C, L>& model, const std::vector<float>& x,
                                    const std::vector<float>& c, const std::vector<int>& blockLengths)
    {
        std::vector<float> features (x.size() * (size_t) C);
        std::vector<float> pairs;
        size_t done = 0;

        for (size_t b = 0; done < x.size(); ++b)
        {
            const auto n = std::min ((size_t) blockLengths[b % blockLengths.size()], x.size() - done);
            pairs.resize (2 * n);

            for (size_t i = 0; i < n; ++i)
            {
                pairs[2 * i] = x[done + i];
                pairs[2 * i + 1] = c[done];
            }

            model.setConditioning (c[done]);
            model.forward (pairs.data(), features.data() + done * (size_t) C, (int) n);
            done += n;
        }

        return features;
    }

    // Conditioning held over aligned blocks of blockLength steps, rising from 0 to 1.
    std::vector<float> steppedConditioning (size_t n, size_t blockLength)
    {
        std::vector<float> c (n);
        for (size_t t = 0; t < n; ++t)
            c[t] = (float) (t / blockLength * blockLength) / (float) n;
        return c;
    }
}

template <typename S>
class FiLMModelTest : public ::testing::Test
{
protected:
    std::unique_ptr<typename S::Model> loadedModel (unsigned seed = 11)
    {
        auto model = std::make_unique<typename S::Model>();
        weights = Weights::random (S::channels, S::layers, seed);
        weights.applyTo (*model);
        return model;
    }

    Weights weights;
};

using FiLMSizes = ::testing::Types<Size<8, 10>, Size<16, 10>, Size<24, 20>>;
TYPED_TEST_SUITE (FiLMModelTest, FiLMSizes);

TYPED_TEST (FiLMModelTest, ConstructionFillsTheLayerTables)
{
    using Model = typename TypeParam::Model;
    auto model = std::make_unique<Model>();

    for (int l = 0; l < TypeParam::layers; ++l)
    {
        const int d = 1 << (l % 10);
        EXPECT_EQ (model->dilations[(size_t) l], d);
        EXPECT_EQ (model->inChannels[(size_t) l], l == 0 ? 2 : TypeParam::channels);
        EXPECT_EQ (model->historyLengths[(size_t) l], 2 * d);
        EXPECT_EQ (model->convRows[(size_t) l], 3 * model->inChannels[(size_t) l]);
        EXPECT_TRUE (model->gammas[(size_t) l].isOnes());
        EXPECT_TRUE (model->betas[(size_t) l].isZero());

        const float* history = model->history (l);
        for (int i = 0; i < model->historyLengths[(size_t) l] * model->inChannels[(size_t) l]; ++i)
            ASSERT_EQ (history[i], 0.0f);
    }

    EXPECT_EQ (model->blockSize, 0);
    EXPECT_EQ (Model::filmSize, 2 * TypeParam::layers * TypeParam::channels);
    EXPECT_TRUE (model->weights().filmWeight.isZero());
    EXPECT_TRUE (model->weights().filmBias.isZero());
    EXPECT_TRUE (model->filmParams.isZero());
}

// The whole network against the reference written from the document's definition: tap order,
// dilation schedule, the gamma/beta layout, the residual projection, skip sum before the residual
// add. The conditioning changes every 64 steps, as the runners change it per block.
TYPED_TEST (FiLMModelTest, MatchesTheReferenceNetwork)
{
    auto model = this->loadedModel();
    const size_t n = 6000; // longer than the 20-layer receptive field
    const auto x = chirp (n);
    const auto c = steppedConditioning (n, 64);

    const auto expected = this->weights.referenceFeatures (x, c);
    const auto actual = runFeatures (*model, x, c, { 64 });

    EXPECT_LE (maxAbsDifference (actual, expected), 1e-4 * rms (expected));
}

// The same stream gives the same features however it is cut into blocks, sub-blocks and windows:
// single steps, the chain's block lengths, one long block, and ragged lengths.
TYPED_TEST (FiLMModelTest, BlockSplitsGiveTheSameFeatures)
{
    const size_t n = 9000;
    const auto x = chirp (n, 3);
    const std::vector<float> c (n, 0.37f);

    auto whole = this->loadedModel();
    const auto reference = runFeatures (*whole, x, c, { 4096 });

    std::vector<double> asDouble (reference.begin(), reference.end());
    const double tolerance = 1e-5 * std::max (1.0, rms (asDouble));

    for (const auto& lengths : std::vector<std::vector<int>> { { 1 }, { 64 }, { 255, 257, 1 }, { 4096 }, { 7, 1000, 33, 3000 } })
    {
        auto model = this->loadedModel();
        const auto features = runFeatures (*model, x, c, lengths);
        EXPECT_LE (maxAbsDifference (features, reference), tolerance) << "first block length " << lengths[0];
    }
}

TYPED_TEST (FiLMModelTest, EmptyBlockWritesNothingAndKeepsTheHistories)
{
    auto model = this->loadedModel();
    const auto x = chirp (300);
    runFeatures (*model, x, std::vector<float> (x.size(), 0.5f), { 100 });

    const int last = TypeParam::layers - 1;
    const std::vector<float> before (model->history (last),
                                     model->history (last) + model->historyLengths[(size_t) last] * TypeParam::channels);

    std::vector<float> output (TypeParam::channels, -7.0f);
    const float pairs[2] = { 1.0f, 1.0f };
    model->forward (pairs, output.data(), 0);

    for (float v : output)
        EXPECT_EQ (v, -7.0f);

    const std::vector<float> after (model->history (last), model->history (last) + before.size());
    EXPECT_EQ (before, after);
}

TYPED_TEST (FiLMModelTest, SingleStepMovesEveryHistoryOnByOneRow)
{
    auto model = this->loadedModel();
    const auto x = chirp (2500);
    runFeatures (*model, x, std::vector<float> (x.size(), 0.5f), { 500 });

    std::vector<std::vector<float>> before;
    for (int l = 0; l < TypeParam::layers; ++l)
        before.emplace_back (model->history (l),
                             model->history (l) + model->historyLengths[(size_t) l] * model->inChannels[(size_t) l]);

    const float pair[2] = { 0.25f, 0.5f };
    std::vector<float> output (TypeParam::channels);
    model->forward (pair, output.data(), 1);

    for (int l = 0; l < TypeParam::layers; ++l)
    {
        const int cin = model->inChannels[(size_t) l];
        const int h = model->historyLengths[(size_t) l];
        const float* history = model->history (l);

        for (int i = 0; i < (h - 1) * cin; ++i)
            ASSERT_EQ (history[i], before[(size_t) l][(size_t) (i + cin)]) << "layer " << l;
    }

    EXPECT_EQ (model->history (0)[2], 0.25f);
    EXPECT_EQ (model->history (0)[3], 0.5f);
}

// Each layer moves its history to the front of its window when the room behind it is used up,
// after a different number of rows per layer and at different steps for every way of cutting the
// stream. Over a stream that moves every layer's history several times (dilations up to 512), the
// features are the same bit for bit for single steps, odd lengths, the chain's sub-block and long
// blocks, and they follow the reference network, so no move loses or shifts a row.
TYPED_TEST (FiLMModelTest, HistoryMovesKeepTheStream)
{
    using Model = typename TypeParam::Model;
    const size_t n = (size_t) (5 * (Model::roomRows (1024) + 1024) + 333);
    const auto x = chirp (n, 4);
    const std::vector<float> c (n, 0.41f);

    auto whole = this->loadedModel();
    const auto reference = runFeatures (*whole, x, c, { 4096 });

    const auto expected = this->weights.referenceFeatures (x, c);
    EXPECT_LE (maxAbsDifference (reference, expected), 1e-4 * rms (expected));

    for (const auto& lengths : std::vector<std::vector<int>> { { 1 }, { 37 }, { 256 }, { 255, 257, 1 }, { 2047, 2049 } })
    {
        auto model = this->loadedModel();
        EXPECT_EQ (runFeatures (*model, x, c, lengths), reference) << "first block length " << lengths[0];
    }
}

// A return to rest or to silence after the windows have filled and moved many times: the stream
// then continues exactly as a fresh model's does from the same start, across further moves.
TYPED_TEST (FiLMModelTest, RestartsAfterHistoryMovesContinueLikeAFreshModel)
{
    using Model = typename TypeParam::Model;
    const size_t n = (size_t) (3 * (Model::roomRows (1024) + 1024) + 77);
    const auto before = chirp (n, 6);
    const auto after = chirp (n, 7);
    const std::vector<float> c (n, 0.6f);

    for (bool rest : { true, false })
        for (const auto& lengths : std::vector<std::vector<int>> { { 1 }, { 37 }, { 3000 } })
        {
            auto used = this->loadedModel();
            auto fresh = this->loadedModel();
            runFeatures (*used, before, c, lengths);

            for (auto* model : { used.get(), fresh.get() })
                if (rest)
                    model->resetToRest();
                else
                    model->resetHistory();

            EXPECT_EQ (runFeatures (*used, after, c, lengths), runFeatures (*fresh, after, c, lengths))
                << (rest ? "rest" : "reset") << ", first block length " << lengths[0];
        }
}

// 100 new steps at dilation 512: the newest 1,024 rows are 924 old history rows, then the block.
TYPED_TEST (FiLMModelTest, ShortBlockKeepsTheNewestHistoryRows)
{
    auto model = this->loadedModel();
    const auto x = chirp (3000);
    runFeatures (*model, x, std::vector<float> (x.size(), 0.5f), { 1000 });

    const int layer = 9; // dilation 512
    const int h = model->historyLengths[layer];
    ASSERT_EQ (h, 1024);
    const std::vector<float> before (model->history (layer), model->history (layer) + h * TypeParam::channels);

    const auto more = chirp (100, 9);
    std::vector<float> pairs (200);
    for (size_t i = 0; i < 100; ++i)
    {
        pairs[2 * i] = more[i];
        pairs[2 * i + 1] = 0.5f;
    }

    std::vector<float> output (100 * TypeParam::channels);
    model->forward (pairs.data(), output.data(), 100);

    const float* history = model->history (layer);
    for (int i = 0; i < (h - 100) * TypeParam::channels; ++i)
        ASSERT_EQ (history[i], before[(size_t) (i + 100 * TypeParam::channels)]);

    // The new rows are layer 9's inputs: whatever layer 8 produced, not the old history.
    const float* newRows = history + (h - 100) * TypeParam::channels;
    EXPECT_NE (std::vector<float> (newRows, newRows + 100 * TypeParam::channels),
               std::vector<float> (before.end() - 100 * TypeParam::channels, before.end()));
}

// After a reset the first steps see zeros in every earlier row, conditioning channel included:
// the model then behaves exactly like a fresh one.
TYPED_TEST (FiLMModelTest, ResetReturnsToSilence)
{
    auto used = this->loadedModel();
    auto fresh = this->loadedModel();

    const auto x = chirp (3000);
    runFeatures (*used, x, std::vector<float> (x.size(), 1.0f), { 512 });
    used->resetHistory();

    const auto y = chirp (700, 5);
    const std::vector<float> c (y.size(), 0.2f);
    EXPECT_EQ (runFeatures (*used, y, c, { 64 }), runFeatures (*fresh, y, c, { 64 }));
}

// A network at rest is not a network with a history of zeros: started from zeros it plays its
// way to rest over its receptive field, which the plug-in would pass on as a click. Started at
// rest, its first step on silence already gives what a long silence ends in, and a later
// resetHistory() gives the zero start again.
TYPED_TEST (FiLMModelTest, RestStartsWhereALongSilenceEnds)
{
    constexpr int C = TypeParam::channels;
    const size_t receptiveField = (size_t) (TypeParam::layers / 10 + 1) * 2048;
    const float c = 0.7f;

    auto longSilence = this->loadedModel();
    const auto settled = runFeatures (*longSilence, std::vector<float> (receptiveField + 100, 0.0f),
                                      std::vector<float> (receptiveField + 100, c), { 256 });
    const std::vector<float> atRest (settled.end() - C, settled.end());

    auto largestDeparture = [&] (const std::vector<float>& features)
    {
        double largest = 0.0;
        for (size_t i = 0; i < features.size(); ++i)
            largest = std::max (largest, (double) std::abs (features[i] - atRest[i % C]));
        return largest;
    };

    const std::vector<float> silence (300, 0.0f), held (300, c);

    auto rested = this->loadedModel();
    rested->resetToRest();
    EXPECT_LT (largestDeparture (runFeatures (*rested, silence, held, { 1, 37, 256 })), 1.0e-5);

    auto zeros = this->loadedModel();
    EXPECT_GT (largestDeparture (runFeatures (*zeros, silence, held, { 256 })), 1.0e-2);

    rested->resetToRest();
    rested->resetHistory();
    auto fresh = this->loadedModel();
    const auto x = chirp (500, 3);
    const std::vector<float> cx (x.size(), c);
    EXPECT_EQ (runFeatures (*rested, x, cx, { 128 }), runFeatures (*fresh, x, cx, { 128 }));
}

// prepare() keeps the histories and never changes the output.
TYPED_TEST (FiLMModelTest, PrepareKeepsTheStream)
{
    auto a = this->loadedModel();
    auto b = this->loadedModel();
    const auto x = chirp (3000);
    const std::vector<float> c (x.size(), 0.6f);

    const auto first = runFeatures (*a, std::vector<float> (x.begin(), x.begin() + 1500), c, { 500 });
    runFeatures (*b, std::vector<float> (x.begin(), x.begin() + 1500), c, { 500 });
    b->prepare (16384);
    EXPECT_EQ (b->blockSize, 16384);

    const std::vector<float> rest (x.begin() + 1500, x.end());
    EXPECT_EQ (runFeatures (*a, rest, c, { 1500 }), runFeatures (*b, rest, c, { 1500 }));
}

TYPED_TEST (FiLMModelTest, ConditioningSplitsIntoGammasThenBetasPerLayer)
{
    using Model = typename TypeParam::Model;
    constexpr int C = TypeParam::channels;
    auto model = std::make_unique<Model>();

    auto& stored = model->editWeights();
    for (int r = 0; r < Model::filmSize; ++r)
    {
        stored.filmWeight[r] = (float) r;
        stored.filmBias[r] = 0.5f;
    }

    model->setConditioning (2.0f);

    for (int l = 0; l < TypeParam::layers; ++l)
        for (int j = 0; j < C; ++j)
        {
            EXPECT_EQ (model->gammas[(size_t) l][j], 2.0f * (float) (2 * C * l + j) + 0.5f);
            EXPECT_EQ (model->betas[(size_t) l][j], 2.0f * (float) (2 * C * l + C + j) + 0.5f);
        }

    EXPECT_EQ (model->filmParams[1], 2.5f);
}

// The skip sum takes each layer's activation before its residual add: with every later layer
// silent, the output is f0(x0) alone although the residual stream carries the projection.
TYPED_TEST (FiLMModelTest, SkipSumTakesActivationsBeforeTheResidual)
{
    using Model = typename TypeParam::Model;
    constexpr int C = TypeParam::channels;
    auto model = std::make_unique<Model>();

    Weights w = Weights::random (C, TypeParam::layers, 4);
    w.applyTo (*model);

    auto& stored = model->editWeights();
    for (int l = 1; l < TypeParam::layers; ++l)
    {
        stored.convWeights[(size_t) l].setZero();
        stored.convBiases[(size_t) l].setZero();
    }

    for (int r = 2 * C; r < Model::filmSize; ++r)
        stored.filmWeight[r] = stored.filmBias[r] = 0.0f;

    const auto x = chirp (500);
    const std::vector<float> c (x.size(), 0.4f);
    const auto features = runFeatures (*model, x, c, { 500 });

    for (size_t t = 0; t < x.size(); ++t)
        for (int o = 0; o < C; ++o)
        {
            double acc = w.bias[0][(size_t) o];
            for (int k = 0; k < 3; ++k)
            {
                const size_t back = (size_t) (2 - k);
                if (t >= back)
                    acc += (double) w.conv[0][(size_t) o][0][(size_t) k] * x[t - back]
                           + (double) w.conv[0][(size_t) o][1][(size_t) k] * c[t - back];
            }

            const double gamma = 0.4 * w.filmWeight[(size_t) o] + w.filmBias[(size_t) o];
            const double beta = 0.4 * w.filmWeight[(size_t) (o + C)] + w.filmBias[(size_t) (o + C)];
            ASSERT_NEAR (features[t * C + (size_t) o], std::tanh (acc * gamma + beta), 2e-6) << t << " " << o;
        }
}

// Stored tap 2 weighs the current row, tap 1 the row a dilation earlier, tap 0 two dilations
// earlier; the matrix row is tap position x input channels + input channel.
TYPED_TEST (FiLMModelTest, SetConvLayerPlacesTapsNewestFirst)
{
    using Model = typename TypeParam::Model;
    constexpr int C = TypeParam::channels;
    auto model = std::make_unique<Model>();
    Weights w = Weights::random (C, TypeParam::layers, 8);

    model->setConvLayer (0, w.conv[0], w.bias[0]);
    model->setConvLayer (1, w.conv[1], w.bias[1]);

    for (int o = 0; o < C; ++o)
    {
        const auto& k0 = w.conv[0][(size_t) o];
        const auto& m0 = model->weights().convWeights[0];
        EXPECT_EQ (m0 (0, o), k0[0][2]);
        EXPECT_EQ (m0 (1, o), k0[1][2]);
        EXPECT_EQ (m0 (2, o), k0[0][1]);
        EXPECT_EQ (m0 (3, o), k0[1][1]);
        EXPECT_EQ (m0 (4, o), k0[0][0]);
        EXPECT_EQ (m0 (5, o), k0[1][0]);

        for (int i = 0; i < C; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ (model->weights().convWeights[1] (k * C + i, o), w.conv[1][(size_t) o][(size_t) i][(size_t) (2 - k)]);

        EXPECT_EQ (model->weights().convBiases[1][o], w.bias[1][(size_t) o]);
    }
}

// A tensor that does not fit the model is refused before anything changes, so no setter reads
// or writes out of bounds.
TYPED_TEST (FiLMModelTest, SettersRefuseWrongShapes)
{
    using Model = typename TypeParam::Model;
    constexpr int C = TypeParam::channels;
    constexpr int L = TypeParam::layers;
    auto model = std::make_unique<Model>();
    const Weights w = Weights::random (C, L, 9);
    w.applyTo (*model);
    const auto layer1 = model->weights().convWeights[1];
    const auto projection = model->weights().resProjWeight;

    auto fewerOutputs = w.conv[1];
    fewerOutputs.pop_back();
    auto fewerInputs = w.conv[1];
    fewerInputs[3].pop_back();
    auto shortKernel = w.conv[1];
    shortKernel[0][0].pop_back();
    auto shortBias = w.bias[1];
    shortBias.pop_back();

    EXPECT_THROW (model->setConvLayer (L, w.conv[1], w.bias[1]), std::invalid_argument);
    EXPECT_THROW (model->setConvLayer (-1, w.conv[1], w.bias[1]), std::invalid_argument);
    EXPECT_THROW (model->setConvLayer (1, fewerOutputs, w.bias[1]), std::invalid_argument);
    EXPECT_THROW (model->setConvLayer (1, fewerInputs, w.bias[1]), std::invalid_argument);
    EXPECT_THROW (model->setConvLayer (1, shortKernel, w.bias[1]), std::invalid_argument);
    EXPECT_THROW (model->setConvLayer (1, w.conv[1], shortBias), std::invalid_argument);
    EXPECT_THROW (model->setConvLayer (0, w.conv[1], w.bias[1]), std::invalid_argument); // C inputs into layer 0
    EXPECT_THROW (model->setConvLayer (1, w.conv[0], w.bias[0]), std::invalid_argument); // 2 inputs into layer 1
    EXPECT_TRUE (model->weights().convWeights[1] == layer1);

    auto threeInputs = w.resProj;
    threeInputs[0].push_back ({ 1.0f });
    EXPECT_THROW (model->setResidualProjection (threeInputs, w.resBias), std::invalid_argument);
    EXPECT_THROW (model->setResidualProjection (w.resProj, shortBias), std::invalid_argument);
    EXPECT_TRUE (model->weights().resProjWeight == projection);
}

// Eigen's float tanh as the network uses it: inputs of magnitude 7.99881172 or more saturate to
// +-1 (the clamp of the fused multiply-add build), inputs below 0.0004 pass unchanged, the rest is
// within float precision of tanh.
TYPED_TEST (FiLMModelTest, ActivationIsTheClampedFastTanh)
{
    using Model = typename TypeParam::Model;
    constexpr int C = TypeParam::channels;
    auto model = std::make_unique<Model>();

    // Layer 0, output channel 0: pre-activation = the current sample, unit gamma, zero beta.
    Tensor3 conv0 ((size_t) C, std::vector<std::vector<float>> (2, std::vector<float> (3, 0.0f)));
    conv0[0][0][2] = 1.0f;
    model->setConvLayer (0, conv0, std::vector<float> ((size_t) C, 0.0f));
    for (int j = 0; j < C; ++j)
        model->editWeights().filmBias[j] = 1.0f;
    model->setConditioning (0.0f);

    const std::vector<float> inputs { 7.99881172f, -7.99881172f, 20.0f, -1e9f, 3.9e-4f, -1e-6f, 0.5f, -2.0f, 1.0f };
    std::vector<float> pairs;
    for (float v : inputs)
    {
        pairs.push_back (v);
        pairs.push_back (0.0f);
    }

    std::vector<float> features (inputs.size() * (size_t) C);
    model->forward (pairs.data(), features.data(), (int) inputs.size());

    auto out = [&] (size_t i) { return features[i * (size_t) C]; };
    EXPECT_FLOAT_EQ (out (0), 1.0f);
    EXPECT_FLOAT_EQ (out (1), -1.0f);
    EXPECT_EQ (out (2), out (0));
    EXPECT_EQ (out (3), out (1));
    EXPECT_EQ (out (4), 3.9e-4f);
    EXPECT_EQ (out (5), -1e-6f);

    for (size_t i = 6; i < inputs.size(); ++i)
        EXPECT_NEAR (out (i), std::tanh (inputs[i]), 1e-6);
}

// The work memory is fixed at construction: it does not grow with the block size or the layers'
// product with it (a tap matrix per layer and block-sized work matrices would).
TYPED_TEST (FiLMModelTest, WorkMemoryIsBoundedByTheReceptiveField)
{
    using Model = typename TypeParam::Model;
    constexpr int C = TypeParam::channels;
    auto model = std::make_unique<Model>();
    const size_t before = model->heapBytes();

    model->prepare (4 * 4096);
    EXPECT_EQ (model->heapBytes(), before);

    // Each layer holds its history and the room behind it: a sub-block, or a few histories for
    // the long dilations.
    size_t historyRows = 0;
    for (int l = 0; l < TypeParam::layers; ++l)
    {
        const int h = model->historyLengths[(size_t) l];
        EXPECT_LE (Model::roomRows (h), std::max (Model::maxSubBlock, 4 * h));
        historyRows += (size_t) (h + Model::roomRows (h));
    }

    EXPECT_LE (before, (historyRows + (size_t) Model::maxSubBlock) * (size_t) C * sizeof (float));
}
