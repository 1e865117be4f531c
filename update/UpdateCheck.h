#pragma once

#include "update/CancellableGet.h"
#include "update/UpdateRules.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One processor's question to the maker's server: is there a newer version? The request runs on a
// thread of its own, started by the constructor; the owner (the processor) never waits for it.
//
// Lifetime: the owner destroys this object as the first step of its own destruction. The
// destructor cancels the request, which wakes the thread from any network wait at once, and then
// joins the thread, so that it always returns after a few milliseconds, with no thread of the
// plug-in left running. Nothing of the check can outlive the processor's memory or, after the
// host unloads the plug-in, its code: a detached thread could still be executing the module's
// instructions when the module is unmapped.
class UpdateCheck
{
public:
    // Runs on the check's thread when a newer version has been announced, at most once, and only
    // while the owner's liveness flag is still true.
    using Publish = std::function<void (const UpdateRules::Announcement&)>;

    // Starts the check that the environment asks for: none when MERIDANE_NO_UPDATE_CHECK
    // switches checks off or the endpoint is not acceptable; otherwise one request to the maker's
    // update host or to the server MERIDANE_UPDATE_ENDPOINT names. A thread that cannot be started
    // means no check (the plug-in still loads).
    static std::unique_ptr<UpdateCheck> startFromEnvironment (std::shared_ptr<std::atomic<bool>> alive, Publish publish);

    UpdateCheck (UpdateRules::Endpoint endpoint, std::shared_ptr<std::atomic<bool>> alive, Publish publish);
    ~UpdateCheck();

    // Waits until the check has run to its end (published or not), at most the given time; true
    // when it has. For tests and tools: the plug-in itself never waits.
    bool waitUntilFinished (int timeoutMs) const;

    const UpdateRules::Endpoint& getEndpoint() const noexcept { return endpoint; }

private:
    void runUpdateCheck();
    void markFinished();

    const UpdateRules::Endpoint endpoint;
    const std::shared_ptr<std::atomic<bool>> alive;
    const Publish publish;

    CancellableGet request;

    mutable std::mutex finishedMutex;
    mutable std::condition_variable finishedCondition;
    bool finished = false;

    std::thread thread; // last: started once everything above exists

    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};
