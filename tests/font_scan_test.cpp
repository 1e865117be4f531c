// The font scan's time budget: the caller waits for the scan at most that long, takes the faces
// scanned by then and no others, and the scan stops at its next face; what holds an abandoned
// scan (its thread, its descriptor, its FreeType library) ends once the face in progress is done,
// when its owner (the plug-in's, at unload) goes. A clock and a hook of the test's own stand in for
// a slow face, so nothing here depends on the machine's speed.
#include "outside/FontScan.h"
#include "tests/FolderTestSupport.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace TestFonts;

namespace
{
    // The scan's clock stands still until the held face moves it past every deadline.
    std::atomic<bool> pastTheDeadline { false };
    std::chrono::steady_clock::time_point testClock()
    {
        return std::chrono::steady_clock::time_point() + (pastTheDeadline ? std::chrono::hours (1) : std::chrono::hours (0));
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> entered;
    bool released = false;
    const int heldFace = 2;

    // Face 2 takes "an hour", until the test lets it go.
    void holdAFace (const std::string&, int index)
    {
        std::unique_lock<std::mutex> lock (mutex);
        entered.push_back (index);
        if (index == heldFace)
        {
            pastTheDeadline = true;
            changed.wait (lock, [] { return released; });
        }
    }

    size_t openDescriptors()
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
            ++count;
        return count;
    }

    struct Seams
    {
        Seams()
        {
            FontScan::ForTests::setClock (testClock);
            FontScan::ForTests::setFaceHook (holdAFace);
        }

        ~Seams()
        {
            FontScan::ForTests::setClock (nullptr);
            FontScan::ForTests::setFaceHook (nullptr);
        }
    };
}

TEST (FontScan, AScanPastItsTimeListsWhatItHasAndStopsAtItsNextFaceAndItsOwnerWaitsOnlyForThatFace)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-scan-").getFullPathName().toStdString() };
    const auto play = readBytes (fontFile ("Play-Regular.ttf"));
    std::vector<std::string> families;
    std::vector<std::string> fonts;
    for (int face = 0; face < 4; ++face)
    {
        families.push_back (freshFamily());
        fonts.push_back (renamed (play, "Play", families.back()));
    }
    ASSERT_TRUE (makeFile (scratch.path + "/four.ttf", collection (fonts, { 0, 1, 2, 3 })));

    pastTheDeadline = false;
    released = false;
    entered.clear();
    const Seams seams;
    const auto descriptorsBefore = openDescriptors();

    std::optional<FontScan::Unfinished> owner;
    owner.emplace();
    const auto listed = FontScan::run ({ scratch.path }, { ".ttf" }, { 8, 20000 }, {}, *owner);

    // The faces done before the wait ran out, and not the one in progress.
    std::vector<std::string> found;
    for (const auto& face : listed)
        found.push_back (face.found.family);
    EXPECT_EQ (found, (std::vector<std::string> { families[0], families[1] }));

    // Let go, the held face ends and the scan goes no further: its owner's end (the plug-in's
    // unload) waits for that face alone, and nothing of the scan is left open.
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
    }
    changed.notify_all();
    owner.reset();

    EXPECT_EQ (entered, (std::vector<int> { 0, 1, heldFace }));
    EXPECT_EQ (openDescriptors(), descriptorsBefore);
}
