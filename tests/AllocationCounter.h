#pragma once

// Counts the heap allocations the calling thread makes. Every allocation of the process goes
// through the C allocator (malloc and its siblings): operator new, JUCE's heap blocks, Eigen and
// the C library all end there. The test binary replaces those functions with counting forwarders
// to the C library's own, or under AddressSanitizer counts through the sanitizer's allocation
// hooks (tests/TestSupport.cpp), once for every test file that wants to count.
namespace allocationcounter
{
    void begin() noexcept;  // start counting on this thread
    long end() noexcept;    // stop, and return what this thread allocated since begin()
}

// Heap allocations made by the calling thread while fn runs.
template <typename Fn>
long allocationsDuring (Fn&& fn)
{
    allocationcounter::begin();
    fn();
    return allocationcounter::end();
}
