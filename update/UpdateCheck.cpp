#include "update/UpdateCheck.h"

#include "outside/OutsideBytes.h"

#include <cstdlib>
#include <system_error>

std::unique_ptr<UpdateCheck> UpdateCheck::startFromEnvironment (std::shared_ptr<std::atomic<bool>> alive, Publish publish)
{
    if (UpdateRules::isSwitchedOff (std::getenv ("MERIDANE_NO_UPDATE_CHECK")))
        return nullptr;

    auto endpoint = UpdateRules::resolveEndpoint (std::getenv ("MERIDANE_UPDATE_ENDPOINT"), UpdateRules::buildUpdateHost());
    if (! endpoint.has_value())
        return nullptr;

    try
    {
        return std::make_unique<UpdateCheck> (std::move (*endpoint), std::move (alive), std::move (publish));
    }
    catch (const std::system_error&)
    {
        // An exception must not cross into the host; the plug-in simply goes without a check.
        return nullptr;
    }
}

UpdateCheck::UpdateCheck (UpdateRules::Endpoint endpointToAsk, std::shared_ptr<std::atomic<bool>> aliveFlag, Publish publishAnnouncement)
    : endpoint (std::move (endpointToAsk)),
      alive (std::move (aliveFlag)),
      publish (std::move (publishAnnouncement))
{
    thread = std::thread ([this] { runUpdateCheck(); });
}

UpdateCheck::~UpdateCheck()
{
    // The cancellation wakes the request from whatever it waits for, so the join is short.
    request.cancel();

    if (thread.joinable())
        thread.join();
}

void UpdateCheck::runUpdateCheck()
{
    try
    {
        CancellableGet::Request get;
        get.url = endpoint.url;
        get.loopback = endpoint.loopback;
        get.connectTimeoutMs = 3000;
        get.maxBodyBytes = UpdateRules::maxAnswerBytes;

        auto response = request.perform (get);

        // Redirects are followed here, one at a time, and only to https on the endpoint's own
        // host: a redirect elsewhere (plain http, another host) ends the check like an error.
        for (int redirects = 0; redirects < UpdateRules::maxRedirects && response.completed && ! response.redirectUrl.empty(); ++redirects)
        {
            const auto target = OutsideBytes::toText (response.redirectUrl);
            if (! target.has_value() || ! UpdateRules::isAcceptedRedirect (*target, endpoint) || ! alive->load())
                break;

            get.url = *target;
            response = request.perform (get);
        }

        // Only a complete answer with status 200 counts: an error page may well hold JSON too.
        if (response.completed && response.status == 200 && alive->load())
            if (const auto announcement = UpdateRules::readAnswer (response.body, UpdateRules::buildPagesHost()))
                if (alive->load())
                    publish (*announcement);
    }
    catch (...)
    {
        // Every failure leaves no trace.
    }

    markFinished();
}

void UpdateCheck::markFinished()
{
    {
        const std::lock_guard<std::mutex> lock (finishedMutex);
        finished = true;
    }
    finishedCondition.notify_all();
}

bool UpdateCheck::waitUntilFinished (int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (finishedMutex);
    return finishedCondition.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return finished; });
}
