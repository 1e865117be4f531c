// Network weights shared between the units and models that run one network, in one plug-in
// instance and across instances: one copy per network, a copy of its own for whatever changes
// them; the warmed states kept with an LSTM network's weights, which are the states its steps
// would reach, bit for bit; and the FiLM histories that take memory only once written.

#include "tests/BitPattern.h"
#include "tests/FiLMTestSupport.h"
#include "tests/LstmTestSupport.h"
#include "tests/ModelBankTestSupport.h"

#include "models/DemandZeroFloats.h"
#include "models/FiLMHybridModel.h"
#include "models/LstmSetLoading.h"
#include "models/LstmWarmUp.h"
#include "models/ModelEngines.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace sharedweightstest
{
    template <int H>
    std::unique_ptr<LstmModel<H>> unitLoadedWith (const nlohmann::json& document)
    {
        auto unit = lstmtest::makeUnit<H>();
        LstmWeights weights;
        LinearWeights linear;
        EXPECT_TRUE (readLstmWeightsFor (document, H, weights, linear));
        applyLstmWeights (*unit, weights, linear);
        return unit;
    }

    nlohmann::json document (int hiddenSize, unsigned seed)
    {
        lstmtest::DocumentOptions options;
        options.hiddenSize = hiddenSize;
        options.seed = seed;
        options.scale = 1.5f;
        return lstmtest::makeLstmDocument (options);
    }

    // Output of a unit over a short stretch of a sine, from its present state.
    template <int H>
    std::vector<float> run (LstmModel<H>& unit, int steps = 64)
    {
        std::vector<float> y;
        alignas (32) float batch[8] { 0.0f, 0.4f };
        for (int n = 0; n < steps; ++n)
        {
            batch[0] = 0.6f * std::sin (0.05f * (float) n);
            y.push_back (unit.forward (batch));
        }
        return y;
    }

    template <int H>
    bool sameState (const LstmModel<H>& a, const LstmModel<H>& b)
    {
        LstmUnitState<LstmModel<H>> x, y;
        std::memset (&x, 0, sizeof x);
        std::memset (&y, 0, sizeof y);
        x.capture (a);
        y.capture (b);
        return std::memcmp (&x, &y, sizeof x) == 0;
    }

    // Pages that [data, data + bytes) spans and the system backs with memory now.
    size_t residentPages (const void* data, size_t bytes)
    {
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        const auto start = reinterpret_cast<uintptr_t> (data) / page * page;
        const size_t length = reinterpret_cast<uintptr_t> (data) + bytes - start;
        std::vector<unsigned char> flags ((length + page - 1) / page);
        if (mincore (reinterpret_cast<void*> (start), length, flags.data()) != 0)
            return (size_t) -1;
        size_t count = 0;
        for (auto f : flags)
            count += (f & 1u) != 0 ? 1 : 0;
        return count;
    }
}

using namespace sharedweightstest;

//==================================================================================================
TEST (SharedLstmWeights, UnitsOfOneNetworkReadOneCopyAndASetterTakesItsOwn)
{
    const auto doc = document (64, 5);
    auto first = unitLoadedWith<64> (doc);
    auto second = unitLoadedWith<64> (doc);
    auto other = unitLoadedWith<64> (document (64, 6));

    EXPECT_EQ (first->lstm.sharedWeights(), second->lstm.sharedWeights());
    EXPECT_NE (first->lstm.sharedWeights(), other->lstm.sharedWeights());
    EXPECT_NE (first->lstm.sharedWeights(), unloadedLstmLayer<64>());

    const auto before = run (*first);
    first->reset();
    const auto weightsBefore = std::make_unique<LstmLayerWeights<64>> (first->lstm.weights());

    // Changing the second unit's biases leaves the first unit's network as it was.
    second->lstm.setBias (std::vector<float> (4 * 64, 0.5f));
    EXPECT_NE (first->lstm.sharedWeights(), second->lstm.sharedWeights());
    EXPECT_EQ (0, std::memcmp (&first->lstm.weights(), weightsBefore.get(), sizeof (LstmLayerWeights<64>)));
    EXPECT_EQ (second->lstm.weights().gateBiases[2][7], 0.5f);
    EXPECT_EQ (run (*first), before);

    // A fresh unit runs the zeros of an unloaded network and gives 0.
    auto fresh = lstmtest::makeUnit<64>();
    EXPECT_EQ (fresh->lstm.sharedWeights(), unloadedLstmLayer<64>());
    for (float y : run (*fresh, 8))
        EXPECT_EQ (y, 0.0f);
}

// The first unit of a network that warms up from rest steps and keeps the state; later units take
// it. Every one of them is then exactly where stepping would have brought it, and steps on alike.
TEST (SharedLstmWeights, AWarmedStateTakenFromTheNetworkIsTheSteppedState)
{
    const auto doc = document (96, 11);
    auto stepped = unitLoadedWith<96> (doc);
    auto computing = unitLoadedWith<96> (doc);
    auto taking = unitLoadedWith<96> (doc);
    const auto& cache = stepped->lstm.sharedWeights()->warmedStates;
    ASSERT_EQ (cache.size(), 0u);

    struct Case { int steps; float conditioning; };
    for (const auto c : { Case { 2048, 0.3f }, Case { 2048, 0.8f }, Case { 700, 0.3f } })
    {
        SCOPED_TRACE (std::to_string (c.steps) + " steps at " + std::to_string (c.conditioning));
        alignas (32) const float silence[8] { 0.0f, c.conditioning };
        for (auto* unit : { stepped.get(), computing.get(), taking.get() })
            unit->reset();

        stepped->warmUp (c.steps, silence);

        int runs = 0;
        warmUpFromRest (*computing, &cache, lstmwarmup::eightFloatStep, c.steps, silence, 8,
                        [&] { ++runs; computing->warmUp (c.steps, silence); });
        warmUpFromRest (*taking, &cache, lstmwarmup::eightFloatStep, c.steps, silence, 8,
                        [&] { ++runs; taking->warmUp (c.steps, silence); });
        EXPECT_EQ (runs, 1);

        EXPECT_TRUE (sameState (*stepped, *computing));
        EXPECT_TRUE (sameState (*stepped, *taking));
        const auto expected = run (*stepped);
        EXPECT_EQ (run (*computing), expected);
        EXPECT_EQ (run (*taking), expected);
    }
    EXPECT_EQ (cache.size(), 3u);

    // A unit that is not at rest steps from where it is.
    auto moving = unitLoadedWith<96> (doc);
    auto reference = unitLoadedWith<96> (doc);
    run (*moving, 10);
    run (*reference, 10);
    alignas (32) const float silence[8] { 0.0f, 0.3f };
    warmUpFromRest (*moving, &cache, lstmwarmup::eightFloatStep, 2048, silence, 8, [&] { moving->warmUp (2048, silence); });
    reference->warmUp (2048, silence);
    EXPECT_TRUE (sameState (*moving, *reference));

    // A different output stage is a different key: its own steps, its own state.
    auto otherOutput = unitLoadedWith<96> (doc);
    otherOutput->linear.bias += 0.25f;
    int runs = 0;
    warmUpFromRest (*otherOutput, &cache, lstmwarmup::eightFloatStep, 2048, silence, 8,
                    [&] { ++runs; otherOutput->warmUp (2048, silence); });
    EXPECT_EQ (runs, 1);
}

// Every preparation at a new drive or tolerance keeps a state: the cache forgets the oldest once
// full, and what it still holds is what was kept.
TEST (SharedLstmWeights, TheWarmedStatesOfALongSessionStayBounded)
{
    const WarmedStateCache cache;
    auto keyOf = [] (int n) { return std::vector<unsigned char> { (unsigned char) n, (unsigned char) (n >> 8), 7 }; };
    const int kept = (int) WarmedStateCache::maxEntries + 10;
    for (int n = 0; n < kept; ++n)
    {
        const float state[3] { (float) n, -1.0f, 0.5f * (float) n };
        cache.keep (keyOf (n), state, sizeof state);
    }
    EXPECT_EQ (cache.size(), WarmedStateCache::maxEntries);

    float state[3] {};
    EXPECT_FALSE (cache.find (keyOf (0), state, sizeof state));
    EXPECT_FALSE (cache.find (keyOf (9), state, sizeof state));
    for (const int n : { 10, kept / 2, kept - 1 })
    {
        ASSERT_TRUE (cache.find (keyOf (n), state, sizeof state)) << n;
        EXPECT_EQ (state[0], (float) n);
        EXPECT_EQ (state[2], 0.5f * (float) n);
    }
    EXPECT_FALSE (cache.find (keyOf (kept - 1), state, sizeof state - sizeof (float))) << "a state of another size";
}

//==================================================================================================
// Banks of one build that load one network share its weights with every other unit of it, and the
// second bank's warmed states, taken from the first's, are the states the processor's own units
// step to (h and c; the outputs of the AVX-512 build may differ in the last bits, as always).
class SharedBankWeights : public ::testing::TestWithParam<banktest::Build>
{
};

TEST_P (SharedBankWeights, BanksTakeTheFirstBanksWarmedStates)
{
    SKIP_UNLESS_BUILD_RUNS (GetParam());
    const auto weights = banktest::weightsFor (64, 41);

    banktest::Bank first (GetParam()), second (GetParam());
    for (auto* bank : { &first, &second })
    {
        ASSERT_TRUE (bank->t().setTubeLstm64 (bank->instance, weights.weights, weights.linear, 0.8f, true));
        bank->x().setWarmUpConditioning (bank->instance, 0.35f, 0.5f);
    }
    first.t().prepareFiLM (first.instance, 64);
    second.t().prepareFiLM (second.instance, 64);

    // One network, one copy of its weights: the processor's own units run it too. The first bank
    // stepped; the second took its state.
    auto own = lstmtest::makeUnit<64>();
    applyLstmWeights (*own, weights.weights, weights.linear);
    EXPECT_EQ (own->lstm.sharedWeights()->warmedStates.size(), 1u);
    first.t().resetAndWarmUp (first.instance, modelBankWarmUpSteps);
    second.t().resetAndWarmUp (second.instance, modelBankWarmUpSteps);

    alignas (32) const float silence[8] { 0.0f, 0.35f };
    own->warmUp (modelBankWarmUpSteps, silence);

    for (int channel = 0; channel < 2; ++channel)
    {
        float hidden[2][64], cell[2][64];
        first.x().readLstmState (first.instance, bankTubeLstm64, channel, hidden[0], cell[0]);
        second.x().readLstmState (second.instance, bankTubeLstm64, channel, hidden[1], cell[1]);
        EXPECT_EQ (0, std::memcmp (hidden[0], own->lstm.hidden, sizeof hidden[0]));
        EXPECT_EQ (0, std::memcmp (cell[0], own->lstm.cell, sizeof cell[0]));
        EXPECT_EQ (0, std::memcmp (hidden[1], hidden[0], sizeof hidden[0]));
        EXPECT_EQ (0, std::memcmp (cell[1], cell[0], sizeof cell[0]));
    }

    // And both step on alike.
    alignas (64) float batch[16] { 0.3f, 0.35f };
    for (int n = 0; n < 32; ++n)
    {
        batch[0] = 0.5f * std::sin (0.1f * (float) n);
        const float a = first.t().processTubeLstm64 (first.instance, n % 2, batch);
        const float b = second.t().processTubeLstm64 (second.instance, n % 2, batch);
        ASSERT_EQ (bitpattern::bitsOf (a), bitpattern::bitsOf (b)) << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, SharedBankWeights, ::testing::Values (banktest::Build::baseline, banktest::Build::avx512),
                          banktest::buildName);

//==================================================================================================
TEST (SharedFiLMWeights, ModelsShareWeightsUntilOneOfThemChanges)
{
    using Model = FiLMHybridModel<16, 10>;
    auto a = std::make_unique<Model>();
    auto b = std::make_unique<Model>();
    EXPECT_TRUE (a->hasUnloadedWeights());

    filmtest::Weights::random (16, 10, 3).applyTo (*a);
    EXPECT_FALSE (a->hasUnloadedWeights());
    EXPECT_TRUE (b->hasUnloadedWeights());

    b->shareWeights (a->sharedWeightsHandle());
    EXPECT_EQ (a->sharedWeightsHandle(), b->sharedWeightsHandle());

    const auto pairs = [] { std::vector<float> p; for (int i = 0; i < 300; ++i) { p.push_back (0.3f * std::sin (0.07f * (float) i)); p.push_back (0.6f); } return p; }();
    auto featuresOf = [&pairs] (Model& m)
    {
        std::vector<float> out ((size_t) 300 * 16);
        m.resetHistory();
        m.setConditioning (0.6f);
        m.forward (pairs.data(), out.data(), 300);
        return out;
    };
    const auto expected = featuresOf (*a);
    EXPECT_EQ (featuresOf (*b), expected);

    // A change to b's weights makes them b's own; a runs what it ran.
    const float filmBiasBefore = a->weights().filmBias[5];
    b->editWeights().filmBias[5] += 1.0f;
    EXPECT_NE (a->sharedWeightsHandle(), b->sharedWeightsHandle());
    EXPECT_EQ (a->weights().filmBias[5], filmBiasBefore);
    EXPECT_EQ (b->weights().filmBias[5], filmBiasBefore + 1.0f);
    EXPECT_EQ (featuresOf (*a), expected);
    EXPECT_NE (featuresOf (*b), expected);

    b->shareWeights (nullptr);
    EXPECT_TRUE (b->hasUnloadedWeights());
}

// A model's histories take memory only when it first runs, or when preparation asks for it; the
// values are the same either way.
TEST (SharedFiLMWeights, HistoriesTakeMemoryOnlyOnceWritten)
{
    using Model = FiLMHybridModel<24, 20>;
    auto model = std::make_unique<Model>();
    const float* windows = model->history (0); // the first layer's history starts the windows
    const size_t bytes = model->heapBytes();
    ASSERT_GT (bytes, (size_t) 256 * 1024);

    model->prepare (512);
    model->resetHistory();
    model->resetToRest();
    EXPECT_EQ (residentPages (windows, bytes), 0u);

    model->makeWindowsResident();
    EXPECT_EQ (residentPages (windows, bytes), (bytes + (size_t) sysconf (_SC_PAGESIZE) - 1) / (size_t) sysconf (_SC_PAGESIZE));
    for (int l = 0; l < Model::layers; ++l)
        for (int i = 0; i < model->historyLengths[(size_t) l] * model->inChannels[(size_t) l]; ++i)
            ASSERT_EQ (model->history (l)[i], 0.0f);

    auto running = std::make_unique<Model>();
    const float* runningWindows = running->history (0);
    filmtest::Weights::random (24, 20, 9).applyTo (*running);
    std::vector<float> pairs (2 * 64, 0.1f), out (64 * 24);
    running->setConditioning (0.1f);
    EXPECT_EQ (residentPages (runningWindows, running->heapBytes()), 0u);
    running->forward (pairs.data(), out.data(), 64);
    const size_t afterRun = residentPages (runningWindows, running->heapBytes());
    EXPECT_GT (afterRun, 0u);
    EXPECT_NE (afterRun, (size_t) -1);
}

// A processor's FiLM sizes take turns in one history per stage and channel, in memory backed at
// preparation: a size that runs after another one ran in its place starts from rest, as after a
// change of the model mode; one that ran last goes on where it was.
TEST (SharedFiLMWindows, SizesTakeTurnsInOneHistoryAndStartFromRest)
{
    auto makeEngines = []
    {
        auto engines = std::make_unique<ModelEngines>();
        engines->loadTubeFiLM (engines->filmSet16x10, filmtest::Weights::random (16, 10, 21).document());
        engines->loadTubeFiLM (engines->filmSet24x20, filmtest::Weights::random (24, 20, 22).document());
        engines->prepare (256, false, 0.5f, 0.5f);
        return engines;
    };
    auto engines = makeEngines();
    ASSERT_TRUE (engines->filmSet16x10.tubeLoaded && engines->filmSet24x20.tubeLoaded);

    // Backed at preparation, every stage's and channel's windows, whichever size runs.
    const size_t windowBytes = engines->filmWindowBytes() / 6;
    const size_t largest = (size_t) FiLMHybridModel<24, 20>::windowFloatCount() * sizeof (float);
    EXPECT_GE (windowBytes, largest);
    for (const float* windows : { engines->filmSet8x10.tubeModels[0].history (0), engines->filmSet24x20.transformerBModels[1].history (0) })
    {
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        const size_t spanned = (reinterpret_cast<uintptr_t> (windows) % page + windowBytes + page - 1) / page;
        EXPECT_EQ (residentPages (windows, windowBytes), spanned);
    }

    std::vector<float> left (600), right (600);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5f * std::sin (0.03f * (float) i);
        right[i] = 0.4f * std::sin (0.05f * (float) i);
    }
    const float* input[2] = { left.data(), right.data() };
    auto runBlock = [&input] (ModelEngines& e, int variant)
    {
        const auto result = e.runTubeFiLM (variant, input, 600, 2, 1.0f, 0.5f);
        std::vector<float> out;
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), result.channel[ch], result.channel[ch] + 600);
        return out;
    };

    // The reference: the 16-channel networks from rest on the block.
    auto fromRest = makeEngines();
    const auto expected = runBlock (*fromRest, 16);

    runBlock (*engines, 16);
    runBlock (*engines, 24);
    EXPECT_EQ (runBlock (*engines, 16), expected);

    // Without the other size in between, the networks go on from their history.
    EXPECT_NE (runBlock (*engines, 16), expected);
}

TEST (DemandZeroFloats, ZerosThatTakeMemoryWhereWritten)
{
    const size_t count = 64 * 1024; // 256 kB, its own mapping
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    DemandZeroFloats block (count);
    ASSERT_EQ (block.size(), count);
    EXPECT_EQ ((uintptr_t) block.data() % 64, 0u);
    EXPECT_EQ (residentPages (block.data(), count * sizeof (float)), 0u);

    block.data()[5000] = 2.5f;
    EXPECT_EQ (residentPages (block.data(), count * sizeof (float)), 1u);

    block.makeResident();
    EXPECT_EQ (residentPages (block.data(), count * sizeof (float)), count * sizeof (float) / page);
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ (block.data()[i], i == 5000 ? 2.5f : 0.0f) << i;

    DemandZeroFloats copy (block);
    EXPECT_EQ (copy.data()[5000], 2.5f);
    EXPECT_EQ (copy.data()[4999], 0.0f);

    DemandZeroFloats moved (std::move (copy));
    EXPECT_EQ (moved.data()[5000], 2.5f);
    EXPECT_EQ (copy.size(), 0u);
    EXPECT_EQ (copy.data(), nullptr);

    // A block asked for in large pages starts on one, and takes memory only where written too.
    const size_t largeCount = (size_t) 1 << 20; // 4 MB
    DemandZeroFloats large (largeCount, true);
    EXPECT_EQ ((uintptr_t) large.data() % ((uintptr_t) 2 << 20), 0u);
    EXPECT_EQ (residentPages (large.data(), largeCount * sizeof (float)), 0u);
    large.makeResident();
    EXPECT_EQ (residentPages (large.data(), largeCount * sizeof (float)), largeCount * sizeof (float) / page);
    EXPECT_EQ (large.data()[largeCount - 1], 0.0f);

    // A small block comes from the heap, zeroed and on a cache line.
    DemandZeroFloats small (100);
    EXPECT_EQ ((uintptr_t) small.data() % 64, 0u);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ (small.data()[i], 0.0f);
}
