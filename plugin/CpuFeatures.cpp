#include "plugin/CpuFeatures.h"

#include <cpuid.h>
#include <cstdlib>
#include <cstring>

namespace
{
    constexpr uint32_t avx512FoundationBit = 1u << 16;
    constexpr uint32_t avx512ByteWordBit = 1u << 30;
    constexpr uint32_t osxsaveBit = 1u << 27;

    // SSE, AVX, opmask, upper halves of ZMM0-15 and ZMM16-31 saved by the OS.
    constexpr uint64_t zmmStateMask = 0xE6;

    __attribute__ ((target ("xsave"))) uint64_t readXcr0() noexcept
    {
        return __builtin_ia32_xgetbv (0);
    }
}

bool avx512Usable (uint32_t cpuidLeaf7Ebx, uint64_t xcr0) noexcept
{
    if ((cpuidLeaf7Ebx & avx512FoundationBit) == 0 || (cpuidLeaf7Ebx & avx512ByteWordBit) == 0)
        return false;

    return (xcr0 & zmmStateMask) == zmmStateMask;
}

bool isAvx512Available()
{
    if (const char* off = std::getenv ("MERIDANE_NO_AVX512"); off != nullptr && std::strcmp (off, "1") == 0)
        return false;

    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;

    if (__get_cpuid_max (0, nullptr) < 7)
        return false;

    // XGETBV faults when the OS has not enabled XSAVE, so it may only run after this check.
    __cpuid (1, eax, ebx, ecx, edx);
    if ((ecx & osxsaveBit) == 0)
        return false;

    __cpuid_count (7, 0, eax, ebx, ecx, edx);
    const auto leaf7Ebx = ebx;

    return avx512Usable (leaf7Ebx, readXcr0());
}
