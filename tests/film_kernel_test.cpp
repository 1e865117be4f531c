#include "models/Avx512FiLMKernels.h"
#include "models/FiLMEngine.h"
#include "models/FiLMHiddenLayerKernel.h"
#include "plugin/CpuFeatures.h"

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// The AVX-512 hidden-layer kernels called directly, against a plain scalar statement of their
// arithmetic: per row and channel, fused multiply-adds from zero over taps then inputs, bias, gamma
// and beta each rounded on its own, Eigen's fast tanh; the activation added onto the skip sum and,
// with the residual, written to the next layer. The cases reach every dilation the networks use,
// row counts on and off the kernels' 16- and 32-row blocks and past one pass of 256 rows, the last
// layer (no next rows), and inputs that hold exact zeros, subnormals and large values.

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
