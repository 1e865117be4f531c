#pragma once

#include "tests/LstmTestSupport.h"

#include "models/ModelBankTable.h"
#include "plugin/CpuFeatures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

// Shared by the model bank tests: the two builds, an instance that cleans up after itself, hand-made
// weights for every LSTM set, and the processor's own units to compare against.
namespace banktest
{
    enum class Build { baseline, avx512 };

    inline std::string nameOf (Build build) { return build == Build::baseline ? "Baseline" : "Avx512"; }

    inline std::string buildName (const testing::TestParamInfo<Build>& info) { return nameOf (info.param); }

    // Skips the calling test, visibly, when this machine cannot run the build.
    #define SKIP_UNLESS_BUILD_RUNS(build)                                                                  \
        if ((build) == banktest::Build::avx512 && ! isAvx512Available())                                   \
            GTEST_SKIP() << "this CPU (or its operating system) lacks AVX-512F/BW: the AVX-512 build of "  \
                            "the model bank cannot run here"

    struct Tables
    {
        ModelBankTable table {};
        ModelBankExtensionTable extensions {};
    };

    inline Tables tablesOf (Build build)
    {
        Tables t;
        if (build == Build::baseline)
        {
            fillModelBankTable (t.table);
            fillModelBankExtensions (t.extensions);
        }
        else
        {
            avx512::fillModelBankTable (t.table);
            avx512::fillModelBankExtensions (t.extensions);
        }
        return t;
    }

    // One instance of a build, destroyed with this object.
    struct Bank
    {
        explicit Bank (Build b) : build (b), tables (tablesOf (b)), instance (tables.table.create()) {}
        ~Bank() { tables.table.destroy (instance); }
        Bank (const Bank&) = delete;
        Bank& operator= (const Bank&) = delete;

        const ModelBankTable& t() const { return tables.table; }
        const ModelBankExtensionTable& x() const { return tables.extensions; }

        Build build;
        Tables tables;
        NeuralModelBank* instance;
    };

    //----------------------------------------------------------------------------------------------
    // The nine LSTM sets, in run-slot order.
    constexpr int setCount = bankLstmSetCount;
    constexpr int hiddenSizes[setCount] = { 32, 64, 96, 32, 32, 64, 64, 96, 96 };
    constexpr bool isTubeSet (int set) { return set <= bankTubeLstm96; }
    constexpr bool isModelB (int set) { return ! isTubeSet (set) && (set - bankTransformerALstm32) % 2 == 1; }
    inline const char* setName (int set)
    {
        static const char* names[setCount] = { "tube 32", "tube 64", "tube 96", "A 32", "B 32", "A 64", "B 64", "A 96", "B 96" };
        return names[set];
    }

    using RunSlot = float (*) (NeuralModelBank*, int, const float*);

    inline std::array<RunSlot, setCount> runSlots (const ModelBankTable& t)
    {
        return { t.processTubeLstm32, t.processTubeLstm64, t.processTubeLstm96,
                 t.processTransformerALstm32, t.processTransformerBLstm32,
                 t.processTransformerALstm64, t.processTransformerBLstm64,
                 t.processTransformerALstm96, t.processTransformerBLstm96 };
    }

    // Calls f with each set as a compile-time constant.
    template <class F>
    void forEachSet (F&& f)
    {
        f (std::integral_constant<int, 0>()); f (std::integral_constant<int, 1>()); f (std::integral_constant<int, 2>());
        f (std::integral_constant<int, 3>()); f (std::integral_constant<int, 4>()); f (std::integral_constant<int, 5>());
        f (std::integral_constant<int, 6>()); f (std::integral_constant<int, 7>()); f (std::integral_constant<int, 8>());
    }

    //----------------------------------------------------------------------------------------------
    struct SetWeights
    {
        LstmWeights weights;
        LinearWeights linear;
        nlohmann::json document;
    };

    // Weights large enough that the gates move over their whole range.
    inline SetWeights weightsFor (int hiddenSize, unsigned seed, float scale = 1.5f)
    {
        lstmtest::DocumentOptions options;
        options.hiddenSize = hiddenSize;
        options.seed = seed;
        options.scale = scale;
        SetWeights w;
        w.document = lstmtest::makeLstmDocument (options);
        EXPECT_TRUE (readLstmWeightsFor (w.document, hiddenSize, w.weights, w.linear));
        return w;
    }

    // Every network of a bank, each with its own weights (seeded by hidden size and network).
    struct AllWeights
    {
        explicit AllWeights (unsigned seed = 500)
        {
            for (int n = 0; n < 3; ++n)
            {
                size32[n] = weightsFor (32, seed + 10 + (unsigned) n);
                size64[n] = weightsFor (64, seed + 20 + (unsigned) n);
                size96[n] = weightsFor (96, seed + 30 + (unsigned) n);
            }
        }

        // The weights of a set: network 0 tube, 1 A, 2 B.
        const SetWeights& of (int set) const
        {
            const int network = isTubeSet (set) ? 0 : (isModelB (set) ? 2 : 1);
            const int h = hiddenSizes[set];
            return h == 32 ? size32[network] : (h == 64 ? size64[network] : size96[network]);
        }

        SetWeights size32[3], size64[3], size96[3];
    };

    // Loads the tube and transformer sets of one hidden size (32, 64 or 96) through slots 14-19.
    inline void loadSize (const Bank& bank, const AllWeights& w, int hiddenSize)
    {
        const auto& t = bank.t();
        const auto* ws = hiddenSize == 32 ? w.size32 : (hiddenSize == 64 ? w.size64 : w.size96);
        auto tube = hiddenSize == 32 ? t.setTubeLstm32 : (hiddenSize == 64 ? t.setTubeLstm64 : t.setTubeLstm96);
        auto transformer = hiddenSize == 32 ? t.setTransformerLstm32
                                            : (hiddenSize == 64 ? t.setTransformerLstm64 : t.setTransformerLstm96);
        EXPECT_TRUE (tube (bank.instance, ws[0].weights, ws[0].linear, 0.79f, true));
        EXPECT_TRUE (transformer (bank.instance, ws[1].weights, ws[1].linear, 1.02f, true, ws[2].weights, ws[2].linear, 1.35f, false));
    }

    inline void loadAll (const Bank& bank, const AllWeights& w)
    {
        for (int h : { 32, 64, 96 })
            loadSize (bank, w, h);
    }

    // The processor's own pair of units for a set, loaded with the same weights.
    template <int Set>
    auto ownPair (const AllWeights& w)
    {
        constexpr int H = hiddenSizes[Set];
        auto pair = lstmtest::makePair<H>();
        for (size_t ch = 0; ch < 2; ++ch)
            applyLstmWeights (pair[ch], w.of (Set).weights, w.of (Set).linear);
        return pair;
    }

    //----------------------------------------------------------------------------------------------
    inline uint32_t bitsOf (float v)
    {
        uint32_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    }

    // A stereo excitation in the networks' normalised units: two different chirps with a level ramp,
    // a conditioning ramp, and now and then a sample so large that gates saturate (pre-activations far
    // beyond the exponential's +-88.38 limits) or a non-finite one.
    struct Excitation
    {
        std::vector<float> input[2];
        std::vector<float> condition;
    };

    inline Excitation excitation (int n)
    {
        const auto a = lstmtest::chirp (n);
        Excitation e;
        e.condition = a.condition;
        e.input[0] = a.input;
        e.input[1].resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            e.input[1][(size_t) i] = -0.7f * a.input[(size_t) (n - 1 - i)];

        for (int i = 97; i + 1 < n; i += 401)
        {
            e.input[0][(size_t) i] = i % 2 ? 3000.0f : -3000.0f;
            e.input[1][(size_t) i + 1] = i % 3 ? -2500.0f : 2500.0f;
        }
        e.input[0][(size_t) n / 2] = std::numeric_limits<float>::quiet_NaN();
        e.input[1][(size_t) n / 3] = std::numeric_limits<float>::infinity();
        return e;
    }

    // An 8-float input batch with junk beyond the two lanes the step reads.
    struct InputBatch
    {
        InputBatch (float x, float c)
        {
            for (int n = 0; n < 8; ++n)
                lanes[n] = 1.0e6f * (float) (n + 1);
            lanes[0] = x;
            lanes[1] = c;
        }
        alignas (32) float lanes[8];
    };
}
