#pragma once

#include <cstddef>

// A block of floats that reads as zero from the start and takes memory only where it is written.
// Large blocks come straight from the operating system as untouched pages, which the system backs
// with memory on their first write; small ones from the heap, cleared. Every block starts on a
// cache line.
//
// The convolution networks keep their histories in such blocks: a plug-in instance holds the
// histories of every network it might run, but only the networks it does run ever cost memory.
//
// Allocation and release happen in the constructors, the assignments and the destructor only.
class DemandZeroFloats
{
public:
    DemandZeroFloats() noexcept = default;

    // count zeros; throws std::bad_alloc when the system has no memory for them. largePages asks
    // the system to back a large block with pages of 2 MB where it can (Linux's transparent huge
    // pages): the same memory, found and backed in a fraction of the steps.
    explicit DemandZeroFloats (size_t count, bool largePages = false);

    ~DemandZeroFloats();

    DemandZeroFloats (const DemandZeroFloats& other);
    DemandZeroFloats& operator= (const DemandZeroFloats& other);
    DemandZeroFloats (DemandZeroFloats&& other) noexcept;
    DemandZeroFloats& operator= (DemandZeroFloats&& other) noexcept;

    float* data() noexcept { return values; }
    const float* data() const noexcept { return values; }
    size_t size() const noexcept { return count; }

    // Backs every page with memory now, so that no later write waits for the system; the values
    // stay as they are. Preparation calls it for the blocks the audio thread is about to use.
    void makeResident() noexcept;

    // The same for count floats from data, part of one block.
    static void makeResident (float* data, size_t count) noexcept;

private:
    void release() noexcept;

    float* values = nullptr;
    size_t count = 0;
    size_t mappedBytes = 0; // non-zero: the block is a mapping of its own
};
