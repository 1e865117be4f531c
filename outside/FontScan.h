#pragma once

#include "outside/FolderWalk.h"
#include "outside/FontClaims.h"
#include "outside/FontFaces.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The font scan the framework runs when an editor first opens (and whenever it is asked to scan
// a folder): the folders' walk, the look at each file's claims, and FreeType's open of each face,
// on a thread of its own. No bound on one claim bounds what a file costs, so the caller waits
// for the scan at most a stated time, whatever the folders hold, and takes the faces scanned by
// then; the scan stops at its next face. Free of the framework, which calls it (patched in
// framework-patches/).
namespace FontScan
{
    struct Budgets
    {
        // How long the caller waits for the scan. Debian's Noto fonts (about 2,400 files, 750 MB)
        // take about 0.1 s from a warm cache; a slower disk may leave faces past this out, and
        // they are then not listed.
        std::chrono::milliseconds wait { 1000 };

        FontFaces::Budgets open;
    };

    // A face the scan listed: where it was found, and how to open it again.
    struct Face
    {
        std::string path;
        FontFaces::FileIdentity file;
        int index = 0;
        std::string driver;
        FontFaces::Found found;
    };

    struct Shared;

    // Scans whose caller stopped waiting, each held until its thread has left the face it was
    // in. The one of this module is a static object whose destructor runs when the module is
    // unloaded (dlclose runs a module's static destructors before its code is unmapped) or the
    // process exits: it tells every scan to stop and waits for it, so no thread of a scan runs
    // on in code that is gone. A thread holds its own descriptor and FreeType library, both
    // closed when it ends.
    class Unfinished
    {
    public:
        Unfinished() = default;
        ~Unfinished();

        Unfinished (const Unfinished&) = delete;
        Unfinished& operator= (const Unfinished&) = delete;

        void add (std::shared_ptr<Shared> scan, std::thread thread);

        static Unfinished& ofThisModule();

    private:
        std::mutex mutex;
        std::vector<std::pair<std::shared_ptr<Shared>, std::thread>> scans;
    };

    // Scans the files in the folders whose names end in one of the extensions (".ttf", in any
    // case; each file once, within the walk's and the claims' limits), each face within the open
    // budgets, and returns the scalable faces listed within the wait. A scan the wait ended goes
    // to `owner`.
    std::vector<Face> run (const std::vector<std::string>& roots, const std::vector<std::string>& extensions,
                           const FolderWalk::Limits& walk, const FontClaims::Limits& claims,
                           Unfinished& owner = Unfinished::ofThisModule());

    // The budgets in force: those stated above, or those a test set.
    Budgets budgets();

    // What tests set, for scans (and opens) that start afterwards: the budgets, the clock the
    // wait is measured by, and a call made on the scan's thread before each face is opened.
    namespace ForTests
    {
        void setBudgets (const Budgets& budgets);

        using Clock = std::chrono::steady_clock::time_point (*)();
        void setClock (Clock clock);

        using FaceHook = void (*) (const std::string& path, int index);
        void setFaceHook (FaceHook hook);
    }
}
