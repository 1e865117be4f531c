#pragma once

#include "models/FiLMHybridModel.h"

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <stdexcept>

// A FiLMHybrid document that does not fit the model it is read into: a tensor of the wrong shape,
// more layers than the model has, a value that is not a finite 32-bit float, a norm factor that is
// not positive. Callers treat it like the JSON library's own errors: the load failed.
struct FiLMDocumentError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Reads one parsed FiLMHybrid document into a model and the output stage that belongs to it
// (linearWeights: C values, linearBias). Throws on the first error (the JSON library's exceptions,
// FiLMDocumentError, std::bad_alloc) and catches nothing; what was written before stays:
// layers 0 .. i - 1 when layer i fails, the residual projection and FiLM arrays only after every
// layer, the output stage last.
//
// "__metadata__" must be present; its "num_layers" (the model's layer count when absent) says how
// many layers to read, at most the model's. Every tensor must have exactly the model's shape;
// "film.weight" rows and "linear.bias" may hold more values than the first, which is used.
template <int C, int L>
void readFiLMHybridModel (const nlohmann::json& document, FiLMHybridModel<C, L>& model,
                          Eigen::VectorXf& linearWeights, float& linearBias);

extern template void readFiLMHybridModel<16, 10> (const nlohmann::json&, FiLMHybridModel<16, 10>&,
                                                  Eigen::VectorXf&, float&);
extern template void readFiLMHybridModel<24, 20> (const nlohmann::json&, FiLMHybridModel<24, 20>&,
                                                  Eigen::VectorXf&, float&);
extern template void readFiLMHybridModel<8, 10> (const nlohmann::json&, FiLMHybridModel<8, 10>&,
                                                 Eigen::VectorXf&, float&);

// The document's "__metadata__" "norm_factor" (1.0 when the document is not an object, has no
// "__metadata__" object or that object has no such key). A value of another JSON type than a
// number or a boolean raises the library's type error; a value that is not a positive finite
// number raises FiLMDocumentError, since every sample is divided by it.
float readFiLMNormFactor (const nlohmann::json& document);
