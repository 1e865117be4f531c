#include "plugin/MeridaneProcessor.h"

#include "models/ModelDocumentLoading.h"
#include "models/SharedModelDocuments.h"

#include <optional>

// Every embedded model document reaches the processor here, once, while it is constructed, before
// the audio thread can see any of it (models/ModelDocumentLoading.h has the rules). The documents
// are loaded once per process and shared by every instance (models/SharedModelDocuments.h): a
// session of many instances parses them once, and their networks read one copy of the weights.
// While a test replaces the embedded documents, the processor loads what the test hands in,
// document by document.

bool MeridaneProcessor::usesModelBank() const noexcept
{
    return ! compatibleMode.load() && models.bankInstance != nullptr;
}

void MeridaneProcessor::loadModelResources()
{
    std::optional<ModelBankTableHandOff> bank;
    if (usesModelBank())
        bank.emplace (models.bankTable, models.bankInstance);

    FilterFits fits;
    if (const auto documents = SharedModelDocuments::embedded())
        documents->applyTo (models, fits, bank ? &*bank : nullptr);
    else
        ModelDocumentLoader (lookupResource, models, fits, bank ? &*bank : nullptr).loadModelResources();

    // The Q values are also kept as the base from which the resonance controls work.
    filters.setFits (fits.tubeLpf, fits.xfmrHpf, fits.tubeHpf);
}
