#include "tests/ModelBankTestSupport.h"
#include "tests/ScopedEnvironment.h"
#include "tests/TestSupport.h"

#include "models/Avx512LstmUnit.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The two builds of the model bank side by side: the AVX-512 build's activation functions against
// xsimd's, its step's reading of the input, and which build a processor takes.
using namespace banktest;

namespace
{
    using Batch = lstmkernel::Batch;

    // xsimd's own results, 8 lanes at a time, as the baseline step computes them.
    std::vector<float> xsimdActivation (int function, const std::vector<float>& input)
    {
        std::vector<float> out (input.size());
        for (size_t i = 0; i < input.size(); i += 8)
        {
            alignas (32) float lanes[8] {};
            for (size_t n = 0; n < 8 && i + n < input.size(); ++n)
                lanes[n] = input[i + n];
            const Batch v = Batch::load_aligned (lanes);
            const Batch r = function == 0 ? xsimd::exp (v) : (function == 1 ? lstmkernel::sigmoid (v) : xsimd::tanh (v));
            r.store_aligned (lanes);
            for (size_t n = 0; n < 8 && i + n < input.size(); ++n)
                out[i + n] = lanes[n];
        }
        return out;
    }

    // Arguments over the whole float range (every 4099th bit pattern of each sign) and the edges the
    // algorithms switch at: exp's +-88.3762626647949 limits, tanh's 0.625, zeros, infinities.
    std::vector<float> activationArguments()
    {
        std::vector<float> values;
        for (uint64_t bits = 0; bits < 0x7f800000u; bits += 4099)
        {
            float v;
            const auto b = (uint32_t) bits;
            std::memcpy (&v, &b, sizeof v);
            values.push_back (v);
            values.push_back (-v);
        }

        for (float edge : { 88.3762626647949f, 0.625f, 44.0f, 1.0e-7f })
        {
            float below = edge, above = edge;
            for (int n = 0; n < 40; ++n)
            {
                for (float v : { below, above })
                {
                    values.push_back (v);
                    values.push_back (-v);
                }
                below = std::nextafter (below, 0.0f);
                above = std::nextafter (above, 1000.0f);
            }
        }

        for (float v : { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max() })
            values.push_back (v);
        return values;
    }
}

TEST (ModelBankAvx512, ActivationFunctionsEqualXsimdsBitForBit)
{
    SKIP_UNLESS_BUILD_RUNS (Build::avx512);

    const auto input = activationArguments();
    const char* names[] = { "exp", "sigmoid", "tanh" };

    for (int function = 0; function < 3; ++function)
    {
        std::vector<float> wide (input.size());
        avx512::activationsForTesting (function, input.data(), wide.data(), (int) input.size());
        const auto expected = xsimdActivation (function, input);

        size_t mismatches = 0, first = 0;
        for (size_t i = 0; i < input.size(); ++i)
            if (bitsOf (wide[i]) != bitsOf (expected[i]) && mismatches++ == 0)
                first = i;
        EXPECT_EQ (mismatches, 0u) << names[function] << " of " << input.size() << " arguments; first: f("
                                   << input[first] << ") = " << wide[first] << ", xsimd " << expected[first];
    }

    // NaN stays NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float out = 0.0f;
    for (int function = 0; function < 3; ++function)
    {
        avx512::activationsForTesting (function, &nan, &out, 1);
        EXPECT_TRUE (std::isnan (out)) << names[function];
    }
}

// The AVX-512 step reads the sample and the conditioning value and nothing after them (an
// over-read would show under AddressSanitizer), and junk there changes nothing in either build.
TEST (ModelBankAvx512, TheStepReadsOnlyTheFirstTwoInputValues)
{
    SKIP_UNLESS_BUILD_RUNS (Build::avx512);

    const AllWeights w;
    const Bank wide (Build::avx512), baseline (Build::baseline);
    loadAll (wide, w);
    loadAll (baseline, w);

    const auto wideSlots = runSlots (wide.t());
    const auto baselineSlots = runSlots (baseline.t());
    const auto e = excitation (300);

    for (int set = 0; set < setCount; ++set)
        for (int i = 0; i < 300; ++i)
        {
            auto twoValues = std::make_unique<float[]> (2);
            twoValues[0] = e.input[0][(size_t) i];
            twoValues[1] = e.condition[(size_t) i];
            const float y = wideSlots[(size_t) set] (wide.instance, 0, twoValues.get());
            ASSERT_EQ (bitsOf (y), bitsOf (baselineSlots[(size_t) set] (baseline.instance, 0, InputBatch (twoValues[0], twoValues[1]).lanes)))
                << setName (set) << " sample " << i;
        }
}

namespace
{
    struct ForcedBank
    {
        ForcedBank (bool baseline)
        {
            MeridaneProcessor::forceCompatibleModeForTesting (false);
            MeridaneProcessor::forceBaselineModelBankForTesting (baseline);
        }
        ~ForcedBank()
        {
            MeridaneProcessor::forceBaselineModelBankForTesting (false);
            MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);
        }
    };
}

// A processor takes the AVX-512 build where the CPU has it, unless a test forces the baseline; the
// bank instance it creates is loaded with every set the processor itself loaded.
TEST (ModelBankBuilds, AProcessorTakesTheBuildItsCpuCanRun)
{
    const auto baselineTable = tablesOf (Build::baseline).table;

    for (bool forceBaseline : { false, true })
    {
        ForcedBank forced (forceBaseline);
        auto processor = makeProcessor();
        ASSERT_NE (processor->models.bankInstance, nullptr);

        const bool expectWide = isAvx512Available() && ! forceBaseline;
        const auto expected = expectWide ? tablesOf (Build::avx512).table : baselineTable;
        EXPECT_EQ (processor->models.bankTable.processTubeLstm96, expected.processTubeLstm96) << "baseline forced: " << forceBaseline;
        EXPECT_EQ (processor->models.bankTable.create, expected.create);

        const auto& t = processor->models.bankTable;
        auto* bank = processor->models.bankInstance;
        EXPECT_EQ (t.getTubeLstm32Info (bank).loaded, processor->models.tubeLstm32Info.loaded);
        EXPECT_EQ (t.getTubeLstm96Info (bank).loaded, processor->models.tubeLstm96Info.loaded);
        EXPECT_EQ (t.getTransformerLstm64Info (bank).loaded, processor->models.transformerLstm64Info.loaded);
        EXPECT_EQ (t.isTubeFiLMLoaded (bank, 1), processor->models.filmSet24x20.tubeLoaded);
        EXPECT_EQ (t.isTransformerFiLMLoaded (bank, 2), processor->models.filmSet8x10.transformerLoaded);
        EXPECT_EQ (t.getTransformerLstmNormFactor (bank, 96, true), processor->models.transformerLstm96Info.normFactorB);
    }

    if (! isAvx512Available())
        GTEST_SKIP() << "this CPU (or its operating system) lacks AVX-512F/BW: only the baseline build was seen";
}

// MERIDANE_NO_AVX512=1 makes a processor behave as on a machine without AVX-512: the baseline
// bank, and the FiLM networks on their own hidden layers.
TEST (ModelBankBuilds, TheEnvironmentCanRuleTheAvx512BuildOut)
{
    const ScopedEnvironment off ("MERIDANE_NO_AVX512", "1");
    EXPECT_FALSE (isAvx512Available());

    ForcedBank forced (false);
    auto processor = makeProcessor();
    EXPECT_EQ (processor->models.bankTable.processTubeLstm96, tablesOf (Build::baseline).table.processTubeLstm96);
}

//==================================================================================================
// The AVX-512 FiLM kernels against the models' own hidden layers.

#include "models/Avx512FiLMKernels.h"
#include "models/FiLMEngine.h"
#include "tests/FiLMTestSupport.h"

namespace
{
    // Both sets loaded from the same documents; one runs its hidden layers through the kernel.
    // Blocks of uneven sizes cover full groups of row pairs, shorter groups and a last unpaired
    // row, and the first block starts from the resting history.
    template <int C, int L>
    void expectKernelMatchesTheModelsOwnLayers()
    {
        auto own = std::make_unique<FiLMVariantSet<C, L>>();
        auto wide = std::make_unique<FiLMVariantSet<C, L>>();
        const auto tube = filmtest::Weights::random (C, L, 61).document (true, 0.8f);
        const auto a = filmtest::Weights::random (C, L, 62).document (true, 1.0f);
        const auto b = filmtest::Weights::random (C, L, 63).document (true, 1.3f);
        for (auto* set : { own.get(), wide.get() })
        {
            ASSERT_TRUE (loadTubeFiLMDocument (*set, tube));
            ASSERT_TRUE (loadTransformerFiLMDocuments (*set, a, b));
            prepareFiLMVariantSet (*set, 700);
            restFiLMVariantSet (*set);
        }
        setFiLMHiddenLayerKernel (*wide, avx512::filmHiddenLayerKernel (C));

        const auto left = filmtest::chirp (4000, 71), right = filmtest::chirp (4000, 72);
        size_t done = 0;
        for (int len : { 1, 7, 64, 333, 700, 2, 513, 29, 600 })
        {
            const float* channels[2] = { left.data() + done, right.data() + done };
            for (int kind = 0; kind < 2; ++kind)
            {
                for (auto* set : { own.get(), wide.get() })
                    if (kind == 0)
                        runTubeFiLM (*set, channels, len, 2, 1.2589254f, 0.45f);
                    else
                        runTransformerFiLM (*set, channels, len, 2, 1.0f, 0.8f, len % 2 == 1);

                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto& x = kind == 0 ? own->tubeOutput[ch] : own->transformerOutput[ch];
                    const auto& y = kind == 0 ? wide->tubeOutput[ch] : wide->transformerOutput[ch];
                    ASSERT_TRUE (std::equal (x.begin(), x.begin() + len, y.begin()))
                        << C << " x " << L << ", block of " << len << ", kind " << kind << ", channel " << ch;
                }
            }
            done += (size_t) len;
        }
    }
}

TEST (ModelBankAvx512, FiLMKernelsEqualTheModelsOwnHiddenLayersBitForBit)
{
    SKIP_UNLESS_BUILD_RUNS (Build::avx512);

    expectKernelMatchesTheModelsOwnLayers<8, 10>();
    expectKernelMatchesTheModelsOwnLayers<16, 10>();
    expectKernelMatchesTheModelsOwnLayers<24, 20>();
    EXPECT_EQ (avx512::filmHiddenLayerKernel (32), nullptr);
}
