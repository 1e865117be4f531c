#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// What the update check asks, where it may ask, and what of the answer it believes. Pure functions,
// free of threads and the network, so every rule can be checked on its own.
namespace UpdateRules
{
    // The plug-in's own version, the one an announced version must sort after.
    inline constexpr const char* ownVersion = MERIDANE_VERSION_STRING;

    // Path of the version document on the maker's update host.
    inline constexpr const char* documentPath = "/api/meridane/version.json";

    // Answers larger than this are not read: the document is a few dozen bytes.
    inline constexpr size_t maxAnswerBytes = 64 * 1024;

    // A newer version as announced by the maker: the version text and the page about it (empty
    // when the answer named none).
    struct Announcement
    {
        juce::String version;
        juce::String url;
    };

    // Where the version document is fetched from. A loopback server (a local test server) may
    // speak plain HTTP and is never reached through a proxy.
    struct Endpoint
    {
        juce::String url;
        bool loopback = false;
    };

    // True when "latest" sorts after the own version by natural comparison: runs of digits
    // compare as numbers, so 1.10.0 is newer than 1.3.0.
    bool isNewerThanOwnVersion (const juce::String& latest);

    // Redirects followed at most from one request for the version document.
    inline constexpr int maxRedirects = 5;

    // Reads an answer body: one strict JSON document (no comments, nothing after it) holding an
    // object whose "latest" and "url" members, where present, are strings. Returns the
    // announcement to publish, or nothing when the body is malformed, "latest" is absent, empty or
    // not newer. A "url" that is not a page of the maker (isAcceptedLink) is replaced by the
    // maker's product page (productPageOn): the link alone is refused, not the news.
    std::optional<Announcement> readAnswer (const std::string& body, const juce::String& makerPagesHost);

    // The maker's product page on a pages host (a base URL).
    juce::String productPageOn (const juce::String& makerPagesHost);

    // A page address the plug-in will hand to the browser: https, exactly on the maker's host
    // (same host and port as makerPagesHost, no user part), and made only of plain URL characters:
    // letters, digits, - . _ ~ : / ? # @ = + , and %-escapes. Characters that a shell would act on
    // ($ ` ' " ; & | ( ) * ! < > \ spaces and controls) are refused even where URLs allow them.
    bool isAcceptedLink (const juce::String& url, const juce::String& makerPagesHost);

    // The update endpoint: the maker's update host from the build, or the server named by the
    // override (the value of MERIDANE_UPDATE_ENDPOINT; null or empty: no override). The override
    // names a server ("http://127.0.0.1:8080", the document path is added) or a full address.
    // https is required, except that a loopback server may use plain http. Nothing (no request at
    // all) when the address is not acceptable, an override that is not valid UTF-8 included.
    std::optional<Endpoint> resolveEndpoint (const char* overrideValue, const juce::String& buildUpdateHost);

    // A redirect the check follows: to https, on exactly the host and port of the endpoint (no
    // user part), in plain URL characters. Never to plain http, even from a loopback endpoint that
    // speaks it, and never to another host: the answer must come from where the build (or the
    // test's override) said to ask.
    bool isAcceptedRedirect (const juce::String& target, const Endpoint& endpoint);

    // The value of MERIDANE_NO_UPDATE_CHECK switches the check off unless it is unset, empty or "0".
    bool isSwitchedOff (const char* switchValue);

    // The maker's hosts as the build configured them (base URLs without a trailing slash).
    juce::String buildUpdateHost();
    juce::String buildPagesHost();
}
