#pragma once

#include <string_view>

// The strict UTF-8 check alone, free of the framework, so that code built without the framework's
// headers can refuse exactly the bytes the rest of the plug-in refuses.
namespace OutsideBytes
{
    // Well-formed UTF-8 as the Unicode standard defines it: no overlong forms, no surrogates, nothing
    // above U+10FFFF, no lone or missing continuation bytes. A NUL byte is refused too: no name or
    // value we read may hold one, and the framework's text would end there.
    bool isValidUtf8 (std::string_view bytes) noexcept;
}
