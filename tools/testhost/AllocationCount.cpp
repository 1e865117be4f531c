#include "AllocationCount.h"

#include <cerrno>

namespace
{
    thread_local bool counting = false;
    thread_local AllocationCount::Counts counts;

    void noteAllocation (std::size_t size) noexcept
    {
        if (! counting)
            return;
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

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        noteAllocation (size);
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer)
    {
        if (counting && pointer != nullptr)
            ++counts.frees;
        __libc_free (pointer);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}
