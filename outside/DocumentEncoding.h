#pragma once

#include <string_view>

// Whether a document's bytes are meant as UTF-8 at all, looked at before any XML parser sees them.
// The parser is told to read UTF-8, but follows a UTF-16 byte-order mark regardless and then
// accepts names it would refuse in UTF-8: such a document loads once and its saved copy never
// loads again. Free of the framework, as the strict UTF-8 check is.
namespace OutsideBytes
{
    // False for text that starts with a UTF-16 or UTF-32 byte-order mark, holds a NUL byte, or whose
    // XML declaration names an encoding other than UTF-8 ("UTF-8" or "UTF8", in any letter case),
    // or is left unfinished. A UTF-8 byte-order mark, white space before the declaration and a
    // document without one are fine.
    bool isUtf8Document (std::string_view text) noexcept;

    // Whether two names are the same but for the letter case of ASCII letters (the case XML
    // declarations and our document's root name may come in); other bytes must be equal.
    bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept;
}
