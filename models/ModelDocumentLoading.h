#pragma once

#include "models/JsonResource.h"
#include "models/LstmWeights.h"
#include "models/ModelBankTable.h"
#include "models/ModelDocuments.h"
#include "models/ModelEngines.h"

#include <nlohmann/json.hpp>

// Loading the embedded model documents into the model objects of a processor: every LSTM set, FiLM
// set, curve table, filter fit and the expansion reference, and, when the processor runs its
// networks through a model bank, the same sets handed to the bank. It runs while a processor is
// constructed, never on the audio thread.
//
// A missing or malformed document leaves only its own model unloaded (or its table empty, or its
// values at their defaults) and loading goes on with the next one; nothing escapes. The bank
// receives exactly the sets that loaded, with the processor's own norm factors and residual
// flags; what the bank answers is not used.

// What loading hands to a model bank, in the order the bank's table receives it (slots 14 to 21).
class ModelBankHandOff
{
public:
    virtual ~ModelBankHandOff() = default;

    // Slots 14, 15, 16 by hidden size.
    virtual void setTubeLstm (int hiddenSize, const LstmWeights& weights, const LinearWeights& linear,
                              float normFactor, bool residual) = 0;

    // Slots 17, 18, 19 by hidden size; the set's one residual flag goes to both models.
    virtual void setTransformerLstm (int hiddenSize, const LstmWeights& weightsA, const LinearWeights& linearA,
                                     float normFactorA, const LstmWeights& weightsB, const LinearWeights& linearB,
                                     float normFactorB, bool residual) = 0;

    // Slots 20 and 21: the document text, exactly size bytes.
    virtual void loadTubeFiLM (int variant, const char* text, int size, float normFactor) = 0;
    virtual void loadTransformerFiLM (int variant, const char* textA, int sizeA, float normFactorA,
                                      const char* textB, int sizeB, float normFactorB) = 0;
};

// A bank instance, through its table; a slot the table lacks is skipped.
class ModelBankTableHandOff : public ModelBankHandOff
{
public:
    ModelBankTableHandOff (const ModelBankTable& bankTable, NeuralModelBank* bankInstance) noexcept
        : table (bankTable), instance (bankInstance) {}

    void setTubeLstm (int hiddenSize, const LstmWeights&, const LinearWeights&, float, bool) override;
    void setTransformerLstm (int hiddenSize, const LstmWeights&, const LinearWeights&, float,
                             const LstmWeights&, const LinearWeights&, float, bool) override;
    void loadTubeFiLM (int variant, const char* text, int size, float normFactor) override;
    void loadTransformerFiLM (int variant, const char* textA, int sizeA, float normFactorA,
                              const char* textB, int sizeB, float normFactorB) override;

private:
    const ModelBankTable& table;
    NeuralModelBank* instance;
};

// One load of every document from one source of resources (the embedded table, or what a test
// hands in through the resource seam) into models and fits; bank may be null.
class ModelDocumentLoader
{
public:
    ModelDocumentLoader (ResourceLookup resources, ModelEngines& target, FilterFits& fitsTarget,
                         ModelBankHandOff* bankTarget) noexcept
        : lookup (resources), models (target), fits (fitsTarget), bank (bankTarget) {}

    // Every document, in the order the processor's construction loads them.
    void loadModelResources();

    // The hidden-32 sets from parsed documents (the fallback stands in for a missing one).
    void loadTubeLstm (const nlohmann::json& document, const nlohmann::json& fallback);
    void loadTransformerLstm (const nlohmann::json& documentA, const nlohmann::json& documentB,
                              const nlohmann::json& fallback);

    // The fitted filters; a missing document, entry or value keeps that value's default.
    void loadFilterCoefficients (const nlohmann::json& document);

private:
    nlohmann::json parse (const char* name) const noexcept;
    const char* text (const char* name, int& size) const noexcept;

    ResourceLookup lookup;
    ModelEngines& models;
    FilterFits& fits;
    ModelBankHandOff* bank;
};
