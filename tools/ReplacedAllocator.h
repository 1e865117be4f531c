#pragma once

// The process's C allocator (malloc and its siblings) replaced with forwarders to the C library's
// own that report each allocation and free to the program: operator new and delete (the aligned
// forms too), the framework's heap blocks, Eigen and the C library all end here, and so does a
// plug-in module the program loads, whose references the program's own definitions take.
// Exactly one source file of a program includes this; it defines the two reports, which run on
// the allocating thread inside the allocator and must neither allocate nor throw.

#include <cerrno>
#include <cstddef>

void reportAllocation (std::size_t size) noexcept;
void reportFree (void* pointer) noexcept;

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        reportAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        reportAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        reportAllocation (size);
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer)
    {
        reportFree (pointer);
        __libc_free (pointer);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        reportAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        reportAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        reportAllocation (size);
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}
