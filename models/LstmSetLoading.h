#pragma once

#include "models/JsonResource.h"
#include "models/LstmModel.h"
#include "models/ModelDocuments.h"

#include <nlohmann/json.hpp>

// Writes read weights into one unit; the output bias has no setter. The weights must have been
// checked for this hidden size (readLstmWeightsFor). Units given the same weights share one copy
// of the recurrent layer's. Loading only.
template <int H>
void applyLstmWeights (LstmModel<H>& model, const std::shared_ptr<const SharedLstmLayer<H>>& layer,
                       const LinearWeights& linear) noexcept
{
    model.lstm.shareWeights (layer);
    model.linear.setWeights (linear.weights);
    model.linear.bias = linear.bias[0];
}

template <int H>
void applyLstmWeights (LstmModel<H>& model, const LstmWeights& weights, const LinearWeights& linear)
{
    applyLstmWeights (model, LstmLayer<H>::sharedWeightsFor (weights.inputWeights, weights.recurrentWeights, weights.bias),
                      linear);
}

// Loads one parsed LSTM document into a pair of units (channel 0 at pair[0], channel 1 at pair[1]).
// true when the pair was loaded; then normFactor and residual hold the document's metadata. On
// false the pair and both references are untouched. The weights reach the units only after every
// read and check has passed, so a failing document never leaves a half-loaded pair.
template <int H>
bool loadLstmPairFromJson (const nlohmann::json& document, LstmModel<H>* pair, float& normFactor, bool& residual) noexcept
{
    LstmWeights weights;
    LinearWeights linear;
    float documentNormFactor = 1.0f;
    bool documentResidual = false;

    if (! readLstmSetDocument (document, H, weights, linear, documentNormFactor, documentResidual))
        return false;

    std::shared_ptr<const SharedLstmLayer<H>> layer;
    try
    {
        layer = LstmLayer<H>::sharedWeightsFor (weights.inputWeights, weights.recurrentWeights, weights.bias);
    }
    catch (...)
    {
        return false; // no memory for the weights
    }

    for (int channel = 0; channel < 2; ++channel)
        applyLstmWeights (pair[channel], layer, linear);

    normFactor = documentNormFactor;
    residual = documentResidual;
    return true;
}

// The same for the embedded document of this name.
template <int H>
bool loadLstmModelFromResource (const char* resourceName, LstmModel<H>* pair, float& normFactor, bool& residual) noexcept
{
    return loadLstmPairFromJson<H> (loadJsonResource (resourceName), pair, normFactor, residual);
}
