#pragma once

#include <cstddef>
#include <cstdint>

// Counts what one thread allocates and frees while counting is on. The host replaces the C
// allocator (malloc and its siblings) with counting forwarders to the C library's own; the plug-in
// module resolves its allocator to the host's, so its operator new and delete (the aligned forms
// too), the framework's heap blocks and everything else it allocates are seen.
namespace AllocationCount
{
    struct Counts
    {
        std::int64_t allocations = 0, frees = 0, bytes = 0;
        std::size_t smallestSize = 0, largestSize = 0;
    };

    void begin() noexcept;   // starts counting on this thread, from zero
    Counts end() noexcept;   // stops, and returns what this thread did since begin()
}
