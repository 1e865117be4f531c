#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// The bits of a float or double, for comparisons that must tell -0 from 0 and match NaNs.
namespace bitpattern
{
    template <typename T>
    auto bitsOf (T v)
    {
        static_assert (std::is_floating_point_v<T> && (sizeof (T) == 4 || sizeof (T) == 8));
        std::conditional_t<sizeof (T) == 8, std::uint64_t, std::uint32_t> b;
        std::memcpy (&b, &v, sizeof (T));
        return b;
    }
}
