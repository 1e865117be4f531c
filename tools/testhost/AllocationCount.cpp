/*
 * Receives the replaced allocator's reports and counts them between begin and end. The flag and
 * the counts are thread_local, so allocations on other threads never reach this thread's counts.
 */
#include "AllocationCount.h"

#include "tools/ReplacedAllocator.h"

namespace
{
    thread_local bool counting = false;
    thread_local AllocationCount::Counts counts;

    void noteAllocation (std::size_t size) noexcept
    {
        if (! counting)
            return;
        // The first allocation seeds smallestSize, because allocations is still 0 then; sizes 64
        // then 16 leave smallest 16 and largest 64.
        counts.smallestSize = counts.allocations == 0 || size < counts.smallestSize ? size : counts.smallestSize;
        counts.largestSize = size > counts.largestSize ? size : counts.largestSize;
        ++counts.allocations;
        counts.bytes += (std::int64_t) size;
    }
}

namespace AllocationCount
{
    void begin() noexcept
    {
        counts = {};
        counting = true;
    }

    Counts end() noexcept
    {
        counting = false;
        return counts;
    }
}

void reportAllocation (std::size_t size) noexcept
{
    noteAllocation (size);
}

void reportFree (void* pointer) noexcept
{
    if (counting && pointer != nullptr)
        ++counts.frees;
}
