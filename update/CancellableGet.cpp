#include "update/CancellableGet.h"

#include <curl/curl.h>
#include <dlfcn.h>

namespace
{
    // libcurl is set up once per process and never torn down. It is also pinned in memory: a
    // cancelled request may leave a DNS lookup to libcurl's own resolver thread, which finishes it
    // in the background (CURLOPT_QUICK_EXIT) instead of making the cancelling thread wait for it.
    // That thread runs libcurl's code, so unloading the plug-in must never unload libcurl with it.
    bool prepareLibcurl()
    {
        static const bool ready = []
        {
            if (curl_global_init (CURL_GLOBAL_DEFAULT) != CURLE_OK)
                return false;

            Dl_info library {};
            if (dladdr (reinterpret_cast<void*> (curl_easy_init), &library) != 0 && library.dli_fname != nullptr)
                (void) dlopen (library.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);

            return true;
        }();

        return ready;
    }

    struct BodySink
    {
        std::string& body;
        size_t limit;
    };

    size_t appendToBody (char* data, size_t size, size_t count, void* user)
    {
        auto& sink = *static_cast<BodySink*> (user);
        const auto length = size * count;

        // Taking less than offered ends the transfer with an error: the answer is too long.
        if (sink.body.size() + length > sink.limit)
            return 0;

        sink.body.append (data, length);
        return length;
    }

    template <typename Value>
    bool set (CURL* easy, CURLoption option, Value value)
    {
        return curl_easy_setopt (easy, option, value) == CURLE_OK;
    }
}

CancellableGet::Result CancellableGet::perform (const Request& request)
{
    Result result;

    if (cancelled || ! prepareLibcurl())
        return result;

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();

    std::string body;
    BodySink sink { body, request.maxBodyBytes };
    const char* protocols = request.loopback ? "http,https" : "https";
    const long stallSeconds = (request.connectTimeoutMs + 999) / 1000;

    // A GET without extra headers that follows no redirect by itself, the connection time-out,
    // and the framework's rule for a stalled transfer: below 100 bytes per second for as long as
    // the connection time-out.
    const bool configured = easy != nullptr && multi != nullptr
        && set (easy, CURLOPT_URL, request.url.toRawUTF8())
        && set (easy, CURLOPT_HTTPGET, 1L)
        && set (easy, CURLOPT_PROTOCOLS_STR, protocols)
        && set (easy, CURLOPT_FOLLOWLOCATION, 0L)
        && set (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) request.connectTimeoutMs)
        && set (easy, CURLOPT_LOW_SPEED_LIMIT, 100L)
        && set (easy, CURLOPT_LOW_SPEED_TIME, stallSeconds)
        && set (easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) request.maxBodyBytes)
        && set (easy, CURLOPT_WRITEFUNCTION, appendToBody)
        && set (easy, CURLOPT_WRITEDATA, &sink)
        && set (easy, CURLOPT_NOSIGNAL, 1L)
        && set (easy, CURLOPT_QUICK_EXIT, 1L)
        && (! request.loopback || set (easy, CURLOPT_NOPROXY, "*"))
        && curl_multi_add_handle (multi, easy) == CURLM_OK;

    if (configured)
    {
        {
            const std::lock_guard<std::mutex> lock (wakeMutex);
            activeMulti = multi;
        }

        // Every wait is in curl_multi_poll, which cancel() interrupts through curl_multi_wakeup;
        // a wake-up that comes before the wait still ends it at once.
        int running = 1;
        while (running > 0 && ! cancelled)
        {
            if (curl_multi_perform (multi, &running) != CURLM_OK || running == 0)
                break;

            if (curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
                break;
        }

        {
            const std::lock_guard<std::mutex> lock (wakeMutex);
            activeMulti = nullptr;
        }

        bool finished = false;
        CURLcode outcome = CURLE_FAILED_INIT;
        int messagesLeft = 0;

        while (const CURLMsg* message = curl_multi_info_read (multi, &messagesLeft))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                finished = true;
                outcome = message->data.result;
            }
        }

        long status = 0;
        if (finished && outcome == CURLE_OK && ! cancelled
            && curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        {
            result.completed = true;
            result.status = status;
            result.body = std::move (body);

            const char* target = nullptr;
            if (status >= 300 && status < 400 && curl_easy_getinfo (easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target != nullptr)
                result.redirectUrl = target;
        }

        curl_multi_remove_handle (multi, easy);
    }

    if (easy != nullptr)
        curl_easy_cleanup (easy);

    if (multi != nullptr)
        curl_multi_cleanup (multi);

    return result;
}

void CancellableGet::cancel() noexcept
{
    cancelled = true;

    const std::lock_guard<std::mutex> lock (wakeMutex);
    if (activeMulti != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (activeMulti));
}
