#pragma once

// Folders as careless or hostile users leave them, made with the system's own calls (the
// framework cannot even name some of these entries), and a watch that frees whatever waits on a
// FIFO, so that a test of "nothing blocks" fails instead of hanging. Only the C library, POSIX and
// the standard library, so that the host-level tests can use it too.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace HostileFolders
{
    inline bool makeFile (const std::string& path, const std::string& bytes = {})
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool written = bytes.empty() || ::write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
        return ::close (fd) == 0 && written;
    }

    inline bool makeFolder (const std::string& path) { return ::mkdir (path.c_str(), 0755) == 0; }
    inline bool makeFifo (const std::string& path) { return ::mkfifo (path.c_str(), 0644) == 0; }
    inline bool makeLink (const std::string& target, const std::string& path) { return ::symlink (target.c_str(), path.c_str()) == 0; }

    // A Unix socket's file, left behind with nobody listening.
    inline bool makeSocket (const std::string& path)
    {
        sockaddr_un address {};
        if (path.size() >= sizeof (address.sun_path))
            return false;

        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        if (fd >= 0)
            ::close (fd);
        return bound;
    }

    // count empty preset files "<prefix>00000.tlqp" onwards.
    inline bool makePresets (const std::string& folder, int count, const std::string& prefix = "Preset ")
    {
        for (int i = 0; i < count; ++i)
        {
            char number[16];
            std::snprintf (number, sizeof (number), "%05d", i);
            if (! makeFile (folder + "/" + prefix + number + ".tlqp"))
                return false;
        }
        return true;
    }

    // Names that are not valid UTF-8, of the kinds the framework's text overflows on: a lone lead
    // byte (C0) and a lone continuation byte (80), each followed by ASCII, long enough that the
    // overflow reaches well past the buffer.
    inline const std::string asciiTail (120, 'A');
    inline const std::string badFileName = "Bad\xC0" + asciiTail + ".tlqp";
    inline const std::string badFileName2 = "\x80" + asciiTail + ".tlqp";
    inline const std::string badFolderName = "Folder\xC0" + asciiTail;

    // The preset folder of a user who has tried everything at once: one preset of each kind worth
    // listing ("Good.tlqp" with the given text, "Kept/Inside.tlqp"), a file and a folder named in
    // bytes that are not UTF-8 (the folder with a preset inside), a FIFO named "x.tlqp", a folder
    // named "d.tlqp", a socket named "s.tlqp", a link back to the folder itself ("Loop") and one
    // to its parent ("Up"), a dangling link "gone.tlqp", and `many` presets "Preset 00000.tlqp"
    // onwards. When asked, the user default is a FIFO too.
    inline bool makeHostilePresetFolder (const std::string& presets, const std::string& goodText, int many, bool userDefaultFifo)
    {
        bool ok = makeFile (presets + "/Good.tlqp", goodText)
               && makeFolder (presets + "/Kept") && makeFile (presets + "/Kept/Inside.tlqp", goodText)
               && makeFile (presets + "/" + badFileName, goodText) && makeFile (presets + "/" + badFileName2, goodText)
               && makeFolder (presets + "/" + badFolderName) && makeFile (presets + "/" + badFolderName + "/Inside.tlqp", goodText)
               && makeFifo (presets + "/x.tlqp")
               && makeFolder (presets + "/d.tlqp")
               && makeSocket (presets + "/s.tlqp")
               && makeLink (".", presets + "/Loop")
               && makeLink ("..", presets + "/Up")
               && makeLink ("nowhere.tlqp", presets + "/gone.tlqp")
               && makePresets (presets, many);

        if (userDefaultFifo)
            ok = ok && makeFifo (presets + "/User Default.tlqp");

        return ok;
    }
}

// Removes a folder and everything in it at the end of a scope, through the standard library: the
// framework's own recursive delete lists folders by text and overflows on the names above.
struct RemovedAtScopeEnd
{
    std::string path;
    ~RemovedAtScopeEnd()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }
};

// Runs beside a piece of work that must not wait on any of the given FIFOs. Once the deadline
// has passed and the work is still running, the watch keeps opening each FIFO for writing and
// closing it again: that ends an open or read waiting on it (the reader sees end of file), so the
// work finishes and the test can report that it had to be freed.
class FifoWatch
{
public:
    FifoWatch (std::vector<std::string> fifosToWatch, std::chrono::milliseconds deadline)
        : fifos (std::move (fifosToWatch)),
          thread ([this, deadline] { watch (deadline); })
    {
    }

    ~FifoWatch() { finish(); }

    // Ends the watch; true when the work had to be freed.
    bool finish()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        changed.notify_all();

        if (thread.joinable())
            thread.join();

        return freed;
    }

private:
    void watch (std::chrono::milliseconds deadline)
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (changed.wait_for (lock, deadline, [this] { return done; }))
            return;

        while (! done)
        {
            for (const auto& fifo : fifos)
            {
                const int fd = ::open (fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                {
                    freed = true;
                    ::close (fd);
                }
            }

            changed.wait_for (lock, std::chrono::milliseconds (50), [this] { return done; });
        }
    }

    const std::vector<std::string> fifos;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool freed = false;
    std::thread thread;
};
