#include "models/DemandZeroFloats.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace
{
    // Below this a block shares heap pages with other data, which are in memory anyway.
    constexpr size_t mappingThresholdBytes = 64 * 1024;
    constexpr size_t largePageBytes = 2 * 1024 * 1024;
    constexpr std::align_val_t cacheLine { 64 };

    size_t pageSize() noexcept
    {
        static const size_t size = (size_t) sysconf (_SC_PAGESIZE);
        return size;
    }
}

DemandZeroFloats::DemandZeroFloats (size_t n, bool largePages)
{
    if (n == 0)
        return;

    const size_t bytes = n * sizeof (float);

    if (bytes >= mappingThresholdBytes)
    {
        const size_t page = pageSize();
        const size_t rounded = (bytes + page - 1) / page * page;

        // A large page covers a whole aligned 2 MB: the mapping starts on such a boundary, the
        // surplus around it goes back to the system at once.
        const size_t alignment = largePages && rounded >= largePageBytes ? largePageBytes : page;
        const size_t asked = rounded + alignment - page;
        void* p = mmap (nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();

        auto* start = static_cast<unsigned char*> (p);
        auto* aligned = reinterpret_cast<unsigned char*> ((reinterpret_cast<uintptr_t> (start) + alignment - 1)
                                                          / alignment * alignment);
        if (aligned != start)
            munmap (start, (size_t) (aligned - start));
        if (const size_t tail = (size_t) (start + asked - (aligned + rounded)); tail != 0)
            munmap (aligned + rounded, tail);

       #ifdef MADV_HUGEPAGE
        if (alignment == largePageBytes)
            madvise (aligned, rounded, MADV_HUGEPAGE);
       #endif

        values = reinterpret_cast<float*> (aligned);
        mappedBytes = rounded;
    }
    else
    {
        values = static_cast<float*> (::operator new (bytes, cacheLine));
        std::memset (values, 0, bytes);
    }

    count = n;
}

DemandZeroFloats::~DemandZeroFloats()
{
    release();
}

void DemandZeroFloats::release() noexcept
{
    if (values == nullptr)
        return;

    if (mappedBytes != 0)
        munmap (values, mappedBytes);
    else
        ::operator delete (values, cacheLine);

    values = nullptr;
    count = 0;
    mappedBytes = 0;
}

DemandZeroFloats::DemandZeroFloats (const DemandZeroFloats& other) : DemandZeroFloats (other.count)
{
    if (count != 0)
        std::memcpy (values, other.values, count * sizeof (float));
}

DemandZeroFloats& DemandZeroFloats::operator= (const DemandZeroFloats& other)
{
    if (this != &other)
    {
        DemandZeroFloats copy (other);
        *this = std::move (copy);
    }
    return *this;
}

DemandZeroFloats::DemandZeroFloats (DemandZeroFloats&& other) noexcept
    : values (std::exchange (other.values, nullptr)),
      count (std::exchange (other.count, 0)),
      mappedBytes (std::exchange (other.mappedBytes, 0))
{
}

DemandZeroFloats& DemandZeroFloats::operator= (DemandZeroFloats&& other) noexcept
{
    if (this != &other)
    {
        release();
        values = std::exchange (other.values, nullptr);
        count = std::exchange (other.count, 0);
        mappedBytes = std::exchange (other.mappedBytes, 0);
    }
    return *this;
}

void DemandZeroFloats::makeResident() noexcept
{
    if (mappedBytes != 0)
        makeResident (values, mappedBytes / sizeof (float));
}

void DemandZeroFloats::makeResident (float* data, size_t count) noexcept
{
    if (data == nullptr || count == 0)
        return;

    // The system backs every page in one call where it can (Linux 5.14 and later), which costs a
    // fraction of taking a fault per page. Under some virtual machines the first write to a page
    // still costs a trap to the host after that, so every page is also written once: reading and
    // writing back one value per page leaves the values as they were.
    const size_t page = pageSize();
    auto* first = reinterpret_cast<unsigned char*> (data);
    auto* end = first + count * sizeof (float);

   #ifdef MADV_POPULATE_WRITE
    auto* pageStart = reinterpret_cast<unsigned char*> (reinterpret_cast<uintptr_t> (first) / page * page);
    madvise (pageStart, (size_t) (end - pageStart), MADV_POPULATE_WRITE);
   #endif

    auto* bytes = reinterpret_cast<volatile unsigned char*> (first);
    for (size_t offset = 0; first + offset < end; offset += page)
        bytes[offset] = bytes[offset];
}
