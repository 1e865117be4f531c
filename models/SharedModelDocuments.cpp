/*
 * Loads the embedded model documents once per process into prototype engines, records every
 * hand-off the load makes to a bank, and publishes the result as a shared const object. embedded()
 * loads under loadLock and checks again after waiting. ifLoaded() reads the published pointer
 * under the separate pointerLock, so readers never wait on a load in progress. applyTo copies the
 * prototype's records and tables into a processor's engines, shares the FiLM networks' weights,
 * and replays the recorded hand-offs into its bank in load order. findFiLMReading maps a recorded
 * FiLM text pointer back to the loaded set's weights.
 */
#include "models/SharedModelDocuments.h"

#include <mutex>

//==================================================================================================
// What a load hands to a bank, kept to be handed again, in order, to the bank of every processor
// built from the shared documents. The texts are the compiled-in table's own.
class SharedModelDocuments::RecordedHandOffs : public ModelBankHandOff
{
public:
    // One kind per ModelBankHandOff method. replay switches on it to call the same method again.
    enum class Kind { tubeLstm, transformerLstm, tubeFiLM, transformerFiLM };

    struct Call
    {
        // size carries the hidden size for the LSTM kinds and the variant for the FiLM kinds.
        // Fields a kind does not use keep their defaults.
        Call (Kind k, int hiddenSizeOrVariant) : kind (k), size (hiddenSizeOrVariant) {}

        Kind kind;
        int size; // hidden size or FiLM variant
        LstmWeights weightsA, weightsB;
        LinearWeights linearA, linearB;
        float normFactorA = 1.0f, normFactorB = 1.0f;
        bool residual = false;
        const char* textA = nullptr;
        const char* textB = nullptr;
        int sizeA = 0, sizeB = 0;
    };

    // Weights and linear stages are copied into the record, so the record does not depend on the
    // loader's objects after the call.
    void setTubeLstm (int hiddenSize, const LstmWeights& weights, const LinearWeights& linear, float normFactor,
                      bool residual) override
    {
        Call c (Kind::tubeLstm, hiddenSize);
        c.weightsA = weights;
        c.linearA = linear;
        c.normFactorA = normFactor;
        c.residual = residual;
        calls.push_back (std::move (c));
    }

    void setTransformerLstm (int hiddenSize, const LstmWeights& weightsA, const LinearWeights& linearA, float normFactorA,
                             const LstmWeights& weightsB, const LinearWeights& linearB, float normFactorB,
                             bool residual) override
    {
        Call c (Kind::transformerLstm, hiddenSize);
        c.weightsA = weightsA;
        c.linearA = linearA;
        c.normFactorA = normFactorA;
        c.weightsB = weightsB;
        c.linearB = linearB;
        c.normFactorB = normFactorB;
        c.residual = residual;
        calls.push_back (std::move (c));
    }

    // Texts are kept as pointers only; findFiLMReading later compares them by address.
    void loadTubeFiLM (int variant, const char* text, int size, float normFactor) override
    {
        Call c (Kind::tubeFiLM, variant);
        c.textA = text;
        c.sizeA = size;
        c.normFactorA = normFactor;
        calls.push_back (std::move (c));
    }

    void loadTransformerFiLM (int variant, const char* textA, int sizeA, float normFactorA, const char* textB,
                              int sizeB, float normFactorB) override
    {
        Call c (Kind::transformerFiLM, variant);
        c.textA = textA;
        c.sizeA = sizeA;
        c.normFactorA = normFactorA;
        c.textB = textB;
        c.sizeB = sizeB;
        c.normFactorB = normFactorB;
        calls.push_back (std::move (c));
    }

    // Calls the bank in the recorded order with the same arguments, so the bank sees the sequence
    // a direct load would have given it.
    void replay (ModelBankHandOff& bank) const
    {
        for (const auto& c : calls)
        {
            switch (c.kind)
            {
                case Kind::tubeLstm:
                    bank.setTubeLstm (c.size, c.weightsA, c.linearA, c.normFactorA, c.residual);
                    break;
                case Kind::transformerLstm:
                    bank.setTransformerLstm (c.size, c.weightsA, c.linearA, c.normFactorA, c.weightsB, c.linearB,
                                             c.normFactorB, c.residual);
                    break;
                case Kind::tubeFiLM:
                    bank.loadTubeFiLM (c.size, c.textA, c.sizeA, c.normFactorA);
                    break;
                case Kind::transformerFiLM:
                    bank.loadTransformerFiLM (c.size, c.textA, c.sizeA, c.normFactorA, c.textB, c.sizeB, c.normFactorB);
                    break;
            }
        }
    }

    // Filled by the loader through the overrides above during embedded(), and only read
    // afterwards.
    std::vector<Call> calls;
};

//==================================================================================================
namespace
{
    // Both embedded() and forgetForTesting() take loadLock before pointerLock. Keeping that order
    // means the two cannot deadlock.
    std::mutex loadLock;    // held while the documents load
    std::mutex pointerLock; // held while the pointer below is read or written
    // Null until the first load completes, and null again after forgetForTesting.
    std::shared_ptr<const SharedModelDocuments> loaded;

    // Both channel models of a kind read the same document: the second runs the first's weights,
    // so the process holds one copy of them.
    template <class Model>
    void shareEqualWeights (Model (&models)[2])
    {
        // Compares each weight array of the two channel models and stops at the first difference.
        // Only when all are equal does channel 1 take channel 0's handle; models that differ keep
        // their own weights.
        const auto& a = models[0].weights();
        const auto& b = models[1].weights();
        bool equal = a.resProjWeight == b.resProjWeight && a.resProjBias == b.resProjBias
                  && a.filmWeight == b.filmWeight && a.filmBias == b.filmBias;
        for (size_t l = 0; equal && l < a.convWeights.size(); ++l)
            equal = a.convWeights[l] == b.convWeights[l] && a.convBiases[l] == b.convBiases[l];

        if (equal)
            models[1].shareWeights (models[0].sharedWeightsHandle());
    }

    // Applies the channel check to the tube pair and to each transformer pair of a set.
    template <class Set>
    void shareEqualWeights (Set& set)
    {
        shareEqualWeights (set.tubeModels);
        shareEqualWeights (set.transformerAModels);
        shareEqualWeights (set.transformerBModels);
    }

    // A processor's FiLM set takes what loading left in the loaded one: the networks' weights
    // (shared), the output stages, the norm factors and the flags. Histories, conditioning and
    // buffers are the processor's own and stay as they are.
    template <class Set>
    void takeFiLMSet (Set& target, const Set& source) noexcept
    {
        // Each channel shares the loaded model's weights handle instead of copying the weights.
        // Where loading left channel 1 sharing channel 0, the target's two channels end up on one
        // copy as well.
        for (int ch = 0; ch < 2; ++ch)
        {
            target.tubeModels[ch].shareWeights (source.tubeModels[ch].sharedWeightsHandle());
            target.transformerAModels[ch].shareWeights (source.transformerAModels[ch].sharedWeightsHandle());
            target.transformerBModels[ch].shareWeights (source.transformerBModels[ch].sharedWeightsHandle());
        }

        target.tubeLinearWeights = source.tubeLinearWeights;
        target.tubeLinearBias = source.tubeLinearBias;
        target.transformerALinearWeights = source.transformerALinearWeights;
        target.transformerBLinearWeights = source.transformerBLinearWeights;
        target.transformerALinearBias = source.transformerALinearBias;
        target.transformerBLinearBias = source.transformerBLinearBias;
        target.tubeLoaded = source.tubeLoaded;
        target.transformerLoaded = source.transformerLoaded;
        target.tubeNormFactor = source.tubeNormFactor;
        target.transformerANormFactor = source.transformerANormFactor;
        target.transformerBNormFactor = source.transformerBNormFactor;
    }

    // Both channel units are assigned from the prototype's, replacing whatever the target held.
    template <class Unit>
    void takeUnits (Unit (&target)[2], const Unit (&source)[2]) noexcept
    {
        target[0] = source[0];
        target[1] = source[1];
    }

    // Any channel count other than 16 or 24 selects the 8x10 set.
    template <int C, int L>
    const FiLMVariantSet<C, L>& setOfShape (const ModelEngines& m) noexcept
    {
        if constexpr (C == 16)
            return m.filmSet16x10;
        else if constexpr (C == 24)
            return m.filmSet24x20;
        else
            return m.filmSet8x10;
    }

    // Maps a shape to the variant number compared with Call::size: 16 channels to 0, 24 to 1,
    // anything else to 2. A lookup only matches if the loader used these numbers for these shapes.
    constexpr int variantOfShape (int channels) noexcept
    {
        return channels == 16 ? 0 : (channels == 24 ? 1 : 2);
    }

    // The reading takes the model's weights handle, which is shared rather than copied, plus
    // copies of its output stage.
    template <class Model>
    void readingOf (const Model& model, const Eigen::VectorXf& linearWeights, float linearBias,
                    FiLMReading<Model::channels, Model::layers>& reading)
    {
        reading.weights = model.sharedWeightsHandle();
        reading.linearWeights = linearWeights;
        reading.linearBias = linearBias;
    }
}

// The prototype and the recorder start empty; the load in embedded() fills both.
SharedModelDocuments::SharedModelDocuments()
    : prototype (std::make_unique<ModelEngines>()),
      handOffs (std::make_unique<RecordedHandOffs>())
{
}

// Defined here, where RecordedHandOffs is a complete type, because the unique_ptr's deleter needs
// the full type.
SharedModelDocuments::~SharedModelDocuments() = default;

std::shared_ptr<const SharedModelDocuments> SharedModelDocuments::ifLoaded()
{
    const std::lock_guard<std::mutex> guard (pointerLock);
    return loaded;
}

std::shared_ptr<const SharedModelDocuments> SharedModelDocuments::embedded()
{
    // While a test replaces the table there is nothing shared to hand out, so callers load for
    // themselves.
    if (resourcesReplacedForTesting())
        return nullptr;

    if (auto documents = ifLoaded())
        return documents;

    // Only one caller loads. The rest block here and then take the result of the recheck.
    const std::lock_guard<std::mutex> loading (loadLock);
    if (auto documents = ifLoaded()) // another caller loaded them while this one waited
        return documents;

    // Uses plain new because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<SharedModelDocuments> documents (new SharedModelDocuments());
    // The loader fills the prototype, the fits and, through the recorder, the list of hand-offs.
    ModelDocumentLoader (lookupEmbeddedResource, *documents->prototype, documents->fits, documents->handOffs.get())
        .loadModelResources();

    // Done before publishing, while no other thread can see the object, because nothing in it may
    // change afterwards.
    shareEqualWeights (documents->prototype->filmSet16x10);
    shareEqualWeights (documents->prototype->filmSet24x20);
    shareEqualWeights (documents->prototype->filmSet8x10);

    // Published only after loading and sharing are complete, so ifLoaded never returns a
    // half-built object.
    const std::lock_guard<std::mutex> guard (pointerLock);
    loaded = documents;
    return loaded;
}

void SharedModelDocuments::forgetForTesting()
{
    // Taking loadLock as well means a load in progress finishes and publishes before the pointer
    // is cleared. Processors already built keep their own shared_ptrs.
    const std::lock_guard<std::mutex> loading (loadLock);
    const std::lock_guard<std::mutex> guard (pointerLock);
    loaded.reset();
}

void SharedModelDocuments::applyTo (ModelEngines& models, FilterFits& filterFits, ModelBankHandOff* bank) const
{
    // The prototype is only read; the target engines and filterFits are overwritten.
    const auto& p = *prototype;

    takeUnits (models.tubeLstm32, p.tubeLstm32);
    takeUnits (models.transformerALstm32, p.transformerALstm32);
    takeUnits (models.transformerBLstm32, p.transformerBLstm32);
    takeUnits (models.tubeLstm64, p.tubeLstm64);
    takeUnits (models.transformerALstm64, p.transformerALstm64);
    takeUnits (models.transformerBLstm64, p.transformerBLstm64);
    takeUnits (models.tubeLstm96, p.tubeLstm96);
    takeUnits (models.transformerALstm96, p.transformerALstm96);
    takeUnits (models.transformerBLstm96, p.transformerBLstm96);
    models.tubeLstm32Info = p.tubeLstm32Info;
    models.transformerLstm32Info = p.transformerLstm32Info;
    models.tubeLstm64Info = p.tubeLstm64Info;
    models.transformerLstm64Info = p.transformerLstm64Info;
    models.tubeLstm96Info = p.tubeLstm96Info;
    models.transformerLstm96Info = p.transformerLstm96Info;

    takeFiLMSet (models.filmSet16x10, p.filmSet16x10);
    takeFiLMSet (models.filmSet24x20, p.filmSet24x20);
    takeFiLMSet (models.filmSet8x10, p.filmSet8x10);

    models.tubeCurveTable = p.tubeCurveTable;
    models.transformerACurveTable = p.transformerACurveTable;
    models.transformerBCurveTable = p.transformerBCurveTable;
    models.tubeCurveNormalisation = p.tubeCurveNormalisation;
    models.transformerACurveNormalisation = p.transformerACurveNormalisation;
    models.transformerBCurveNormalisation = p.transformerBCurveNormalisation;
    models.expansionDiffCurve = p.expansionDiffCurve;

    // filterFits receives a copy of the fits the load produced.
    filterFits = fits;

    // The replay comes last, after the engines hold their models. A null bank only skips this
    // step.
    if (bank != nullptr)
        handOffs->replay (*bank);
}

template <int C, int L>
bool SharedModelDocuments::findFiLMReading (const char* text, int size, FiLMReading<C, L>& reading) const
{
    // Recorded texts are compared by address, not by content. A null pointer cannot name a
    // recorded text, and only the table's own pointer with the same size can match.
    if (text == nullptr)
        return false;

    const auto& set = setOfShape<C, L> (*prototype);
    // Calls are scanned in load order and the first match wins. A tube call also needs the set's
    // tubeLoaded flag, and a transformer call needs transformerLoaded. Example: a 24-channel
    // lookup whose pointer equals the textB of a transformerFiLM call for variant 1 gets the B
    // model of filmSet24x20.
    for (const auto& c : handOffs->calls)
    {
        if (c.size != variantOfShape (C))
            continue;

        if (c.kind == RecordedHandOffs::Kind::tubeFiLM && c.textA == text && c.sizeA == size && set.tubeLoaded)
        {
            readingOf (set.tubeModels[0], set.tubeLinearWeights, set.tubeLinearBias, reading);
            return true;
        }

        if (c.kind == RecordedHandOffs::Kind::transformerFiLM && set.transformerLoaded)
        {
            if (c.textA == text && c.sizeA == size)
            {
                readingOf (set.transformerAModels[0], set.transformerALinearWeights, set.transformerALinearBias, reading);
                return true;
            }
            if (c.textB == text && c.sizeB == size)
            {
                readingOf (set.transformerBModels[0], set.transformerBLinearWeights, set.transformerBLinearBias, reading);
                return true;
            }
        }
    }
    return false;
}

template <int C, int L>
bool findEmbeddedFiLMReading (const char* text, int size, FiLMReading<C, L>& reading)
{
    // Uses ifLoaded, so a lookup never starts a load. Before the first embedded() call, or after
    // forgetForTesting, it returns false.
    const auto documents = SharedModelDocuments::ifLoaded();
    return documents != nullptr && documents->findFiLMReading (text, size, reading);
}

// Instances for the three FiLM shapes the sets use.
template bool findEmbeddedFiLMReading (const char*, int, FiLMReading<16, 10>&);
template bool findEmbeddedFiLMReading (const char*, int, FiLMReading<24, 20>&);
template bool findEmbeddedFiLMReading (const char*, int, FiLMReading<8, 10>&);
