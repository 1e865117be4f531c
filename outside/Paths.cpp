/*
 * Splits an absolute path at each slash and rebuilds it from the parts that remain, skipping empty
 * and "." parts and letting ".." drop the part before it.
 */
#include "outside/Paths.h"

#include <vector>

namespace OutsideBytes
{
    std::optional<std::string> normalisedAbsolutePath (std::string_view path)
    {
        if (path.empty() || path.front() != '/')
            return std::nullopt;

        std::vector<std::string_view> parts;

        while (! path.empty())
        {
            const auto slash = path.find ('/');
            const auto part = path.substr (0, slash);
            // With no slash left the rest is the last part; otherwise the slash is consumed too,
            // so "/a//b" yields "", "a", "", "b".
            path.remove_prefix (slash == std::string_view::npos ? path.size() : slash + 1);

            if (part.empty() || part == ".")
                continue;

            if (part == "..")
            {
                // A ".." above the root has nothing to drop, so "/../a" gives "/a".
                if (! parts.empty())
                    parts.pop_back();
                continue;
            }

            parts.push_back (part);
        }

        if (parts.empty())
            return std::string ("/");

        std::string normalised;
        for (const auto part : parts)
            normalised.append ("/").append (part);
        return normalised;
    }
}
