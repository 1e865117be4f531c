#pragma once

#include <cstddef>
#include <new>
#include <vector>

// An allocator whose blocks start on a cache line. The networks' kernels read whole cache lines of
// weights and rows; data that starts mid-line splits every such load in two.
template <typename T, std::size_t Alignment = 64>
struct AlignedAllocator
{
    using value_type = T;

    template <typename U>
    struct rebind
    {
        using other = AlignedAllocator<U, Alignment>;
    };

    AlignedAllocator() noexcept = default;

    template <typename U>
    AlignedAllocator (const AlignedAllocator<U, Alignment>&) noexcept {}

    T* allocate (std::size_t n)
    {
        return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t { Alignment }));
    }

    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t { Alignment }); }

    template <typename U>
    bool operator== (const AlignedAllocator<U, Alignment>&) const noexcept { return true; }

    template <typename U>
    bool operator!= (const AlignedAllocator<U, Alignment>&) const noexcept { return false; }
};

// Floats on a cache line.
using AlignedFloats = std::vector<float, AlignedAllocator<float>>;

// Bytes of a cache line, in floats: the unit every aligned offset is a multiple of.
inline constexpr int floatsPerCacheLine = 16;
