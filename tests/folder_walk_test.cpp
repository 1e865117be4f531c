// The walk through folders that anyone may fill (the font folders the framework scans when an
// editor first opens): only regular files reach the visitor, every folder is read once however
// links lead back to it, the walk keeps to its depth and its count of names, and no folder stays
// open when a visitor throws.
#include "outside/FolderWalk.h"
#include "tests/FolderTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <stdexcept>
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

    // The count, in figures that no order of listing can change. A folder of files alone: the
    // count stops the walk. A first root of names that are no regular file (links to nothing, a
    // FIFO, a link to a device, an empty folder), which the walk reads whole before the second,
    // a folder of files: those names use up some of the count, so the second root gets only
    // what is left of it. A folder with a link back to itself, walked with a count that reads
    // every name: the link is a name like any other, and the folder is not read again through it.
    const RemovedAtScopeEnd files { makeScratchFolder ("meridane-walk-").getFullPathName().toStdString() };
    const RemovedAtScopeEnd noFiles { makeScratchFolder ("meridane-walk-").getFullPathName().toStdString() };
    const RemovedAtScopeEnd looped { makeScratchFolder ("meridane-walk-").getFullPathName().toStdString() };
    ASSERT_TRUE (makePresets (files.path, 300));
    ASSERT_TRUE (makePresets (looped.path, 300) && makeLink (".", looped.path + "/Loop"));

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (makeLink ("nowhere-" + std::to_string (i), noFiles.path + "/gone-" + std::to_string (i) + ".ttf"));
    ASSERT_TRUE (makeFifo (noFiles.path + "/fifo.ttf") && makeLink ("/dev/null", noFiles.path + "/device.ttf")
                 && makeFolder (noFiles.path + "/Empty"));
    const long otherNames = std::distance (std::filesystem::directory_iterator (noFiles.path), {});

    struct CountCase
    {
        const char* what;
        std::vector<std::string> roots;
        long count;
        size_t files;
    };
    const CountCase counts[] = {
        { "the count stops the walk", { files.path }, 100, 100 },
        { "a count above the names", { files.path }, 1000, 300 },
        { "names that are no file count, in every root", { noFiles.path, files.path }, otherNames + 100, 100 },
        { "a count above the names of both roots", { noFiles.path, files.path }, otherNames + 1000, 300 },
        { "a link back to the folder", { looped.path }, 1000, 300 },
    };

    for (const auto& c : counts)
    {
        SCOPED_TRACE (c.what);
        const std::vector<std::string> moreRoots (c.roots.begin() + 1, c.roots.end());
        EXPECT_EQ (walk (c.roots.front(), { 8, c.count }, moreRoots).paths.size(), c.files);
    }
}

TEST (FolderWalk, AVisitorThatThrowsLeavesNoFolderOpen)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-walk-").getFullPathName().toStdString() };
    const auto root = std::filesystem::canonical (scratch.path).string();
    ASSERT_TRUE (makeFile (root + "/a.ttf") && makeFolder (root + "/Sub") && makeFile (root + "/Sub/b.ttf"));

    // The process's descriptors open on the walked folders, whatever else the process has open.
    const auto openOnTheWalk = [&]
    {
        int open = 0;
        std::error_code failed;
        for (const auto& fd : std::filesystem::directory_iterator ("/proc/self/fd", failed))
            if (std::filesystem::read_symlink (fd.path(), failed).string().rfind (root, 0) == 0)
                ++open;
        return open;
    };
    ASSERT_EQ (openOnTheWalk(), 0);

    // A visitor that throws at a file of the root and at one of a folder below it.
    for (const std::string thrower : { "a.ttf", "b.ttf" })
    {
        SCOPED_TRACE (thrower);
        const auto visit = [&] (const std::string& path)
        {
            if (path.size() >= thrower.size() && path.compare (path.size() - thrower.size(), thrower.size(), thrower) == 0)
                throw std::runtime_error ("visitor gave up");
        };
        EXPECT_THROW (FolderWalk::forEachRegularFile ({ root }, roomyLimits, visit), std::runtime_error);
        EXPECT_EQ (openOnTheWalk(), 0);
    }
}
