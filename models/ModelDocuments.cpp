/*
 * Validates and reads the parsed JSON model documents into plain weight, table and filter
 * structures. An LSTM set passes three steps. lstmTensorsMatch checks the raw JSON shapes,
 * readLstmStateDict converts them, transposing the two weight matrices and summing the two biases,
 * and lstmWeightsMatch checks the converted shapes and finiteness. readLstmSetDocument then adds
 * the metadata and the norm factor check. Curve tables, the expansion reference and the filter
 * fits each read their own document, and on failure their target keeps its prior or default
 * values.
 */
#include "models/ModelDocuments.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using nlohmann::json;

namespace
{
    // An empty vector counts as all finite.
    bool allFinite (const std::vector<float>& values) noexcept
    {
        return std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); });
    }

    bool isMatrix (const json& value, size_t rows, size_t columns) noexcept
    {
        if (! value.is_array() || value.size() != rows)
            return false;

        return std::all_of (value.begin(), value.end(),
                            [columns] (const json& row) { return row.is_array() && row.size() == columns; });
    }

    // Only the length is checked. The elements may be any JSON type, and the later conversion
    // throws on non-numbers.
    bool isVector (const json& value, size_t length) noexcept
    {
        return value.is_array() && value.size() == length;
    }

    // Returns a pointer into document, valid as long as document lives, or null for a non-object
    // or a missing key.
    const json* member (const json& document, const char* key) noexcept
    {
        if (! document.is_object())
            return nullptr;

        auto it = document.find (key);
        return it != document.end() ? &*it : nullptr;
    }

    // A filter value the document gives as a usable number, else the fallback.
    float positiveValue (const json& entry, const char* key, float fallback) noexcept
    {
        try
        {
            if (const auto* value = member (entry, key))
            {
                // get<float> throws for a non-numeric value, and the catch turns that into the
                // fallback.
                const auto v = value->get<float>();
                // For example, an fc of 0, of -5, or given as a string keeps the fallback.
                if (std::isfinite (v) && v > 0.0f)
                    return v;
            }
        }
        catch (...)
        {
        }
        return fallback;
    }

    void readFilterSpec (const json& document, const char* key, FilterSpec& spec) noexcept
    {
        // A non-object entry leaves spec untouched. The keys are "fc" and "Q", with a capital Q.
        if (const auto* entry = member (document, key); entry != nullptr && entry->is_object())
        {
            spec.fc = positiveValue (*entry, "fc", spec.fc);
            spec.q = positiveValue (*entry, "Q", spec.q);
        }
    }
}

bool isAbsentDocument (const json& document) noexcept
{
    // Only null and empty containers count as absent; an empty string or a zero counts as present.
    return document.is_null() || ((document.is_object() || document.is_array()) && document.empty());
}

std::vector<std::vector<float>> transposeMatrix (const std::vector<std::vector<float>>& rows)
{
    // Empty input gives an empty result, not an error. For example, 128 rows of 2 values become 2
    // rows of 128.
    if (rows.empty())
        return {};

    const size_t columns = rows[0].size();
    // A ragged matrix throws; readLstmStateDict catches it and clears every output.
    for (const auto& row : rows)
        if (row.size() != columns)
            throw std::invalid_argument ("ragged matrix");

    std::vector<std::vector<float>> result (columns, std::vector<float> (rows.size(), 0.0f));
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < columns; ++j)
            result[j][i] = rows[i][j];

    return result;
}

void readLstmStateDict (const json& document, LstmWeights& weights, LinearWeights& linear) noexcept
{
    // A non-object leaves weights and linear untouched rather than cleared.
    if (! document.is_object())
        return;

    try
    {
        using Matrix = std::vector<std::vector<float>>;

        // Each tensor is optional at this step. A missing one keeps its prior value, and the
        // shapes are left to the match checks.
        if (const auto* ih = member (document, "lstm.weight_ih_l0"))
            weights.inputWeights = transposeMatrix (ih->get<Matrix>());

        if (const auto* hh = member (document, "lstm.weight_hh_l0"))
            weights.recurrentWeights = transposeMatrix (hh->get<Matrix>());

        const auto* biasIh = member (document, "lstm.bias_ih_l0");
        const auto* biasHh = member (document, "lstm.bias_hh_l0");
        if (biasIh != nullptr && biasHh != nullptr)
        {
            const auto first = biasIh->get<std::vector<float>>();
            const auto second = biasHh->get<std::vector<float>>();

            // Summed over the entries both vectors have: a longer recurrent-side bias must not
            // write past the end.
            weights.bias.assign (first.size(), 0.0f);
            // For example, bias vectors of 128 and 130 entries give 128 sums, while a shorter
            // second vector leaves zeros in the tail.
            for (size_t n = 0; n < std::min (first.size(), second.size()); ++n)
                weights.bias[n] = first[n] + second[n];
        }

        if (const auto* w = member (document, "linear.weight"))
            linear.weights = w->get<Matrix>();

        if (const auto* b = member (document, "linear.bias"))
            linear.bias = b->get<std::vector<float>>();
    }
    catch (...)
    {
        // Any conversion failure clears every output, so the later match check fails instead of
        // seeing a partial set.
        weights.inputWeights.clear();
        weights.recurrentWeights.clear();
        weights.bias.clear();
        linear.weights.clear();
        linear.bias.clear();
    }
}

// This throws when the value exists but is not a number, so callers must catch.
float readMetadataFloat (const json& document, const char* key, float defaultValue)
{
    const auto* metadata = member (document, "__metadata__");
    if (metadata == nullptr || ! metadata->is_object())
        return defaultValue;

    const auto* value = member (*metadata, key);
    return value != nullptr ? value->get<float>() : defaultValue;
}

bool readResidualFlag (const json& metadata, const bool& defaultFlag)
{
    // The default is returned when the key is missing. value() throws when metadata is not an
    // object or the value is not a bool.
    return metadata.value ("residual", defaultFlag);
}

void readLstmSetMetadata (const json& document, float& normFactor, bool& residual)
{
    // Both outputs are reset first, so a document without __metadata__ yields 1 and false whatever
    // the caller passed in.
    normFactor = 1.0f;
    residual = false;

    if (const auto* metadata = member (document, "__metadata__"))
    {
        // value() throws on a non-object metadata member or a non-numeric norm_factor, and
        // readLstmSetDocument catches both.
        normFactor = metadata->value ("norm_factor", 1.0f);
        residual = readResidualFlag (*metadata, false);
    }
}

bool lstmTensorsMatch (const json& document, int hiddenSize) noexcept
{
    if (! document.is_object() || hiddenSize <= 0)
        return false;

    const auto h = (size_t) hiddenSize;
    const auto* ih = member (document, "lstm.weight_ih_l0");
    const auto* hh = member (document, "lstm.weight_hh_l0");
    const auto* biasIh = member (document, "lstm.bias_ih_l0");
    const auto* biasHh = member (document, "lstm.bias_hh_l0");
    const auto* linearWeight = member (document, "linear.weight");
    const auto* linearBias = member (document, "linear.bias");

    // For h = 32: weight_ih must be 128 by 2, weight_hh 128 by 32, both biases 128, linear.weight
    // 1 by 32, and linear.bias any non-empty array. The two columns of weight_ih fix the network
    // at two inputs.
    return ih != nullptr && isMatrix (*ih, 4 * h, 2)
        && hh != nullptr && isMatrix (*hh, 4 * h, h)
        && biasIh != nullptr && isVector (*biasIh, 4 * h)
        && biasHh != nullptr && isVector (*biasHh, 4 * h)
        && linearWeight != nullptr && isMatrix (*linearWeight, 1, h)
        && linearBias != nullptr && linearBias->is_array() && ! linearBias->empty();
}

namespace
{
    bool rowsMatch (const std::vector<std::vector<float>>& rows, size_t count, size_t length) noexcept
    {
        // Every row must be exactly length long and finite.
        return rows.size() == count
            && std::all_of (rows.begin(), rows.end(),
                            [length] (const std::vector<float>& row) { return row.size() == length && allFinite (row); });
    }
}

bool lstmLayerWeightsMatch (const LstmWeights& weights, int hiddenSize) noexcept
{
    if (hiddenSize <= 0)
        return false;

    const auto h = (size_t) hiddenSize;
    // These are the transposes of the shapes lstmTensorsMatch checks: the input weights are 2 by
    // 4h and the recurrent weights h by 4h.
    return rowsMatch (weights.inputWeights, 2, 4 * h)
        && rowsMatch (weights.recurrentWeights, h, 4 * h)
        && weights.bias.size() == 4 * h && allFinite (weights.bias);
}

bool linearWeightsMatch (const LinearWeights& linear, int hiddenSize) noexcept
{
    return hiddenSize > 0 && rowsMatch (linear.weights, 1, (size_t) hiddenSize)
        && ! linear.bias.empty() && allFinite (linear.bias);
}

bool lstmWeightsMatch (const LstmWeights& weights, const LinearWeights& linear, int hiddenSize) noexcept
{
    return lstmLayerWeightsMatch (weights, hiddenSize) && linearWeightsMatch (linear, hiddenSize);
}

bool isUsableNormFactor (float normFactor) noexcept
{
    // NaN fails both tests, and zero or a negative value fails the second.
    return std::isfinite (normFactor) && normFactor > 0.0f;
}

bool readLstmWeightsFor (const json& document, int hiddenSize, LstmWeights& weights, LinearWeights& linear) noexcept
{
    // Checking the shapes before converting keeps wrongly sized tensors from being read at all.
    if (! lstmTensorsMatch (document, hiddenSize))
        return false;

    readLstmStateDict (document, weights, linear);
    return lstmWeightsMatch (weights, linear, hiddenSize);
}

bool readLstmSetDocument (const json& document, int hiddenSize, LstmWeights& weights, LinearWeights& linear,
                          float& normFactor, bool& residual) noexcept
{
    if (isAbsentDocument (document))
        return false;

    try
    {
        if (! readLstmWeightsFor (document, hiddenSize, weights, linear))
            return false;

        readLstmSetMetadata (document, normFactor, residual);
        // When the norm factor is unusable this reports failure, although weights and linear
        // already hold the converted values.
        return isUsableNormFactor (normFactor);
    }
    catch (...)
    {
        return false;
    }
}

void readStaticCurveTable (const json& document, StaticCurveTable& table) noexcept
{
    if (isAbsentDocument (document) || ! document.is_object())
        return;

    const auto* curvesValue = member (document, "curves");
    if (curvesValue == nullptr || ! curvesValue->is_array())
        return;

    try
    {
        // Read wide, so that an absurd size is rejected rather than converted.
        const double requestedSize = document.value ("table_size", 2048.0);
        // The negated range test also rejects NaN. For example, 2048.7 passes and truncates to
        // 2048.
        if (! (requestedSize >= 2.0 && requestedSize <= 16777216.0))
            return;
        const int tableSize = (int) requestedSize;

        // Everything is read and checked aside first, so a failing document never leaves a table
        // with some of its curves.
        std::vector<StaticCurve> curves;
        bool everyCurveHasAntiderivative = true;

        for (const auto& element : *curvesValue)
        {
            // Elements without a curve are skipped rather than treated as errors.
            if (! element.is_object() || ! element.contains ("curve"))
                continue;

            StaticCurve curve;
            curve.gainNorm = element.value ("gain_norm", 0.5f);
            // gain_db is taken only when it is numeric; otherwise the StaticCurve default stays.
            if (const auto* gainDb = member (element, "gain_db"); gainDb != nullptr && gainDb->is_number())
                curve.gainDb = gainDb->get<float>();

            curve.curve = element.at ("curve").get<std::vector<float>>();
            // A single curve of the wrong length or with a non-finite value abandons the whole
            // document and leaves the table as it was.
            if (curve.curve.size() != (size_t) tableSize || ! allFinite (curve.curve) || ! std::isfinite (curve.gainNorm))
                return;

            if (const auto* f1 = member (element, "curve_f1"))
            {
                curve.curveF1 = f1->get<std::vector<float>>();
                if (curve.curveF1.size() != (size_t) tableSize || ! allFinite (curve.curveF1))
                    return;
            }
            else
            {
                // A single curve without curve_f1 turns off hasAntiderivative for the whole table.
                everyCurveHasAntiderivative = false;
            }

            curves.push_back (std::move (curve));
        }

        // This is reached only when every element passed. A curves array with no usable element
        // still replaces the table with an empty, invalid one.
        table.tableSize = tableSize;
        table.curves = std::move (curves);
        table.valid = ! table.curves.empty();
        table.hasAntiderivative = table.valid && everyCurveHasAntiderivative;
    }
    catch (...)
    {
    }
}

void readExpansionDiffCurve (const json& document, ExpansionDiffCurve& reference) noexcept
{
    // The diff_curve member must be present before anything is read, and only norm_factor_R is
    // taken from the document.
    if (isAbsentDocument (document) || member (document, "diff_curve") == nullptr)
        return;

    try
    {
        const float value = document.value ("norm_factor_R", 1.0f);
        // An unusable value keeps the reference's previous norm factor.
        if (isUsableNormFactor (value))
            reference.normFactorR = value;
    }
    catch (...)
    {
    }
}

FilterFits readFilterCoefficients (const json& document) noexcept
{
    // Starts from FilterFits defaults, and each of the three specs is read independently of the
    // others.
    FilterFits fits;
    readFilterSpec (document, "tube_lpf", fits.tubeLpf);
    readFilterSpec (document, "xfmr_hpf", fits.xfmrHpf);
    readFilterSpec (document, "tube_hpf", fits.tubeHpf);
    return fits;
}
