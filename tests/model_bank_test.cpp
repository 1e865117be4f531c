#include "tests/AllocationCounter.h"
#include "tests/ModelBankTestSupport.h"

#include <algorithm>
#include <random>
#include <vector>

// The neural model bank through its table of 38 operations and the extensions beside it, for each
// build: what a fresh instance reports, what loading accepts and refuses, that every LSTM set steps
// exactly as the processor's own units do, the resets and warm-ups, and that the audio-thread
// operations never allocate. The FiLM operations are in model_bank_film_test.cpp.
using namespace banktest;

namespace
{
    class ModelBankBuild : public testing::TestWithParam<Build>
    {
    protected:
        void SetUp() override { SKIP_UNLESS_BUILD_RUNS (GetParam()); }
    };

    // Steps every unit of every set through its run slot on the excitation; returns the outputs
    // per set and channel.
    std::vector<std::vector<float>> runAllSets (const Bank& bank, const Excitation& e, int from, int to)
    {
        const auto slots = runSlots (bank.t());
        std::vector<std::vector<float>> out ((size_t) setCount * 2);
        for (int set = 0; set < setCount; ++set)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = from; i < to; ++i)
                {
                    const InputBatch batch (e.input[ch][(size_t) i], e.condition[(size_t) i]);
                    out[(size_t) (2 * set + ch)].push_back (slots[(size_t) set] (bank.instance, ch, batch.lanes));
                }
        return out;
    }

    std::vector<float> stateOf (const Bank& bank, int set, int channel)
    {
        const int h = hiddenSizes[set];
        std::vector<float> state ((size_t) (2 * h));
        bank.x().readLstmState (bank.instance, set, channel, state.data(), state.data() + h);
        return state;
    }

    bool isZero (const std::vector<float>& v)
    {
        return std::all_of (v.begin(), v.end(), [] (float x) { return bitsOf (x) == 0; });
    }

    template <int H>
    std::vector<float> stateOf (const LstmModel<H>& unit)
    {
        std::vector<float> state (unit.lstm.hidden, unit.lstm.hidden + H);
        state.insert (state.end(), unit.lstm.cell, unit.lstm.cell + H);
        return state;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, ModelBankBuild, testing::Values (Build::baseline, Build::avx512), buildName);

//==================================================================================================
// Slots 0-13: creation and the records.

TEST_P (ModelBankBuild, AFreshInstanceReportsEverySetUnloaded)
{
    const Bank bank (GetParam());
    const auto& t = bank.t();
    ASSERT_NE (bank.instance, nullptr);

    // The build's alignment: 64 bytes for 16-float batches, 32 for 8-float ones.
    EXPECT_EQ (reinterpret_cast<uintptr_t> (bank.instance) % (GetParam() == Build::avx512 ? 64 : 32), 0u);

    for (auto info : { t.getTubeLstm32Info, t.getTubeLstm64Info, t.getTubeLstm96Info,
                       t.getTransformerLstm32Info, t.getTransformerLstm64Info, t.getTransformerLstm96Info })
    {
        const LstmSetInfo record = info (bank.instance);
        EXPECT_FALSE (record.loaded);
        EXPECT_EQ (record.normFactor, 0.0f); // zero-filled, unlike every other norm factor
        EXPECT_FALSE (record.residual);
    }

    for (int h : { 32, 64, 96, 48 })
        for (bool b : { false, true })
        {
            EXPECT_EQ (t.getTransformerLstmNormFactor (bank.instance, h, b), 1.0f);
            EXPECT_FALSE (t.getTransformerLstmResidual (bank.instance, h, b));
        }

    for (int v = 0; v < 3; ++v)
    {
        EXPECT_FALSE (t.isTubeFiLMLoaded (bank.instance, v));
        EXPECT_FALSE (t.isTransformerFiLMLoaded (bank.instance, v));
        EXPECT_EQ (t.getTubeFiLMNormFactor (bank.instance, v), 1.0f);
        EXPECT_EQ (t.getTransformerFiLMNormFactor (bank.instance, v, false), 1.0f);
        EXPECT_EQ (t.getTransformerFiLMNormFactor (bank.instance, v, true), 1.0f);
    }

    // A set that was never loaded has zero weights: every gate 0.5, no state, output 0.
    for (auto slot : runSlots (t))
        EXPECT_EQ (slot (bank.instance, 1, InputBatch (0.9f, 0.4f).lanes), 0.0f);

    t.destroy (nullptr); // nothing happens
}

TEST_P (ModelBankBuild, LoadingRecordsEachSetsNormFactorsAndResidualFlags)
{
    const Bank bank (GetParam());
    const AllWeights w;
    const auto& t = bank.t();
    const auto* ws = w.size64;

    EXPECT_TRUE (t.setTubeLstm96 (bank.instance, w.size96[0].weights, w.size96[0].linear, 0.79f, true));
    EXPECT_TRUE (t.setTransformerLstm64 (bank.instance, ws[1].weights, ws[1].linear, 1.02f, true,
                                         ws[2].weights, ws[2].linear, 1.35f, false));

    const LstmSetInfo tube = t.getTubeLstm96Info (bank.instance);
    EXPECT_TRUE (tube.loaded);
    EXPECT_EQ (tube.normFactor, 0.79f);
    EXPECT_TRUE (tube.residual);
    EXPECT_FALSE (t.getTubeLstm64Info (bank.instance).loaded);

    const LstmSetInfo transformer = t.getTransformerLstm64Info (bank.instance);
    EXPECT_TRUE (transformer.loaded);
    EXPECT_EQ (transformer.normFactor, 1.02f); // model A's
    EXPECT_TRUE (transformer.residual);
    EXPECT_EQ (t.getTransformerLstmNormFactor (bank.instance, 64, false), 1.02f);
    EXPECT_EQ (t.getTransformerLstmNormFactor (bank.instance, 64, true), 1.35f);
    EXPECT_TRUE (t.getTransformerLstmResidual (bank.instance, 64, false));
    EXPECT_FALSE (t.getTransformerLstmResidual (bank.instance, 64, true));

    // Any size but 96 and 64 answers for the hidden-32 set, still at its defaults.
    EXPECT_EQ (t.getTransformerLstmNormFactor (bank.instance, 48, true), 1.0f);
    EXPECT_FALSE (t.getTransformerLstm32Info (bank.instance).loaded);
}

//==================================================================================================
// Slots 14-19: what the setters accept and refuse.

TEST_P (ModelBankBuild, SettersRefuseMissingOrMisshapenWeightsAndChangeNothing)
{
    const Bank bank (GetParam());
    const AllWeights w;
    const auto& t = bank.t();
    loadAll (bank, w);

    const auto before = runAllSets (bank, excitation (300), 0, 300);
    t.resetStates (bank.instance);

    const AllWeights other (900);
    const LstmWeights empty;
    LstmWeights wrongSize = other.size32[0].weights;            // hidden-32 weights for a hidden-64 set
    LstmWeights shortBias = other.size64[0].weights;
    shortBias.bias.pop_back();
    LinearWeights wrongLinear = other.size64[0].linear;
    wrongLinear.weights[0].resize (32);

    EXPECT_FALSE (t.setTubeLstm32 (bank.instance, empty, other.size32[0].linear, 2.0f, false));
    EXPECT_FALSE (t.setTubeLstm64 (bank.instance, wrongSize, other.size64[0].linear, 2.0f, false));
    EXPECT_FALSE (t.setTubeLstm64 (bank.instance, shortBias, other.size64[0].linear, 2.0f, false));
    EXPECT_FALSE (t.setTubeLstm64 (bank.instance, other.size64[0].weights, wrongLinear, 2.0f, false));
    // Model B's weights missing: neither A nor B changes.
    EXPECT_FALSE (t.setTransformerLstm96 (bank.instance, other.size96[1].weights, other.size96[1].linear, 2.0f, false,
                                          empty, other.size96[2].linear, 2.0f, false));
    EXPECT_FALSE (t.setTransformerLstm32 (bank.instance, empty, other.size32[1].linear, 2.0f, false,
                                          other.size32[2].weights, other.size32[2].linear, 2.0f, false));

    EXPECT_EQ (t.getTubeLstm32Info (bank.instance).normFactor, 0.79f);
    EXPECT_EQ (t.getTransformerLstmNormFactor (bank.instance, 96, true), 1.35f);
    EXPECT_EQ (runAllSets (bank, excitation (300), 0, 300), before);
}

TEST_P (ModelBankBuild, ASetterWithoutAnOutputStageKeepsTheOneTheUnitsHold)
{
    const Bank bank (GetParam());
    const auto first = weightsFor (64, 1);
    const auto second = weightsFor (64, 2);
    const auto& t = bank.t();

    ASSERT_TRUE (t.setTubeLstm64 (bank.instance, first.weights, first.linear, 1.0f, false));

    LinearWeights noBias = second.linear;
    noBias.bias.clear();
    EXPECT_TRUE (t.setTubeLstm64 (bank.instance, second.weights, noBias, 0.5f, true));
    EXPECT_TRUE (t.getTubeLstm64Info (bank.instance).loaded);
    EXPECT_EQ (t.getTubeLstm64Info (bank.instance).normFactor, 0.5f);

    // Expected: the second layer under the first output stage.
    auto own = lstmtest::makeUnit<64>();
    applyLstmWeights (*own, second.weights, first.linear);

    const auto e = excitation (200);
    for (int i = 0; i < 200; ++i)
    {
        const InputBatch batch (e.input[0][(size_t) i], e.condition[(size_t) i]);
        ASSERT_EQ (bitsOf (t.processTubeLstm64 (bank.instance, 0, batch.lanes)), bitsOf (own->forward (batch.lanes))) << i;
    }
}

//==================================================================================================
// Slots 22-30 against the processor's own units.

// The bank's units and the processor's own compute the same step: every output and the final states
// equal bit for bit, for every set and channel, including saturated gates and non-finite input.
TEST_P (ModelBankBuild, EverySetStepsExactlyAsTheProcessorsOwnUnits)
{
    const Bank bank (GetParam());
    const AllWeights w;
    loadAll (bank, w);

    const int n = 2500;
    const auto e = excitation (n);
    const auto slots = runSlots (bank.t());

    forEachSet ([&] (auto s)
    {
        constexpr int set = decltype (s)::value;
        auto own = ownPair<set> (w);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& ownUnit = own[(size_t) ch];
            int mismatches = 0, first = -1;
            for (int i = 0; i < n; ++i)
            {
                const InputBatch batch (e.input[ch][(size_t) i], e.condition[(size_t) i]);
                const float fromBank = slots[set] (bank.instance, ch, batch.lanes);
                const float fromOwn = ownUnit.forward (batch.lanes);
                if (bitsOf (fromBank) != bitsOf (fromOwn) && mismatches++ == 0)
                    first = i;
            }
            EXPECT_EQ (mismatches, 0) << setName (set) << " channel " << ch << ", first at sample " << first;
            EXPECT_EQ (stateOf (bank, set, ch), stateOf (ownUnit)) << setName (set) << " channel " << ch;
        }
    });
}

// The faster paths beside the run slots: both channels in one pass (pair), and whole blocks, equal
// the run slots bit for bit.
TEST_P (ModelBankBuild, PairAndBlockStepsEqualTheRunSlots)
{
    const AllWeights w;
    const Bank bySlot (GetParam()), byPair (GetParam()), byBlock (GetParam());
    for (const Bank* b : { &bySlot, &byPair, &byBlock })
        loadAll (*b, w);

    const int n = 1500;
    const auto e = excitation (n);
    const float conditioning = 0.37f;
    const auto slots = runSlots (bySlot.t());
    std::mt19937 rng (5);

    for (int set = 0; set < setCount; ++set)
    {
        std::vector<float> slotOut[2], pairOut[2], blockOut[2] = { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };

        for (int i = 0; i < n; ++i)
        {
            const InputBatch b0 (e.input[0][(size_t) i], conditioning), b1 (e.input[1][(size_t) i], conditioning);
            slotOut[0].push_back (slots[(size_t) set] (bySlot.instance, 0, b0.lanes));
            slotOut[1].push_back (slots[(size_t) set] (bySlot.instance, 1, b1.lanes));
            float y[2];
            byPair.x().processLstmPair (byPair.instance, set, b0.lanes, b1.lanes, y);
            pairOut[0].push_back (y[0]);
            pairOut[1].push_back (y[1]);
        }

        for (int done = 0; done < n;)
        {
            const int len = std::min (n - done, (int) std::uniform_int_distribution<int> (1, 300) (rng));
            const float* in[2] = { e.input[0].data() + done, e.input[1].data() + done };
            float* out[2] = { blockOut[0].data() + done, blockOut[1].data() + done };
            byBlock.x().processLstmBlock (byBlock.instance, set, in, out, len, 2, conditioning);
            done += len;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (pairOut[ch], slotOut[ch]) << setName (set) << " channel " << ch;
            EXPECT_EQ (blockOut[ch], slotOut[ch]) << setName (set) << " channel " << ch;
            EXPECT_EQ (stateOf (byPair, set, ch), stateOf (bySlot, set, ch));
        }
    }

    // A mono block steps channel 0 alone.
    const Bank mono (GetParam());
    loadAll (mono, w);
    std::vector<float> out ((size_t) n);
    const float* in[1] = { e.input[0].data() };
    float* outs[1] = { out.data() };
    mono.x().processLstmBlock (mono.instance, bankTransformerBLstm96, in, outs, n, 1, conditioning);
    std::vector<float> expected;
    const Bank reference (GetParam());
    loadAll (reference, w);
    for (int i = 0; i < n; ++i)
        expected.push_back (reference.t().processTransformerBLstm96 (reference.instance, 0,
                                                                     InputBatch (e.input[0][(size_t) i], conditioning).lanes));
    EXPECT_EQ (out, expected);
    EXPECT_TRUE (isZero (stateOf (mono, bankTransformerBLstm96, 1)));
}

// Finite but absurd inputs whose products overflow against each other turn a state NaN: the unit
// starts again from rest, in the channel struck alone, through the run slots and the pair step
// alike, exactly as the processor's own units do. Once with every gate overflowing, once with only
// the output gate (the cell stays finite, the hidden output not).
TEST_P (ModelBankBuild, AStateTurnedNaNRestartsFromRestInTheChannelStruckAlone)
{
    const int n = 400, struck = 150;
    const auto e = excitation (n);

    forEachSet ([&] (auto s)
    {
        constexpr int set = decltype (s)::value;
        if constexpr (isTubeSet (set))
        {
            constexpr int H = hiddenSizes[set];
            for (const bool outputGateOnly : { false, true })
            {
                auto weights = weightsFor (H, 900 + (unsigned) set);
                // Document gate order: input, forget, candidate, output.
                for (int row = outputGateOnly ? 3 * H : 0; row < 4 * H; ++row)
                    weights.document["lstm.weight_ih_l0"][(size_t) row] = { 10.0f, -10.0f };
                ASSERT_TRUE (readLstmWeightsFor (weights.document, H, weights.weights, weights.linear));

                const Bank bySlot (GetParam()), byPair (GetParam());
                auto setter = H == 32 ? bySlot.t().setTubeLstm32 : (H == 64 ? bySlot.t().setTubeLstm64 : bySlot.t().setTubeLstm96);
                for (const Bank* b : { &bySlot, &byPair })
                    ASSERT_TRUE (setter (b->instance, weights.weights, weights.linear, 1.0f, false));
                auto own = lstmtest::makePair<H>();
                for (size_t ch = 0; ch < 2; ++ch)
                    applyLstmWeights (own[ch], weights.weights, weights.linear);

                const auto slot = runSlots (bySlot.t())[(size_t) set];
                const std::string what = std::string (setName (set)) + (outputGateOnly ? ", output gate only" : ", every gate");
                for (int i = 0; i < n; ++i)
                {
                    const InputBatch b0 = i == struck ? InputBatch (3.0e38f, 3.0e38f) : InputBatch (e.input[0][(size_t) i], e.condition[(size_t) i]);
                    const InputBatch b1 (e.input[1][(size_t) i], e.condition[(size_t) i]);
                    float fromPair[2];
                    byPair.x().processLstmPair (byPair.instance, set, b0.lanes, b1.lanes, fromPair);
                    const float fromSlot[2] = { slot (bySlot.instance, 0, b0.lanes), slot (bySlot.instance, 1, b1.lanes) };
                    const float fromOwn[2] = { own[0].forward (b0.lanes), own[1].forward (b1.lanes) };
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        ASSERT_EQ (bitsOf (fromSlot[ch]), bitsOf (fromOwn[ch])) << what << ", channel " << ch << ", sample " << i;
                        ASSERT_EQ (bitsOf (fromPair[ch]), bitsOf (fromOwn[ch])) << what << ", channel " << ch << ", sample " << i;
                        ASSERT_EQ (stateOf (byPair, set, ch), stateOf (bySlot, set, ch)) << what << ", channel " << ch << ", sample " << i;
                        ASSERT_EQ (stateOf (bySlot, set, ch), stateOf (own[(size_t) ch])) << what << ", channel " << ch << ", sample " << i;
                    }

                    if (i == struck)
                    {
                        EXPECT_EQ (fromPair[0], weights.linear.bias[0]) << what;
                        EXPECT_TRUE (isZero (stateOf (byPair, set, 0))) << what;
                        EXPECT_FALSE (isZero (stateOf (byPair, set, 1))) << what;
                    }
                }
            }
        }
    });
}

//==================================================================================================
// Slots 35 and 36.

TEST_P (ModelBankBuild, ResetStatesReturnsEveryUnitToAFreshStart)
{
    const AllWeights w;
    const Bank used (GetParam()), fresh (GetParam());
    loadAll (used, w);
    loadAll (fresh, w);
    const auto e = excitation (600);

    runAllSets (used, e, 0, 300);
    used.t().resetStates (used.instance);
    for (int set = 0; set < setCount; ++set)
        EXPECT_TRUE (isZero (stateOf (used, set, 1))) << setName (set);

    EXPECT_EQ (runAllSets (used, e, 300, 600), runAllSets (fresh, e, 300, 600));
}

TEST_P (ModelBankBuild, WarmUpRunsTheLoadedSetsOnlyFromClearedStates)
{
    const AllWeights w;
    const Bank bank (GetParam());
    const auto& t = bank.t();
    const auto e = excitation (100);

    // Nothing loaded but the tube 64 set.
    ASSERT_TRUE (t.setTubeLstm64 (bank.instance, w.size64[0].weights, w.size64[0].linear, 1.0f, false));
    runAllSets (bank, e, 0, 100);

    auto own = ownPair<bankTubeLstm64> (w);
    alignas (32) const float silence[8] {};
    own[0].resetAndWarmUp (700, silence);

    for (int repeat = 0; repeat < 2; ++repeat) // each call starts from cleared states
    {
        t.resetAndWarmUp (bank.instance, 700);
        for (int set = 0; set < setCount; ++set)
            for (int ch = 0; ch < 2; ++ch)
                if (set == bankTubeLstm64)
                    EXPECT_EQ (stateOf (bank, set, ch), stateOf (own[0]));
                else
                    EXPECT_TRUE (isZero (stateOf (bank, set, ch))) << setName (set);
    }

    // Zero or fewer steps only reset.
    for (int steps : { 0, -3 })
    {
        runAllSets (bank, e, 0, 20);
        t.resetAndWarmUp (bank.instance, steps);
        EXPECT_TRUE (isZero (stateOf (bank, bankTubeLstm64, 0)));
        EXPECT_TRUE (isZero (stateOf (bank, bankTubeLstm64, 1)));
    }
}

// The processor's warm-up count restores the states that preparation captured: exactly what the
// steps reach, whether the states were captured at preparation or by a warm-up that ran them, and
// capturing them does not disturb the units' running state.
TEST_P (ModelBankBuild, WarmUpForTheProcessorsCountRestoresWhatTheStepsReach)
{
    const AllWeights w;
    const Bank prepared (GetParam()), unprepared (GetParam());
    loadAll (prepared, w);
    loadAll (unprepared, w);
    const auto e = excitation (400);

    runAllSets (prepared, e, 0, 200);
    runAllSets (unprepared, e, 0, 200);
    prepared.t().prepareFiLM (prepared.instance, 64); // captures the warmed states
    EXPECT_EQ (runAllSets (prepared, e, 200, 400), runAllSets (unprepared, e, 200, 400));

    prepared.t().resetAndWarmUp (prepared.instance, modelBankWarmUpSteps);   // restores
    unprepared.t().resetAndWarmUp (unprepared.instance, modelBankWarmUpSteps); // runs the steps

    alignas (32) const float silence[8] {};
    forEachSet ([&] (auto s)
    {
        constexpr int set = decltype (s)::value;
        auto own = ownPair<set> (w);
        own[1].resetAndWarmUp (modelBankWarmUpSteps, silence);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (stateOf (prepared, set, ch), stateOf (own[1])) << setName (set);
            EXPECT_EQ (stateOf (unprepared, set, ch), stateOf (own[1])) << setName (set);
        }
    });

    EXPECT_EQ (runAllSets (prepared, e, 0, 300), runAllSets (unprepared, e, 0, 300));

    // Loading a set again replaces its captured state too.
    const AllWeights other (77);
    loadSize (prepared, other, 32);
    prepared.t().resetAndWarmUp (prepared.instance, modelBankWarmUpSteps);
    auto own = ownPair<bankTransformerBLstm32> (other);
    own[0].resetAndWarmUp (modelBankWarmUpSteps, silence);
    EXPECT_EQ (stateOf (prepared, bankTransformerBLstm32, 1), stateOf (own[0]));
}

// The processor names the conditioning its stages rest at: the tube networks warm up at the
// tube's, A and B at the transformer's, the states captured for it follow a change of it, and one
// set can be brought back to its warmed state while the others keep what they heard.
TEST_P (ModelBankBuild, WarmUpRestsAtTheStagesConditioningAndOneSetRestartsAlone)
{
    const AllWeights w;
    const Bank bank (GetParam());
    loadAll (bank, w);
    const auto e = excitation (300);
    const auto& t = bank.t();
    const auto& x = bank.x();

    auto ownWarmed = [&] (auto s, float conditioning)
    {
        constexpr int set = decltype (s)::value;
        auto own = ownPair<set> (w);
        alignas (32) const float silence[8] { 0.0f, conditioning };
        own[0].resetAndWarmUp (modelBankWarmUpSteps, silence);
        return stateOf (own[0]);
    };

    for (const auto& [tube, transformer] : { std::pair { 0.3f, 0.8f }, std::pair { 0.65f, 0.1f } })
    {
        SCOPED_TRACE (testing::Message() << "tube " << tube << ", transformer " << transformer);
        x.setWarmUpConditioning (bank.instance, tube, transformer);
        t.prepareFiLM (bank.instance, 64);
        runAllSets (bank, e, 0, 100);
        t.resetAndWarmUp (bank.instance, modelBankWarmUpSteps);

        forEachSet ([&] (auto s)
        {
            constexpr int set = decltype (s)::value;
            const auto expected = ownWarmed (s, set == bankTubeLstm32 || set == bankTubeLstm64 || set == bankTubeLstm96
                                                    ? tube : transformer);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (stateOf (bank, set, ch), expected) << setName (set);
        });

        // Only the tube 96 set starts again; the transformer's A 96 set keeps what it heard.
        runAllSets (bank, e, 100, 300);
        const auto heard = stateOf (bank, bankTransformerALstm96, 1);
        x.restartLstmSet (bank.instance, bankTubeLstm96);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (stateOf (bank, bankTubeLstm96, ch), ownWarmed (std::integral_constant<int, bankTubeLstm96>(), tube));
        EXPECT_EQ (stateOf (bank, bankTransformerALstm96, 1), heard);
        EXPECT_FALSE (isZero (heard));
    }

    // A set that is not loaded restarts cleared.
    const Bank empty (GetParam());
    runAllSets (empty, e, 0, 10);
    empty.x().restartLstmSet (empty.instance, bankTubeLstm32);
    EXPECT_TRUE (isZero (stateOf (empty, bankTubeLstm32, 0)));
}

//==================================================================================================
// The audio-thread operations allocate nothing.

TEST_P (ModelBankBuild, AudioThreadOperationsDoNotAllocate)
{
    const AllWeights w;
    const Bank bank (GetParam());
    loadAll (bank, w);
    bank.t().prepareFiLM (bank.instance, 512);
    const auto e = excitation (64);
    const auto slots = runSlots (bank.t());
    std::vector<float> out[2] = { std::vector<float> (64), std::vector<float> (64) };

    const long allocations = allocationsDuring ([&]
    {
        for (int set = 0; set < setCount; ++set)
        {
            for (int i = 0; i < 64; ++i)
            {
                const InputBatch batch (e.input[0][(size_t) i], 0.5f);
                slots[(size_t) set] (bank.instance, i % 2, batch.lanes);
                float y[2];
                bank.x().processLstmPair (bank.instance, set, batch.lanes, batch.lanes, y);
            }
            const float* in[2] = { e.input[0].data(), e.input[1].data() };
            float* outs[2] = { out[0].data(), out[1].data() };
            bank.x().processLstmBlock (bank.instance, set, in, outs, 64, 2, 0.5f);
        }
        bank.t().resetStates (bank.instance);
        bank.t().resetAndWarmUp (bank.instance, modelBankWarmUpSteps);
        bank.t().resetAndWarmUp (bank.instance, 16);
        bank.x().restartLstmSet (bank.instance, bankTubeLstm96);
    });

    EXPECT_EQ (allocations, 0);
}
