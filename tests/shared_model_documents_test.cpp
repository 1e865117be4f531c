// The embedded model documents loaded once per process and shared by every processor: what a
// processor built from them holds and how it sounds, against a processor that loads the documents
// itself, document by document; processors built one after another and at the same time on two
// threads; and a processor whose documents fail beside processors whose documents load.

#include "tests/AudioPathSupport.h"
#include "tests/BitPattern.h"

#include "BinaryData.h"
#include "models/JsonResource.h"
#include "models/SharedModelDocuments.h"
#include "plugin/CpuFeatures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace audiotest;

namespace sharedmodelstest
{
    // The compiled-in table, read through the resource seam: processors load it document by
    // document, as they do whatever a test hands in, and share nothing that was loaded before.
    const char* embeddedThroughTheSeam (const char* name, int& size)
    {
        return lookupEmbeddedResource (name, size);
    }

    // The compiled-in table with two documents broken: the hidden-64 transformer B set (cut short)
    // and the 24 x 20 tube FiLM set (not JSON).
    const char* embeddedWithBrokenDocuments (const char* name, int& size)
    {
        static const std::string notJson = "not a document";
        size = 0;
        if (name != nullptr && std::strcmp (name, "film_tube_R_plus_json") == 0)
        {
            size = (int) notJson.size();
            return notJson.data();
        }

        const char* text = lookupEmbeddedResource (name, size);
        if (text != nullptr && name != nullptr && std::strcmp (name, "model_trans_B_lstm_sd_64_json") == 0)
            size /= 2;
        return text;
    }

    struct ScopedResourceLookup
    {
        explicit ScopedResourceLookup (ResourceLookup lookup) { setResourceLookupForTesting (lookup); }
        ~ScopedResourceLookup() { setResourceLookupForTesting (nullptr); }
    };

    enum class Path { cpusChoice, baselineBank, ownModels };

    const char* nameOf (Path path)
    {
        return path == Path::cpusChoice ? "the bank this CPU takes"
                                        : (path == Path::baselineBank ? "the baseline bank" : "the processor's own models");
    }

    // Processors built while this lives run their networks on the path.
    struct ScopedPath
    {
        explicit ScopedPath (Path path)
        {
            MeridaneProcessor::forceCompatibleModeForTesting (path == Path::ownModels);
            MeridaneProcessor::forceBaselineModelBankForTesting (path == Path::baselineBank);
        }
        ~ScopedPath()
        {
            MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);
            MeridaneProcessor::forceBaselineModelBankForTesting (false);
        }
    };

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int length = 4096;

    juce::AudioBuffer<float> programme()
    {
        auto left = sine (length, 110.0, rate, 0.4);
        auto right = sine (length, 170.0, rate, 0.3);
        const auto hiss = noise (length, 0.05, 27);
        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] += hiss[(size_t) i];
            right[(size_t) i] -= hiss[(size_t) i];
        }
        return stereo<float> (left, right);
    }

    // Every mode from a fresh preparation, with both model stages working (transformer pattern A in
    // the even modes, B in the odd ones); halfway through the mode changes and then comes back, so
    // the networks restart from their warmed states.
    std::vector<juce::AudioBuffer<float>> renderEveryMode (MeridaneProcessor& p)
    {
        static const auto input = programme();
        std::vector<juce::AudioBuffer<float>> renders;
        for (int mode = 0; mode < 7; ++mode)
        {
            set (p, "tubeBypass", 0.0f);
            set (p, "transBypass", 0.0f);
            set (p, "tubeDrive", 60.0f);
            set (p, "transTolerance", 75.0f);
            set (p, "transPattern", (float) (mode % 2));
            set (p, "amplitudeLfo", 0.0f);
            set (p, "modelMode", (float) mode);
            prepare (p, rate, blockSize);
            renders.push_back (render<float> (p, input, blockSize, [&p, mode] (int position)
            {
                if (position == length / 2)
                    set (p, "modelMode", (float) ((mode + 3) % 7));
                if (position == 3 * length / 4)
                    set (p, "modelMode", (float) mode);
            }));
        }
        return renders;
    }

    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (bitpattern::bitsOf (a.getSample (ch, i)) != bitpattern::bitsOf (b.getSample (ch, i)))
                    return false;
        return true;
    }

    void expectSameRenders (const std::vector<juce::AudioBuffer<float>>& expected,
                            const std::vector<juce::AudioBuffer<float>>& actual, const std::string& what)
    {
        ASSERT_EQ (expected.size(), actual.size());
        for (size_t mode = 0; mode < expected.size(); ++mode)
            EXPECT_TRUE (identical (expected[mode], actual[mode])) << what << ", " << modeName ((int) mode);
    }

    // Two processors whose constructors start together, each on a thread of its own.
    std::pair<std::unique_ptr<MeridaneProcessor>, std::unique_ptr<MeridaneProcessor>> buildTwoAtOnce()
    {
        std::mutex lock;
        std::condition_variable go;
        int ready = 0;
        std::unique_ptr<MeridaneProcessor> built[2];

        auto build = [&] (int n)
        {
            {
                std::unique_lock<std::mutex> l (lock);
                ++ready;
                go.notify_all();
                go.wait (l, [&] { return ready == 2; });
            }
            built[n] = makeProcessor();
        };

        std::thread first (build, 0), second (build, 1);
        first.join();
        second.join();
        return { std::move (built[0]), std::move (built[1]) };
    }

    //----------------------------------------------------------------------------------------------
    // Every hand-off to a bank, recorded by a table of fake operations.
    struct HandOff
    {
        int slot;
        int sizeOrVariant;
        float normFactorA, normFactorB;
        bool residualA, residualB;
        const char* textA;
        int lengthA;
        std::vector<float> firstRecurrentRow, bias;

        bool operator== (const HandOff& o) const
        {
            return slot == o.slot && sizeOrVariant == o.sizeOrVariant
                && bitpattern::bitsOf (normFactorA) == bitpattern::bitsOf (o.normFactorA)
                && bitpattern::bitsOf (normFactorB) == bitpattern::bitsOf (o.normFactorB)
                && residualA == o.residualA && residualB == o.residualB && textA == o.textA && lengthA == o.lengthA
                && firstRecurrentRow == o.firstRecurrentRow && bias == o.bias;
        }
    };

    std::vector<HandOff>& handOffs()
    {
        static std::vector<HandOff> calls;
        return calls;
    }

    alignas (64) char fakeBankStorage[64];

    template <int Slot>
    bool fakeTube (NeuralModelBank*, const LstmWeights& w, const LinearWeights&, float nf, bool residual)
    {
        handOffs().push_back ({ Slot, (int) w.recurrentWeights.size(), nf, 0.0f, residual, false, nullptr, 0,
                                w.recurrentWeights.front(), w.bias });
        return true;
    }

    template <int Slot>
    bool fakeTransformer (NeuralModelBank*, const LstmWeights& wA, const LinearWeights&, float nfA, bool resA,
                          const LstmWeights& wB, const LinearWeights&, float nfB, bool resB)
    {
        auto row = wA.recurrentWeights.front();
        row.insert (row.end(), wB.recurrentWeights.front().begin(), wB.recurrentWeights.front().end());
        handOffs().push_back ({ Slot, (int) wA.recurrentWeights.size(), nfA, nfB, resA, resB, nullptr, 0, row, wB.bias });
        return true;
    }

    ModelBankTable fakeTable()
    {
        ModelBankTable t {};
        t.create = [] { return reinterpret_cast<NeuralModelBank*> (fakeBankStorage); };
        t.destroy = [] (NeuralModelBank*) {};
        t.setTubeLstm32 = fakeTube<14>;
        t.setTubeLstm64 = fakeTube<15>;
        t.setTubeLstm96 = fakeTube<16>;
        t.setTransformerLstm32 = fakeTransformer<17>;
        t.setTransformerLstm64 = fakeTransformer<18>;
        t.setTransformerLstm96 = fakeTransformer<19>;
        t.loadTubeFiLM = [] (NeuralModelBank*, int variant, const char* text, int size, float nf)
        {
            handOffs().push_back ({ 20, variant, nf, 0.0f, false, false, text, size, {}, {} });
            return true;
        };
        t.loadTransformerFiLM = [] (NeuralModelBank*, int variant, const char* textA, int sizeA, float nfA,
                                    const char*, int, float nfB)
        {
            handOffs().push_back ({ 21, variant, nfA, nfB, false, false, textA, sizeA, {}, {} });
            return true;
        };
        return t;
    }

    template <class Set>
    void expectSameFiLMSet (const Set& a, const Set& b, const char* what)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (a.tubeLoaded, b.tubeLoaded);
        EXPECT_EQ (a.transformerLoaded, b.transformerLoaded);
        EXPECT_EQ (a.tubeNormFactor, b.tubeNormFactor);
        EXPECT_EQ (a.transformerANormFactor, b.transformerANormFactor);
        EXPECT_EQ (a.transformerBNormFactor, b.transformerBNormFactor);
        EXPECT_TRUE (a.tubeLinearWeights == b.tubeLinearWeights);
        EXPECT_TRUE (a.transformerALinearWeights == b.transformerALinearWeights);
        EXPECT_TRUE (a.transformerBLinearWeights == b.transformerBLinearWeights);
        EXPECT_EQ (a.tubeLinearBias, b.tubeLinearBias);
        EXPECT_EQ (a.transformerALinearBias, b.transformerALinearBias);
        EXPECT_EQ (a.transformerBLinearBias, b.transformerBLinearBias);
        auto expectSameWeights = [] (const auto& x, const auto& y)
        {
            const auto& mine = x.weights();
            const auto& theirs = y.weights();
            EXPECT_TRUE (mine.filmWeight == theirs.filmWeight && mine.filmBias == theirs.filmBias);
            EXPECT_TRUE (mine.resProjWeight == theirs.resProjWeight && mine.resProjBias == theirs.resProjBias);
            for (size_t l = 0; l < mine.convWeights.size(); ++l)
                EXPECT_TRUE (mine.convWeights[l] == theirs.convWeights[l] && mine.convBiases[l] == theirs.convBiases[l]);
        };
        for (int ch = 0; ch < 2; ++ch)
        {
            expectSameWeights (a.tubeModels[ch], b.tubeModels[ch]);
            expectSameWeights (a.transformerAModels[ch], b.transformerAModels[ch]);
            expectSameWeights (a.transformerBModels[ch], b.transformerBModels[ch]);
        }
    }

    template <int H>
    void expectSameUnits (const LstmModel<H> (&a)[2], const LstmModel<H> (&b)[2], const char* what)
    {
        SCOPED_TRACE (what);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (0, std::memcmp (&a[ch].lstm.weights(), &b[ch].lstm.weights(), sizeof (LstmLayerWeights<H>)));
            EXPECT_EQ (0, std::memcmp (a[ch].linear.weights, b[ch].linear.weights, sizeof (a[ch].linear.weights)));
            EXPECT_EQ (a[ch].linear.bias, b[ch].linear.bias);
        }
    }

    void expectSameTable (const StaticCurveTable& a, const StaticCurveTable& b)
    {
        EXPECT_EQ (a.valid, b.valid);
        EXPECT_EQ (a.tableSize, b.tableSize);
        EXPECT_EQ (a.hasAntiderivative, b.hasAntiderivative);
        ASSERT_EQ (a.curves.size(), b.curves.size());
        for (size_t k = 0; k < a.curves.size(); ++k)
        {
            EXPECT_EQ (a.curves[k].gainNorm, b.curves[k].gainNorm);
            EXPECT_TRUE (a.curves[k].curve == b.curves[k].curve);
            EXPECT_TRUE (a.curves[k].curveF1 == b.curves[k].curveF1);
        }
    }
}

using namespace sharedmodelstest;

//==================================================================================================
TEST (SharedModelDocuments, LoadedOnceForTheProcessByTheFirstOfManyThreads)
{
    SharedModelDocuments::forgetForTesting();
    ASSERT_EQ (SharedModelDocuments::ifLoaded(), nullptr);

    std::atomic<bool> go { false };
    std::vector<std::shared_ptr<const SharedModelDocuments>> seen (4);
    std::vector<std::thread> threads;
    for (size_t n = 0; n < seen.size(); ++n)
        threads.emplace_back ([&, n]
        {
            while (! go.load())
                std::this_thread::yield();
            seen[n] = SharedModelDocuments::embedded();
        });
    go = true;
    for (auto& t : threads)
        t.join();

    ASSERT_NE (seen[0], nullptr);
    for (const auto& documents : seen)
        EXPECT_EQ (documents, seen[0]);
    EXPECT_EQ (SharedModelDocuments::ifLoaded(), seen[0]);
    EXPECT_TRUE (seen[0]->loadedModels().tubeLstm96Info.loaded);
    EXPECT_TRUE (seen[0]->loadedModels().filmSet24x20.transformerLoaded);

    // While a test replaces the table there is nothing to share; the loaded documents stay.
    {
        ScopedResourceLookup lookup (embeddedThroughTheSeam);
        EXPECT_EQ (SharedModelDocuments::embedded(), nullptr);
    }
    EXPECT_EQ (SharedModelDocuments::embedded(), seen[0]);
}

// A processor built from the shared documents holds what one that reads every document itself
// holds, and its bank is handed the same sets in the same order; only the weights are shared
// instead of copied.
TEST (SharedModelDocuments, ProcessorsHoldWhatLoadingEveryDocumentGivesThem)
{
    const auto table = fakeTable();
    MeridaneProcessor::forceCompatibleModeForTesting (false);
    MeridaneProcessor::forceModelBankTableForTesting (&table);

    SharedModelDocuments::forgetForTesting();
    handOffs().clear();
    std::unique_ptr<MeridaneProcessor> alone;
    {
        ScopedResourceLookup lookup (embeddedThroughTheSeam);
        alone = makeProcessor();
    }
    const auto loadedAlone = handOffs();

    handOffs().clear();
    auto first = makeProcessor();
    const auto loadedFirst = handOffs();
    handOffs().clear();
    auto second = makeProcessor();
    const auto loadedSecond = handOffs();

    MeridaneProcessor::forceModelBankTableForTesting (nullptr);
    MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);

    ASSERT_EQ (loadedAlone.size(), 12u); // six LSTM sets, three FiLM sizes of two kinds
    EXPECT_TRUE (loadedFirst == loadedAlone);
    EXPECT_TRUE (loadedSecond == loadedAlone);

    for (const auto* p : { first.get(), second.get() })
    {
        const auto& a = alone->models;
        const auto& m = p->models;
        for (auto [x, y] : { std::pair (&a.tubeLstm32Info, &m.tubeLstm32Info), std::pair (&a.tubeLstm64Info, &m.tubeLstm64Info),
                             std::pair (&a.tubeLstm96Info, &m.tubeLstm96Info) })
        {
            EXPECT_EQ (x->loaded, y->loaded);
            EXPECT_EQ (x->residual, y->residual);
            EXPECT_EQ (x->normFactor, y->normFactor);
        }
        for (auto [x, y] : { std::pair (&a.transformerLstm32Info, &m.transformerLstm32Info),
                             std::pair (&a.transformerLstm64Info, &m.transformerLstm64Info),
                             std::pair (&a.transformerLstm96Info, &m.transformerLstm96Info) })
        {
            EXPECT_EQ (x->loaded, y->loaded);
            EXPECT_EQ (x->residual, y->residual);
            EXPECT_EQ (x->normFactorA, y->normFactorA);
            EXPECT_EQ (x->normFactorB, y->normFactorB);
        }
        expectSameUnits (a.tubeLstm32, m.tubeLstm32, "tube 32");
        expectSameUnits (a.transformerBLstm32, m.transformerBLstm32, "transformer B 32");
        expectSameUnits (a.tubeLstm64, m.tubeLstm64, "tube 64");
        expectSameUnits (a.transformerALstm64, m.transformerALstm64, "transformer A 64");
        expectSameUnits (a.transformerALstm96, m.transformerALstm96, "transformer A 96");
        expectSameUnits (a.transformerBLstm96, m.transformerBLstm96, "transformer B 96");
        expectSameFiLMSet (a.filmSet16x10, m.filmSet16x10, "16 x 10");
        expectSameFiLMSet (a.filmSet24x20, m.filmSet24x20, "24 x 20");
        expectSameFiLMSet (a.filmSet8x10, m.filmSet8x10, "8 x 10");
        expectSameTable (a.tubeCurveTable, m.tubeCurveTable);
        expectSameTable (a.transformerACurveTable, m.transformerACurveTable);
        expectSameTable (a.transformerBCurveTable, m.transformerBCurveTable);
        EXPECT_TRUE (a.transformerACurveNormalisation == m.transformerACurveNormalisation);
        EXPECT_TRUE (a.transformerBCurveNormalisation == m.transformerBCurveNormalisation);
        EXPECT_EQ (a.expansionDiffCurve.normFactorR, m.expansionDiffCurve.normFactorR);
        EXPECT_EQ (alone->filters.tubeLpfSpec.fc, p->filters.tubeLpfSpec.fc);
        EXPECT_EQ (alone->filters.tubeLpfFittedQ, p->filters.tubeLpfFittedQ);
        EXPECT_EQ (alone->filters.xfmrHpfFittedQ, p->filters.xfmrHpfFittedQ);
        EXPECT_EQ (alone->filters.tubeHpfSpec.fc, p->filters.tubeHpfSpec.fc);
    }

    // One copy of every network's weights for all of them; both channels run the same copy.
    const auto& f = first->models;
    const auto& s = second->models;
    EXPECT_EQ (f.tubeLstm96[0].lstm.sharedWeights(), s.tubeLstm96[0].lstm.sharedWeights());
    EXPECT_EQ (f.tubeLstm96[0].lstm.sharedWeights(), f.tubeLstm96[1].lstm.sharedWeights());
    EXPECT_EQ (f.transformerBLstm64[1].lstm.sharedWeights(), s.transformerBLstm64[0].lstm.sharedWeights());
    EXPECT_EQ (f.filmSet24x20.tubeModels[0].sharedWeightsHandle(), s.filmSet24x20.tubeModels[1].sharedWeightsHandle());
    EXPECT_EQ (f.filmSet8x10.transformerBModels[1].sharedWeightsHandle(), s.filmSet8x10.transformerBModels[0].sharedWeightsHandle());
    EXPECT_NE (f.filmSet8x10.transformerAModels[0].sharedWeightsHandle(), f.filmSet8x10.transformerBModels[0].sharedWeightsHandle());
}

namespace sharedmodelstest
{
    // Which of the processors built from the shared documents are held to a processor that loads
    // every document itself: the two built at the same time on two threads (the first use of the
    // documents), the two built after them, or all four.
    enum class Heard { builtAtOnce, builtAfter, all };

    void expectSoundAsOneThatLoadsItsOwnDocuments (Path path, Heard heard)
    {
        SCOPED_TRACE (nameOf (path));
        const ScopedPath forced (path);

        SharedModelDocuments::forgetForTesting();
        std::vector<juce::AudioBuffer<float>> alone;
        {
            ScopedResourceLookup lookup (embeddedThroughTheSeam);
            auto p = makeProcessor();
            EXPECT_EQ (p->models.bankInstance != nullptr, path != Path::ownModels);
            alone = renderEveryMode (*p);
        }

        SharedModelDocuments::forgetForTesting();
        auto [one, other] = buildTwoAtOnce();
        ASSERT_NE (one, nullptr);
        ASSERT_NE (other, nullptr);
        auto next = makeProcessor();
        auto last = makeProcessor();

        if (heard != Heard::builtAfter)
        {
            expectSameRenders (alone, renderEveryMode (*one), "built at the same time as another, first");
            expectSameRenders (alone, renderEveryMode (*other), "built at the same time as another, second");
        }
        if (heard != Heard::builtAtOnce)
        {
            expectSameRenders (alone, renderEveryMode (*next), "built after them");
            expectSameRenders (alone, renderEveryMode (*last), "built last");
        }
    }
}

// Two processors built at the same time on two threads, the first use of the documents, sound in
// every mode bit for bit as a processor that loads every document itself, with the processor's own
// networks running instead of a bank. This part of the comparison runs under the sanitizers too:
// no other test there plays the own networks of every size in both stages, while the banks play in
// every other processor test.
TEST (SharedModelDocuments, TwoBuiltAtOnceOnTheirOwnNetworksSoundAsOneThatLoadsItsOwnDocuments)
{
    expectSoundAsOneThatLoadsItsOwnDocuments (Path::ownModels, Heard::builtAtOnce);
}

// The rest of that comparison: the processors built after those two, and on the bank this CPU
// takes and on the baseline bank all four. It repeats the renders above on the other paths of the
// networks, which other tests take under the sanitizers, and runs in the main suite only.
TEST (SharedModelDocuments, EveryProcessorSoundsAsOneThatLoadsItsOwnDocuments)
{
    for (const auto path : { Path::cpusChoice, Path::baselineBank })
        expectSoundAsOneThatLoadsItsOwnDocuments (path, Heard::all);
    expectSoundAsOneThatLoadsItsOwnDocuments (Path::ownModels, Heard::builtAfter);
}

// A processor whose documents fail keeps its failure to itself: the processors built before and
// after it load every set and sound as before.
TEST (SharedModelDocuments, ABrokenSetFailsOnlyInTheProcessorThatReadIt)
{
    const ScopedPath forced (Path::cpusChoice);
    SharedModelDocuments::forgetForTesting();

    auto before = makeProcessor();
    const auto expected = renderEveryMode (*before);

    std::unique_ptr<MeridaneProcessor> broken;
    {
        ScopedResourceLookup lookup (embeddedWithBrokenDocuments);
        broken = makeProcessor();
    }
    auto after = makeProcessor();

    const auto& b = broken->models;
    EXPECT_FALSE (b.transformerLstm64Info.loaded);
    EXPECT_FALSE (b.filmSet24x20.tubeLoaded);
    EXPECT_TRUE (b.tubeLstm64Info.loaded);
    EXPECT_TRUE (b.filmSet24x20.transformerLoaded);
    EXPECT_TRUE (b.transformerLstm96Info.loaded);

    const auto fromBroken = renderEveryMode (*broken);
    EXPECT_TRUE (identical (fromBroken[4], expected[4])) << "Extreme, then Standard, run none of the broken sets";
    EXPECT_FALSE (identical (fromBroken[3], expected[3])) << "Professional+ runs the hidden-32 transformer in its place";
    EXPECT_FALSE (identical (fromBroken[5], expected[5])) << "Hybrid+ runs the hidden-32 tube in its place";

    for (const auto* p : { before.get(), after.get() })
    {
        EXPECT_TRUE (p->models.transformerLstm64Info.loaded);
        EXPECT_TRUE (p->models.filmSet24x20.tubeLoaded);
    }
    expectSameRenders (expected, renderEveryMode (*after), "built after the broken one");
    expectSameRenders (expected, renderEveryMode (*before), "built before the broken one");
    EXPECT_FALSE (broken->models.transformerLstm64Info.loaded);
}
