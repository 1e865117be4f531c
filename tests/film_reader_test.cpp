/*
 * Tests the FiLMHybrid document reader and the two loaders built on it. The first half fills a
 * model with other weights, reads a document with one edit per case, and compares snapshots part
 * by part. This checks which parts the read wrote and which kept their old values, so a failed
 * read is seen to leave the parts before the error written. Other tests compare a read model
 * against one filled through the setters, and check that non-object documents and bad norm factors
 * are refused. The second half loads the same weights through the processor's loader and the
 * bank's loader, checks that both produce equal output, and checks what each loader leaves changed
 * when it fails.
 */
#include "models/FiLMEngine.h"
#include "models/JsonResource.h"

#include "FiLMTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <type_traits>
#include <memory>

using namespace filmtest;

namespace
{
    // All tests in this file use 8 channels and 10 layers. The case table's layer lists and the L
    // + 1 case depend on this L.
    constexpr int C = 8;
    constexpr int L = 10;
    using Model = FiLMHybridModel<C, L>;
    using json = nlohmann::json;

    // Everything a read can write, to compare models before and after a failed read.
    struct Snapshot
    {
        // The per-layer convolution weights and biases are copied into vectors, so later writes to
        // the model cannot change a snapshot.
        std::vector<Model::LayerWeights> conv;
        std::vector<Model::ChannelVector> bias;
        // The residual projection has 2 rows of C columns. The "three inputs" case in the table
        // must leave it untouched.
        Eigen::Matrix<float, 2, C, Eigen::RowMajor> resProj;
        Model::ChannelVector resBias;
        Model::FiLMVector filmWeight, filmBias;
        // The output stage lives outside the model: the reader writes it through the vector and
        // float passed by reference.
        Eigen::VectorXf linearWeights;
        float linearBias;

        Snapshot (const Model& m, const Eigen::VectorXf& w, float b)
            : conv (m.weights().convWeights.begin(), m.weights().convWeights.end()),
              bias (m.weights().convBiases.begin(), m.weights().convBiases.end()),
              resProj (m.weights().resProjWeight), resBias (m.weights().resProjBias),
              filmWeight (m.weights().filmWeight), filmBias (m.weights().filmBias),
              linearWeights (w), linearBias (b)
        {
        }

        // A layer counts as equal only if both its weights and its bias match.
        bool layerEquals (const Snapshot& other, int l) const
        {
            return conv[(size_t) l] == other.conv[(size_t) l] && bias[(size_t) l] == other.bias[(size_t) l];
        }
        bool projectionEquals (const Snapshot& o) const { return resProj == o.resProj && resBias == o.resBias; }
        bool filmEquals (const Snapshot& o) const { return filmWeight == o.filmWeight && filmBias == o.filmBias; }
        // The sizes are compared first, because Eigen's == needs operands of equal size. A vector
        // that was never written may be empty while the other holds C entries.
        bool outputEquals (const Snapshot& o) const
        {
            return linearWeights.size() == o.linearWeights.size() && linearWeights == o.linearWeights
                   && linearBias == o.linearBias;
        }
    };

    // What a read left behind, relative to the model's state before it (old) and to the state a
    // complete read of the unmodified document gives (full).
    enum class Part { old, full };

    // Each case has a trace name, an edit applied to a fresh copy of the document, whether the
    // read must throw, and which snapshot each part must equal afterwards.
    struct ReadCase
    {
        const char* name;
        std::function<void (json&)> edit;
        bool throws;
        std::vector<Part> layers; // per layer; shorter lists repeat their last entry
        Part projection, film, output;
    };

    // Picks layer l's expectation. With layers {Part::full} and l = 7, the index is min(7, 0) = 0,
    // so the result is full. The list must not be empty, or size() - 1 wraps around.
    Part layerPart (const ReadCase& c, int l)
    {
        return c.layers[std::min ((size_t) l, c.layers.size() - 1)];
    }

    // firstLayers(3) gives full, full, full followed by seven old entries. It always has L
    // entries, so the repeat rule in layerPart never applies to it.
    std::vector<Part> firstLayers (int n)
    {
        std::vector<Part> parts ((size_t) L, Part::old);
        for (int l = 0; l < n; ++l)
            parts[(size_t) l] = Part::full;
        return parts;
    }

    const std::vector<ReadCase>& readCases()
    {
        // The failing cases pin the read order. __metadata__ and num_layers are checked before any
        // write. Layers are read in order, and a layer keeps its old weights and bias unless both
        // are valid: the conv3.bias case leaves layer 3 old while layers 0 to 2 are written. After
        // the layers come res_proj, film and finally linear. 1e39 exceeds the float range and must
        // be refused rather than stored.
        static const std::vector<ReadCase> cases {
            { "complete document", [] (json&) {}, false, { Part::full }, Part::full, Part::full, Part::full },
            { "num_layers absent: the model's own layer count",
              [] (json& d) { d["__metadata__"].erase ("num_layers"); }, false, { Part::full }, Part::full, Part::full, Part::full },
            { "num_layers 0: no layer, the rest loads",
              [] (json& d) { d["__metadata__"]["num_layers"] = 0; }, false, { Part::old }, Part::full, Part::full, Part::full },
            { "num_layers below the model's: the first layers",
              [] (json& d) { d["__metadata__"]["num_layers"] = 3; }, false, firstLayers (3), Part::full, Part::full, Part::full },
            { "extra values per film.weight row and in linear.bias: the first is used",
              [] (json& d) {
                  // Each film.weight row gets one more value than the model uses. This must still
                  // load, taking the leading values.
                  for (auto& row : d["film.weight"])
                      row.push_back (99.0);
                  // linear.bias gets a second entry, and the first one is the bias that is read.
                  d["linear.bias"].push_back (99.0);
              },
              false, { Part::full }, Part::full, Part::full, Part::full },
            { "no __metadata__: fails before any write",
              [] (json& d) { d.erase ("__metadata__"); }, true, { Part::old }, Part::old, Part::old, Part::old },
            { "__metadata__ not an object",
              [] (json& d) { d["__metadata__"] = 3; }, true, { Part::old }, Part::old, Part::old, Part::old },
            { "num_layers above the model's: rejected before any write",
              [] (json& d) { d["__metadata__"]["num_layers"] = L + 1; }, true, { Part::old }, Part::old, Part::old, Part::old },
            { "num_layers a string",
              [] (json& d) { d["__metadata__"]["num_layers"] = "10"; }, true, { Part::old }, Part::old, Part::old, Part::old },
            { "conv3.bias a string: layers 0-2 stay written",
              [] (json& d) { d["conv3.bias"] = "bias"; }, true, firstLayers (3), Part::old, Part::old, Part::old },
            { "conv5.weight missing",
              [] (json& d) { d.erase ("conv5.weight"); }, true, firstLayers (5), Part::old, Part::old, Part::old },
            { "conv2.weight with one output channel too few",
              [] (json& d) { d["conv2.weight"].erase (0); }, true, firstLayers (2), Part::old, Part::old, Part::old },
            { "conv0.weight with the hidden layers' input count",
              [] (json& d) { d["conv0.weight"] = d["conv1.weight"]; }, true, { Part::old }, Part::old, Part::old, Part::old },
            { "conv4.weight with a kernel of 2",
              [] (json& d) { d["conv4.weight"][1][1].erase (2); }, true, firstLayers (4), Part::old, Part::old, Part::old },
            { "conv6.bias short",
              [] (json& d) { d["conv6.bias"].erase (0); }, true, firstLayers (6), Part::old, Part::old, Part::old },
            { "a weight beyond float range",
              [] (json& d) { d["conv1.weight"][0][0][0] = 1e39; }, true, firstLayers (1), Part::old, Part::old, Part::old },
            { "a weight that is null",
              [] (json& d) { d["conv1.bias"][2] = nullptr; }, true, firstLayers (1), Part::old, Part::old, Part::old },
            { "res_proj.weight with three inputs",
              [] (json& d) { d["res_proj.weight"][0].push_back ({ 0.5 }); }, true, { Part::full }, Part::old, Part::old, Part::old },
            { "film.bias short",
              [] (json& d) { d["film.bias"].erase (0); }, true, { Part::full }, Part::full, Part::old, Part::old },
            { "film.weight with an empty row",
              [] (json& d) { d["film.weight"][7] = json::array(); }, true, { Part::full }, Part::full, Part::old, Part::old },
            { "film.weight with rows for more layers",
              [] (json& d) { d["film.weight"].push_back ({ 0.5 }); }, true, { Part::full }, Part::full, Part::old, Part::old },
            { "linear.weight row of the wrong length",
              [] (json& d) { d["linear.weight"][0].erase (0); }, true, { Part::full }, Part::full, Part::full, Part::old },
            { "linear.bias missing: everything but the output stage",
              [] (json& d) { d.erase ("linear.bias"); }, true, { Part::full }, Part::full, Part::full, Part::old },
            { "linear.bias empty",
              [] (json& d) { d["linear.bias"] = json::array(); }, true, { Part::full }, Part::full, Part::full, Part::old },
        };
        return cases;
    }
}

// Each row of the table starts from a model that holds other weights, reads a document with one
// change, and checks which parts hold the document's weights and which kept the old ones.
TEST (FiLMReader, ReadsWhatItCanAndStopsAtTheFirstError)
{
    // Two weight sets: the document read in every case, and the weights the model holds
    // beforehand. Old and full can only be told apart where these differ.
    const Weights document = Weights::random (C, L, 51);
    const Weights previous = Weights::random (C, L, 52);

    // The reference for Part::full: a complete read of the unedited document into an empty model.
    auto full = std::make_unique<Model>();
    Eigen::VectorXf fullWeights;
    float fullBias = 0.0f;
    readFiLMHybridModel (document.document(), *full, fullWeights, fullBias);
    const Snapshot complete (*full, fullWeights, fullBias);

    for (const auto& c : readCases())
    {
        SCOPED_TRACE (c.name);
        auto model = std::make_unique<Model>();
        // Each case starts from a new model filled through the setters, so no case sees writes
        // from an earlier one.
        previous.applyTo (*model);
        // The output stage starts at -1 per channel and a bias of -2, which lets outputEquals tell
        // an unwritten output stage from a written one.
        Eigen::VectorXf linearWeights = Eigen::VectorXf::Constant (C, -1.0f);
        float linearBias = -2.0f;
        const Snapshot before (*model, linearWeights, linearBias);

        // The edit goes to a copy, so the next case starts from the unedited document again.
        auto doc = document.document();
        c.edit (doc);

        // Both branches go on to the snapshot checks, so a case that does not throw must also have
        // written every part it marks as full.
        if (c.throws)
            EXPECT_ANY_THROW (readFiLMHybridModel (doc, *model, linearWeights, linearBias));
        else
            EXPECT_NO_THROW (readFiLMHybridModel (doc, *model, linearWeights, linearBias));

        const Snapshot after (*model, linearWeights, linearBias);
        // Maps each Part to the snapshot it must equal: the complete read for full, the state
        // before this read for old.
        auto expected = [&] (Part p) -> const Snapshot& { return p == Part::full ? complete : before; };

        for (int l = 0; l < L; ++l)
            EXPECT_TRUE (after.layerEquals (expected (layerPart (c, l)), l)) << "layer " << l;

        EXPECT_TRUE (after.projectionEquals (expected (c.projection)));
        EXPECT_TRUE (after.filmEquals (expected (c.film)));
        EXPECT_TRUE (after.outputEquals (expected (c.output)));
    }
}

// The document's tensors land where the setters put them: a read model computes exactly what a
// model filled through the setters computes.
TEST (FiLMReader, ReadModelEqualsTheSetterModel)
{
    const Weights weights = Weights::random (C, L, 53);
    auto viaSetters = std::make_unique<Model>();
    weights.applyTo (*viaSetters);

    auto viaDocument = std::make_unique<Model>();
    Eigen::VectorXf linearWeights;
    float linearBias = 0.0f;
    // The same weights reach this model as a serialized document, so any mismatch in where the
    // reader puts a tensor shows up in the output.
    readFiLMHybridModel (weights.document(), *viaDocument, linearWeights, linearBias);

    // The read must size the output weights to the channel count, entry for entry with the source.
    EXPECT_EQ (linearWeights.size(), C);
    for (int c = 0; c < C; ++c)
        EXPECT_EQ (linearWeights[c], weights.linearWeight[(size_t) c]);
    EXPECT_EQ (linearBias, weights.linearBias);

    const auto x = chirp (3000);
    // forward takes two values per frame, the sample followed by 0.6, and writes C outputs per
    // frame. So a and b hold x.size() * C floats.
    std::vector<float> pairs;
    for (float v : x)
    {
        pairs.push_back (v);
        pairs.push_back (0.6f);
    }

    std::vector<float> a (x.size() * C), b (x.size() * C);
    // Both models get the same conditioning before running, so only their weights can make the
    // outputs differ.
    viaSetters->setConditioning (0.6f);
    viaDocument->setConditioning (0.6f);
    viaSetters->forward (pairs.data(), a.data(), (int) x.size());
    viaDocument->forward (pairs.data(), b.data(), (int) x.size());
    // Vector equality is exact: the read model must reproduce the setter model bit for bit.
    EXPECT_EQ (a, b);
}

TEST (FiLMReader, DocumentsThatAreNotObjectsFail)
{
    auto model = std::make_unique<Model>();
    Eigen::VectorXf w;
    float b = 0.0f;

    // An empty object fails as well, because it has no __metadata__.
    for (const auto& doc : { json(), json::array(), json (3.5), json ("text"), json::object() })
        EXPECT_ANY_THROW (readFiLMHybridModel (doc, *model, w, b)) << doc.dump();

    // None of these failures may write the output weights, so w stays empty.
    EXPECT_EQ (w.size(), 0);
}

// Every sample is divided by the norm factor: only a positive finite number is taken.
TEST (FiLMReader, NormFactor)
{
    struct Case
    {
        json document;
        // 0 works as the rejection marker because no accepted factor in the table is 0.
        float expected; // 0 marks a rejection
    };

    // When __metadata__ or norm_factor is missing, as in a non-object document, the factor is 1.0.
    // A factor that is present must be a positive finite number. 1e300 is finite as a double but
    // beyond float range, so it is refused. A string or null is refused. The table requires true
    // to give 1.0 and false to be refused.
    const std::vector<Case> cases {
        { json(), 1.0f },
        { json::array(), 1.0f },
        { json::object(), 1.0f },
        { { { "__metadata__", 5 } }, 1.0f },
        { { { "__metadata__", json::object() } }, 1.0f },
        { { { "__metadata__", { { "norm_factor", 0.7943282127380371 } } } }, 0.7943282127380371f },
        { { { "__metadata__", { { "norm_factor", 2 } } } }, 2.0f },
        { { { "__metadata__", { { "norm_factor", true } } } }, 1.0f },
        { { { "__metadata__", { { "norm_factor", false } } } }, 0.0f },
        { { { "__metadata__", { { "norm_factor", 0.0 } } } }, 0.0f },
        { { { "__metadata__", { { "norm_factor", -1.0 } } } }, 0.0f },
        { { { "__metadata__", { { "norm_factor", 1e300 } } } }, 0.0f },
        { { { "__metadata__", { { "norm_factor", "1.0" } } } }, 0.0f },
        { { { "__metadata__", { { "norm_factor", nullptr } } } }, 0.0f },
    };

    for (const auto& c : cases)
    {
        if (c.expected == 0.0f)
            EXPECT_ANY_THROW (readFiLMNormFactor (c.document)) << c.document.dump();
        else
            EXPECT_EQ (readFiLMNormFactor (c.document), c.expected) << c.document.dump();
    }
}

//==================================================================================================
// The two loaders: the processor's, from parsed documents with the norm factor read from them, and
// the model bank's, from document text with the norm factor handed in.

namespace
{
    using Set = FiLMVariantSet<C, L>;

    // The bank loader takes text, so documents are serialized before being handed to it.
    std::string text (const json& document) { return document.dump(); }

    // Prepares the set, runs the tube stage with the same chirp on both channels, and returns a
    // copy of one channel's output. That lets each channel be compared with the bank's channel 0.
    std::vector<float> tubeRun (Set& set, int channel)
    {
        prepareFiLMVariantSet (set, 2048);
        const auto x = chirp (2048, 61);
        const float* channels[2] = { x.data(), x.data() };
        runTubeFiLM (set, channels, 2048, 2, 1.2589254f, 0.45f);
        return set.tubeOutput[channel];
    }

    // Like tubeRun, but runs transformer model A or B and returns channel 1's output.
    std::vector<float> transformerRun (Set& set, bool modelB)
    {
        prepareFiLMVariantSet (set, 2048);
        const auto x = chirp (2048, 62);
        const float* channels[2] = { x.data(), x.data() };
        runTransformerFiLM (set, channels, 2048, 2, 1.0f, 0.8f, modelB);
        return set.transformerOutput[1];
    }
}

TEST (FiLMLoaders, BothLoadersFillModelsWithTheSameOutput)
{
    const Weights tube = Weights::random (C, L, 71), a = Weights::random (C, L, 72), b = Weights::random (C, L, 73);
    // Each document carries its own norm factor, which only the processor's loader reads from it.
    const auto tubeDoc = tube.document (true, 0.7943282127380371f);
    const auto aDoc = a.document (true, 1.0221350193023682f);
    const auto bDoc = b.document (true, 1.3460643291473389f);

    auto processorSet = std::make_unique<Set>();
    ASSERT_TRUE (loadTubeFiLMDocument (*processorSet, tubeDoc));
    ASSERT_TRUE (loadTransformerFiLMDocuments (*processorSet, aDoc, bDoc));

    auto bankSet = std::make_unique<Set>();
    const auto tubeText = text (tubeDoc), aText = text (aDoc), bText = text (bDoc);
    // The bank loader is handed the factors the processor's loader stored, so the comparison
    // covers the weights alone.
    ASSERT_TRUE (loadTubeFiLMText (*bankSet, tubeText.data(), (int) tubeText.size(), processorSet->tubeNormFactor));
    ASSERT_TRUE (loadTransformerFiLMText (*bankSet, aText.data(), (int) aText.size(), processorSet->transformerANormFactor,
                                          bText.data(), (int) bText.size(), processorSet->transformerBNormFactor));

    // The processor's loader must have stored exactly the factors written into the documents.
    EXPECT_EQ (processorSet->tubeNormFactor, 0.7943282127380371f);
    EXPECT_EQ (processorSet->transformerANormFactor, 1.0221350193023682f);
    EXPECT_EQ (processorSet->transformerBNormFactor, 1.3460643291473389f);
    EXPECT_TRUE (bankSet->tubeLoaded && bankSet->transformerLoaded);

    // tubeRun prepares the set again before each run, so the later comparisons do not depend on
    // the order of the runs.
    EXPECT_EQ (tubeRun (*processorSet, 0), tubeRun (*bankSet, 0));
    EXPECT_EQ (tubeRun (*processorSet, 1), tubeRun (*bankSet, 0)); // both channels read the same document
    EXPECT_EQ (transformerRun (*processorSet, false), transformerRun (*bankSet, false));
    EXPECT_EQ (transformerRun (*processorSet, true), transformerRun (*bankSet, true));
}

TEST (FiLMLoaders, ProcessorLoaderStoresTheNormFactorFirst)
{
    const Weights tube = Weights::random (C, L, 74);

    // A document without "linear.bias": the norm factor is stored, the set stays unloaded.
    auto set = std::make_unique<Set>();
    auto broken = tube.document (true, 0.5f);
    broken.erase ("linear.bias");
    // The load fails on the missing bias, yet the norm factor 0.5 is already stored. So the norm
    // factor is written before the weights are read.
    EXPECT_FALSE (loadTubeFiLMDocument (*set, broken));
    EXPECT_FALSE (set->tubeLoaded);
    EXPECT_EQ (set->tubeNormFactor, 0.5f);

    // A norm factor that is not positive: nothing is stored, nothing is read.
    auto zero = std::make_unique<Set>();
    // A norm factor of 0 is refused before any weight is read: the factor keeps its constructed
    // value of 1.0 and the output weights stay empty.
    EXPECT_FALSE (loadTubeFiLMDocument (*zero, tube.document (true, 0.0f)));
    EXPECT_EQ (zero->tubeNormFactor, 1.0f);
    EXPECT_EQ (zero->tubeLinearWeights.size(), 0);

    // A null document (an absent resource) leaves the set as constructed.
    auto absent = std::make_unique<Set>();
    EXPECT_FALSE (loadTubeFiLMDocument (*absent, json()));
    EXPECT_FALSE (absent->tubeLoaded);
    EXPECT_EQ (absent->tubeNormFactor, 1.0f);

    // Transformer: A's norm factor is stored before B's document is looked at.
    const Weights a = Weights::random (C, L, 75);
    auto transformer = std::make_unique<Set>();
    auto bBroken = a.document (true, 1.5f);
    // A string norm factor is refused, as in the NormFactor table.
    bBroken["__metadata__"]["norm_factor"] = "1.5";
    // A's factor of 0.25 is stored even though B is refused. B's factor keeps its constructed
    // value of 1.0.
    EXPECT_FALSE (loadTransformerFiLMDocuments (*transformer, a.document (true, 0.25f), bBroken));
    EXPECT_FALSE (transformer->transformerLoaded);
    EXPECT_EQ (transformer->transformerANormFactor, 0.25f);
    EXPECT_EQ (transformer->transformerBNormFactor, 1.0f);
}

TEST (FiLMLoaders, BankLoaderChangesFlagsAndNormFactorsOnlyOnSuccess)
{
    const Weights tube = Weights::random (C, L, 76), other = Weights::random (C, L, 77);

    // Loaded once; a later document without "linear.bias" fails: flag and norm factor keep their
    // values, model 0 already holds the new convolution, the output stage keeps the old one.
    auto set = std::make_unique<Set>();
    // The factor is handed to the bank loader as an argument, here 0.75.
    const auto good = text (tube.document());
    ASSERT_TRUE (loadTubeFiLMText (*set, good.data(), (int) good.size(), 0.75f));
    const Eigen::VectorXf oldWeights = set->tubeLinearWeights;
    const float oldBias = set->tubeLinearBias;

    auto brokenDoc = other.document();
    brokenDoc.erase ("linear.bias");
    const auto broken = text (brokenDoc);
    // After the failed reload, the flag, the norm factor and the output stage keep their old
    // values. The convolution check below shows that convolution writes made before the error are
    // not undone.
    EXPECT_FALSE (loadTubeFiLMText (*set, broken.data(), (int) broken.size(), 0.5f));
    EXPECT_TRUE (set->tubeLoaded);
    EXPECT_EQ (set->tubeNormFactor, 0.75f);
    EXPECT_TRUE (set->tubeLinearWeights == oldWeights);
    EXPECT_EQ (set->tubeLinearBias, oldBias);
    // Model 0's layer 1 now holds a coefficient taken from the other document.
    EXPECT_EQ (set->tubeModels[0].weights().convWeights[1] (0, 0), other.conv[1][0][0][2]);

    // Text that is not JSON, or more than one value, or a bad norm factor: nothing changes.
    auto fresh = std::make_unique<Set>();
    // Four bad texts: text that is not JSON, a valid document followed by a second value, a
    // document cut in half, and empty text.
    for (const std::string& bad : { std::string ("not json"), good + " {}", good.substr (0, good.size() / 2), std::string() })
        EXPECT_FALSE (loadTubeFiLMText (*fresh, bad.data(), (int) bad.size(), 1.0f));
    // Valid text is still refused when the norm factor is NaN.
    EXPECT_FALSE (loadTubeFiLMText (*fresh, good.data(), (int) good.size(), std::numeric_limits<float>::quiet_NaN()));
    // A null pointer with a nonzero size must be refused without being read.
    EXPECT_FALSE (loadTubeFiLMText (*fresh, nullptr, 10, 1.0f));
    EXPECT_FALSE (fresh->tubeLoaded);
    EXPECT_EQ (fresh->tubeLinearWeights.size(), 0);
    // The fresh set's convolution weights are still all zero, so none of the refused inputs wrote
    // anything.
    EXPECT_TRUE (fresh->tubeModels[0].weights().convWeights[1].isZero());

    // Transformer: document B does not parse, so nothing of A is applied.
    auto transformer = std::make_unique<Set>();
    // An unfinished object, which does not parse.
    const std::string notJson = "{\"__metadata__\": ";
    EXPECT_FALSE (loadTransformerFiLMText (*transformer, good.data(), (int) good.size(), 1.0f, notJson.data(),
                                           (int) notJson.size(), 1.0f));
    EXPECT_FALSE (transformer->transformerLoaded);
    // Model A's first layer is still zero, so B's text is parsed before anything from A is
    // applied.
    EXPECT_TRUE (transformer->transformerAModels[0].weights().convWeights[0].isZero());
    EXPECT_EQ (transformer->transformerALinearWeights.size(), 0);
}

// The embedded documents, when the build has them: every size loads through both loaders, and the
// two loaders give the same output.
TEST (FiLMLoaders, EmbeddedDocumentsLoadAlikeThroughBothLoaders)
{
    // Counts the sizes whose three documents are all embedded.
    int found = 0;

    auto check = [&found] (auto tag, const char* tubeName, const char* aName, const char* bName) {
        using S = typename decltype (tag)::type;
        const auto tubeDoc = loadJsonResource (tubeName);
        const auto aDoc = loadJsonResource (aName);
        const auto bDoc = loadJsonResource (bName);
        // If any of the three documents is absent, this size is skipped without failing the test.
        if (tubeDoc.is_null() || aDoc.is_null() || bDoc.is_null())
            return;

        ++found;
        auto processorSet = std::make_unique<S>();
        ASSERT_TRUE (loadTubeFiLMDocument (*processorSet, tubeDoc)) << tubeName;
        ASSERT_TRUE (loadTransformerFiLMDocuments (*processorSet, aDoc, bDoc)) << aName;

        auto bankSet = std::make_unique<S>();
        const auto tubeText = tubeDoc.dump(), aText = aDoc.dump(), bText = bDoc.dump();
        ASSERT_TRUE (loadTubeFiLMText (*bankSet, tubeText.data(), (int) tubeText.size(), processorSet->tubeNormFactor));
        ASSERT_TRUE (loadTransformerFiLMText (*bankSet, aText.data(), (int) aText.size(), processorSet->transformerANormFactor,
                                              bText.data(), (int) bText.size(), processorSet->transformerBNormFactor));

        // Both sets are prepared with the same block size before running, so they start alike.
        prepareFiLMVariantSet (*processorSet, 1024);
        prepareFiLMVariantSet (*bankSet, 1024);
        const auto x = chirp (1024, 81);
        const float* channels[2] = { x.data(), x.data() };

        runTubeFiLM (*processorSet, channels, 1024, 2, 1.2589254f, 0.5f);
        runTubeFiLM (*bankSet, channels, 1024, 2, 1.2589254f, 0.5f);
        // Both channels get the same input, so only channel 0 of the tube output is compared.
        EXPECT_EQ (processorSet->tubeOutput[0], bankSet->tubeOutput[0]) << tubeName;

        for (bool modelB : { false, true })
        {
            runTransformerFiLM (*processorSet, channels, 1024, 2, 1.0f, 0.3f, modelB);
            runTransformerFiLM (*bankSet, channels, 1024, 2, 1.0f, 0.3f, modelB);
            // The transformer comparison uses channel 1 of the output.
            EXPECT_EQ (processorSet->transformerOutput[1], bankSet->transformerOutput[1]) << aName;
        }
    };

    check (std::common_type<FiLMVariantSet<16, 10>> {}, "film_tube_R_json", "film_trans_A_json", "film_trans_B_json");
    check (std::common_type<FiLMVariantSet<24, 20>> {}, "film_tube_R_plus_json", "film_trans_A_plus_json", "film_trans_B_plus_json");
    check (std::common_type<FiLMVariantSet<8, 10>> {}, "film_tube_R_10L8ch_json", "film_trans_A_10L8ch_json", "film_trans_B_10L8ch_json");

    // The test is skipped only when no size was found at all. If some sizes were found, the test
    // passes on those alone.
    if (found == 0)
        GTEST_SKIP() << "the build embeds no FiLMHybrid documents yet";
}
