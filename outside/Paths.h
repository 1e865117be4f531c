#pragma once

#include <optional>
#include <string>
#include <string_view>

// Paths that come from outside the plug-in (HOME, the desktop's user-dirs.dirs), taken apart by
// name before anything is built on them. Free of the framework.
namespace OutsideBytes
{
    // The absolute path with repeated slashes, "." and ".." taken out by name alone (".." at the
    // root stays at the root), so that "/.", "//." and "/tmp/.." all read as "/"; nothing for a
    // path that is empty or not absolute. No link is looked at, and no byte is checked.
    std::optional<std::string> normalisedAbsolutePath (std::string_view path);
}
