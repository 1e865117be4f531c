/*
 * Loads each model document by name through the resource lookup, parses it, and fills the
 * processor's LSTM sets, FiLM sets, static curve tables, filter fits and expansion reference. When
 * a bank is present, each set that loaded is then handed to the bank. loadModelResources fixes the
 * order: the hidden-32 LSTM sets come first, with the default model document as their fallback,
 * then the filters, the curve tables and their normalisation, and the three FiLM variants. The
 * hidden-64 and hidden-96 LSTM sets follow, and the expansion reference comes last.
 * ModelBankTableHandOff forwards each hand-off to the matching slot of a bank table.
 */
#include "models/ModelDocumentLoading.h"

#include "models/LstmSetLoading.h"

#include <type_traits>

namespace
{
    // Names the three documents of one stage set: the tube model and the two transformer models, A
    // and B. Each FiLM or LSTM set is loaded from exactly one such triple.
    struct StageDocuments
    {
        const char* tube;
        const char* transformerA;
        const char* transformerB;
    };

    // In loadModelResources each FiLM triple is paired with its set and its bank variant index:
    // 16x10 is variant 0, 24x20 is 1 and 8x10 is 2.
    constexpr StageDocuments filmDocuments16x10 { "film_tube_R_json", "film_trans_A_json", "film_trans_B_json" };
    constexpr StageDocuments filmDocuments24x20 { "film_tube_R_plus_json", "film_trans_A_plus_json", "film_trans_B_plus_json" };
    constexpr StageDocuments filmDocuments8x10 { "film_tube_R_10L8ch_json", "film_trans_A_10L8ch_json", "film_trans_B_10L8ch_json" };

    // The hidden-64 and hidden-96 triples feed loadLstmSets. The hidden size itself comes from the
    // type of the target pair, not from these names.
    constexpr StageDocuments lstmDocuments64 { "model_tube_R_lstm_sd_64_json", "model_trans_A_lstm_sd_64_json", "model_trans_B_lstm_sd_64_json" };
    constexpr StageDocuments lstmDocuments96 { "model_tube_R_lstm_sd_96_json", "model_trans_A_lstm_sd_96_json", "model_trans_B_lstm_sd_96_json" };

    // The hidden-32 sets read their metadata only from a "__metadata__" object: anything else in
    // its place counts as no metadata, and the set loads with norm factor 1 and no residual. The
    // document is copied only when that is the case.
    const nlohmann::json& withMetadataObjectOnly (const nlohmann::json& document, nlohmann::json& storage)
    {
        // A non-object document (null, array or scalar) passes through untouched, and
        // readLstmSetDocument rejects it later.
        if (! document.is_object())
            return document;

        const auto metadata = document.find ("__metadata__");
        // The returned reference may point at document or at storage, so storage must outlive
        // every use of the result.
        if (metadata == document.end() || metadata->is_object())
            return document;

        // If the member were kept, readLstmSetMetadata would call value() on a non-object and
        // throw. readLstmSetDocument would then reject the whole set instead of loading it with
        // defaults.
        storage = document;
        storage.erase ("__metadata__");
        return storage;
    }

    // An empty values vector after this call is how a failed normalisation shows. It runs even
    // when the table stayed invalid.
    void computeNormalisationOf (const StaticCurveTable& table, std::vector<float>& values) noexcept
    {
        try
        {
            StaticCurveTable::computeNormalisation (table, values);
        }
        catch (...)
        {
            values.clear();
        }
    }
}

//==================================================================================================
void ModelBankTableHandOff::setTubeLstm (int hiddenSize, const LstmWeights& weights, const LinearWeights& linear,
                                         float normFactor, bool residual)
{
    // Any hidden size other than 96 or 64 selects the hidden-32 slot; for example, 48 goes to
    // setTubeLstm32.
    auto slot = hiddenSize == 96 ? table.setTubeLstm96 : (hiddenSize == 64 ? table.setTubeLstm64 : table.setTubeLstm32);
    // A null slot means the bank table lacks that entry, and the call is dropped without notice.
    if (slot != nullptr)
        slot (instance, weights, linear, normFactor, residual);
}

void ModelBankTableHandOff::setTransformerLstm (int hiddenSize, const LstmWeights& weightsA, const LinearWeights& linearA,
                                                float normFactorA, const LstmWeights& weightsB,
                                                const LinearWeights& linearB, float normFactorB, bool residual)
{
    auto slot = hiddenSize == 96 ? table.setTransformerLstm96
                                 : (hiddenSize == 64 ? table.setTransformerLstm64 : table.setTransformerLstm32);
    // The set's single residual flag is passed for both model A and model B.
    if (slot != nullptr)
        slot (instance, weightsA, linearA, normFactorA, residual, weightsB, linearB, normFactorB, residual);
}

void ModelBankTableHandOff::loadTubeFiLM (int variant, const char* text, int size, float normFactor)
{
    if (table.loadTubeFiLM != nullptr)
        table.loadTubeFiLM (instance, variant, text, size, normFactor);
}

void ModelBankTableHandOff::loadTransformerFiLM (int variant, const char* textA, int sizeA, float normFactorA,
                                                 const char* textB, int sizeB, float normFactorB)
{
    if (table.loadTransformerFiLM != nullptr)
        table.loadTransformerFiLM (instance, variant, textA, sizeA, normFactorA, textB, sizeB, normFactorB);
}

//==================================================================================================
const char* ModelDocumentLoader::text (const char* name, int& size) const noexcept
{
    // size is cleared first, so a missing lookup, or a lookup that never writes it, still reports
    // zero bytes.
    size = 0;
    return lookup != nullptr ? lookup (name, size) : nullptr;
}

nlohmann::json ModelDocumentLoader::parse (const char* name) const noexcept
{
    int size = 0;
    const char* data = text (name, size);
    // When the name is not found, data may be null with size 0, and parseJsonText receives both as
    // they are.
    return parseJsonText (data, size);
}

void ModelDocumentLoader::loadModelResources()
{
    // These five stay parsed until loading ends; every other document is released once read.
    const auto tubeDocument = parse ("model_tube_R_lstm_sd_json");
    const auto fallbackDocument = parse ("default_model_json");
    const auto transformerADocument = parse ("model_trans_A_lstm_sd_json");
    const auto transformerBDocument = parse ("model_trans_B_lstm_sd_json");
    const auto filterDocument = parse ("filter_coefficients_json");

    // The hidden-32 sets load first. Both may take the fallback, and the same fallback document
    // serves the tube and both transformer halves.
    loadTubeLstm (tubeDocument, fallbackDocument);
    loadTransformerLstm (transformerADocument, transformerBDocument, fallbackDocument);
    loadFilterCoefficients (filterDocument);

    // Each of these temporary parsed documents lives only for its own call.
    readStaticCurveTable (parse ("static_curves_tube_R_json"), models.tubeCurveTable);
    readStaticCurveTable (parse ("static_curves_trans_A_json"), models.transformerACurveTable);
    readStaticCurveTable (parse ("static_curves_trans_B_json"), models.transformerBCurveTable);
    // Normalisation runs after all three reads, so each vector reflects its table's final
    // contents.
    computeNormalisationOf (models.tubeCurveTable, models.tubeCurveNormalisation);
    computeNormalisationOf (models.transformerACurveTable, models.transformerACurveNormalisation);
    computeNormalisationOf (models.transformerBCurveTable, models.transformerBCurveNormalisation);

    // Taking auto& set lets one lambda serve all three FiLM set types. The tube and transformer
    // parts load independently, so one can load without the other.
    auto loadFiLMSet = [this] (auto& set, const StageDocuments& names)
    {
        // The FiLM loaders catch their own failures; this guard only keeps anything unexpected
        // from ending the processor's construction.
        try
        {
            const auto tube = parse (names.tube);
            if (! isAbsentDocument (tube))
                models.loadTubeFiLM (set, tube);

            const auto documentA = parse (names.transformerA);
            const auto documentB = parse (names.transformerB);
            if (! isAbsentDocument (documentA) && ! isAbsentDocument (documentB))
                models.loadTransformerFiLM (set, documentA, documentB);
        }
        catch (...)
        {
        }
    };

    loadFiLMSet (models.filmSet16x10, filmDocuments16x10);
    loadFiLMSet (models.filmSet24x20, filmDocuments24x20);
    loadFiLMSet (models.filmSet8x10, filmDocuments8x10);

    if (bank != nullptr)
    {
        // The bank parses the raw text itself.
        auto handFiLMToBank = [this] (int variant, const auto& set, const StageDocuments& names)
        {
            // Only sets that loaded locally are handed over, and they carry the norm factors found
            // by the local load.
            if (set.tubeLoaded)
            {
                int size = 0;
                // The text is fetched again through the lookup rather than taken from the parsed
                // document, and a name the lookup does not return is skipped.
                if (const char* data = text (names.tube, size))
                    bank->loadTubeFiLM (variant, data, size, set.tubeNormFactor);
            }

            if (set.transformerLoaded)
            {
                int sizeA = 0, sizeB = 0;
                const char* dataA = text (names.transformerA, sizeA);
                const char* dataB = text (names.transformerB, sizeB);
                if (dataA != nullptr && dataB != nullptr)
                    bank->loadTransformerFiLM (variant, dataA, sizeA, set.transformerANormFactor, dataB, sizeB,
                                               set.transformerBNormFactor);
            }
        };

        handFiLMToBank (0, models.filmSet16x10, filmDocuments16x10);
        handFiLMToBank (1, models.filmSet24x20, filmDocuments24x20);
        handFiLMToBank (2, models.filmSet8x10, filmDocuments8x10);
    }

    // The larger LSTM sets have no fallback document: a set that fails stays unloaded and the chain
    // runs the hidden-32 set in its place.
    auto loadLstmSets = [this] (auto* tubePair, TubeLstmRecord& tubeInfo, auto* pairA, auto* pairB,
                                TransformerLstmRecord& transformerInfo, const StageDocuments& names)
    {
        // H comes from the pair type's hiddenSize, so this one lambda serves both 64 and 96, and
        // the templated reads check against the matching shape.
        constexpr int H = std::remove_pointer_t<decltype (tubePair)>::hiddenSize;

        float normFactor = 1.0f;
        bool residual = false;
        const auto tubeSetDocument = parse (names.tube);
        if (loadLstmPairFromJson<H> (tubeSetDocument, tubePair, normFactor, residual))
        {
            // The record's fields are written only on success, so a set that fails keeps whatever
            // its record held before.
            tubeInfo.normFactor = normFactor;
            tubeInfo.residual = residual;
            tubeInfo.loaded = true;
        }

        float normFactorA = 1.0f, normFactorB = 1.0f;
        bool residualA = false, residualB = false;
        const auto documentA = parse (names.transformerA);
        const bool loadedA = loadLstmPairFromJson<H> (documentA, pairA, normFactorA, residualA);
        // Each half's norm factor is recorded as soon as that half loads, even if the other half
        // then fails and the set stays unloaded.
        if (loadedA)
            transformerInfo.normFactorA = normFactorA;

        const auto documentB = parse (names.transformerB);
        const bool loadedB = loadLstmPairFromJson<H> (documentB, pairB, normFactorB, residualB);
        if (loadedB)
            transformerInfo.normFactorB = normFactorB;

        if (loadedA && loadedB)
        {
            // The set's residual flag is model A's.
            transformerInfo.residual = residualA;
            transformerInfo.loaded = true;
        }

        if (bank == nullptr)
            return;

        // The bank gets its own copy of the weights, read again from the same parsed documents
        // (parsing them again would double the cost of the largest documents).
        if (tubeInfo.loaded)
        {
            LstmWeights weights;
            LinearWeights linear;
            // This second read fills fresh weights for the bank. The norm factor and residual it
            // writes back are replaced by the values already recorded in tubeInfo.
            if (readLstmSetDocument (tubeSetDocument, H, weights, linear, normFactor, residual))
                bank->setTubeLstm (H, weights, linear, tubeInfo.normFactor, tubeInfo.residual);
        }

        if (transformerInfo.loaded)
        {
            LstmWeights weightsA, weightsB;
            LinearWeights linearA, linearB;
            // Both halves must read again successfully; otherwise nothing is handed over for the
            // transformer.
            if (readLstmSetDocument (documentA, H, weightsA, linearA, normFactorA, residualA)
                && readLstmSetDocument (documentB, H, weightsB, linearB, normFactorB, residualB))
                bank->setTransformerLstm (H, weightsA, linearA, transformerInfo.normFactorA, weightsB, linearB,
                                          transformerInfo.normFactorB, transformerInfo.residual);
        }
    };

    // The 64 set loads before the 96 set, and neither call depends on the other.
    auto& m = models;
    loadLstmSets (m.tubeLstm64, m.tubeLstm64Info, m.transformerALstm64, m.transformerBLstm64, m.transformerLstm64Info,
                  lstmDocuments64);
    loadLstmSets (m.tubeLstm96, m.tubeLstm96Info, m.transformerALstm96, m.transformerBLstm96, m.transformerLstm96Info,
                  lstmDocuments96);

    readExpansionDiffCurve (parse ("expansion_diff_hardware_json"), models.expansionDiffCurve);
}

// The hidden-32 tube set, from its own document or, when that is absent, from the fallback
// document. The embedded fallback describes a network with one input, which the two-input units
// cannot run: it fails the shape check and the set stays unloaded.
void ModelDocumentLoader::loadTubeLstm (const nlohmann::json& document, const nlohmann::json& fallback)
{
    // storage must outlive source, which may refer to it.
    nlohmann::json storage;
    // The metadata normalisation applies to whichever document is chosen, the fallback included.
    const auto& source = withMetadataObjectOnly (isAbsentDocument (document) ? fallback : document, storage);

    LstmWeights weights;
    LinearWeights linear;
    float normFactor = 1.0f;
    bool residual = false;
    // A failed read leaves tubeLstm32Info entirely untouched, so it stays unloaded.
    if (! readLstmSetDocument (source, 32, weights, linear, normFactor, residual))
        return;

    // Every unit in the tube array takes the same weights.
    for (auto& unit : models.tubeLstm32)
        applyLstmWeights (unit, weights, linear);

    models.tubeLstm32Info.normFactor = normFactor;
    models.tubeLstm32Info.residual = residual;

    if (bank != nullptr)
        bank->setTubeLstm (32, weights, linear, normFactor, residual);

    // loaded is set last, after the record's values and the bank hand-off.
    models.tubeLstm32Info.loaded = true;
}

// The hidden-32 transformer set needs both documents. When either is absent both halves come from
// the fallback, never one from each. The residual flag is model A's; model B's is not read.
void ModelDocumentLoader::loadTransformerLstm (const nlohmann::json& documentA, const nlohmann::json& documentB,
                                               const nlohmann::json& fallback)
{
    // If the fallback is also absent, the given documents are used as they are, and the absent one
    // makes a read below fail.
    const bool useFallback = (isAbsentDocument (documentA) || isAbsentDocument (documentB))
                          && ! isAbsentDocument (fallback);
    nlohmann::json storage;
    const auto& sourceA = withMetadataObjectOnly (useFallback ? fallback : documentA, storage);
    // Only sourceA passes through withMetadataObjectOnly. B's norm factor is read below with
    // readMetadataFloat, which returns its default when __metadata__ is not an object.
    const auto& sourceB = useFallback ? fallback : documentB;

    LstmWeights weightsA, weightsB;
    LinearWeights linearA, linearB;
    float normFactorA = 1.0f, normFactorB = 1.0f;
    bool residual = false;

    if (! readLstmSetDocument (sourceA, 32, weightsA, linearA, normFactorA, residual))
        return;

    // Only B's weights are read here; its norm factor is read next.
    if (isAbsentDocument (sourceB) || ! readLstmWeightsFor (sourceB, 32, weightsB, linearB))
        return;

    try
    {
        // readMetadataFloat throws when norm_factor is present but not a number, and that ends the
        // load with nothing applied.
        normFactorB = readMetadataFloat (sourceB, "norm_factor", 1.0f);
    }
    catch (...)
    {
        return;
    }

    if (! isUsableNormFactor (normFactorB))
        return;

    // Both channels of each model take identical weights. Nothing is written to models until A and
    // B have both passed every check.
    for (int channel = 0; channel < 2; ++channel)
    {
        applyLstmWeights (models.transformerALstm32[channel], weightsA, linearA);
        applyLstmWeights (models.transformerBLstm32[channel], weightsB, linearB);
    }

    models.transformerLstm32Info.normFactorA = normFactorA;
    models.transformerLstm32Info.normFactorB = normFactorB;
    models.transformerLstm32Info.residual = residual;

    if (bank != nullptr)
        bank->setTransformerLstm (32, weightsA, linearA, normFactorA, weightsB, linearB, normFactorB, residual);

    models.transformerLstm32Info.loaded = true;
}

void ModelDocumentLoader::loadFilterCoefficients (const nlohmann::json& document)
{
    // fits is replaced wholesale by a freshly built FilterFits, so values set before this call
    // return to FilterFits defaults wherever the document lacks them.
    fits = readFilterCoefficients (document);
}
