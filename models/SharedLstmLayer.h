#pragma once

#include "models/LstmLayerWeights.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// What a network's units reach from rest: the state after some number of steps on one input,
// computed once per process and kept with the network's weights. A unit that warms up on the
// same input for the same number of steps takes the state instead of stepping; it is the state
// the steps would leave, bit for bit, since stepping depends on nothing else (the weights are
// the network's, the rest of the key names everything else the steps read).
//
// Preparation only: finding and keeping states take a lock and keeping one allocates.
class WarmedStateCache
{
public:
    // Copies the state kept under this key into state (stateBytes) and returns true; false when
    // there is none of that size.
    bool find (const std::vector<unsigned char>& key, void* state, size_t stateBytes) const;

    // Keeps a copy of the state under the key (the first one kept under a key stays). A full cache
    // first forgets the state kept longest ago: every preparation at a new drive or tolerance
    // keeps one, and a long session must not keep them all.
    void keep (const std::vector<unsigned char>& key, const void* state, size_t stateBytes) const;

    size_t size() const;

    static constexpr size_t maxEntries = 64;

private:
    struct Entry
    {
        std::vector<unsigned char> key, state;
    };

    mutable std::mutex lock;
    mutable std::vector<Entry> entries;
};

// A network's recurrent layer weights, as every unit that runs the network shares them, and the
// states its units reach from rest.
template <int H>
struct SharedLstmLayer
{
    LstmLayerWeights<H> weights {};
    WarmedStateCache warmedStates;
};

// The process's one copy of layer weights with exactly these values: an existing one when some
// unit still runs it, else a new one. Loading only (takes a lock, may allocate).
template <int H>
std::shared_ptr<const SharedLstmLayer<H>> internLstmLayerWeights (const LstmLayerWeights<H>& weights);

// The weights of a network never loaded: all zero, one copy for the process.
template <int H>
const std::shared_ptr<const SharedLstmLayer<H>>& unloadedLstmLayer();

extern template std::shared_ptr<const SharedLstmLayer<32>> internLstmLayerWeights (const LstmLayerWeights<32>&);
extern template std::shared_ptr<const SharedLstmLayer<64>> internLstmLayerWeights (const LstmLayerWeights<64>&);
extern template std::shared_ptr<const SharedLstmLayer<96>> internLstmLayerWeights (const LstmLayerWeights<96>&);
extern template const std::shared_ptr<const SharedLstmLayer<32>>& unloadedLstmLayer();
extern template const std::shared_ptr<const SharedLstmLayer<64>>& unloadedLstmLayer();
extern template const std::shared_ptr<const SharedLstmLayer<96>>& unloadedLstmLayer();
