#include "models/Avx512FiLMKernels.h"
#include "models/FiLMEngine.h"
#include "models/FiLMHiddenLayerKernel.h"
#include "plugin/CpuFeatures.h"
#include "tests/FiLMTestSupport.h"

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// The AVX-512 layer kernels called directly, against a plain scalar statement of their arithmetic:
// per row and channel, the convolution's multiply-adds in their order, bias, gamma and beta each
// rounded on its own, Eigen's fast tanh; the activation added onto the skip sum and, with the
// residual, written to the next layer. The cases reach every dilation the networks use, row counts
// on and off the kernels' 16- and 48-row blocks and past one pass of 256 rows, the last layer (no
// next rows), and inputs that hold exact zeros, subnormals and large values. Then whole networks
// with the kernels against the models' own code.

namespace
{
    float fastTanh (float v)
    {
        using Packet = Eigen::internal::packet_traits<float>::type;
        float out[Eigen::internal::packet_traits<float>::size];
        Eigen::internal::pstoreu (out, Eigen::internal::ptanh (Eigen::internal::pset1<Packet> (v)));
        return out[0];
    }

    struct LayerCase
    {
        int channels, rows, dilation;
        bool last;
    };

    // One layer's data with guard zones: history rows before the input, spare floats after every
    // output, so that a kernel reading or writing outside its rows shows.
    struct LayerData
    {
        static constexpr int guard = 64;

        int channels, rows, dilation;
        std::vector<float> weights, bias, gamma, beta, input, next, skip;

        LayerData (const LayerCase& c, unsigned seed)
            : channels (c.channels), rows (c.rows), dilation (c.dilation)
        {
            std::mt19937 rng (seed);
            auto uniform = [&rng] (float bound) { return std::uniform_real_distribution<float> (-bound, bound) (rng); };
            const auto n = (size_t) channels;

            weights.resize (3 * n * n);
            for (auto& w : weights)
                w = uniform (0.6f);
            for (auto* v : { &bias, &gamma, &beta })
                v->resize (n);
            for (size_t o = 0; o < n; ++o)
            {
                bias[o] = uniform (0.2f);
                gamma[o] = 1.0f + uniform (0.5f);
                beta[o] = uniform (0.3f);
            }

            input.resize ((size_t) (guard + 2 * dilation + rows) * n + guard * n);
            for (auto& x : input)
                x = uniform (1.5f);
            // Values that take other paths through the activation: exact zeros (tanh's small-input
            // branch), a subnormal, and values past the clamp.
            input[(size_t) (guard + 2 * dilation) * n] = 0.0f;
            if (rows > 3)
            {
                input[(size_t) (guard + 2 * dilation + 1) * n + 1] = 1.0e-39f;
                input[(size_t) (guard + 2 * dilation + 2) * n] = 40.0f;
                input[(size_t) (guard + 2 * dilation + 3) * n + 2] = -40.0f;
            }

            next.assign ((size_t) (rows + guard) * n, 7.0f);
            skip.resize ((size_t) (rows + guard) * n);
            for (auto& s : skip)
                s = uniform (2.0f);
        }

        const float* firstRow() const { return input.data() + (size_t) (guard + 2 * dilation) * (size_t) channels; }

        FiLMHiddenLayerArgs args (bool last)
        {
            return { weights.data(), bias.data(), gamma.data(), beta.data(), firstRow(), last ? nullptr : next.data(),
                     skip.data(), rows, dilation };
        }

        // The arithmetic every implementation shares, one value at a time.
        void runReference (bool last)
        {
            const int n = channels;
            const float* x = firstRow();
            for (int r = 0; r < rows; ++r)
                for (int o = 0; o < n; ++o)
                {
                    float conv = 0.0f;
                    for (int k = 0; k < 3; ++k)
                        for (int i = 0; i < n; ++i)
                            conv = std::fma (x[(r - k * dilation) * n + i], weights[(size_t) ((k * n + i) * n + o)], conv);

                    const float biased = conv + bias[(size_t) o];
                    const float scaled = biased * gamma[(size_t) o];
                    const float a = fastTanh (scaled + beta[(size_t) o]);
                    skip[(size_t) (r * n + o)] += a;
                    if (! last)
                        next[(size_t) (r * n + o)] = a + x[r * n + o];
                }
        }
    };

    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }
}

TEST (FiLMKernels, Avx512HiddenLayersEqualTheScalarArithmeticBitForBit)
{
    if (! isAvx512Available())
        GTEST_SKIP() << "this CPU lacks AVX-512F/BW";

    std::vector<LayerCase> cases;
    for (int channels : { 8, 16, 24 })
    {
        for (int dilation : { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 })
            for (int rows : { 1, 17, 256 })
                cases.push_back ({ channels, rows, dilation, false });

        for (int rows : { 2, 3, 15, 16, 31, 32, 33, 47, 48, 255, 257, 300, 600 })
        {
            cases.push_back ({ channels, rows, 1, false });
            cases.push_back ({ channels, rows, 512, rows % 2 == 1 });
        }
        cases.push_back ({ channels, 100, 64, true });
    }

    unsigned seed = 1;
    for (const auto& c : cases)
    {
        LayerData expected (c, seed), actual (c, seed);
        ++seed;

        const auto kernel = avx512::filmHiddenLayerKernel (c.channels);
        ASSERT_NE (kernel, nullptr) << c.channels;
        {
            // Subnormals flushed, as the engine runs the networks.
            const filmengine::ScopedFlushDenormals flush;
            expected.runReference (c.last);
            kernel (actual.args (c.last));
        }

        const auto where = ::testing::Message() << c.channels << " channels, " << c.rows << " rows, dilation "
                                                << c.dilation << (c.last ? ", last layer" : "");
        EXPECT_TRUE (sameBits (expected.skip, actual.skip)) << where;
        EXPECT_TRUE (sameBits (expected.next, actual.next)) << where;
        EXPECT_TRUE (sameBits (expected.input, actual.input)) << where;
    }
}

//==================================================================================================
namespace
{
    struct InputLayerData
    {
        static constexpr int guard = 64;

        int channels, rows, dilation;
        std::vector<float> weights, bias, gamma, beta, projection, projectionBias, input, next, skip;

        InputLayerData (int channelCount, int rowCount, int d, unsigned seed)
            : channels (channelCount), rows (rowCount), dilation (d)
        {
            std::mt19937 rng (seed);
            auto uniform = [&rng] (float bound) { return std::uniform_real_distribution<float> (-bound, bound) (rng); };
            auto fill = [&] (std::vector<float>& v, size_t n, float centre, float bound)
            {
                v.resize (n);
                for (auto& x : v)
                    x = centre + uniform (bound);
            };

            const auto n = (size_t) channels;
            fill (weights, 6 * n, 0.0f, 0.8f);
            fill (bias, n, 0.0f, 0.2f);
            fill (gamma, n, 1.0f, 0.5f);
            fill (beta, n, 0.0f, 0.3f);
            fill (projection, 2 * n, 0.0f, 0.7f);
            fill (projectionBias, n, 0.0f, 0.1f);
            // Pairs of (sample, conditioning value); past the rows NaNs, which must reach no stored value.
            fill (input, (size_t) (2 * (guard + 2 * dilation + rows + guard)), 0.0f, 1.2f);
            for (int r = 0; r < guard + 2 * dilation + rows; ++r)
                input[(size_t) (2 * r + 1)] = 0.45f;
            for (size_t i = (size_t) (2 * (guard + 2 * dilation + rows)); i < input.size(); ++i)
                input[i] = std::numeric_limits<float>::quiet_NaN();
            input[(size_t) (2 * (guard + 2 * dilation))] = 0.0f;

            next.assign ((size_t) (rows + guard) * n, 7.0f);
            fill (skip, (size_t) (rows + guard) * n, 0.0f, 2.0f);
        }

        const float* firstRow() const { return input.data() + 2 * (guard + 2 * dilation); }

        FiLMInputLayerArgs args (bool last)
        {
            return { weights.data(), bias.data(), gamma.data(), beta.data(), projection.data(), projectionBias.data(),
                     firstRow(), last ? nullptr : next.data(), skip.data(), rows, dilation };
        }

        void runReference (bool last)
        {
            const int n = channels;
            const float* x = firstRow();
            for (int r = 0; r < rows; ++r)
            {
                const float t[6] = { x[2 * r], x[2 * r + 1], x[2 * (r - dilation)], x[2 * (r - dilation) + 1],
                                     x[2 * (r - 2 * dilation)], x[2 * (r - 2 * dilation) + 1] };
                for (int o = 0; o < n; ++o)
                {
                    float conv = t[0] * weights[(size_t) o];
                    for (int k = 1; k < 6; ++k)
                        conv = std::fma (t[k], weights[(size_t) (k * n + o)], conv);

                    const float biased = conv + bias[(size_t) o];
                    const float scaled = biased * gamma[(size_t) o];
                    const float a = fastTanh (scaled + beta[(size_t) o]);
                    skip[(size_t) (r * n + o)] += a;

                    if (! last)
                    {
                        const float fromSample = t[0] * projection[(size_t) o];
                        const float fromConditioning = t[1] * projection[(size_t) (n + o)];
                        const float projected = (fromSample + fromConditioning) + projectionBias[(size_t) o];
                        next[(size_t) (r * n + o)] = a + projected;
                    }
                }
            }
        }
    };
}

// Row counts around the 8-channel kernel's 16-row blocks and the 24-channel kernel's row pairs.
TEST (FiLMKernels, Avx512InputLayersEqualTheScalarArithmeticBitForBit)
{
    if (! isAvx512Available())
        GTEST_SKIP() << "this CPU lacks AVX-512F/BW";

    EXPECT_EQ (avx512::filmInputLayerKernel (12), nullptr);

    unsigned seed = 100;
    for (int channels : { 8, 16, 24 })
    {
        const auto kernel = avx512::filmInputLayerKernel (channels);
        ASSERT_NE (kernel, nullptr) << channels;

        for (int dilation : { 1, 2, 8 })
            for (int rows : { 1, 2, 3, 7, 8, 9, 15, 16, 17, 33, 256, 300 })
                for (bool last : { false, true })
                {
                    InputLayerData expected (channels, rows, dilation, seed), actual (channels, rows, dilation, seed);
                    ++seed;
                    {
                        const filmengine::ScopedFlushDenormals flush;
                        expected.runReference (last);
                        kernel (actual.args (last));
                    }

                    const auto where = ::testing::Message() << channels << " channels, " << rows << " rows, dilation "
                                                            << dilation << (last ? ", last layer" : "");
                    EXPECT_TRUE (sameBits (expected.skip, actual.skip)) << where;
                    EXPECT_TRUE (sameBits (expected.next, actual.next)) << where;
                }
    }
}

// Whole networks as the chain runs them: blocks of many lengths (single samples, odd lengths, past
// a sub-block), starting at rest, switching between transformer models A and B, and a reset in the
// middle; both ways the same samples.
TEST (FiLMKernels, NetworksWithEveryAvx512KernelEqualTheirOwnCode)
{
    if (! isAvx512Available())
        GTEST_SKIP() << "this CPU lacks AVX-512F/BW";

    auto check = [] (auto own, auto wide)
    {
        constexpr int C = std::remove_reference_t<decltype (*own)>::channels;
        constexpr int L = std::remove_reference_t<decltype (*own)>::layers;
        const auto tube = filmtest::Weights::random (C, L, 81).document (true, 0.8f);
        const auto a = filmtest::Weights::random (C, L, 82).document (true, 1.0f);
        const auto b = filmtest::Weights::random (C, L, 83).document (true, 1.3f);
        for (auto* set : { own.get(), wide.get() })
        {
            ASSERT_TRUE (loadTubeFiLMDocument (*set, tube));
            ASSERT_TRUE (loadTransformerFiLMDocuments (*set, a, b));
            prepareFiLMVariantSet (*set, 1024);
            restFiLMVariantSet (*set);
        }
        setFiLMHiddenLayerKernel (*wide, avx512::filmHiddenLayerKernel (C));
        setFiLMInputLayerKernel (*wide, avx512::filmInputLayerKernel (C));

        const auto left = filmtest::chirp (9000, 91), right = filmtest::chirp (9000, 92);
        size_t done = 0;
        int step = 0;
        for (int len : { 1, 1, 5, 16, 17, 47, 48, 49, 255, 256, 257, 1024, 3, 700, 1000 })
        {
            if (step++ == 9)
                for (auto* set : { own.get(), wide.get() })
                    restFiLMVariantSet (*set);

            const float* channels[2] = { left.data() + done, right.data() + done };
            for (auto* set : { own.get(), wide.get() })
            {
                runTubeFiLM (*set, channels, len, 2, 1.2589254f, 0.3f + 0.01f * (float) step);
                runTransformerFiLM (*set, channels, len, 2, 1.0f, 0.8f, len % 2 == 1);
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_TRUE (std::equal (own->tubeOutput[ch].begin(), own->tubeOutput[ch].begin() + len,
                                         wide->tubeOutput[ch].begin()))
                    << C << " channels, tube, block of " << len << ", channel " << ch;
                EXPECT_TRUE (std::equal (own->transformerOutput[ch].begin(), own->transformerOutput[ch].begin() + len,
                                         wide->transformerOutput[ch].begin()))
                    << C << " channels, transformer, block of " << len << ", channel " << ch;
            }
            done += (size_t) len;
        }
    };

    check (std::make_unique<FiLMVariantSet<8, 10>>(), std::make_unique<FiLMVariantSet<8, 10>>());
    check (std::make_unique<FiLMVariantSet<16, 10>>(), std::make_unique<FiLMVariantSet<16, 10>>());
    check (std::make_unique<FiLMVariantSet<24, 20>>(), std::make_unique<FiLMVariantSet<24, 20>>());
}

//==================================================================================================
namespace
{
    // Runs a model over x in blocks of the given lengths (repeated), the conditioning moving on with
    // every block, and returns every step's features. The model returns to rest at the first block
    // starting at or past restAt, and to silence at the first one past resetAt.
    template <int C, int L>
    std::vector<float> streamFeatures (FiLMHybridModel<C, L>& model, const std::vector<float>& x,
                                       const std::vector<int>& lengths, size_t restAt, size_t resetAt)
    {
        std::vector<float> features (x.size() * (size_t) C), pairs;
        bool rested = false, reset = false;
        size_t done = 0;

        for (size_t b = 0; done < x.size(); ++b)
        {
            if (! rested && done >= restAt)
            {
                model.resetToRest();
                rested = true;
            }
            if (! reset && done >= resetAt)
            {
                model.resetHistory();
                reset = true;
            }

            const auto n = std::min ((size_t) lengths[b % lengths.size()], x.size() - done);
            const float conditioning = 0.2f + 0.6f * (float) done / (float) x.size();
            pairs.resize (2 * n);
            for (size_t i = 0; i < n; ++i)
            {
                pairs[2 * i] = x[done + i];
                pairs[2 * i + 1] = conditioning;
            }

            model.setConditioning (conditioning);
            {
                const filmengine::ScopedFlushDenormals flush;
                model.forward (pairs.data(), features.data() + done * (size_t) C, (int) n);
            }
            done += n;
        }

        return features;
    }
}

// Streams long enough to move every layer's history to the front of its window several times
// (dilations up to 512), cut into single steps, odd lengths and long blocks, with a return to rest
// and a reset on the way: the kernels give the models' own features bit for bit throughout.
TEST (FiLMKernels, Avx512KernelsKeepTheStreamAcrossHistoryMoves)
{
    if (! isAvx512Available())
        GTEST_SKIP() << "this CPU lacks AVX-512F/BW";

    auto check = [] (auto own, auto wide)
    {
        using Model = std::remove_reference_t<decltype (*own)>;
        constexpr int C = Model::channels;
        const auto weights = filmtest::Weights::random (C, Model::layers, 61);
        weights.applyTo (*own);
        weights.applyTo (*wide);
        wide->setHiddenLayerKernel (avx512::filmHiddenLayerKernel (C));
        wide->setInputLayerKernel (avx512::filmInputLayerKernel (C));

        const size_t n = (size_t) (6 * (Model::roomRows (1024) + 1024) + 500);
        const auto x = filmtest::chirp (n, 7);

        for (const auto& lengths : std::vector<std::vector<int>> { { 1 }, { 37 }, { 4096 }, { 255, 257, 1 } })
        {
            own->resetHistory();
            wide->resetHistory();
            const auto expected = streamFeatures (*own, x, lengths, n / 3, 2 * n / 3);
            const auto actual = streamFeatures (*wide, x, lengths, n / 3, 2 * n / 3);

            const auto mismatch = std::mismatch (expected.begin(), expected.end(), actual.begin());
            EXPECT_TRUE (mismatch.first == expected.end())
                << C << " channels, first block length " << lengths[0] << ": first difference at step "
                << (mismatch.first - expected.begin()) / C;
        }
    };

    check (std::make_unique<FiLMHybridModel<8, 10>>(), std::make_unique<FiLMHybridModel<8, 10>>());
    check (std::make_unique<FiLMHybridModel<16, 10>>(), std::make_unique<FiLMHybridModel<16, 10>>());
    check (std::make_unique<FiLMHybridModel<24, 20>>(), std::make_unique<FiLMHybridModel<24, 20>>());
}

//==================================================================================================
// What the kernels receive: every layer's weights start on a cache line, and at the start of a
// block after a reset so do every layer's rows and the skip sums; with 16 channels (a row is a
// cache line) the rows stay on cache lines whatever the block lengths. The kernels here only
// record their arguments, so this runs on any CPU.
namespace
{
    struct SeenPointers
    {
        std::vector<const void*> always, firstBlock, sixteenChannels;
        bool inFirstBlock = false;
        int channels = 0;

        void see (std::initializer_list<const void*> weights, std::initializer_list<const void*> rows)
        {
            always.insert (always.end(), weights);
            if (inFirstBlock)
                firstBlock.insert (firstBlock.end(), rows);
            if (channels == 16)
                sixteenChannels.insert (sixteenChannels.end(), rows);
        }

        static bool onCacheLine (const void* p) { return p == nullptr || reinterpret_cast<std::uintptr_t> (p) % 64 == 0; }
    };

    SeenPointers seen;

    void recordHiddenLayer (const FiLMHiddenLayerArgs& a) noexcept
    {
        // Per-channel vectors of 8 or 24 floats do not fill whole lines; only the first is aligned.
        const bool wholeLines = seen.channels % 16 == 0;
        seen.see ({ a.weights, wholeLines ? a.bias : nullptr, wholeLines ? a.gamma : nullptr, wholeLines ? a.beta : nullptr },
                  { a.input, a.next, a.skip });
    }

    void recordInputLayer (const FiLMInputLayerArgs& a) noexcept
    {
        // The first layer's rows are pairs; only what it writes is checked.
        seen.see ({ a.weights, a.bias, a.gamma, a.beta, a.projection, a.projectionBias }, { a.next, a.skip });
    }
}

TEST (FiLMKernels, KernelsReceiveCacheLineAlignedData)
{
    auto check = [] (auto set)
    {
        using Set = std::remove_reference_t<decltype (*set)>;
        constexpr int C = Set::channels;
        ASSERT_TRUE (loadTubeFiLMDocument (*set, filmtest::Weights::random (C, Set::layers, 71).document()));
        prepareFiLMVariantSet (*set, 2048);
        setFiLMHiddenLayerKernel (*set, &recordHiddenLayer);
        setFiLMInputLayerKernel (*set, &recordInputLayer);

        seen = SeenPointers {};
        seen.channels = C;
        const auto left = filmtest::chirp (6000, 1), right = filmtest::chirp (6000, 2);
        size_t done = 0;
        for (int len : { 300, 1, 37, 256, 2048, 5, 1000 })
        {
            seen.inFirstBlock = done == 0;
            const float* channels[2] = { left.data() + done, right.data() + done };
            runTubeFiLM (*set, channels, len, 2, 1.0f, 0.5f);
            done += (size_t) len;
        }

        EXPECT_FALSE (seen.always.empty());
        EXPECT_FALSE (seen.firstBlock.empty());
        for (const auto* list : { &seen.always, &seen.firstBlock, &seen.sixteenChannels })
            EXPECT_TRUE (std::all_of (list->begin(), list->end(), &SeenPointers::onCacheLine)) << C << " channels";
    };

    check (std::make_unique<FiLMVariantSet<8, 10>>());
    check (std::make_unique<FiLMVariantSet<16, 10>>());
    check (std::make_unique<FiLMVariantSet<24, 20>>());
}
