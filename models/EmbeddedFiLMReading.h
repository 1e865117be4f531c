#pragma once

#include "models/FiLMHybridModel.h"

#include <Eigen/Core>

#include <memory>

// What reading one FiLMHybrid document gives a model of C channels and L layers that held no
// weights before: the network's weights and its linear output stage.
template <int C, int L>
struct FiLMReading
{
    std::shared_ptr<const typename FiLMHybridModel<C, L>::Weights> weights;
    Eigen::VectorXf linearWeights;
    float linearBias = 0.0f;
};

// The reading of the embedded document whose text is exactly these bytes (the compiled-in
// table's own, which never change), as the process's loaded documents hold it (see
// SharedModelDocuments): true, with reading filled, when that document loaded into a model of
// this shape; false otherwise, and always before the documents were first loaded. The model
// bank's loaders, which take document text, take the reading instead of parsing it again.
template <int C, int L>
bool findEmbeddedFiLMReading (const char* text, int size, FiLMReading<C, L>& reading);

extern template bool findEmbeddedFiLMReading (const char*, int, FiLMReading<16, 10>&);
extern template bool findEmbeddedFiLMReading (const char*, int, FiLMReading<24, 20>&);
extern template bool findEmbeddedFiLMReading (const char*, int, FiLMReading<8, 10>&);
