// Built with AVX-512 enabled for the isolation check's own test: misbuiltProbe stands for product
// code compiled with the wrong flags and must be reported; avx512::wellBuiltProbe stands for the
// AVX-512 build's own code and must not be.
#include <immintrin.h>

float misbuiltProbe (const float* values)
{
    return _mm512_reduce_add_ps (_mm512_loadu_ps (values));
}

namespace avx512
{
    float wellBuiltProbe (const float* values)
    {
        return _mm512_reduce_max_ps (_mm512_loadu_ps (values));
    }
}
