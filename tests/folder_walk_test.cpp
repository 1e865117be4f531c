// The walk through folders that anyone may fill (the font folders the framework scans when an
// editor first opens): only regular files reach the visitor, every folder is read once however
// links lead back to it, and the walk keeps to its depth and its count of names.
#include "outside/FolderWalk.h"
#include "tests/FolderTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace
{
    struct Walked
    {
        std::vector<std::string> paths;   // in the order visited, relative to the root
        std::multiset<std::string> names() const { return { paths.begin(), paths.end() }; }
    };

    Walked walk (const std::string& root, FolderWalk::Limits limits, const std::vector<std::string>& moreRoots = {})
    {
        Walked walked;
        std::vector<std::string> roots { root };
        roots.insert (roots.end(), moreRoots.begin(), moreRoots.end());
        FolderWalk::forEachRegularFile (roots, limits, [&] (const std::string& path)
        {
            walked.paths.push_back (path.rfind (root + "/", 0) == 0 ? path.substr (root.size() + 1) : path);
        });
        return walked;
    }

    constexpr FolderWalk::Limits roomyLimits { 8, 100000 };
}

TEST (FolderWalk, OnlyRegularFilesReachTheVisitorAndEachFolderIsReadOnce)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-walk-").getFullPathName().toStdString() };
    const auto& root = scratch.path;
    const auto elsewhere = root + "-elsewhere";
    const RemovedAtScopeEnd elsewhereRemoved { elsewhere };

    ASSERT_TRUE (makeFile (root + "/a.ttf", "font"));
    ASSERT_TRUE (makeFolder (root + "/Sub") && makeFile (root + "/Sub/b.otf", "font"));
    ASSERT_TRUE (makeFifo (root + "/fifo.ttf"));
    ASSERT_TRUE (makeSocket (root + "/socket.ttf"));
    ASSERT_TRUE (makeLink ("/dev/zero", root + "/device.ttf"));
    ASSERT_TRUE (makeLink ("fifo.ttf", root + "/fifo-link.ttf"));
    ASSERT_TRUE (makeLink ("nowhere.ttf", root + "/dangling.ttf"));
    ASSERT_TRUE (makeLink ("loop-b.ttf", root + "/loop-a.ttf") && makeLink ("loop-a.ttf", root + "/loop-b.ttf"));
    ASSERT_TRUE (makeLink (".", root + "/Back") && makeLink (".", root + "/Again") && makeLink ("..", root + "/Sub/Up"));
    ASSERT_TRUE (makeLink ("a.ttf", root + "/a-link.ttf"));
    ASSERT_TRUE (makeFile (root + "/Caf\xe9.ttf", "font"));
    ASSERT_TRUE (makeFolder (elsewhere) && makeFile (elsewhere + "/c.ttf", "font") && makeLink (elsewhere, root + "/Elsewhere"));

    // Nothing may open the FIFO: a read that did would wait for ever.
    FifoWatch watch ({ root + "/fifo.ttf" }, std::chrono::seconds (10));
    const auto walked = walk (root, roomyLimits, { elsewhere, root + "/Sub" });
    EXPECT_FALSE (watch.finish()) << "the walk waited on the FIFO";

    // Each folder is read once, however it is reached: the root again through "Back", "Again" and
    // "Sub/Up", the other folder as a root of its own (where the walk, level by level, meets it
    // first) and through "Elsewhere", "Sub" as a root and by name. A link to a regular file is a
    // file of its own.
    EXPECT_EQ (walked.names(), (std::multiset<std::string> { "a.ttf", "a-link.ttf", "Sub/b.otf", elsewhere + "/c.ttf" }));
}

TEST (FolderWalk, TheWalkKeepsToItsDepthAndItsCount)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-walk-").getFullPathName().toStdString() };
    const auto& root = scratch.path;

    // A font at every level of a chain of twelve folders.
    std::string folder = root;
    ASSERT_TRUE (makeFile (folder + "/0.ttf"));
    for (int level = 1; level <= 12; ++level)
    {
        folder += "/" + std::to_string (level);
        ASSERT_TRUE (makeFolder (folder) && makeFile (folder + "/" + std::to_string (level) + ".ttf"));
    }

    struct Case { int depth; size_t files; };
    for (const auto c : { Case { 0, 1 }, Case { 3, 4 }, Case { 8, 9 }, Case { 20, 13 } })
        EXPECT_EQ (walk (root, { c.depth, 100000 }).paths.size(), c.files) << "depth " << c.depth;

    // Every name counts, whatever it is: a folder of 300 files and a link back to itself (301
    // names) stops at the count, and the count spans every root (19 more names, from a second
    // folder of 50 files).
    const RemovedAtScopeEnd many { makeScratchFolder ("meridane-walk-").getFullPathName().toStdString() };
    const RemovedAtScopeEnd more { makeScratchFolder ("meridane-walk-").getFullPathName().toStdString() };
    ASSERT_TRUE (makePresets (many.path, 300) && makeLink (".", many.path + "/Loop") && makePresets (more.path, 50));
    EXPECT_EQ (walk (many.path, { 8, 100 }).paths.size(), 100u);
    EXPECT_EQ (walk (many.path, { 8, 1000 }).paths.size(), 300u);
    EXPECT_EQ (walk (many.path, { 8, 320 }, { more.path }).paths.size(), 319u);
}
