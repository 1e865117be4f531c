#include "outside/FolderWalk.h"

#include "outside/Utf8.h"

#include <deque>
#include <set>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderWalk
{
    namespace
    {
        // A folder open for reading, closed on every way out of its reading: the walk runs in the
        // host's process, and a visitor that throws must not leave a descriptor behind there.
        class OpenFolder
        {
        public:
            explicit OpenFolder (const std::string& path)
            {
                const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0 && (listing = ::fdopendir (fd)) == nullptr)
                    ::close (fd);
            }

            ~OpenFolder()
            {
                if (listing != nullptr)
                    ::closedir (listing);
            }

            OpenFolder (const OpenFolder&) = delete;
            OpenFolder& operator= (const OpenFolder&) = delete;

            bool isOpen() const { return listing != nullptr; }
            int descriptor() const { return ::dirfd (listing); }
            const dirent* next() { return ::readdir (listing); }

        private:
            DIR* listing = nullptr;
        };

        class Walk
        {
        public:
            Walk (const Limits& limitsToUse, const std::function<void (const std::string&)>& visitToUse)
                : limits (limitsToUse), visit (visitToUse)
            {
            }

            // Level by level, so that what lies near a root (the fonts of a font folder) is found
            // before a deep tree beside it (a link to "/") has used up the count.
            void run (const std::vector<std::string>& roots)
            {
                for (const auto& root : roots)
                    if (! root.empty() && OutsideBytes::isValidUtf8 (root))
                        waiting.push_back ({ root, 0 });

                while (! waiting.empty() && entries < limits.maxEntries)
                {
                    const auto [path, depth] = waiting.front();
                    waiting.pop_front();
                    folder (path, depth);
                }
            }

        private:
            void folder (const std::string& path, int depth)
            {
                OpenFolder opened (path);
                if (! opened.isOpen())
                    return;

                // Known by what was opened, not by name, so that a link swapped in between cannot
                // make a folder count as another.
                struct stat about {};
                if (::fstat (opened.descriptor(), &about) != 0 || ! seen.insert ({ about.st_dev, about.st_ino }).second)
                    return;

                const auto prefix = path.back() == '/' ? path : path + "/";

                while (entries < limits.maxEntries)
                {
                    const dirent* entry = opened.next();
                    if (entry == nullptr)
                        break;

                    const std::string_view name (entry->d_name);
                    if (name == "." || name == "..")
                        continue;

                    ++entries;

                    struct stat target {};
                    if (! OutsideBytes::isValidUtf8 (name) || ::fstatat (opened.descriptor(), entry->d_name, &target, 0) != 0)
                        continue;

                    // Sub-folders wait their turn, so only one folder is ever open.
                    if (S_ISREG (target.st_mode))
                        visit (prefix + entry->d_name);
                    else if (S_ISDIR (target.st_mode) && depth < limits.maxDepth)
                        waiting.push_back ({ prefix + entry->d_name, depth + 1 });
                }
            }

            const Limits& limits;
            const std::function<void (const std::string&)>& visit;
            std::deque<std::pair<std::string, int>> waiting;
            std::set<std::pair<dev_t, ino_t>> seen;
            long entries = 0;
        };
    }

    void forEachRegularFile (const std::vector<std::string>& roots, const Limits& limits,
                             const std::function<void (const std::string& path)>& visit)
    {
        Walk (limits, visit).run (roots);
    }
}
