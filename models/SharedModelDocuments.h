#pragma once

#include "models/EmbeddedFiLMReading.h"
#include "models/ModelDocumentLoading.h"

#include <memory>
#include <vector>

// The embedded model documents, loaded once per process and shared by every processor: a session
// of many plug-in instances parses its nine megabytes of JSON once, and every instance's networks
// read one copy of the weights.
//
// The first processor that needs them loads them, with the same loader and the same rules as
// loading document by document (ModelDocumentLoader), into model objects of its own that no
// processor runs, and records what that load hands to a model bank. Afterwards nothing in it
// changes: processors on any thread read it without a lock, take the loaded sets' records,
// tables and values by copy and the networks' weights by sharing, and give their bank the
// recorded hand-offs in their order. What the processor then holds is exactly what loading the
// documents itself would have given it.
//
// While a test replaces the compiled-in table through the resource seam there is nothing to
// share: each processor loads what the test hands in, as always.
class SharedModelDocuments
{
public:
    ~SharedModelDocuments();

    SharedModelDocuments (const SharedModelDocuments&) = delete;
    SharedModelDocuments& operator= (const SharedModelDocuments&) = delete;

    // The loaded documents: loaded by the first caller in the process, under a lock that other
    // callers wait on, then shared. Null while a test replaces the compiled-in table. Never on the
    // audio thread.
    static std::shared_ptr<const SharedModelDocuments> embedded();

    // The loaded documents if they have been loaded; never loads them.
    static std::shared_ptr<const SharedModelDocuments> ifLoaded();

    // Gives models (as constructed, nothing loaded), fits and the bank (may be null) what loading
    // the embedded documents gives them.
    void applyTo (ModelEngines& models, FilterFits& fits, ModelBankHandOff* bank) const;

    // The model objects the documents were loaded into, as every processor receives them.
    const ModelEngines& loadedModels() const noexcept { return *prototype; }

    // The reading of the FiLM document that the loaded documents handed to a bank as exactly this
    // text (see findEmbeddedFiLMReading).
    template <int C, int L>
    bool findFiLMReading (const char* text, int size, FiLMReading<C, L>& reading) const;

    // Tests: the next call of embedded() loads the documents again. Processors built from the
    // documents loaded before keep what they share.
    static void forgetForTesting();

    class RecordedHandOffs;

private:
    SharedModelDocuments();

    std::unique_ptr<ModelEngines> prototype;
    FilterFits fits;
    std::unique_ptr<RecordedHandOffs> handOffs;
};
