/*
 * Checks the readers that turn JSON documents into model data: strict whole-block parsing of
 * resource text, LSTM state-dict tables, metadata values, loading one pair of LSTM units, static
 * curve tables, expansion references and filter fits. Resource lookups are routed through a
 * replaceable hook, so tests install a map-backed lookup for as long as a FakeResourceTable lives.
 * Most tests are case tables: each case builds or edits a document, runs one reader on it, and
 * checks either the values read or that the target kept what it held before. Sentinel starting
 * values such as -7, 9 or a table size of 0 make an untouched target detectable.
 */
#include "models/JsonResource.h"
#include "models/ModelDocuments.h"
#include "tests/LstmTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using nlohmann::json;

namespace
{
    // A resource table of hand-made texts, in place of the embedded one.
    std::map<std::string, std::string>& fakeResources()
    {
        // A function-local static, so the map is built on first use and shared by every lookup and
        // test until it is cleared.
        static std::map<std::string, std::string> resources;
        return resources;
    }

    // Reports the found text's bytes and length, and returns null with size 0 for a null or
    // unknown name. The pointer stays valid only while that map entry is not reassigned or erased.
    const char* fakeLookup (const char* name, int& size)
    {
        // Set first so that every failure path reports a size of 0.
        size = 0;
        if (name == nullptr)
            return nullptr;
        auto it = fakeResources().find (name);
        if (it == fakeResources().end())
            return nullptr;
        size = (int) it->second.size();
        return it->second.data();
    }

    // Installs the fake lookup for its lifetime. The destructor removes the hook and empties the
    // map, so no entry leaks into a later test.
    struct FakeResourceTable
    {
        FakeResourceTable() { setResourceLookupForTesting (fakeLookup); }
        ~FakeResourceTable()
        {
            setResourceLookupForTesting (nullptr);
            fakeResources().clear();
        }
    };

    // Hidden size 32 is the default here. The pair-loading tests pass 64 or 96 to match the unit
    // template they load into.
    json lstmDocument (int hiddenSize = 32)
    {
        lstmtest::DocumentOptions options;
        options.hiddenSize = hiddenSize;
        return lstmtest::makeLstmDocument (options);
    }
}

//==================================================================================================
TEST (JsonResource, StrictParsingOfWholeBlocks)
{
    struct Case
    {
        const char* what;
        std::string text;
        json expected; // null: no document
    };

    // Explicit lengths keep the embedded zero byte. There are 8 bytes of {"a": 1}, then the zero,
    // then 7 bytes of garbage, 16 in all; the trailing-zero form has 9.
    const std::string withZero ("{\"a\": 1}\0garbage", 16);
    const std::string trailingZero ("{\"a\": 1}\0", 9);
    // Blocks under three bytes are expected to be rejected even when they hold valid JSON, so "{}"
    // fails and " {}" parses. Anything after the document except whitespace fails, including a
    // zero byte.
    const Case cases[] {
        { "empty block", "", nullptr },
        { "two bytes, even a complete document", "{}", nullptr },
        { "one byte", "5", nullptr },
        { "three bytes: an empty object", " {}", json::object() },
        { "empty array", "[ ]", json::array() },
        { "object", "{\"a\": [1, 2.5]}", json { { "a", { 1, 2.5 } } } },
        { "non-object roots are returned as they are", "12345", 12345 },
        { "a string root", "\"abc\"", "abc" },
        { "trailing whitespace", "{\"a\": 1} \r\n\t", json { { "a", 1 } } },
        { "trailing garbage", "{\"a\": 1} x", nullptr },
        { "two documents", "{\"a\": 1}{}", nullptr },
        { "block comment", "/* c */ {\"a\": 1}", nullptr },
        { "line comment", "{\"a\": 1} // c", nullptr },
        { "truncated", "{\"a\": [1, 2", nullptr },
        { "text after a zero byte", withZero, nullptr },
        { "a trailing zero byte", trailingZero, nullptr },
        { "NaN is not JSON", "{\"a\": NaN}", nullptr },
    };

    // Both readers run on each text: through the resource name and directly on the bytes, and they
    // must agree.
    FakeResourceTable table;
    for (const auto& c : cases)
    {
        // Overwrites the one "doc" entry on each pass, so every case sees only its own text.
        fakeResources()["doc"] = c.text;
        EXPECT_EQ (loadJsonResource ("doc"), c.expected) << c.what;
        EXPECT_EQ (parseJsonText (c.text.data(), (int) c.text.size()), c.expected) << c.what;
    }

    // A missing name, a null name, a null pointer and a negative size all give a null document
    // rather than an error.
    EXPECT_TRUE (loadJsonResource ("not in the table").is_null());
    EXPECT_TRUE (loadJsonResource (nullptr).is_null());
    EXPECT_TRUE (parseJsonText (nullptr, 100).is_null());
    EXPECT_TRUE (parseJsonText ("{\"a\": 1}", -5).is_null());

    // The size is exact: bytes past it are not read.
    const char text[] = "{\"a\": 1}, and more";
    // Size 8 covers exactly {"a": 1}, so the ", and more" tail is never parsed.
    EXPECT_EQ (parseJsonText (text, 8), (json { { "a", 1 } }));
}

TEST (JsonResource, AbsentDocuments)
{
    // Null, an empty object and an empty array count as absent. Scalars count as present even when
    // they are 0 or an empty string.
    EXPECT_TRUE (isAbsentDocument (json()));
    EXPECT_TRUE (isAbsentDocument (json::object()));
    EXPECT_TRUE (isAbsentDocument (json::array()));
    EXPECT_FALSE (isAbsentDocument (json (0)));
    EXPECT_FALSE (isAbsentDocument (json ("")));
    EXPECT_FALSE (isAbsentDocument (json { { "a", 1 } }));
    EXPECT_FALSE (isAbsentDocument (json::array ({ 1 })));
}

//==================================================================================================
TEST (ModelReaders, TransposeMatrix)
{
    using M = std::vector<std::vector<float>>;
    // An empty matrix, and rows that are all empty, both transpose to an empty matrix.
    EXPECT_EQ (transposeMatrix (M {}), M {});
    EXPECT_EQ (transposeMatrix (M { { 1, 2 }, { 3, 4 }, { 5, 6 } }), (M { { 1, 3, 5 }, { 2, 4, 6 } }));
    EXPECT_EQ (transposeMatrix (M { {}, {} }), M {});
    // Ragged input throws std::invalid_argument whether a later row is shorter or longer than the
    // first.
    EXPECT_THROW (transposeMatrix (M { { 1, 2 }, { 3 } }), std::invalid_argument);
    EXPECT_THROW (transposeMatrix (M { { 1 }, { 3, 4 } }), std::invalid_argument);
}

TEST (ModelReaders, LstmStateDictTable)
{
    struct Expected
    {
        size_t inputRows, inputColumns, recurrentRows, biasLength, linearRows, linearBiasLength;
    };

    struct Case
    {
        const char* what;
        std::function<void (json&)> edit;
        Expected expected;
    };

    // The complete hidden-32 document reads as 2 input rows of 128 columns and 32 recurrent rows,
    // the transposed shapes. The bias has 128 entries, and the linear stage has 1 row and 1 bias.
    const Expected complete { 2, 128, 32, 128, 1, 1 };
    const Expected nothing { 0, 0, 0, 0, 0, 0 };

    // Missing keys leave only their own fields empty, and dropping either bias empties the summed
    // bias. Any value of the wrong type empties every field, because the readers treat this as a
    // failure of the whole document.
    const Case cases[] {
        { "complete document", [] (json&) {}, complete },
        { "no recurrent-side bias: no bias", [] (json& d) { d.erase ("lstm.bias_hh_l0"); }, { 2, 128, 32, 0, 1, 1 } },
        { "no input-side bias: no bias", [] (json& d) { d.erase ("lstm.bias_ih_l0"); }, { 2, 128, 32, 0, 1, 1 } },
        { "no input weights", [] (json& d) { d.erase ("lstm.weight_ih_l0"); }, { 0, 0, 32, 128, 1, 1 } },
        { "no linear stage", [] (json& d) { d.erase ("linear.weight"); d.erase ("linear.bias"); }, { 2, 128, 32, 128, 0, 0 } },
        { "short recurrent-side bias", [] (json& d) { d["lstm.bias_hh_l0"] = { 1.0, 2.0 }; }, complete },
        { "long recurrent-side bias", [] (json& d) { d["lstm.bias_hh_l0"] = std::vector<float> (500, 1.0f); }, complete },
        { "linear weight a string", [] (json& d) { d["linear.weight"] = "w"; }, nothing },
        { "a string inside a row", [] (json& d) { d["lstm.weight_ih_l0"][3][1] = "a"; }, nothing },
        { "a flat input matrix", [] (json& d) { d["lstm.weight_ih_l0"] = { 1.0, 2.0 }; }, nothing },
        { "a null bias", [] (json& d) { d["lstm.bias_ih_l0"] = nullptr; }, nothing },
        { "a ragged recurrent matrix", [] (json& d) { d["lstm.weight_hh_l0"][5].erase (0); }, nothing },
        { "booleans convert", [] (json& d) { d["linear.bias"] = { true }; }, complete },
    };

    // Each case starts from a fresh document and fresh empty weights, so sizes reflect only this
    // read.
    for (const auto& c : cases)
    {
        auto document = lstmDocument();
        c.edit (document);
        LstmWeights w;
        LinearWeights l;
        // A recurrent-side bias of 2 or 500 entries still yields 128, so the summed bias length
        // follows the input-side bias.
        readLstmStateDict (document, w, l);

        const auto& e = c.expected;
        EXPECT_EQ (w.inputWeights.size(), e.inputRows) << c.what;
        EXPECT_EQ (w.inputWeights.empty() ? 0 : w.inputWeights[0].size(), e.inputColumns) << c.what;
        EXPECT_EQ (w.recurrentWeights.size(), e.recurrentRows) << c.what;
        EXPECT_EQ (w.bias.size(), e.biasLength) << c.what;
        EXPECT_EQ (l.weights.size(), e.linearRows) << c.what;
        EXPECT_EQ (l.bias.size(), e.linearBiasLength) << c.what;
    }

    // Values: transposed, biases summed, the surplus of a longer input-side bias reading 0.
    json small {
        { "lstm.weight_ih_l0", { { 1, 2 }, { 3, 4 }, { 5, 6 } } },
        { "lstm.bias_ih_l0", { 1, 2, 3 } },
        { "lstm.bias_hh_l0", { 10, 20 } },
        { "linear.weight", { { 7, 8 } } },
        { "linear.bias", { 9 } },
    };
    LstmWeights w;
    LinearWeights l;
    // The 3x2 input matrix becomes 2x3. The bias is 1+10=11, 2+20=22, and the third entry has no
    // recurrent partner, so it reads 0.
    readLstmStateDict (small, w, l);
    EXPECT_EQ (w.inputWeights, (std::vector<std::vector<float>> { { 1, 3, 5 }, { 2, 4, 6 } }));
    EXPECT_EQ (w.bias, (std::vector<float> { 11, 22, 0 }));
    EXPECT_EQ (l.weights, (std::vector<std::vector<float>> { { 7, 8 } }));
    EXPECT_EQ (l.bias, (std::vector<float> { 9 }));

    // A document that is not an object leaves what was there.
    for (const json& notObject : { json(), json (5), json::array ({ 1, 2 }), json ("x") })
    {
        // Copies of the weights read above, so any change made by the reader would show against w
        // and l.
        LstmWeights kept = w;
        LinearWeights keptLinear = l;
        readLstmStateDict (notObject, kept, keptLinear);
        EXPECT_EQ (kept.bias, w.bias);
        EXPECT_EQ (keptLinear.weights, l.weights);
    }
}

TEST (ModelReaders, MetadataValues)
{
    struct Case
    {
        const char* what;
        json document;
        float expected;
        bool throws;
    };

    const Case cases[] {
        { "no metadata", json { { "a", 1 } }, 3.0f, false },
        { "not an object", json (5), 3.0f, false },
        { "metadata not an object", json { { "__metadata__", 5 } }, 3.0f, false },
        { "key absent", json { { "__metadata__", { { "other", 2 } } } }, 3.0f, false },
        { "number", json { { "__metadata__", { { "norm_factor", 0.5 } } } }, 0.5f, false },
        { "integer", json { { "__metadata__", { { "norm_factor", 2 } } } }, 2.0f, false },
        { "true", json { { "__metadata__", { { "norm_factor", true } } } }, 1.0f, false },
        { "string", json { { "__metadata__", { { "norm_factor", "1" } } } }, 0.0f, true },
        { "null", json { { "__metadata__", { { "norm_factor", nullptr } } } }, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        // The metadata float comes from "__metadata__". The fallback 3.0 is returned when the
        // document or metadata is not an object or the key is absent. Numbers and booleans
        // convert, with true giving 1. Strings and null throw json::type_error.
        if (c.throws)
            EXPECT_THROW (readMetadataFloat (c.document, "norm_factor", 3.0f), json::type_error) << c.what;
        else
            EXPECT_EQ (readMetadataFloat (c.document, "norm_factor", 3.0f), c.expected) << c.what;
    }

    // The flag is read from the object passed in, with no "__metadata__" step. An absent key
    // returns the fallback, so yes stays true. Any non-boolean value, or a non-object document,
    // throws json::type_error. This differs from readMetadataFloat, which falls back on a
    // non-object.
    const bool no = false, yes = true;
    EXPECT_TRUE (readResidualFlag (json { { "residual", true } }, no));
    EXPECT_FALSE (readResidualFlag (json { { "residual", false } }, yes));
    EXPECT_TRUE (readResidualFlag (json::object(), yes));
    EXPECT_THROW (readResidualFlag (json { { "residual", 1 } }, no), json::type_error);
    EXPECT_THROW (readResidualFlag (json { { "residual", "true" } }, no), json::type_error);
    EXPECT_THROW (readResidualFlag (json (5), no), json::type_error);
}

//==================================================================================================
// Loading one pair of units from one document: the failure table, and the shape checks that keep
// a document of another network out of the units.
TEST (LstmSetLoading, DocumentTable)
{
    struct Case
    {
        const char* what;
        std::function<json()> document;
        bool loads;
        float normFactor;
        bool residual;
    };

    // Builds a document of the given hidden size, default 64 to match the pair under test, and
    // applies one edit. It returns a factory, so each loop pass gets a fresh copy.
    auto edited = [] (std::function<void (json&)> edit, int hiddenSize = 64)
    {
        return [edit, hiddenSize]
        {
            auto d = lstmDocument (hiddenSize);
            edit (d);
            return d;
        };
    };
    // operator[] creates "__metadata__" if it is missing before setting the key.
    auto metadata = [edited] (const char* key, json value)
    {
        return edited ([key, value] (json& d) { d["__metadata__"][key] = value; });
    };

    // Unlike readLstmStateDict, loading a pair demands an exact network. The pair needs hidden
    // size 64, two inputs, equal-length biases on both sides, rectangular matrices, one linear row
    // of hidden length, a non-empty linear bias and values within float range. It also needs a
    // norm factor that is positive and finite as a float, and a boolean residual.
    const Case cases[] {
        { "complete", edited ([] (json&) {}), true, 0.75f, true },
        { "null", [] { return json(); }, false, 0, false },
        { "empty object", [] { return json::object(); }, false, 0, false },
        { "empty array", [] { return json::array(); }, false, 0, false },
        { "a number", [] { return json (5); }, false, 0, false },
        { "a non-empty array", [] { return json::array ({ 1, 2 }); }, false, 0, false },
        { "no metadata", edited ([] (json& d) { d.erase ("__metadata__"); }), true, 1.0f, false },
        { "metadata not an object", edited ([] (json& d) { d["__metadata__"] = 5; }), false, 0, false },
        { "norm factor 2", metadata ("norm_factor", 2), true, 2.0f, true },
        { "norm factor true", metadata ("norm_factor", true), true, 1.0f, true },
        { "norm factor a string", metadata ("norm_factor", "1"), false, 0, false },
        { "norm factor false: nothing to divide by", metadata ("norm_factor", false), false, 0, false },
        { "norm factor 0", metadata ("norm_factor", 0), false, 0, false },
        { "norm factor negative", metadata ("norm_factor", -1.5), false, 0, false },
        { "norm factor beyond float", metadata ("norm_factor", 1.0e39), false, 0, false },
        { "residual false", metadata ("residual", false), true, 0.75f, false },
        { "residual 1", metadata ("residual", 1), false, 0, false },
        { "residual a string", metadata ("residual", "true"), false, 0, false },
        { "no recurrent-side bias", edited ([] (json& d) { d.erase ("lstm.bias_hh_l0"); }), false, 0, false },
        { "no linear bias", edited ([] (json& d) { d.erase ("linear.bias"); }), false, 0, false },
        { "a tensor of the wrong type", edited ([] (json& d) { d["lstm.weight_hh_l0"] = "w"; }), false, 0, false },
        { "a hidden-32 document", [] { return lstmDocument (32); }, false, 0, false },
        { "a hidden-96 document", [] { return lstmDocument (96); }, false, 0, false },
        { "one input", [] { lstmtest::DocumentOptions o; o.hiddenSize = 64; o.inputSize = 1; return lstmtest::makeLstmDocument (o); }, false, 0, false },
        { "three inputs", [] { lstmtest::DocumentOptions o; o.hiddenSize = 64; o.inputSize = 3; return lstmtest::makeLstmDocument (o); }, false, 0, false },
        { "recurrent-side bias longer than its pair", edited ([] (json& d) { d["lstm.bias_hh_l0"].push_back (1.0); }), false, 0, false },
        { "recurrent-side bias shorter than its pair", edited ([] (json& d) { d["lstm.bias_hh_l0"].erase (255); }), false, 0, false },
        { "both biases short", edited ([] (json& d) { d["lstm.bias_hh_l0"].erase (0); d["lstm.bias_ih_l0"].erase (0); }), false, 0, false },
        { "ragged recurrent matrix", edited ([] (json& d) { d["lstm.weight_hh_l0"][17].push_back (0.5); }), false, 0, false },
        { "short input row", edited ([] (json& d) { d["lstm.weight_ih_l0"][200].erase (1); }), false, 0, false },
        { "two linear rows", edited ([] (json& d) { d["linear.weight"].push_back (d["linear.weight"][0]); }), false, 0, false },
        { "short linear row", edited ([] (json& d) { d["linear.weight"][0].erase (0); }), false, 0, false },
        { "empty linear bias", edited ([] (json& d) { d["linear.bias"] = json::array(); }), false, 0, false },
        { "a weight beyond float", edited ([] (json& d) { d["lstm.weight_hh_l0"][3][3] = 1.0e39; }), false, 0, false },
        { "extra keys are ignored", edited ([] (json& d) { d["other"] = "x"; d["__metadata__"]["training_info"] = { { "a", 1 } }; }), true, 0.75f, true },
    };

    for (const auto& c : cases)
    {
        // Fresh units; the failure branch relies on a fresh unit's forward giving exactly 0.
        auto pair = lstmtest::makePair<64>();
        // A sentinel that no valid document produces, showing whether a failed load wrote the norm
        // factor.
        float normFactor = -7.0f;
        bool residual = false;
        // The complete helper document carries a norm factor of 0.75 and a true residual. Without
        // metadata the loader gives 1.0 and false.
        const bool loaded = loadLstmPairFromJson<64> (c.document(), pair.get(), normFactor, residual);
        EXPECT_EQ (loaded, c.loads) << c.what;

        // The first two lanes carry the two inputs and the other six are zero. The block is
        // 32-byte aligned, as forward is given it everywhere here.
        alignas (32) float batch[8] { 0.3f, 0.5f };
        if (loaded)
        {
            EXPECT_EQ (normFactor, c.normFactor) << c.what;
            EXPECT_EQ (residual, c.residual) << c.what;
            // A nonzero output only shows that weights arrived; the exact value is not checked.
            EXPECT_NE (pair[0].forward (batch), 0.0f) << c.what;
        }
        else
        {
            // The pair and the outputs are untouched: fresh units still give exactly 0.
            EXPECT_EQ (normFactor, -7.0f) << c.what;
            // Both units are checked, so a failed load must write neither channel, not just the
            // first.
            EXPECT_EQ (pair[0].forward (batch), 0.0f) << c.what;
            EXPECT_EQ (pair[1].forward (batch), 0.0f) << c.what;
        }
    }
}

TEST (LstmSetLoading, BothChannelsHoldTheSameNetwork)
{
    auto pair = lstmtest::makePair<96>();
    float normFactor = 0.0f;
    bool residual = false;
    // A hidden-96 document loads into a 96 pair, so the hidden size is set by the template
    // argument.
    ASSERT_TRUE (loadLstmPairFromJson<96> (lstmDocument (96), pair.get(), normFactor, residual));

    // A 100-sample chirp gives varied input and condition values. Exact equality on every sample
    // shows both units received identical weights.
    const auto excitation = lstmtest::chirp (100);
    for (size_t n = 0; n < excitation.input.size(); ++n)
    {
        alignas (32) float batch[8] { excitation.input[n], excitation.condition[n] };
        ASSERT_EQ (pair[0].forward (batch), pair[1].forward (batch));
    }
}

TEST (LstmSetLoading, FromTheResourceTable)
{
    FakeResourceTable table;
    // Stored as dumped text, so the full path runs: lookup, strict parse, then the pair load.
    fakeResources()["doc_64"] = lstmDocument (64).dump();
    fakeResources()["doc_32"] = lstmDocument (32).dump();

    auto pair = lstmtest::makePair<64>();
    float normFactor = 0.0f;
    bool residual = false;
    EXPECT_FALSE (loadLstmModelFromResource<64> ("no such document", pair.get(), normFactor, residual));
    // A hidden-32 document is found but rejected by the 64 template. This runs before the valid
    // load, so its failure cannot be hidden by earlier state.
    EXPECT_FALSE (loadLstmModelFromResource<64> ("doc_32", pair.get(), normFactor, residual));
    EXPECT_TRUE (loadLstmModelFromResource<64> ("doc_64", pair.get(), normFactor, residual));
    // These values come from the metadata of the complete test document.
    EXPECT_EQ (normFactor, 0.75f);
    EXPECT_TRUE (residual);
}

//==================================================================================================
namespace
{
    // Builds curveCount curves, each with tableSize samples. Curve n has gain_db -24+6n and
    // gain_norm n/(curveCount-1), where std::max keeps the divisor at 1 for a single curve. Its
    // values are a ramp from -1 to 1 scaled by n+1, and the optional curve_f1 holds 0,1,2,... For
    // tableSize 5 and n=2 that ramp is -3,-1.5,0,1.5,3.
    json curveDocument (int tableSize, int curveCount, bool withAntiderivative)
    {
        json document { { "table_size", tableSize }, { "norm_factor", 1.0 }, { "amp_min", -1.0 } };
        auto& curves = document["curves"] = json::array();
        for (int n = 0; n < curveCount; ++n)
        {
            json curve { { "gain_db", -24 + 6 * n }, { "gain_norm", (double) n / std::max (1, curveCount - 1) } };
            std::vector<float> values, integral;
            for (int k = 0; k < tableSize; ++k)
            {
                values.push_back ((float) (n + 1) * (-1.0f + 2.0f * (float) k / (float) (tableSize - 1)));
                integral.push_back ((float) k);
            }
            curve["curve"] = values;
            if (withAntiderivative)
                curve["curve_f1"] = integral;
            curves.push_back (curve);
        }
        return document;
    }
}

TEST (ModelReaders, StaticCurveTableTable)
{
    struct Case
    {
        const char* what;
        std::function<json()> document;
        bool read;       // false: the table keeps what it held
        size_t curves;
        int tableSize;
        bool valid, antiderivative;
    };

    auto edited = [] (std::function<void (json&)> edit)
    {
        return [edit]
        {
            auto d = curveDocument (5, 3, true);
            edit (d);
            return d;
        };
    };

    // A document failing any check writes nothing, so curves, size and valid keep their starting
    // state. A missing table_size defaults to 2048. A table is valid only with at least one curve.
    // Elements that are not objects or lack "curve" are skipped, while type errors and wrong
    // lengths fail the whole read.
    const Case cases[] {
        { "complete", edited ([] (json&) {}), true, 3, 5, true, true },
        { "null", [] { return json(); }, false, 0, 0, false, false },
        { "empty object", [] { return json::object(); }, false, 0, 0, false, false },
        { "not an object", [] { return json::array ({ 1 }); }, false, 0, 0, false, false },
        { "no curves", edited ([] (json& d) { d.erase ("curves"); }), false, 0, 0, false, false },
        { "curves not an array", edited ([] (json& d) { d["curves"] = 5; }), false, 0, 0, false, false },
        { "empty curves: size read, not valid", edited ([] (json& d) { d["curves"] = json::array(); }), true, 0, 5, false, false },
        { "default size", [] { auto d = curveDocument (2048, 2, true); d.erase ("table_size"); return d; }, true, 2, 2048, true, true },
        { "an element without curve is skipped", edited ([] (json& d) { d["curves"][1].erase ("curve"); }), true, 2, 5, true, true },
        { "an element that is not an object is skipped", edited ([] (json& d) { d["curves"].push_back (7); }), true, 3, 5, true, true },
        { "no antiderivative in one curve", edited ([] (json& d) { d["curves"][2].erase ("curve_f1"); }), true, 3, 5, true, false },
        { "no gain_norm: default", edited ([] (json& d) { d["curves"][0].erase ("gain_norm"); }), true, 3, 5, true, true },
        { "a type error in the third curve", edited ([] (json& d) { d["curves"][2]["curve"] = "x"; }), false, 0, 0, false, false },
        { "gain_norm a string", edited ([] (json& d) { d["curves"][1]["gain_norm"] = "0.5"; }), false, 0, 0, false, false },
        { "an empty antiderivative", edited ([] (json& d) { d["curves"][1]["curve_f1"] = json::array(); }), false, 0, 0, false, false },
        { "a short curve", edited ([] (json& d) { d["curves"][1]["curve"].erase (0); }), false, 0, 0, false, false },
        { "a long curve", edited ([] (json& d) { d["curves"][1]["curve"].push_back (0.0); }), false, 0, 0, false, false },
        { "a short antiderivative", edited ([] (json& d) { d["curves"][0]["curve_f1"].erase (4); }), false, 0, 0, false, false },
        { "table size 1", edited ([] (json& d) { d["table_size"] = 1; }), false, 0, 0, false, false },
        { "table size negative", edited ([] (json& d) { d["table_size"] = -5; }), false, 0, 0, false, false },
        { "table size absurd", edited ([] (json& d) { d["table_size"] = 1.0e12; }), false, 0, 0, false, false },
        { "table size a string", edited ([] (json& d) { d["table_size"] = "5"; }), false, 0, 0, false, false },
        { "a value beyond float", edited ([] (json& d) { d["curves"][0]["curve"][2] = -1.0e39; }), false, 0, 0, false, false },
    };

    for (const auto& c : cases)
    {
        StaticCurveTable table;
        // A sentinel of 0 so that a rejected document can be told from one that wrote a size.
        table.tableSize = 0;
        readStaticCurveTable (c.document(), table);

        // Unread tables must still be empty, size 0 and invalid, their default-constructed state
        // plus the sentinel.
        if (! c.read)
        {
            EXPECT_TRUE (table.curves.empty()) << c.what;
            EXPECT_EQ (table.tableSize, 0) << c.what;
            EXPECT_FALSE (table.valid) << c.what;
            continue;
        }
        EXPECT_EQ (table.curves.size(), c.curves) << c.what;
        EXPECT_EQ (table.tableSize, c.tableSize) << c.what;
        EXPECT_EQ (table.valid, c.valid) << c.what;
        // One curve without curve_f1 clears the antiderivative flag for the whole table. An empty
        // curve_f1 array is instead a failure.
        EXPECT_EQ (table.hasAntiderivative, c.antiderivative) << c.what;
    }

    // Contents, in document order.
    StaticCurveTable table;
    readStaticCurveTable (curveDocument (5, 3, true), table);
    ASSERT_EQ (table.curves.size(), 3u);
    // Curve 1 of 3 has gain_norm 1/2 and gain_db -24+6 = -18.
    EXPECT_EQ (table.curves[1].gainNorm, 0.5f);
    EXPECT_EQ (table.curves[1].gainDb, -18.0f);
    EXPECT_EQ (table.curves[2].curve, (std::vector<float> { -3, -1.5, 0, 1.5, 3 }));
    EXPECT_EQ (table.curves[0].curveF1, (std::vector<float> { 0, 1, 2, 3, 4 }));

    auto noGain = curveDocument (5, 1, false);
    noGain["curves"][0].erase ("gain_norm");
    // Re-reading into the same table replaces its three curves with this one. The single curve's
    // gain_norm was erased, and 0.5 is the default read back.
    readStaticCurveTable (noGain, table);
    ASSERT_EQ (table.curves.size(), 1u);
    EXPECT_EQ (table.curves[0].gainNorm, 0.5f);
    EXPECT_TRUE (table.curves[0].curveF1.empty());

    // A failing document leaves a table read before as it was.
    auto mismatched = curveDocument (4, 2, true);
    // The curves hold 4 samples but the document claims 3. The read fails, and the one-curve,
    // size-5 table from above survives.
    mismatched["table_size"] = 3;
    readStaticCurveTable (mismatched, table);
    EXPECT_EQ (table.curves.size(), 1u);
    EXPECT_EQ (table.tableSize, 5);
}

TEST (ModelReaders, ExpansionReference)
{
    struct Case
    {
        const char* what;
        json document;
        float expected;
    };

    // A diff_curve must be present for norm_factor_R to be taken. Its values here are only filler.
    const std::vector<float> diff (16, 0.01f);
    // 9 is the starting sentinel. A document without diff_curve, or with a norm_factor_R that is a
    // string, zero or negative, leaves it unchanged. A diff_curve without norm_factor_R sets the
    // reference to 1.0.
    const Case cases[] {
        { "embedded form", json { { "norm_factor_R", 0.7251815795898438 }, { "diff_curve", diff } }, 0.7251815795898438f },
        { "no diff_curve", json { { "norm_factor_R", 0.5 } }, 9.0f },
        { "no norm_factor_R", json { { "diff_curve", diff } }, 1.0f },
        { "null", json(), 9.0f },
        { "empty", json::object(), 9.0f },
        { "not an object", json::array ({ 1, 2 }), 9.0f },
        { "a string", json { { "norm_factor_R", "0.5" }, { "diff_curve", diff } }, 9.0f },
        { "zero", json { { "norm_factor_R", 0 }, { "diff_curve", diff } }, 9.0f },
        { "negative", json { { "norm_factor_R", -0.5 }, { "diff_curve", diff } }, 9.0f },
    };

    for (const auto& c : cases)
    {
        ExpansionDiffCurve reference;
        reference.normFactorR = 9.0f;
        readExpansionDiffCurve (c.document, reference);
        EXPECT_EQ (reference.normFactorR, c.expected) << c.what;
    }
}

TEST (ModelReaders, FilterFits)
{
    struct Case
    {
        const char* what;
        json document;
        FilterSpec lpf, xfmrHpf, tubeHpf;
    };

    // Default fc and Q values for the three filters; the tests only check that they come back
    // unchanged.
    const FilterSpec lpfDefault { 18970.0f, 0.707f }, xfmrDefault { 5.0f, 0.707f }, tightDefault { 24.0f, 0.707f };
    // The "type" keys and the extra tube_lpf_L entry are present only to show that the reader
    // ignores them.
    const json embedded {
        { "tube_lpf", { { "fc", 37951.57223428862 }, { "Q", 1.1986276677578838 }, { "type", "LPF" } } },
        { "xfmr_hpf", { { "fc", 5.0 }, { "Q", 1.2549249999999987 }, { "type", "HPF" } } },
        { "tube_hpf", { { "fc", 5.46875 }, { "Q", 1.222336718749999 }, { "type", "HPF" } } },
        { "tube_lpf_L", { { "fc", 1.0 }, { "Q", 9.0 } } },
    };
    const FilterSpec lpfFit { 37951.57223428862f, 1.1986276677578838f };
    const FilterSpec xfmrFit { 5.0f, 1.2549249999999987f };
    const FilterSpec tightFit { 5.46875f, 1.222336718749999f };

    // Copies the embedded fits and replaces either one whole entry, when key is null, or one key
    // inside it.
    auto with = [&embedded] (const char* entry, const char* key, json value)
    {
        auto d = embedded;
        if (key == nullptr)
            d[entry] = value;
        else
            d[entry][key] = value;
        return d;
    };
    auto without = [&embedded] (const char* entry, const char* key)
    {
        auto d = embedded;
        if (key == nullptr)
            d.erase (entry);
        else
            d[entry].erase (key);
        return d;
    };

    // Each filter and each of its fields falls back alone. A missing or non-object entry gives
    // that filter its defaults. A missing field, or one that is a string, zero, negative or beyond
    // float range, keeps only that field's default while the sibling field is still read.
    const Case cases[] {
        { "embedded fits", embedded, lpfFit, xfmrFit, tightFit },
        { "null document", json(), lpfDefault, xfmrDefault, tightDefault },
        { "not an object", json::array ({ 1 }), lpfDefault, xfmrDefault, tightDefault },
        { "Q missing keeps its default and takes fc", without ("tube_lpf", "Q"), { lpfFit.fc, 0.707f }, xfmrFit, tightFit },
        { "fc missing", without ("tube_hpf", "fc"), lpfFit, xfmrFit, { 24.0f, tightFit.q } },
        { "entry missing", without ("xfmr_hpf", nullptr), lpfFit, xfmrDefault, tightFit },
        { "entry not an object", with ("xfmr_hpf", nullptr, 5), lpfFit, xfmrDefault, tightFit },
        { "fc a string", with ("tube_lpf", "fc", "100"), { 18970.0f, lpfFit.q }, xfmrFit, tightFit },
        { "Q zero", with ("tube_hpf", "Q", 0), lpfFit, xfmrFit, { tightFit.fc, 0.707f } },
        { "fc negative", with ("xfmr_hpf", "fc", -5), lpfFit, { 5.0f, xfmrFit.q }, tightFit },
        { "Q beyond float", with ("tube_lpf", "Q", 1.0e39), { lpfFit.fc, 0.707f }, xfmrFit, tightFit },
    };

    // Exact float comparison holds because both sides come from the same double-to-float
    // conversion of the same literals.
    auto same = [] (const FilterSpec& a, const FilterSpec& b) { return a.fc == b.fc && a.q == b.q; };
    for (const auto& c : cases)
    {
        // The fits come back by value, with no earlier state involved, so defaults fill everything
        // the document lacks.
        const auto fits = readFilterCoefficients (c.document);
        // The streamed fc and Q make a mismatch readable in the failure message.
        EXPECT_TRUE (same (fits.tubeLpf, c.lpf)) << c.what << ": " << fits.tubeLpf.fc << " " << fits.tubeLpf.q;
        EXPECT_TRUE (same (fits.xfmrHpf, c.xfmrHpf)) << c.what << ": " << fits.xfmrHpf.fc << " " << fits.xfmrHpf.q;
        EXPECT_TRUE (same (fits.tubeHpf, c.tubeHpf)) << c.what << ": " << fits.tubeHpf.fc << " " << fits.tubeHpf.q;
    }
}
