#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>

// One HTTP(S) GET that another thread can call off at any moment. The framework's URL streams
// wait inside select() for up to the connection time-out and cannot be woken, so a processor
// destroyed mid-request would have to wait for them; this request waits in libcurl's poll, which
// cancel() wakes at once, and then returns without touching the network again.
class CancellableGet
{
public:
    struct Request
    {
        juce::String url;
        bool loopback = false;          // a server on this machine: plain http allowed, no proxy
        int connectTimeoutMs = 3000;    // also the time a transfer may stall below 100 bytes/s
        size_t maxBodyBytes = 65536;    // a longer answer fails the request
    };

    // A redirect is not followed here: it is an answer like any other, with the address it
    // points to, for the caller to judge.
    struct Result
    {
        bool completed = false;         // the server answered in full (any status)
        long status = 0;                // HTTP status of the response
        std::string body;
        std::string redirectUrl;        // a redirect's target, made absolute; empty for others
    };

    CancellableGet() = default;
    ~CancellableGet() = default;

    // Runs the request to its end, failure, or cancellation (then the result is not completed).
    // On the thread that owns the transfer; further requests (a redirect's) may follow one after
    // another, and once cancelled, every one returns at once.
    Result perform (const Request& request);

    // From any thread, any number of times, before, during or after perform.
    void cancel() noexcept;
    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    std::atomic<bool> cancelled { false };

    // The transfer's multi handle while perform runs, so that cancel() can wake its wait; the
    // mutex keeps the handle from being freed while cancel() uses it.
    std::mutex wakeMutex;
    void* activeMulti = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CancellableGet)
};
