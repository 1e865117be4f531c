// The update check of the built bundle in the command-line host, against a server on 127.0.0.1
// that the test runs: what a host that loads the plug-in sends to the network, and where it lets
// itself be sent on.

#include "tests/HostTestSupport.h"
#include "tests/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace
{
    using Reply = LoopbackHttpServer::Reply;

    Reply newerVersion (const std::string&, const std::string&)
    {
        return { LoopbackHttpServer::Behaviour::answer, 200,
                 R"({"latest":"1.4.0","url":"https://tollvane.example/products/QEM-404_Meridane"})" };
    }

    // The plug-in's description as a host keeps it after a scan (which makes an instance of its
    // own, with the check switched off here).
    std::string scannedPluginCache()
    {
        static const std::string cache = []
        {
            const auto path = temporaryPath ("plugin-cache.xml");
            const auto run = runHost ({ "info", builtBundlePath(), "--plugin-cache", path, "--json" });
            EXPECT_EQ (run.exitCode, 0) << run.out;
            return path;
        }();
        return cache;
    }

    // A session that loads the plug-in from its plug-in list (one instance) and plays a second.
    HostRun loadAndPlay (const std::vector<std::string>& environment)
    {
        return runHost ({ "render", builtBundlePath(), "--plugin-cache", scannedPluginCache(), "--signal", "sine",
                          "--seconds", "1", "--json" },
                        environment);
    }
}

TEST (HostUpdateCheck, LoadingThePluginAsksOnceForTheVersionDocument)
{
    LoopbackHttpServer server (newerVersion);

    const auto run = loadAndPlay ({ "MERIDANE_NO_UPDATE_CHECK=", "MERIDANE_UPDATE_ENDPOINT=" + server.url() });
    ASSERT_EQ (run.exitCode, 0) << run.out;

    // The host has exited: whatever it sent is with the server by now, or on its way in.
    server.waitUntilQuiet (1000);
    const std::vector<std::string> expected { "GET /api/meridane/version.json" };
    EXPECT_EQ (server.requests(), expected);
}

TEST (HostUpdateCheck, SwitchedOffItSendsNothing)
{
    LoopbackHttpServer server (newerVersion);

    const auto run = loadAndPlay ({ "MERIDANE_NO_UPDATE_CHECK=1", "MERIDANE_UPDATE_ENDPOINT=" + server.url() });
    ASSERT_EQ (run.exitCode, 0) << run.out;

    server.waitUntilQuiet (1000);
    EXPECT_TRUE (server.requests().empty());
}

TEST (HostUpdateCheck, ClosingTheSessionWhileTheCheckWaitsEndsCleanly)
{
    // The server answers so slowly that the check would run for minutes: the host deletes the
    // instance and unloads the module while the request is still open. The host must neither
    // crash nor wait for the network, and the request must be gone with the instance.
    LoopbackHttpServer server ([] (const std::string&, const std::string&) { return Reply { LoopbackHttpServer::Behaviour::trickle }; });

    const auto run = loadAndPlay ({ "MERIDANE_NO_UPDATE_CHECK=", "MERIDANE_UPDATE_ENDPOINT=" + server.url() });
    ASSERT_EQ (run.exitCode, 0) << run.out;
    ASSERT_TRUE (run.json.is_object()) << run.out;

    server.waitUntilQuiet (1000);
    EXPECT_EQ (server.requestCount(), 1u);
}

TEST (HostUpdateCheck, ARedirectToPlainHttpOrAnotherHostIsNotFollowed)
{
    // The endpoint sends the host on to a second server (another host: another port), over plain
    // http or https, or to itself over plain http. Nothing reaches the second server, and the
    // endpoint hears the one request.
    LoopbackHttpServer elsewhere (newerVersion);
    const auto there = std::to_string (elsewhere.port());

    for (const std::string location : { "http://127.0.0.1:" + there + "/api/meridane/version.json",
                                        "https://127.0.0.1:" + there + "/api/meridane/version.json",
                                        std::string ("/moved") })
    {
        LoopbackHttpServer server ([&] (const std::string&, const std::string& target)
        {
            if (target == "/moved")
                return newerVersion ("GET", target);
            return Reply { LoopbackHttpServer::Behaviour::answer, 302, "", "Location: " + location + "\r\n" };
        });

        const auto run = loadAndPlay ({ "MERIDANE_NO_UPDATE_CHECK=", "MERIDANE_UPDATE_ENDPOINT=" + server.url() });
        ASSERT_EQ (run.exitCode, 0) << run.out;

        server.waitUntilQuiet (1000);
        EXPECT_EQ (server.requests(), std::vector<std::string> { "GET /api/meridane/version.json" }) << location;
    }

    elsewhere.waitUntilQuiet (1000);
    EXPECT_EQ (elsewhere.connectionCount(), 0u);
}

TEST (HostUpdateCheck, AnEndpointVariableThatIsNotUtf8IsIgnoredWithoutHarm)
{
    // Bytes the framework's text would overflow on: a lone lead byte before ASCII, a lone
    // continuation byte, an overlong form. The host loads and plays, and nothing is asked.
    LoopbackHttpServer server (newerVersion);

    const std::string tail (200, 'a');
    for (const std::string value : { server.url() + "/\xc0" + tail, "\x80" + server.url() + tail, server.url() + "\xc0\xaf" "api" })
    {
        const auto run = loadAndPlay ({ "MERIDANE_NO_UPDATE_CHECK=", "MERIDANE_UPDATE_ENDPOINT=" + value });
        ASSERT_EQ (run.exitCode, 0) << run.out;
        ASSERT_TRUE (run.json.is_object()) << run.out;
    }

    server.waitUntilQuiet (1000);
    EXPECT_TRUE (server.requests().empty());
}
