// The update check of real processors against a server on 127.0.0.1 that the test runs: what
// gets announced, where it lets itself be redirected, what a server can do to it, processors that
// go away while it waits, and the settings menu's row for what it announced.

#include "tests/EditorTestSupport.h"
#include "tests/LoopbackHttpServer.h"
#include "tests/ScopedEnvironment.h"
#include "tests/TestSupport.h"
#include "update/LinkOpener.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
    using Reply = LoopbackHttpServer::Reply;
    using Behaviour = LoopbackHttpServer::Behaviour;

    constexpr int generousWaitMs = 60000;

    // The check switched on (the test runner switches it off for every test) and pointed at the
    // test's server, for processors built in this scope.
    struct CheckPointedAt
    {
        explicit CheckPointedAt (const std::string& endpoint)
            : on ("MERIDANE_NO_UPDATE_CHECK", nullptr), at ("MERIDANE_UPDATE_ENDPOINT", endpoint.c_str())
        {
        }

        ScopedEnvironment on, at;
    };

    struct Outcome
    {
        bool available = false;
        juce::String version, url;
    };

    // One processor's check against a server that gives every request this reply.
    Outcome checkAgainst (const Reply& reply, std::vector<std::string>* requests = nullptr)
    {
        LoopbackHttpServer server ([&] (const std::string& method, const std::string& target)
        {
            if (method == "GET" && target == "/moved")
                return Reply { Behaviour::answer, 200, R"({"latest":"1.5.0"})" };
            return reply;
        });

        const CheckPointedAt environment (server.url());
        auto processor = makeProcessor();

        Outcome outcome;
        EXPECT_NE (processor->updateCheck, nullptr);
        if (processor->updateCheck != nullptr)
        {
            EXPECT_TRUE (processor->updateCheck->waitUntilFinished (generousWaitMs));
        }

        outcome.available = processor->updateAvailable.load();
        outcome.version = processor->latestVersion;
        outcome.url = processor->updateUrl;

        if (requests != nullptr)
            *requests = server.requests();
        return outcome;
    }

    std::string updateDocument (const std::string& latest, const std::string& url = "https://tollvane.example/products/QEM-404_Meridane")
    {
        return R"({"latest":")" + latest + R"(","url":")" + url + R"("})";
    }
}

TEST (UpdateCheck, AnnouncesOnlyANewerVersionFromAWellFormedAnswer)
{
    struct Case { const char* name; Reply reply; bool announced; const char* version; const char* url; };
    const std::string huge (1 << 20, ' ');

    const Case cases[] = {
        { "newer", { Behaviour::answer, 200, updateDocument ("1.4.0") }, true, "1.4.0", "https://tollvane.example/products/QEM-404_Meridane" },
        { "newer by number", { Behaviour::answer, 200, updateDocument ("1.10.0") }, true, "1.10.0", "https://tollvane.example/products/QEM-404_Meridane" },
        { "newer, no page", { Behaviour::answer, 200, R"({"latest":"1.4.0"})" }, true, "1.4.0", "" },
        { "equal", { Behaviour::answer, 200, updateDocument ("1.3.0") }, false, "", "" },
        { "older", { Behaviour::answer, 200, updateDocument ("1.2.0") }, false, "", "" },
        { "malformed", { Behaviour::answer, 200, R"({"latest":"1.4.0",)" }, false, "", "" },
        { "wrong types", { Behaviour::answer, 200, R"({"latest":140,"url":"https://tollvane.example/"})" }, false, "", "" },
        { "not an object", { Behaviour::answer, 200, R"(["1.4.0"])" }, false, "", "" },
        { "empty", { Behaviour::answer, 200, "" }, false, "", "" },
        { "huge, announced length", { Behaviour::answer, 200, huge + updateDocument ("1.4.0") }, false, "", "" },
        { "huge, chunked", { Behaviour::answer, 200, huge + updateDocument ("1.4.0"), "", true }, false, "", "" },
        { "500 with valid JSON", { Behaviour::answer, 500, updateDocument ("1.4.0") }, false, "", "" },
        { "404 with valid JSON", { Behaviour::answer, 404, updateDocument ("1.4.0") }, false, "", "" },
        // A refused link is replaced by the product page; the version is still announced.
        { "shell syntax in the link", { Behaviour::answer, 200, updateDocument ("1.4.0", "https://tollvane.example/$(touch${IFS}x)`id`") }, true, "1.4.0", "https://tollvane.example/products" },
        { "link on another host", { Behaviour::answer, 200, updateDocument ("1.4.0", "https://tollvane.example.evil.example/update") }, true, "1.4.0", "https://tollvane.example/products" },
        { "plain http link", { Behaviour::answer, 200, updateDocument ("1.4.0", "http://tollvane.example/update") }, true, "1.4.0", "https://tollvane.example/products" },
        // A redirect to plain http is not followed, even on the same server.
        { "redirect to http", { Behaviour::answer, 302, "", "Location: /moved\r\n" }, false, "", "" },
    };

    for (const auto& c : cases)
    {
        std::vector<std::string> requests;
        const auto outcome = checkAgainst (c.reply, &requests);

        EXPECT_EQ (outcome.available, c.announced) << c.name;
        EXPECT_EQ (outcome.version, juce::String (c.version)) << c.name;
        EXPECT_EQ (outcome.url, juce::String (c.url)) << c.name;
        ASSERT_FALSE (requests.empty()) << c.name;
        EXPECT_EQ (requests.front(), "GET /api/meridane/version.json") << c.name;
    }
}

TEST (UpdateCheck, OneRequestPerProcessorAndNoneWhenSwitchedOff)
{
    LoopbackHttpServer server ([] (const std::string&, const std::string&) { return Reply { Behaviour::answer, 200, updateDocument ("1.4.0") }; });

    {
        const CheckPointedAt environment (server.url());
        auto first = makeProcessor();
        auto second = makeProcessor();
        ASSERT_NE (first->updateCheck, nullptr);
        ASSERT_NE (second->updateCheck, nullptr);
        EXPECT_TRUE (first->updateCheck->waitUntilFinished (generousWaitMs));
        EXPECT_TRUE (second->updateCheck->waitUntilFinished (generousWaitMs));
        EXPECT_TRUE (first->updateAvailable);
        EXPECT_TRUE (second->updateAvailable);
    }

    const std::vector<std::string> expected (2, "GET /api/meridane/version.json");
    EXPECT_EQ (server.requests(), expected);

    {
        const CheckPointedAt environment (server.url());
        const ScopedEnvironment off ("MERIDANE_NO_UPDATE_CHECK", "1");
        auto processor = makeProcessor();
        EXPECT_EQ (processor->updateCheck, nullptr);
        EXPECT_FALSE (processor->updateAvailable);
    }

    {
        // An endpoint the plug-in may not use means no request, not the default host.
        const CheckPointedAt environment ("http://192.0.2.1:" + std::to_string (server.port()));
        auto processor = makeProcessor();
        EXPECT_EQ (processor->updateCheck, nullptr);
    }

    // Nor does one that is not valid UTF-8: bytes that the framework's text would overflow on
    // (a lone lead or continuation byte before ASCII), or an overlong "/" in the address.
    const std::string tail (200, 'a');
    for (const auto& bytes : { server.url() + "/\xc0" + tail, "\x80" + server.url() + tail, server.url() + "\xc0\xaf" "api" })
    {
        const CheckPointedAt environment (bytes);
        auto processor = makeProcessor();
        EXPECT_EQ (processor->updateCheck, nullptr);
    }

    EXPECT_EQ (server.requests(), expected);
}

TEST (UpdateCheck, AServerThatStallsPastTheTimeOutLeavesNoTrace)
{
    // The request is read and never answered: the check gives up by itself.
    LoopbackHttpServer server ([] (const std::string&, const std::string&) { return Reply { Behaviour::stall }; });
    const CheckPointedAt environment (server.url());

    auto processor = makeProcessor();
    ASSERT_NE (processor->updateCheck, nullptr);
    EXPECT_TRUE (processor->updateCheck->waitUntilFinished (generousWaitMs));
    EXPECT_FALSE (processor->updateAvailable);
    EXPECT_TRUE (processor->latestVersion.isEmpty());
    EXPECT_TRUE (server.waitForHeldClosedByClient (1, generousWaitMs));
}

TEST (UpdateCheck, ProcessorsDestroyedWhileTheServerKeepsThemWaiting)
{
    // A trickling answer never ends and keeps every low-speed rule satisfied, so each of these
    // checks would run for minutes; a stalled one for seconds. Destroying the processor must end
    // its check at once, leave nothing behind and write nothing into it. Some go before their
    // request reaches the server, some while it hangs, some side by side.
    for (const auto behaviour : { Behaviour::trickle, Behaviour::stall })
    {
        LoopbackHttpServer server ([&] (const std::string&, const std::string&) { return Reply { behaviour }; });
        const CheckPointedAt environment (server.url());

        size_t waitedFor = 0;
        for (int i = 0; i < 6; ++i)
        {
            auto processor = makeProcessor();
            ASSERT_NE (processor->updateCheck, nullptr);

            if (i % 2 == 1)
                EXPECT_TRUE (server.waitForRequests (++waitedFor, generousWaitMs));
            else
                waitedFor = server.requestCount();

            processor.reset();
        }

        std::vector<std::unique_ptr<MeridaneProcessor>> sideBySide;
        for (int i = 0; i < 4; ++i)
            sideBySide.push_back (makeProcessor());
        EXPECT_TRUE (server.waitForRequests (waitedFor + 4, generousWaitMs));

        for (const int i : { 2, 0, 3, 1 })
        {
            EXPECT_FALSE (sideBySide[(size_t) i]->updateAvailable);
            sideBySide[(size_t) i].reset();
        }

        // Every connection the server held was closed by its client, which happened before the
        // destructor returned.
        EXPECT_TRUE (server.waitForHeldClosedByClient (server.heldCount(), generousWaitMs));
        EXPECT_GE (server.heldCount(), 7u);
    }
}

TEST (UpdateCheck, AnAnswerAfterTheOwnerHasGoneIsDropped)
{
    LoopbackHttpServer server ([] (const std::string&, const std::string&) { return Reply { Behaviour::answer, 200, updateDocument ("9.0.0") }; });
    const auto endpoint = UpdateRules::resolveEndpoint (server.url().c_str(), UpdateRules::buildUpdateHost());
    ASSERT_TRUE (endpoint.has_value());

    for (const bool ownerAlive : { true, false })
    {
        auto alive = std::make_shared<std::atomic<bool>> (ownerAlive);
        int published = 0;
        UpdateRules::Announcement announced;

        {
            UpdateCheck check (*endpoint, alive, [&] (const UpdateRules::Announcement& a) { ++published; announced = a; });
            EXPECT_TRUE (check.waitUntilFinished (generousWaitMs));
        }

        EXPECT_EQ (published, ownerAlive ? 1 : 0);
        if (ownerAlive)
        {
            EXPECT_EQ (announced.version, juce::String ("9.0.0"));
        }
    }
}

TEST (UpdateCheck, FollowsRedirectsOnlyToHttpsOnTheEndpointsOwnHost)
{
    // The endpoint's server redirects the version document to where the case says; a second
    // server stands for another host.
    std::string location;
    LoopbackHttpServer server ([&] (const std::string&, const std::string& target)
    {
        if (target == "/moved")
            return Reply { Behaviour::answer, 200, updateDocument ("1.5.0") };
        return Reply { Behaviour::answer, 302, "", "Location: " + location + "\r\n" };
    });
    LoopbackHttpServer elsewhere ([] (const std::string&, const std::string&) { return Reply { Behaviour::answer, 200, updateDocument ("1.5.0") }; });

    const auto here = std::to_string (server.port()), there = std::to_string (elsewhere.port());

    struct Case { const char* name; std::string location; size_t connectionsHere; };
    const Case cases[] = {
        { "plain http, same server", "/moved", 1 },
        { "plain http, same server, in full", "http://127.0.0.1:" + here + "/moved", 1 },
        { "plain http, another host", "http://127.0.0.1:" + there + "/api/meridane/version.json", 1 },
        { "https, another host", "https://127.0.0.1:" + there + "/api/meridane/version.json", 1 },
        { "https, this machine by another name", "https://localhost:" + here + "/moved", 1 },
        { "https, a user part", "https://evil@127.0.0.1:" + here + "/moved", 1 },
        // Followed: the second connection is a TLS handshake, which this server cannot answer,
        // so nothing is announced, but the check did go there.
        { "https, same host", "https://127.0.0.1:" + here + "/moved", 2 },
    };

    size_t connectionsBefore = 0;
    for (const auto& c : cases)
    {
        location = c.location;
        const CheckPointedAt environment (server.url());
        auto processor = makeProcessor();
        ASSERT_NE (processor->updateCheck, nullptr) << c.name;
        EXPECT_TRUE (processor->updateCheck->waitUntilFinished (generousWaitMs)) << c.name;
        EXPECT_FALSE (processor->updateAvailable) << c.name;

        server.waitUntilQuiet (200);
        EXPECT_EQ (server.connectionCount() - connectionsBefore, c.connectionsHere) << c.name;
        connectionsBefore = server.connectionCount();
    }

    elsewhere.waitUntilQuiet (200);
    EXPECT_EQ (elsewhere.connectionCount(), 0u);
}

TEST (UpdateCheck, ARefusedLinkStillAnnouncesTheVersionAndItsRowOpensTheProductPage)
{
    LoopbackHttpServer server ([] (const std::string&, const std::string&)
    {
        return Reply { Behaviour::answer, 200, updateDocument ("1.4.0", "http://tollvane.example.evil.example/update") };
    });

    const CheckPointedAt environment (server.url());
    auto processor = makeProcessor();
    ASSERT_NE (processor->updateCheck, nullptr);
    ASSERT_TRUE (processor->updateCheck->waitUntilFinished (generousWaitMs));
    ASSERT_TRUE (processor->updateAvailable);

    juce::StringArray opened;
    LinkOpener::setLauncherForTesting ([&] (const juce::String& address) { opened.add (address); return true; });

    {
        auto editor = openEditor (*processor);
        EditorTestAccess e (*editor);
        editor->stopTimer();
        e.buildOptionsMenu();

        const auto& rows = e.settingsPanel().getItems();
        ASSERT_FALSE (rows.empty());
        EXPECT_EQ (rows.front().text, "Update Available: v1.4.0");
        rows.front().action();
    }

    LinkOpener::setLauncherForTesting ({});
    EXPECT_EQ (opened, juce::StringArray { LinkOpener::productPageUrl() });
}
