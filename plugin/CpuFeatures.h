#pragma once

#include <cstdint>

// True when the CPU and the operating system support the AVX-512 foundation and byte/word
// instructions, so the AVX-512 build of the model bank may run. The environment variable
// MERIDANE_NO_AVX512=1 makes it false, as on a machine without them (to run everything a machine
// without AVX-512 runs, or to rule the AVX-512 build out when looking for a fault).
bool isAvx512Available();

// The decision behind isAvx512Available, from CPUID leaf 7 (sub-leaf 0) EBX and the low bits of
// XCR0; separate so that it can be checked without the hardware.
bool avx512Usable (uint32_t cpuidLeaf7Ebx, uint64_t xcr0) noexcept;
