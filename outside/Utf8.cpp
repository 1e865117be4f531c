/*
 * Walks the bytes one character at a time: an ASCII byte advances by one, and a lead byte sets the
 * character's length and its second byte's range, after which every remaining byte must be a
 * continuation byte.
 */
#include "outside/Utf8.h"

namespace OutsideBytes
{
    bool isValidUtf8 (std::string_view bytes) noexcept
    {
        const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
        const auto* end = p + bytes.size();

        auto continuation = [] (unsigned char c, unsigned char low = 0x80, unsigned char high = 0xbf)
        {
            return c >= low && c <= high;
        };

        while (p < end)
        {
            const unsigned char c = *p;

            if (c == 0)
                return false;

            if (c < 0x80)
            {
                ++p;
                continue;
            }

            // The second byte's range rules out overlong forms (E0, F0), surrogates (ED) and
            // code points above U+10FFFF (F4); C0, C1 and F5..FF never start a character.
            int length = 0;
            unsigned char low = 0x80, high = 0xbf;

            if (c >= 0xc2 && c <= 0xdf)      length = 2;
            else if (c == 0xe0)              { length = 3; low = 0xa0; }
            else if (c == 0xed)              { length = 3; high = 0x9f; }
            else if (c >= 0xe1 && c <= 0xef) length = 3;
            else if (c == 0xf0)              { length = 4; low = 0x90; }
            else if (c == 0xf4)              { length = 4; high = 0x8f; }
            else if (c >= 0xf1 && c <= 0xf3) length = 4;
            else                             return false;

            // The length is checked before any continuation byte is read, so "E2 82" at the very
            // end is refused without reading past it.
            if (end - p < length || ! continuation (p[1], low, high))
                return false;

            // Bytes after the second take the plain 80..BF range, so "F0 90 80 41" fails at the
            // fourth byte.
            for (int i = 2; i < length; ++i)
                if (! continuation (p[i]))
                    return false;

            p += length;
        }

        return true;
    }
}
