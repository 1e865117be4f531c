/*
 * Decides from raw bytes whether a document is meant as UTF-8. Marks of other encodings and NUL
 * bytes rule it out, a UTF-8 mark and leading white space are skipped, and an XML declaration, if
 * present, must name UTF-8 or no encoding. The declaration is scanned by hand for its encoding;
 * letter case is compared for ASCII letters only.
 */
#include "outside/DocumentEncoding.h"

#include <algorithm>

namespace OutsideBytes
{
    namespace
    {
        constexpr bool isXmlSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        std::string_view skipSpace (std::string_view s) noexcept
        {
            while (! s.empty() && isXmlSpace (s.front()))
                s.remove_prefix (1);
            return s;
        }

        bool startsWith (std::string_view s, std::string_view prefix) noexcept
        {
            return s.substr (0, prefix.size()) == prefix;
        }

        // Whether the inside of an XML declaration names no encoding or UTF-8 (in any letter
        // case, and without its hyphen as Python's writer spells it when asked for "utf8"),
        // written as the grammar has it: S 'encoding' S? '=' S? quoted name.
        bool declaresUtf8OrNothing (std::string_view declaration) noexcept
        {
            // Each "encoding" is tried in turn; one not preceded by white space (part of another
            // word) is skipped, and the first that is decides.
            for (size_t at = declaration.find ("encoding"); at != std::string_view::npos; at = declaration.find ("encoding", at + 1))
            {
                if (at == 0 || ! isXmlSpace (declaration[at - 1]))
                    continue;

                auto rest = skipSpace (declaration.substr (at + 8));
                if (rest.empty() || rest.front() != '=')
                    return false;

                rest = skipSpace (rest.substr (1));
                if (rest.empty() || (rest.front() != '"' && rest.front() != '\''))
                    return false;

                // The name ends at the same quote that opened it; an unclosed quote counts as not
                // UTF-8.
                const auto close = rest.find (rest.front(), 1);
                if (close == std::string_view::npos)
                    return false;

                const auto name = rest.substr (1, close - 1);
                return equalsIgnoringAsciiCase (name, "UTF-8") || equalsIgnoringAsciiCase (name, "UTF8");
            }

            // No encoding named, so XML's default, UTF-8, applies.
            return true;
        }
    }

    bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept
    {
        auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [&] (char x, char y) { return lower (x) == lower (y); });
    }

    bool isUtf8Document (std::string_view text) noexcept
    {
        // UTF-32 little-endian's mark begins as UTF-16 little-endian's does.
        for (std::string_view mark : { std::string_view ("\xFE\xFF", 2), std::string_view ("\xFF\xFE", 2),
                                       std::string_view ("\x00\x00\xFE\xFF", 4) })
            if (startsWith (text, mark))
                return false;

        // UTF-16 or UTF-32 text without a mark holds NUL bytes in its ASCII characters.
        if (text.find ('\0') != std::string_view::npos)
            return false;

        if (startsWith (text, "\xEF\xBB\xBF"))
            text.remove_prefix (3);
        text = skipSpace (text);

        // Only "<?xml" followed by white space starts a declaration; "<?xml-stylesheet" does not.
        if (! startsWith (text, "<?xml") || text.size() < 6 || ! isXmlSpace (text[5]))
            return true;

        const auto end = text.find ("?>");
        if (end == std::string_view::npos)
            return false;

        return declaresUtf8OrNothing (text.substr (5, end - 5));
    }
}
