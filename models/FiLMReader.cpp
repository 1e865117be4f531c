/*
 * Reads a parsed FiLMHybrid JSON document into a model. Small helpers turn JSON arrays into nested
 * float vectors and check each leaf as they go. readFiLMHybridModel hands these, in order, to the
 * conv layers, the residual projection, the FiLM arrays and the linear output stage. Reading stops
 * at the first throw, and whatever was written before it stays.
 */
#include "models/FiLMReader.h"

#include "models/ModelDocuments.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    using json = nlohmann::json;
    using Tensor3 = std::vector<std::vector<std::vector<float>>>;

    // Every leaf is a JSON number (or a boolean, which the library converts) that must fit a
    // 32-bit float: an overflowing value would otherwise become infinite and poison every sample.
    float readFloat (const json& value, const std::string& key)
    {
        const double v = value.get<double>();

        // The range test is done in double before narrowing: 1e39 is finite as a double but above
        // FLT_MAX, so it is rejected here rather than cast to infinity.
        if (! std::isfinite (v) || std::abs (v) > (double) FLT_MAX)
            throw FiLMDocumentError ("\"" + key + "\" holds a value that is not a finite float");

        return (float) v;
    }

    const json& requireArray (const json& value, const std::string& key)
    {
        if (! value.is_array())
            throw FiLMDocumentError ("\"" + key + "\" is not an array");

        return value;
    }

    // The caller's key is passed down through every nesting level, so an error names the whole
    // tensor, not the element. An empty array gives an empty vector.
    std::vector<float> readVector (const json& value, const std::string& key)
    {
        const auto& array = requireArray (value, key);
        std::vector<float> result;
        result.reserve (array.size());

        for (const auto& element : array)
            result.push_back (readFloat (element, key));

        return result;
    }

    // Rows are not compared with each other. Ragged or empty rows pass, and each caller checks
    // whatever shape it relies on.
    std::vector<std::vector<float>> readMatrix (const json& value, const std::string& key)
    {
        const auto& array = requireArray (value, key);
        std::vector<std::vector<float>> result;
        result.reserve (array.size());

        for (const auto& row : array)
            result.push_back (readVector (row, key));

        return result;
    }

    Tensor3 readTensor3 (const json& value, const std::string& key)
    {
        const auto& array = requireArray (value, key);
        Tensor3 result;
        result.reserve (array.size());

        for (const auto& plane : array)
            result.push_back (readMatrix (plane, key));

        return result;
    }

    // For example, layer 3 with ".weight" gives "conv3.weight".
    std::string layerKey (int layer, const char* suffix)
    {
        return "conv" + std::to_string (layer) + suffix;
    }
}

template <int C, int L>
void readFiLMHybridModel (const json& document, FiLMHybridModel<C, L>& model, Eigen::VectorXf& linearWeights,
                          float& linearBias)
{
    constexpr int filmSize = FiLMHybridModel<C, L>::filmSize;

    const auto& metadata = document.at ("__metadata__");
    // When the key is absent, this is the model's own count. A smaller or negative count simply
    // reads fewer layers, or none.
    const int numLayers = metadata.value ("num_layers", L);

    // A document with more layers than the model would write past the model's layer table.
    if (numLayers > L)
        throw FiLMDocumentError ("the document has more layers than the model");

    // Each layer's tensors are read in full before setConvLayer, so a read error in layer i leaves
    // layer i untouched.
    for (int i = 0; i < numLayers; ++i)
    {
        const auto weightKey = layerKey (i, ".weight");
        const auto biasKey = layerKey (i, ".bias");
        const auto weights = readTensor3 (document.at (weightKey), weightKey);
        const auto biases = readVector (document.at (biasKey), biasKey);
        model.setConvLayer (i, weights, biases);
    }

    {
        const auto weights = readTensor3 (document.at ("res_proj.weight"), "res_proj.weight");
        const auto biases = readVector (document.at ("res_proj.bias"), "res_proj.bias");
        model.setResidualProjection (weights, biases);
    }

    {
        const auto filmWeightRows = readMatrix (document.at ("film.weight"), "film.weight");
        const auto filmBiases = readVector (document.at ("film.bias"), "film.bias");

        // Both counts are checked before anything is stored, so mismatched FiLM tensors leave the
        // model's FiLM arrays as they were.
        if ((int) filmWeightRows.size() != filmSize || (int) filmBiases.size() != filmSize)
            throw FiLMDocumentError ("the FiLM tensors do not hold 2 x layers x channels values");

        // Needed because front() below would be undefined on an empty row.
        for (const auto& row : filmWeightRows)
            if (row.empty())
                throw FiLMDocumentError ("a \"film.weight\" row is empty");

        auto& stored = model.editWeights();
        for (int k = 0; k < filmSize; ++k)
        {
            // Only the first value of each row is kept; any further columns are ignored.
            stored.filmWeight[k] = filmWeightRows[(size_t) k].front();
            stored.filmBias[k] = filmBiases[(size_t) k];
        }
    }

    const auto outputRows = readMatrix (document.at ("linear.weight"), "linear.weight");
    const auto outputBias = readVector (document.at ("linear.bias"), "linear.bias");

    // Only the first row's length is checked. Extra rows are ignored, and an empty first row fails
    // here because its size is 0, not C.
    if (outputRows.empty() || (int) outputRows.front().size() != C || outputBias.empty())
        throw FiLMDocumentError ("the output stage does not have one weight per channel and a bias");

    linearWeights.resize (C);

    for (int c = 0; c < C; ++c)
        linearWeights[c] = outputRows.front()[(size_t) c];

    linearBias = outputBias.front();
}

float readFiLMNormFactor (const json& document)
{
    const float normFactor = readMetadataFloat (document, "norm_factor", 1.0f);

    // Zero and negative values are rejected as well as non-finite ones, so 0 or -2 throws.
    if (! std::isfinite (normFactor) || normFactor <= 0.0f)
        throw FiLMDocumentError ("the norm factor is not a positive finite number");

    return normFactor;
}

// These match the extern template declarations in the header, so these three sizes are compiled
// only in this unit.
template void readFiLMHybridModel<16, 10> (const json&, FiLMHybridModel<16, 10>&, Eigen::VectorXf&, float&);
template void readFiLMHybridModel<24, 20> (const json&, FiLMHybridModel<24, 20>&, Eigen::VectorXf&, float&);
template void readFiLMHybridModel<8, 10> (const json&, FiLMHybridModel<8, 10>&, Eigen::VectorXf&, float&);
