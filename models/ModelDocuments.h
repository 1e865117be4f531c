#pragma once

#include "models/LstmWeights.h"
#include "models/StaticCurveTable.h"

#include <nlohmann/json.hpp>

#include <vector>

// Readers that turn parsed model documents into model data. They run once, while the processor is
// constructed; none of them runs on the audio thread.
//
// A document that does not fit the model it feeds (wrong hidden size or input count, ragged
// matrices, bias vectors of different lengths, curves of the wrong length, values that are not
// finite) is rejected whole: its model or table stays as it was, and nothing reads or writes out of
// bounds.

// Null, an object without members and an array without elements all mean "no document".
bool isAbsentDocument (const nlohmann::json& document) noexcept;

// Element [j][i] of the result is element [i][j] of rows; the column count is the length of row 0.
// Throws std::invalid_argument when a row is not as long as row 0.
std::vector<std::vector<float>> transposeMatrix (const std::vector<std::vector<float>>& rows);

// The tensors of an LSTM weight document: input and recurrent weights transposed, the two biases
// summed (over the entries both have; a surplus of the input-side bias reads 0), the linear stage
// as stored. Absent keys leave their outputs as they were; a value of the wrong type, or a ragged
// matrix, empties all five outputs. Does nothing for a document that is not an object. Checks no
// size against a hidden size.
void readLstmStateDict (const nlohmann::json& document, LstmWeights& weights, LinearWeights& linear) noexcept;

// "__metadata__"[key] as a float (numbers and booleans convert), or defaultValue when the document,
// its metadata object or the key is absent. Throws the JSON library's type error for a value of
// another type.
float readMetadataFloat (const nlohmann::json& document, const char* key, float defaultValue);

// The metadata's "residual" (a JSON boolean), or defaultFlag when absent. Throws the JSON library's
// type error when metadata is not an object or "residual" is not a boolean.
bool readResidualFlag (const nlohmann::json& metadata, const bool& defaultFlag);

// Norm factor 1.0 and residual false, or what the document's "__metadata__" says. Throws the JSON
// library's type error for a metadata value that is not an object, a "norm_factor" that is neither
// a number nor a boolean, or a "residual" that is not a boolean.
void readLstmSetMetadata (const nlohmann::json& document, float& normFactor, bool& residual);

// The six LSTM tensors of the document have exactly the shapes of a network with two inputs and
// this hidden size: [4H][2], [4H][H], [4H] twice, [1][H], and at least one output bias.
bool lstmTensorsMatch (const nlohmann::json& document, int hiddenSize) noexcept;

// The recurrent layer's weights ([2][4H], [H][4H], [4H]) fit this hidden size and are finite.
bool lstmLayerWeightsMatch (const LstmWeights& weights, int hiddenSize) noexcept;

// The linear stage ([1][H] and at least one bias) fits this hidden size and is finite.
bool linearWeightsMatch (const LinearWeights& linear, int hiddenSize) noexcept;

// Read weights are complete for this hidden size and every value is finite.
bool lstmWeightsMatch (const LstmWeights& weights, const LinearWeights& linear, int hiddenSize) noexcept;

// A level scale the chain can divide by: finite and above zero.
bool isUsableNormFactor (float normFactor) noexcept;

// readLstmStateDict with every check above; false leaves the outputs unspecified.
bool readLstmWeightsFor (const nlohmann::json& document, int hiddenSize,
                         LstmWeights& weights, LinearWeights& linear) noexcept;

// One LSTM set document for this hidden size: weights as readLstmWeightsFor, and the metadata as
// readLstmSetMetadata with a usable norm factor. false when the document is absent or anything
// fails; the outputs are then unspecified.
bool readLstmSetDocument (const nlohmann::json& document, int hiddenSize, LstmWeights& weights,
                          LinearWeights& linear, float& normFactor, bool& residual) noexcept;

// A static curve table. Null, empty, non-object documents and documents without "curves" leave the
// table untouched, and so does any document that fails: a value of the wrong type, a "table_size"
// below 2, a "curve" or "curve_f1" whose length is not "table_size", a value that is not finite.
// Elements that are not objects holding "curve" are skipped. On success the table holds exactly
// the document's curves.
void readStaticCurveTable (const nlohmann::json& document, StaticCurveTable& table) noexcept;

// The expansion reference: "norm_factor_R" (default 1.0) of a document holding "diff_curve". A
// wrong type, or a value that is not finite and above zero, keeps the reference as it was.
void readExpansionDiffCurve (const nlohmann::json& document, ExpansionDiffCurve& reference) noexcept;

// The three fitted filters of the stages.
struct FilterFits
{
    FilterSpec tubeLpf { 18970.0f, 0.707f };
    FilterSpec xfmrHpf { 5.0f, 0.707f };
    FilterSpec tubeHpf { 24.0f, 0.707f };
};

// The defaults above, then "fc" and "Q" of "tube_lpf", "xfmr_hpf" and "tube_hpf" where the document
// gives them as finite numbers above zero; anything else keeps that value's default.
FilterFits readFilterCoefficients (const nlohmann::json& document) noexcept;
