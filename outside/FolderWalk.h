#pragma once

#include <functional>
#include <string>
#include <vector>

// A walk through folders that the user (or anyone who can write to them) fills: the font folders
// the framework scans when an editor first opens. Free of the framework, so that the framework's
// own scan (patched in framework-patches/) walks the way this does.
namespace FolderWalk
{
    struct Limits
    {
        int maxDepth = 0;         // levels of folders entered below a root (0: the roots alone)
        long maxEntries = 0;      // names looked at over the whole walk, of whatever kind
    };

    // Calls visit with the path of every regular file in and below the roots, a link to one
    // included (by the link's path). Nothing else reaches visit: no FIFO, socket or device, which a
    // reader would wait on or would disturb by opening. Links to folders are followed, but each
    // folder is read once, however many names and links lead to it (it is known by device and
    // inode), and the walk stops at limits.maxDepth levels below a root and after
    // limits.maxEntries names in all. It goes level by level, over all roots at once, so that
    // what lies near a root is found first. Names that are not valid UTF-8 are skipped, as
    // everywhere else. Folders are opened without blocking and one at a time, and each is closed
    // on every way out of its reading: an exception from visit reaches the caller with no folder
    // left open.
    void forEachRegularFile (const std::vector<std::string>& roots, const Limits& limits,
                             const std::function<void (const std::string& path)>& visit);
}
