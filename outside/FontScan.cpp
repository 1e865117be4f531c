/*
 * Runs one font scan on a thread of its own and waits for it a bounded time. The thread walks the
 * folders, offers each file with a matching extension to the claims check, and opens each face it
 * names with FreeType, appending scalable ones to the Shared list under its mutex. run waits for
 * `finished` in slices, copies what is listed, and either joins a finished thread or sets
 * `abandoned` and hands the thread to an Unfinished, which joins it later. The scan checks
 * `abandoned` before each file and each face and unwinds by throwing.
 */
#include "outside/FontScan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <system_error>

namespace FontScan
{
    namespace
    {
        // Plain values, never destroyed before a scan's thread is done with them.
        std::mutex seamMutex;
        // Budgets is a plain struct, so it is read and written under seamMutex; the clock and hook
        // are single function pointers and atomic on their own.
        Budgets seamBudgets;
        std::atomic<ForTests::Clock> seamClock { nullptr };
        std::atomic<ForTests::FaceHook> seamHook { nullptr };

        std::chrono::steady_clock::time_point now()
        {
            const auto clock = seamClock.load();
            return clock != nullptr ? clock() : std::chrono::steady_clock::now();
        }

        struct Stopped {};

        bool hasExtension (const std::string& path, const std::vector<std::string>& extensions)
        {
            const auto dot = path.rfind ('.');
            // Only a dot after the last slash starts an extension, so "/a.b/font" has none.
            if (dot == std::string::npos || (path.rfind ('/') != std::string::npos && dot < path.rfind ('/')))
                return false;

            const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
            // The compare runs from the dot to the end, so extensions include the dot: "/f/A.TTF"
            // matches ".ttf" while "a.ttf.bak" does not.
            for (const auto& extension : extensions)
                if (std::equal (path.begin() + (long) dot, path.end(), extension.begin(), extension.end(),
                                [&] (char a, char b) { return lower (a) == lower (b); }))
                    return true;
            return false;
        }
    }

    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Face> faces;
        bool finished = false;
        // Atomic because the scan's thread reads it without taking the mutex.
        std::atomic<bool> abandoned { false };
    };

    namespace
    {
        void scan (Shared& shared, const std::vector<std::string>& roots, const std::vector<std::string>& extensions, const FolderWalk::Limits& walk,
                   const FontClaims::Limits& claimLimits, const FontFaces::Budgets& budgets, ForTests::FaceHook hook)
        {
            try
            {
                // The library and the claims scanner live on this thread's stack and are closed
                // whichever way the scan ends.
                FontFaces::Library library;
                FontClaims::Scan claims (claimLimits);

                FolderWalk::forEachRegularFile (roots, walk, [&] (const std::string& path)
                {
                    if (shared.abandoned)
                        throw Stopped {};
                    if (! hasExtension (path, extensions))
                        return;

                    claims.offer (path, [&] (const FontClaims::CheckedFile& file)
                    {
                        const auto identity = FontFaces::FileIdentity::of (file.status);
                        int index = 0;
                        for (const auto& driver : file.drivers)
                        {
                            if (shared.abandoned)
                                throw Stopped {};
                            if (hook != nullptr)
                                hook (path, index);

                            // Each entry in drivers stands for one face index; an empty driver
                            // leaves that index unopened but still counts it, so later faces keep
                            // their indices.
                            if (! driver.empty())
                                if (auto found = FontFaces::look (library, file.descriptor, (std::uint64_t) file.status.st_size, index, driver, budgets);
                                    found && found->scalable)
                                {
                                    const std::lock_guard<std::mutex> lock (shared.mutex);
                                    shared.faces.push_back ({ path, identity, index, driver, std::move (*found) });
                                }
                            ++index;
                        }
                        return index;
                    });
                });
            }
            catch (...)
            {
                // Abandoned, or out of memory: what was listed stands.
            }
        }
    }

    Unfinished::~Unfinished()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Every remaining scan is told to stop and joined while the list is locked, so none still
        // runs once this destructor returns.
        for (auto& [shared, thread] : scans)
        {
            shared->abandoned = true;
            if (thread.joinable())
                thread.join();
        }
    }

    void Unfinished::add (std::shared_ptr<Shared> scan, std::thread thread)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Those that have ended since are done with.
        for (auto it = scans.begin(); it != scans.end();)
        {
            bool finished = false;
            {
                const std::lock_guard<std::mutex> scanLock (it->first->mutex);
                finished = it->first->finished;
            }
            if (finished)
            {
                // A scan is joined only once it has set `finished`, after which its thread has
                // only to unlock and return.
                it->second.join();
                it = scans.erase (it);
            }
            else
            {
                ++it;
            }
        }

        scans.emplace_back (std::move (scan), std::move (thread));
    }

    Unfinished& Unfinished::ofThisModule()
    {
        static Unfinished scans;
        return scans;
    }

    std::vector<Face> run (const std::vector<std::string>& roots, const std::vector<std::string>& extensions,
                           const FolderWalk::Limits& walk, const FontClaims::Limits& claims, Unfinished& owner)
    {
        // Budgets and hook are read once here, so what a test sets afterwards applies only to
        // later scans.
        const auto budgets = FontScan::budgets();
        const auto hook = seamHook.load();
        auto shared = std::make_shared<Shared>();

        std::thread thread;
        try
        {
            // The lambda copies the shared state, folder lists and limits, so the thread needs
            // nothing from run's stack after run returns.
            thread = std::thread ([shared, roots, extensions, walk, claims, open = budgets.open, hook]
            {
                scan (*shared, roots, extensions, walk, claims, open, hook);
                const std::lock_guard<std::mutex> lock (shared->mutex);
                shared->finished = true;
                shared->changed.notify_all();
            });
        }
        catch (const std::system_error&)
        {
            // No thread could be had: nothing is listed, rather than a scan without a bound.
            return {};
        }

        // Slices of the wait, so that a clock of the tests' is looked at too.
        const auto deadline = now() + budgets.wait;
        std::unique_lock<std::mutex> lock (shared->mutex);
        // Waits in slices of at most 10 ms and recomputes what is left from now() each time, so a
        // test clock moved forward ends the wait; a 1000 ms wait with no notice takes about 100
        // slices.
        for (auto left = deadline - now(); ! shared->finished && left > left.zero(); left = deadline - now())
            shared->changed.wait_for (lock, std::min<std::chrono::steady_clock::duration> (left, std::chrono::milliseconds (10)));

        auto listed = shared->faces;
        // The list is copied and `abandoned` set under the same lock `finished` is read under, so
        // the choice to join or hand over matches the state seen.
        const bool finished = shared->finished;
        shared->abandoned = ! finished;
        lock.unlock();

        // A finished thread is joined here; one still running goes to owner, and faces it finds
        // later are not returned.
        if (finished)
            thread.join();
        else
            owner.add (std::move (shared), std::move (thread));

        return listed;
    }

    Budgets budgets()
    {
        const std::lock_guard<std::mutex> lock (seamMutex);
        return seamBudgets;
    }

    namespace ForTests
    {
        void setBudgets (const Budgets& budgets)
        {
            const std::lock_guard<std::mutex> lock (seamMutex);
            seamBudgets = budgets;
        }

        void setClock (Clock clock) { seamClock = clock; }

        void setFaceHook (FaceHook hook) { seamHook = hook; }
    }
}
