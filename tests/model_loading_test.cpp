/*
 * Each test fills a shared table of raw document texts from a complete hand-made set, edits it,
 * and serves it through the resource lookup seam. A fake bank table turns every bank call into a
 * numbered slot record. LoadingFixture installs the lookup, the compatible-mode switch and the
 * bank table before it builds the processor, because loading happens during construction. It
 * removes them after destroying the processor, so the next test starts from the normal hooks. The
 * last two tests use the real embedded resources, one of them with a single name hidden.
 */
#include "tests/LstmTestSupport.h"
#include "tests/TestSupport.h"

#include "BinaryData.h"
#include "models/JsonResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

// Model loading as the processor's constructor runs it: which sets, records, filters, tables and
// references end up loaded from which documents, and what the model bank is handed. Hand-made
// documents stand in for the embedded ones through the resource seam; a fake operation table
// records the bank hand-offs.
using nlohmann::json;

namespace
{
    //----------------------------------------------------------------------------------------------
    // Resource table.
    std::map<std::string, std::string>& documents()
    {
        // Maps each resource name to its raw document text. It is a static shared by every
        // fixture, which refills it when built and clears it when destroyed.
        static std::map<std::string, std::string> table;
        return table;
    }

    // Takes the same arguments as the embedded lookup. size is zeroed first, so a miss or a null
    // name reports 0 bytes along with a null pointer. The returned pointer points into the map's
    // string and stays valid until that entry is replaced or erased.
    const char* handMadeLookup (const char* name, int& size)
    {
        size = 0;
        if (name == nullptr)
            return nullptr;
        auto it = documents().find (name);
        if (it == documents().end())
            return nullptr;
        size = (int) it->second.size();
        return it->second.data();
    }

    // The embedded table, with some names hidden.
    std::vector<std::string>& hiddenNames()
    {
        static std::vector<std::string> names;
        return names;
    }

    // Forwards to the real embedded table, except that names listed in hiddenNames read as absent.
    // std::find compares the std::string entries with the C string by content.
    const char* embeddedLookupWithHoles (const char* name, int& size)
    {
        size = 0;
        if (name == nullptr || std::find (hiddenNames().begin(), hiddenNames().end(), name) != hiddenNames().end())
            return nullptr;
        return BinaryData::getNamedResource (name, size);
    }

    //----------------------------------------------------------------------------------------------
    // Fake model bank: records every hand-off.
    struct BankCall
    {
        // Which table entry was called: 0 create, 1 destroy, 14 to 16 the tube LSTM sizes 32, 64
        // and 96, 17 to 19 the transformer sizes, 20 the tube FiLM load and 21 the transformer
        // FiLM load.
        int slot;
        float normFactorA = 0, normFactorB = 0;
        bool residualA = false, residualB = false;
        // Taken from recurrentWeights.size(), which the tests expect to equal the hidden size.
        size_t hiddenA = 0, hiddenB = 0;
        // The FiLM variant; it stays -1 for every LSTM call and for create and destroy.
        int variant = -1;
    };

    std::vector<BankCall>& bankCalls()
    {
        static std::vector<BankCall> calls;
        return calls;
    }

    // The bank handle the fake create returns. Only its address matters: the fake calls compare
    // against it, so a call reaching them with any other pointer fails.
    alignas (64) char bankStorage[64];
    NeuralModelBank* fakeInstance() { return reinterpret_cast<NeuralModelBank*> (bankStorage); }

    template <int Slot>
    bool setTube (NeuralModelBank* bank, const LstmWeights& w, const LinearWeights& l, float normFactor, bool residual)
    {
        EXPECT_EQ (bank, fakeInstance());
        // A tube set hands over a single-row linear head.
        EXPECT_EQ (l.weights.size(), 1u);
        bankCalls().push_back ({ Slot, normFactor, 0, residual, false, w.recurrentWeights.size(), 0, -1 });
        // Every fake hand-off reports success, so loading never sees the bank fail.
        return true;
    }

    template <int Slot>
    bool setTransformer (NeuralModelBank* bank, const LstmWeights& wA, const LinearWeights&, float nfA, bool resA,
                         const LstmWeights& wB, const LinearWeights&, float nfB, bool resB)
    {
        EXPECT_EQ (bank, fakeInstance());
        // Records the factors and flags of both halves; the linear heads are ignored.
        bankCalls().push_back ({ Slot, nfA, nfB, resA, resB, wA.recurrentWeights.size(), wB.recurrentWeights.size(), -1 });
        return true;
    }

    ModelBankTable makeFakeTable()
    {
        // Value-initialised, so entries not assigned below stay null.
        ModelBankTable table {};
        table.create = [] { bankCalls().push_back ({ 0 }); return fakeInstance(); };
        table.destroy = [] (NeuralModelBank*) { bankCalls().push_back ({ 1 }); };
        table.setTubeLstm32 = setTube<14>;
        table.setTubeLstm64 = setTube<15>;
        table.setTubeLstm96 = setTube<16>;
        table.setTransformerLstm32 = setTransformer<17>;
        table.setTransformerLstm64 = setTransformer<18>;
        table.setTransformerLstm96 = setTransformer<19>;
        table.loadTubeFiLM = [] (NeuralModelBank*, int variant, const char*, int, float nf)
        {
            bankCalls().push_back ({ 20, nf, 0, false, false, 0, 0, variant });
            return true;
        };
        table.loadTransformerFiLM = [] (NeuralModelBank*, int variant, const char*, int, float nfA, const char*, int, float nfB)
        {
            bankCalls().push_back ({ 21, nfA, nfB, false, false, 0, 0, variant });
            return true;
        };
        return table;
    }

    //----------------------------------------------------------------------------------------------
    constexpr double tubeNorm = 0.7943282127380371, normA = 1.0221350193023682, normB = 1.3460643291473389;

    // Builds a generated LSTM document. It has two inputs by default, as the stage units take, and
    // the seed varies the weights so that different documents give different outputs.
    json lstmDocumentFor (int hiddenSize, double normFactor, unsigned seed, int inputSize = 2)
    {
        lstmtest::DocumentOptions options;
        options.hiddenSize = hiddenSize;
        options.inputSize = inputSize;
        options.seed = seed;
        options.normFactor = normFactor;
        return lstmtest::makeLstmDocument (options);
    }

    json curveTable (int curveCount)
    {
        // A minimal curve document: four-point tables and no gain_db. With a count of 9, gain_norm
        // runs 0, 0.125, and so on up to 1.
        json document { { "table_size", 4 }, { "curves", json::array() } };
        for (int n = 0; n < curveCount; ++n)
            document["curves"].push_back ({ { "gain_norm", (double) n / (curveCount - 1) },
                                            { "curve", { -1.0, -0.3, 0.3, 1.0 } },
                                            { "curve_f1", { 0.0, -0.2, -0.2, 0.0 } } });
        return document;
    }

    // The complete hand-made set, as the embedded table holds it.
    const std::map<std::string, json>& completeSet()
    {
        // Built once, on the first call, by the immediately invoked lambda; every test then shares
        // it unchanged.
        static const std::map<std::string, json> set = []
        {
            std::map<std::string, json> d;
            // Pre-incremented, so the nine stage documents get seeds 101 to 109, taken in the
            // order tube, A, B for each size, and no two share weights.
            unsigned seed = 100;
            const std::pair<const char*, int> sizes[] { { "", 32 }, { "_64", 64 }, { "_96", 96 } };
            for (const auto& [suffix, h] : sizes)
            {
                d[std::string ("model_tube_R_lstm_sd") + suffix + "_json"] = lstmDocumentFor (h, tubeNorm, ++seed);
                d[std::string ("model_trans_A_lstm_sd") + suffix + "_json"] = lstmDocumentFor (h, normA, ++seed);
                d[std::string ("model_trans_B_lstm_sd") + suffix + "_json"] = lstmDocumentFor (h, normB, ++seed);
            }

            // The fallback keeps one input and gets new metadata that holds neither norm_factor
            // nor residual.
            json fallback = lstmDocumentFor (32, 1.0, 7, 1);
            fallback["__metadata__"] = { { "input_size", 1 }, { "hidden_size", 32 }, { "num_layers", 1 }, { "architecture", "LSTM" } };
            d["default_model_json"] = fallback;

            d["filter_coefficients_json"] = {
                { "tube_lpf", { { "fc", 37951.57223428862 }, { "Q", 1.1986276677578838 }, { "type", "LPF" } } },
                { "xfmr_hpf", { { "fc", 5.0 }, { "Q", 1.2549249999999987 }, { "type", "HPF" } } },
                { "tube_hpf", { { "fc", 5.46875 }, { "Q", 1.222336718749999 }, { "type", "HPF" } } },
            };
            d["static_curves_tube_R_json"] = curveTable (9);
            d["static_curves_trans_A_json"] = curveTable (10);
            d["static_curves_trans_B_json"] = curveTable (10);
            d["expansion_diff_hardware_json"] = { { "norm_factor_R", 0.7251815795898438 }, { "diff_curve", std::vector<float> (8, 0.0f) } };
            return d;
        }();
        return set;
    }

    struct LoadingFixture
    {
        // Edits of the complete set: a json value replaces the document, a null erases it, a string
        // is taken as raw text.
        explicit LoadingFixture (const std::map<std::string, json>& changes = {}, bool compatible = false)
        {
            // Every fixture starts from the complete set serialised to text and then applies its
            // own edits, so one test's edits never carry into the next.
            documents().clear();
            for (const auto& [name, document] : completeSet())
                documents()[name] = document.dump();
            for (const auto& [name, document] : changes)
            {
                if (document.is_null())
                    documents().erase (name);
                else if (document.is_string())
                    documents()[name] = document.get<std::string>();
                else
                    documents()[name] = document.dump();
            }

            // The call record is cleared and the three hooks installed before the processor is
            // made, since loading runs in its constructor; the create call is therefore always the
            // first record.
            bankCalls().clear();
            setResourceLookupForTesting (handMadeLookup);
            MeridaneProcessor::forceCompatibleModeForTesting (compatible);
            MeridaneProcessor::forceModelBankTableForTesting (&table);
            processor = makeProcessor();
        }

        ~LoadingFixture()
        {
            // The processor is destroyed first, while the fake table it was given is still
            // installed and alive. Only then is every hook returned to normal, so later tests read
            // the embedded documents.
            processor.reset();
            setResourceLookupForTesting (nullptr);
            MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);
            MeridaneProcessor::forceModelBankTableForTesting (nullptr);
            documents().clear();
        }

        std::vector<int> slotsCalled() const
        {
            std::vector<int> slots;
            for (const auto& call : bankCalls())
                slots.push_back (call.slot);
            return slots;
        }

        // Returns the first record for that slot, or null when the slot was never called. The
        // pointer stays valid only until bankCalls grows or is cleared.
        const BankCall* call (int slot) const
        {
            for (const auto& c : bankCalls())
                if (c.slot == slot)
                    return &c;
            return nullptr;
        }

        // Declared before processor, so it is initialised before the constructor body hands its
        // address on, and destroyed after the processor.
        ModelBankTable table = makeFakeTable();
        std::unique_ptr<MeridaneProcessor> processor;
    };

    template <int H>
    float outputOf (LstmModel<H>& unit)
    {
        // Sets the two inputs and leaves the rest of the aligned batch at zero.
        alignas (32) float batch[8] { 0.25f, 0.5f };
        // Resetting before and after makes the result depend on the weights alone and leaves the
        // unit's state as it was. The value compared is the output of the eighth step on the same
        // input.
        unit.reset();
        float y = 0.0f;
        for (int n = 0; n < 8; ++n)
            y = unit.forward (batch);
        unit.reset();
        return y;
    }

    // Returns a copy of a complete-set document with one metadata key replaced or added.
    json withMetadata (const std::string& name, const char* key, json value)
    {
        auto d = completeSet().at (name);
        d["__metadata__"][key] = value;
        return d;
    }
}

TEST (ModelLoading, EverySetFlagAndFactorFromACompleteSet)
{
    LoadingFixture f;
    auto& p = *f.processor;

    // All six LSTM sets load, each with its stage's norm factor and with residual on.
    EXPECT_TRUE (p.models.tubeLstm32Info.loaded);
    EXPECT_TRUE (p.models.tubeLstm64Info.loaded);
    EXPECT_TRUE (p.models.tubeLstm96Info.loaded);
    EXPECT_TRUE (p.models.transformerLstm32Info.loaded);
    EXPECT_TRUE (p.models.transformerLstm64Info.loaded);
    EXPECT_TRUE (p.models.transformerLstm96Info.loaded);

    for (const auto* info : { &p.models.tubeLstm32Info, &p.models.tubeLstm64Info, &p.models.tubeLstm96Info })
    {
        EXPECT_EQ (info->normFactor, (float) tubeNorm);
        EXPECT_TRUE (info->residual);
    }
    for (const auto* info : { &p.models.transformerLstm32Info, &p.models.transformerLstm64Info, &p.models.transformerLstm96Info })
    {
        EXPECT_EQ (info->normFactorA, (float) normA);
        EXPECT_EQ (info->normFactorB, (float) normB);
        EXPECT_TRUE (info->residual);
    }

    // Both channels of a set hold the same network; A and B are different networks.
    EXPECT_NE (outputOf (p.models.tubeLstm32[0]), 0.0f);
    EXPECT_EQ (outputOf (p.models.tubeLstm32[0]), outputOf (p.models.tubeLstm32[1]));
    EXPECT_EQ (outputOf (p.models.transformerALstm64[0]), outputOf (p.models.transformerALstm64[1]));
    EXPECT_EQ (outputOf (p.models.transformerBLstm96[0]), outputOf (p.models.transformerBLstm96[1]));
    EXPECT_NE (outputOf (p.models.transformerALstm32[0]), outputOf (p.models.transformerBLstm32[0]));

    EXPECT_EQ (p.filters.tubeLpfSpec.fc, 37951.57223428862f);
    EXPECT_EQ (p.filters.tubeLpfSpec.q, 1.1986276677578838f);
    EXPECT_EQ (p.filters.xfmrHpfSpec.fc, 5.0f);
    EXPECT_EQ (p.filters.xfmrHpfSpec.q, 1.2549249999999987f);
    EXPECT_EQ (p.filters.tubeHpfSpec.fc, 5.46875f);
    EXPECT_EQ (p.filters.tubeHpfSpec.q, 1.222336718749999f);
    // With these Q values from the document, the fitted Q equals the spec Q for all three filters.
    EXPECT_EQ (p.filters.tubeLpfFittedQ, p.filters.tubeLpfSpec.q);
    EXPECT_EQ (p.filters.xfmrHpfFittedQ, p.filters.xfmrHpfSpec.q);
    EXPECT_EQ (p.filters.tubeHpfFittedQ, p.filters.tubeHpfSpec.q);

    // The curve counts follow the hand-made tables: 9 for the tube and 10 for each transformer
    // half.
    EXPECT_EQ (p.models.tubeCurveTable.curves.size(), 9u);
    EXPECT_EQ (p.models.transformerACurveTable.curves.size(), 10u);
    EXPECT_EQ (p.models.transformerBCurveTable.curves.size(), 10u);
    EXPECT_TRUE (p.models.transformerBCurveTable.valid);
    EXPECT_EQ (p.models.expansionDiffCurve.normFactorR, 0.7251815795898438f);

    // The bank gets every LSTM set in loading order, with the processor's factors and flags (the
    // transformer's one residual flag twice). No FiLM set loaded, so no FiLM hand-off.
    EXPECT_EQ (f.slotsCalled(), (std::vector<int> { 0, 14, 17, 15, 18, 16, 19 }));
    // Each tube call carries the tube factor and residual on; its hidden size depends on the slot:
    // 32 for 14, 64 for 15 and 96 for 16.
    for (int slot : { 14, 15, 16 })
    {
        const auto* c = f.call (slot);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->normFactorA, (float) tubeNorm);
        EXPECT_TRUE (c->residualA);
        EXPECT_EQ (c->hiddenA, (size_t) (slot == 14 ? 32 : slot == 15 ? 64 : 96));
    }
    // Transformer calls carry the A and B factors separately; the hidden size is checked on the B
    // half.
    for (int slot : { 17, 18, 19 })
    {
        const auto* c = f.call (slot);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->normFactorA, (float) normA);
        EXPECT_EQ (c->normFactorB, (float) normB);
        EXPECT_TRUE (c->residualA);
        EXPECT_TRUE (c->residualB);
        EXPECT_EQ (c->hiddenB, (size_t) (slot == 17 ? 32 : slot == 18 ? 64 : 96));
    }
}

TEST (ModelLoading, CompatibleModeHandsNothingToABank)
{
    LoadingFixture f ({}, true);
    // Not even create is recorded, yet the processor's own units still load the sets.
    EXPECT_TRUE (f.slotsCalled().empty());
    EXPECT_EQ (f.processor->models.bankInstance, nullptr);
    EXPECT_TRUE (f.processor->models.tubeLstm96Info.loaded);
    EXPECT_TRUE (f.processor->models.transformerLstm32Info.loaded);
}

TEST (ModelLoading, FailuresStayWithTheirOwnSet)
{
    struct Outcome
    {
        // The expected loaded flags, ordered by size (32, 64, 96) with tube before transformer at
        // each size.
        bool tube32, transformer32, tube64, transformer64, tube96, transformer96;
    };

    struct Case
    {
        const char* what;
        std::map<std::string, json> changes;
        Outcome loaded;
        // The expected slot sequence. A set that fails drops only its own slot; every other slot
        // stays in place.
        std::vector<int> slots;
    };

    const Outcome all { true, true, true, true, true, true };
    // A two-input hidden-32 fallback whose norm factor of 0.5 differs from every stage's.
    const json twoInputFallback = lstmDocumentFor (32, 0.5, 900);

    // A missing or empty tube document falls back to default_model_json, whose single input does
    // not fit the units, so the set fails; a two-input fallback loads. The hidden-32 transformer
    // reads its residual flag from A alone, so residual 1 in B passes there, while the hidden-64
    // set refuses it. With no LSTM document at all, only create is recorded.
    const Case cases[] {
        { "no tube document: the one-input fallback does not fit the units",
          { { "model_tube_R_lstm_sd_json", nullptr } },
          { false, true, true, true, true, true }, { 0, 17, 15, 18, 16, 19 } },
        { "empty tube document: the same",
          { { "model_tube_R_lstm_sd_json", json::object() } },
          { false, true, true, true, true, true }, { 0, 17, 15, 18, 16, 19 } },
        { "no transformer B document, one-input fallback",
          { { "model_trans_B_lstm_sd_json", nullptr } },
          { true, false, true, true, true, true }, { 0, 14, 15, 18, 16, 19 } },
        { "a hidden-64 document in the hidden-32 tube set",
          { { "model_tube_R_lstm_sd_json", completeSet().at ("model_tube_R_lstm_sd_64_json") } },
          { false, true, true, true, true, true }, { 0, 17, 15, 18, 16, 19 } },
        { "residual 1 in the hidden-32 tube document",
          { { "model_tube_R_lstm_sd_json", withMetadata ("model_tube_R_lstm_sd_json", "residual", 1) } },
          { false, true, true, true, true, true }, { 0, 17, 15, 18, 16, 19 } },
        { "residual 1 in the hidden-32 A document",
          { { "model_trans_A_lstm_sd_json", withMetadata ("model_trans_A_lstm_sd_json", "residual", 1) } },
          { true, false, true, true, true, true }, { 0, 14, 15, 18, 16, 19 } },
        { "residual 1 in the hidden-32 B document is not read",
          { { "model_trans_B_lstm_sd_json", withMetadata ("model_trans_B_lstm_sd_json", "residual", 1) } },
          all, { 0, 14, 17, 15, 18, 16, 19 } },
        { "residual 1 in the hidden-64 B document",
          { { "model_trans_B_lstm_sd_64_json", withMetadata ("model_trans_B_lstm_sd_64_json", "residual", 1) } },
          { true, true, true, false, true, true }, { 0, 14, 17, 15, 16, 19 } },
        { "hidden-96 tube document unparsable",
          { { "model_tube_R_lstm_sd_96_json", "{\"lstm.weight_ih_l0\": [[1, 2]" } },
          { true, true, true, true, false, true }, { 0, 14, 17, 15, 18, 19 } },
        { "hidden-96 A document of hidden size 64",
          { { "model_trans_A_lstm_sd_96_json", completeSet().at ("model_trans_A_lstm_sd_64_json") } },
          { true, true, true, true, true, false }, { 0, 14, 17, 15, 18, 16 } },
        { "norm factor false in the hidden-32 B document",
          { { "model_trans_B_lstm_sd_json", withMetadata ("model_trans_B_lstm_sd_json", "norm_factor", false) } },
          { true, false, true, true, true, true }, { 0, 14, 15, 18, 16, 19 } },
        { "a two-input fallback stands in for the tube",
          { { "model_tube_R_lstm_sd_json", nullptr }, { "default_model_json", twoInputFallback } },
          all, { 0, 14, 17, 15, 18, 16, 19 } },
        { "nothing embedded at all",
          { { "model_tube_R_lstm_sd_json", nullptr }, { "model_trans_A_lstm_sd_json", nullptr },
            { "model_trans_B_lstm_sd_json", nullptr }, { "default_model_json", nullptr },
            { "model_tube_R_lstm_sd_64_json", nullptr }, { "model_trans_A_lstm_sd_64_json", nullptr },
            { "model_trans_B_lstm_sd_64_json", nullptr }, { "model_tube_R_lstm_sd_96_json", nullptr },
            { "model_trans_A_lstm_sd_96_json", nullptr }, { "model_trans_B_lstm_sd_96_json", nullptr } },
          { false, false, false, false, false, false }, { 0 } },
    };

    // Each case builds a fresh fixture, and its destructor restores the hooks before the next case
    // builds its own.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoadingFixture f (c.changes);
        auto& p = *f.processor;
        EXPECT_EQ (p.models.tubeLstm32Info.loaded, c.loaded.tube32);
        EXPECT_EQ (p.models.transformerLstm32Info.loaded, c.loaded.transformer32);
        EXPECT_EQ (p.models.tubeLstm64Info.loaded, c.loaded.tube64);
        EXPECT_EQ (p.models.transformerLstm64Info.loaded, c.loaded.transformer64);
        EXPECT_EQ (p.models.tubeLstm96Info.loaded, c.loaded.tube96);
        EXPECT_EQ (p.models.transformerLstm96Info.loaded, c.loaded.transformer96);
        EXPECT_EQ (f.slotsCalled(), c.slots);

        // An unloaded hidden-32 set was never written: its units still give exactly 0.
        if (! c.loaded.tube32)
        {
            EXPECT_EQ (outputOf (p.models.tubeLstm32[0]), 0.0f);
        }
        if (! c.loaded.transformer32)
        {
            EXPECT_EQ (outputOf (p.models.transformerALstm32[1]), 0.0f);
            EXPECT_EQ (outputOf (p.models.transformerBLstm32[1]), 0.0f);
        }
    }
}

TEST (ModelLoading, TransformerFallbackFeedsBothHalves)
{
    // With B missing, A must not load from its own document beside a fallback B.
    LoadingFixture f ({ { "model_trans_B_lstm_sd_json", nullptr },
                        { "default_model_json", lstmDocumentFor (32, 0.5, 901) } });
    auto& p = *f.processor;
    ASSERT_TRUE (p.models.transformerLstm32Info.loaded);
    // Both factors being 0.5 shows that A came from the fallback as well as B, and the equal
    // outputs show that both halves share its weights.
    EXPECT_EQ (p.models.transformerLstm32Info.normFactorA, 0.5f);
    EXPECT_EQ (p.models.transformerLstm32Info.normFactorB, 0.5f);
    EXPECT_EQ (outputOf (p.models.transformerALstm32[0]), outputOf (p.models.transformerBLstm32[0]));
    EXPECT_EQ (outputOf (p.models.transformerALstm32[1]), outputOf (p.models.transformerBLstm32[1]));

    // The bank receives the same fallback factor for both halves.
    const auto* c = f.call (17);
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->normFactorA, 0.5f);
    EXPECT_EQ (c->normFactorB, 0.5f);
}

TEST (ModelLoading, HiddenThirtyTwoMetadataThatIsNotAnObjectMeansTheDefaults)
{
    // The hidden-32 sets take the norm factor and the residual flag only from a "__metadata__"
    // object; anything else there loads the set with norm factor 1 and no residual, as if there
    // were no metadata. The larger sets refuse such a document.
    auto notAnObject = [] (const std::string& name, json value)
    {
        auto d = completeSet().at (name);
        d["__metadata__"] = value;
        return d;
    };

    // The metadata is made a number, an array and a string, in the hidden-32 tube, hidden-32 A and
    // hidden-64 tube documents respectively.
    LoadingFixture f ({ { "model_tube_R_lstm_sd_json", notAnObject ("model_tube_R_lstm_sd_json", 5) },
                        { "model_trans_A_lstm_sd_json", notAnObject ("model_trans_A_lstm_sd_json", json::array ({ 1, 2 })) },
                        { "model_tube_R_lstm_sd_64_json", notAnObject ("model_tube_R_lstm_sd_64_json", "metadata") } });
    auto& p = *f.processor;

    ASSERT_TRUE (p.models.tubeLstm32Info.loaded);
    EXPECT_EQ (p.models.tubeLstm32Info.normFactor, 1.0f);
    EXPECT_FALSE (p.models.tubeLstm32Info.residual);
    EXPECT_NE (outputOf (p.models.tubeLstm32[0]), 0.0f);

    ASSERT_TRUE (p.models.transformerLstm32Info.loaded);
    EXPECT_EQ (p.models.transformerLstm32Info.normFactorA, 1.0f);
    // Only A's metadata was replaced, so B keeps its own factor; the set's single residual flag,
    // read from A, is off.
    EXPECT_EQ (p.models.transformerLstm32Info.normFactorB, (float) normB);
    EXPECT_FALSE (p.models.transformerLstm32Info.residual);

    // The hidden-64 tube document with the same change is refused; the hidden-64 transformer set
    // is untouched.
    EXPECT_FALSE (p.models.tubeLstm64Info.loaded);
    EXPECT_TRUE (p.models.transformerLstm64Info.loaded);

    // The bank gets the same defaults.
    const auto* tube = f.call (14);
    ASSERT_NE (tube, nullptr);
    EXPECT_EQ (tube->normFactorA, 1.0f);
    EXPECT_FALSE (tube->residualA);
    const auto* transformer = f.call (17);
    ASSERT_NE (transformer, nullptr);
    EXPECT_EQ (transformer->normFactorA, 1.0f);
    EXPECT_FALSE (transformer->residualA);
    // No slot 15 is recorded, because the hidden-64 tube set did not load.
    EXPECT_EQ (f.call (15), nullptr);
}

TEST (ModelLoading, HalfOfALargerTransformerSet)
{
    // B fails after A loaded: A's factor is kept, B's stays 1.0, the set stays unloaded and the
    // bank hears nothing of it.
    LoadingFixture f ({ { "model_trans_B_lstm_sd_64_json", completeSet().at ("model_trans_B_lstm_sd_json") } });
    auto& p = *f.processor;
    EXPECT_FALSE (p.models.transformerLstm64Info.loaded);
    EXPECT_EQ (p.models.transformerLstm64Info.normFactorA, (float) normA);
    EXPECT_EQ (p.models.transformerLstm64Info.normFactorB, 1.0f);
    EXPECT_FALSE (p.models.transformerLstm64Info.residual);
    EXPECT_EQ (f.call (18), nullptr);
    // The tube set of the same size is still handed to the bank.
    EXPECT_NE (f.call (15), nullptr);
}

TEST (ModelLoading, BadFilterCurveAndExpansionDocumentsKeepDefaults)
{
    // The filter document has a string fc for tube_lpf, a bare number for xfmr_hpf and no
    // tube_hpf. The A curve document holds one two-point curve without gain_norm or curve_f1, and
    // the expansion document is removed.
    LoadingFixture f ({ { "filter_coefficients_json", json { { "tube_lpf", { { "fc", "fast" } } }, { "xfmr_hpf", 5 } } },
                        { "static_curves_trans_A_json", json { { "table_size", 4 }, { "curves", { { { "curve", { 1, 2 } } } } } } },
                        { "expansion_diff_hardware_json", nullptr } });
    auto& p = *f.processor;
    // All three filters keep built-in cut-offs and a Q of 0.707, and the fitted Q values match.
    EXPECT_EQ (p.filters.tubeLpfSpec.fc, 18970.0f);
    EXPECT_EQ (p.filters.tubeLpfSpec.q, 0.707f);
    EXPECT_EQ (p.filters.xfmrHpfSpec.fc, 5.0f);
    EXPECT_EQ (p.filters.xfmrHpfSpec.q, 0.707f);
    EXPECT_EQ (p.filters.tubeHpfSpec.fc, 24.0f);
    EXPECT_EQ (p.filters.tubeHpfSpec.q, 0.707f);
    EXPECT_EQ (p.filters.tubeLpfFittedQ, 0.707f);
    EXPECT_EQ (p.filters.tubeHpfFittedQ, 0.707f);
    // The bad A table is left empty and invalid, while the B table, read from its own document,
    // stays valid.
    EXPECT_TRUE (p.models.transformerACurveTable.curves.empty());
    EXPECT_FALSE (p.models.transformerACurveTable.valid);
    EXPECT_TRUE (p.models.transformerBCurveTable.valid);
    // With no expansion document, its norm factor stays 1.0.
    EXPECT_EQ (p.models.expansionDiffCurve.normFactorR, 1.0f);
    // The bad side documents leave the networks unaffected.
    EXPECT_TRUE (p.models.tubeLstm32Info.loaded);
}

//==================================================================================================
// The embedded documents themselves: what every user's processor loads.
TEST (ModelLoading, EmbeddedDocumentsLoadCompletely)
{
    // No lookup override is installed here, so the real embedded resources are read.
    auto processor = makeProcessor();
    auto& p = *processor;

    for (const auto* info : { &p.models.tubeLstm32Info, &p.models.tubeLstm64Info, &p.models.tubeLstm96Info })
    {
        EXPECT_TRUE (info->loaded);
        EXPECT_EQ (info->normFactor, (float) tubeNorm);
        EXPECT_TRUE (info->residual);
    }
    for (const auto* info : { &p.models.transformerLstm32Info, &p.models.transformerLstm64Info, &p.models.transformerLstm96Info })
    {
        EXPECT_TRUE (info->loaded);
        EXPECT_EQ (info->normFactorA, (float) normA);
        EXPECT_EQ (info->normFactorB, (float) normB);
        EXPECT_TRUE (info->residual);
    }

    EXPECT_EQ (p.filters.tubeLpfSpec.fc, 37951.57223428862f);
    EXPECT_EQ (p.filters.tubeLpfFittedQ, 1.1986276677578838f);
    EXPECT_EQ (p.filters.xfmrHpfSpec.fc, 5.0f);
    EXPECT_EQ (p.filters.xfmrHpfFittedQ, 1.2549249999999987f);
    EXPECT_EQ (p.filters.tubeHpfSpec.fc, 5.46875f);
    EXPECT_EQ (p.filters.tubeHpfFittedQ, 1.222336718749999f);
    EXPECT_EQ (p.models.expansionDiffCurve.normFactorR, 0.7251815795898438f);

    // Each embedded table must be valid, carry its antiderivative, and hold 2048-entry curves: 9
    // curves for the tube, 10 for each transformer half.
    const std::pair<const StaticCurveTable*, size_t> tables[] {
        { &p.models.tubeCurveTable, 9 }, { &p.models.transformerACurveTable, 10 }, { &p.models.transformerBCurveTable, 10 }
    };
    for (const auto& [table, count] : tables)
    {
        EXPECT_TRUE (table->valid);
        EXPECT_TRUE (table->hasAntiderivative);
        EXPECT_EQ (table->tableSize, 2048);
        EXPECT_EQ (table->curves.size(), count);
    }
}

TEST (ModelLoading, EmbeddedTubeFallsBackToTheOneInputDefaultAndStaysUnloaded)
{
    // The embedded "default_model_json" describes a one-input network; the units take two. Standing
    // in for a missing tube document, it is refused, so the hidden-32 tube set stays unloaded (and
    // with it the tube stage, whatever the mode) rather than running weights it cannot hold.
    const auto fallback = loadJsonResource ("default_model_json");
    ASSERT_FALSE (isAbsentDocument (fallback));
    // The first weight row has a single column, so the network takes one input.
    EXPECT_EQ (fallback["lstm.weight_ih_l0"][0].size(), 1u);

    // The lookup with the hidden name is installed only around construction and removed before any
    // assertion, so a failed check cannot leave it in place for later tests.
    hiddenNames() = { "model_tube_R_lstm_sd_json" };
    setResourceLookupForTesting (embeddedLookupWithHoles);
    auto processor = makeProcessor();
    setResourceLookupForTesting (nullptr);
    hiddenNames().clear();

    EXPECT_FALSE (processor->models.tubeLstm32Info.loaded);
    // The refused set keeps its default factor and its unwritten weights.
    EXPECT_EQ (processor->models.tubeLstm32Info.normFactor, 1.0f);
    EXPECT_EQ (outputOf (processor->models.tubeLstm32[0]), 0.0f);
    // Only the hidden-32 tube set is affected.
    EXPECT_TRUE (processor->models.transformerLstm32Info.loaded);
    EXPECT_TRUE (processor->models.tubeLstm64Info.loaded);
}
