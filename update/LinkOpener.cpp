#include "update/LinkOpener.h"

#include "update/UpdateRules.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    std::mutex launcherMutex;
    LinkOpener::Launcher replacedLauncher;

    // Launchers started earlier that may not have ended yet: each is reaped at a later opening,
    // so none stays behind as a zombie for long, and no thread has to wait for them.
    std::mutex childrenMutex;
    std::vector<pid_t> children;

    void reapEndedChildren()
    {
        const std::lock_guard<std::mutex> lock (childrenMutex);
        children.erase (std::remove_if (children.begin(), children.end(),
                                        [] (pid_t pid)
                                        {
                                            int status = 0;
                                            return waitpid (pid, &status, WNOHANG) != 0; // ended, or not ours any more
                                        }),
                        children.end());
    }

    bool isOpenableAddress (const juce::String& address)
    {
        if (! (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")))
            return false;

        const auto bytes = address.toStdString();
        return std::none_of (bytes.begin(), bytes.end(), [] (char c)
        {
            const auto u = static_cast<unsigned char> (c);
            return u < 0x20 || u == 0x7f;
        });
    }

    // xdg-open with the address as its only argument. The launcher starts in a session of its
    // own with no signal blocked, its input from /dev/null, and none of the host's descriptors
    // beyond standard output and error.
    bool startXdgOpen (const juce::String& address)
    {
        reapEndedChildren();

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        if (posix_spawn_file_actions_init (&actions) != 0)
            return false;
        if (posix_spawnattr_init (&attributes) != 0)
        {
            posix_spawn_file_actions_destroy (&actions);
            return false;
        }

        sigset_t noSignals;
        sigemptyset (&noSignals);

        const bool prepared = posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0) == 0
                              && posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0
                              && posix_spawnattr_setsigmask (&attributes, &noSignals) == 0
                              && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK) == 0;

        std::string program = "xdg-open";
        std::string argument = address.toStdString();
        char* const arguments[] = { program.data(), argument.data(), nullptr };

        pid_t pid = 0;
        const bool started = prepared && posix_spawnp (&pid, program.c_str(), &actions, &attributes, arguments, environ) == 0;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);

        if (started)
        {
            const std::lock_guard<std::mutex> lock (childrenMutex);
            children.push_back (pid);
        }

        return started;
    }
}

namespace LinkOpener
{
    juce::String productPageUrl()
    {
        return UpdateRules::productPageOn (UpdateRules::buildPagesHost());
    }

    juce::String manualUrl()
    {
        return UpdateRules::buildPagesHost() + "/products/QEM-404_Meridane/manual.html";
    }

    bool open (const juce::String& address)
    {
        if (! isOpenableAddress (address))
            return false;

        Launcher launcher;
        {
            const std::lock_guard<std::mutex> lock (launcherMutex);
            launcher = replacedLauncher;
        }

        return launcher ? launcher (address) : startXdgOpen (address);
    }

    void setLauncherForTesting (Launcher launcher)
    {
        const std::lock_guard<std::mutex> lock (launcherMutex);
        replacedLauncher = std::move (launcher);
    }
}
