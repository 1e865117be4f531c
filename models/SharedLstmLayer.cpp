/*
 * Keeps one process-wide copy of each distinct set of LSTM layer weights, with a cache of warmed
 * states beside it. internLstmLayerWeights hashes the weight bytes and looks in a registry for
 * that hidden size for a live layer with identical bytes; if there is none, it creates one. The
 * registry holds only weak pointers, so a layer dies when its last holder drops it, and its entry
 * is pruned on the next call for that size. WarmedStateCache keeps a small list of key and state
 * byte pairs behind its own mutex.
 */
#include "models/SharedLstmLayer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Linear scan under the lock. An entry matches only when both its key and its state size are
// equal. On a miss, state is left untouched.
bool WarmedStateCache::find (const std::vector<unsigned char>& key, void* state, size_t stateBytes) const
{
    const std::lock_guard<std::mutex> guard (lock);
    for (const auto& entry : entries)
        if (entry.key == key && entry.state.size() == stateBytes)
        {
            std::memcpy (state, entry.state.data(), stateBytes);
            return true;
        }
    return false;
}

// The copy of the state is made before the lock is taken, so the allocation does not hold up
// concurrent finds. Entries are appended and find never reorders them, so the front entry is
// always the oldest one kept. With 64 entries, a 65th key erases the first one kept, even if it
// was just found.
void WarmedStateCache::keep (const std::vector<unsigned char>& key, const void* state, size_t stateBytes) const
{
    const auto* bytes = static_cast<const unsigned char*> (state);
    Entry entry { key, std::vector<unsigned char> (bytes, bytes + stateBytes) };

    const std::lock_guard<std::mutex> guard (lock);
    for (const auto& existing : entries)
        if (existing.key == key && existing.state.size() == stateBytes)
            return;
    if (entries.size() >= maxEntries)
        entries.erase (entries.begin());
    entries.push_back (std::move (entry));
}

size_t WarmedStateCache::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries.size();
}

//==================================================================================================
namespace
{
    // The arrays are whole cache lines with nothing between them, so the bytes of the object are
    // exactly its values.
    static_assert (sizeof (LstmLayerWeights<32>) == sizeof (float) * (4 * 2 * 32 + 4 * 32 * 32 + 4 * 32));
    static_assert (sizeof (LstmLayerWeights<64>) == sizeof (float) * (4 * 2 * 64 + 4 * 64 * 64 + 4 * 64));
    static_assert (sizeof (LstmLayerWeights<96>) == sizeof (float) * (4 * 2 * 96 + 4 * 96 * 96 + 4 * 96));

    // Bytes past the last whole 8-byte word do not enter the hash. Equal hashes only pick
    // candidates for the full memcmp in internLstmLayerWeights.
    uint64_t hashOf (const void* data, size_t bytes) noexcept
    {
        // FNV-1a over 8-byte words: only to find candidates, which are then compared in full.
        const auto* p = static_cast<const unsigned char*> (data);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i + 8 <= bytes; i += 8)
        {
            uint64_t word;
            std::memcpy (&word, p + i, 8);
            h = (h ^ word) * 1099511628211ull;
        }
        return h;
    }

    // One registry per hidden size. Its weak_ptr entries let a layer be freed once no unit holds
    // it.
    template <int H>
    struct Registry
    {
        struct Entry
        {
            uint64_t hash;
            std::weak_ptr<const SharedLstmLayer<H>> layer;
        };

        std::mutex lock;
        std::vector<Entry> entries;
    };

    template <int H>
    Registry<H>& registry()
    {
        static auto* r = new Registry<H>(); // never destroyed: units may outlive static destruction
        return *r;
    }
}

// Identity is by bytes. The first live layer with the same hash and byte-equal weights is
// returned, so two loads of equal weights share one layer and its warmed-state cache. lock() runs
// under the registry mutex, so a layer found here stays alive through the returned shared_ptr.
template <int H>
std::shared_ptr<const SharedLstmLayer<H>> internLstmLayerWeights (const LstmLayerWeights<H>& weights)
{
    const uint64_t hash = hashOf (&weights, sizeof (weights));
    auto& r = registry<H>();

    const std::lock_guard<std::mutex> guard (r.lock);
    // Entries of networks no unit runs any more go; the rest are searched.
    r.entries.erase (std::remove_if (r.entries.begin(), r.entries.end(), [] (const auto& e) { return e.layer.expired(); }),
                     r.entries.end());

    std::shared_ptr<const SharedLstmLayer<H>> found;
    for (const auto& entry : r.entries)
        if (entry.hash == hash)
            if (auto layer = entry.layer.lock(); layer != nullptr && std::memcmp (&layer->weights, &weights, sizeof (weights)) == 0)
            {
                found = std::move (layer);
                break;
            }

    if (found != nullptr)
        return found;

    // The new layer is registered under the same lock, so a concurrent call with equal weights
    // finds it instead of making a second copy.
    auto layer = std::make_shared<SharedLstmLayer<H>>();
    layer->weights = weights;
    r.entries.push_back ({ hash, layer });
    return layer;
}

// A value-initialised layer (zero weights, empty cache). It is created once on the first call
// through static initialisation and never freed, so the returned reference stays valid for the
// whole process.
template <int H>
const std::shared_ptr<const SharedLstmLayer<H>>& unloadedLstmLayer()
{
    static const auto* zeros = new std::shared_ptr<const SharedLstmLayer<H>> (std::make_shared<SharedLstmLayer<H>>());
    return *zeros;
}

// Instances for the three hidden sizes the header declares extern. Calls for other sizes do not
// link.
template std::shared_ptr<const SharedLstmLayer<32>> internLstmLayerWeights (const LstmLayerWeights<32>&);
template std::shared_ptr<const SharedLstmLayer<64>> internLstmLayerWeights (const LstmLayerWeights<64>&);
template std::shared_ptr<const SharedLstmLayer<96>> internLstmLayerWeights (const LstmLayerWeights<96>&);
template const std::shared_ptr<const SharedLstmLayer<32>>& unloadedLstmLayer();
template const std::shared_ptr<const SharedLstmLayer<64>>& unloadedLstmLayer();
template const std::shared_ptr<const SharedLstmLayer<96>>& unloadedLstmLayer();
