// What the update check believes of an answer, and where it may ask: the version comparison, the
// reading of the version document, the links it accepts and the endpoint it resolves.

#include "update/UpdateRules.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String maker = "https://tollvane.example";
}

TEST (UpdateRules, NaturalVersionComparisonAndItsConsequences)
{
    // Runs of digits compare as numbers; everything else compares as text. That gives the
    // expected order for plain versions, and a few consequences worth knowing: a pre-release or
    // any suffix sorts after the release, a "v" prefix sorts after every digit.
    struct Case { const char* latest; bool newer; };
    const Case cases[] = {
        { "1.4.0", true },
        { "1.10.0", true },           // 10 > 3, not "1" < "3"
        { "2.0.0", true },
        { "1.3.1", true },
        { "1.3.0.1", true },
        { "1.3.0 ", true },           // trailing space
        { "1.3.0-beta", true },       // a pre-release of the same version still counts as newer
        { "v1.4.0", true },           // the menu would show "vv1.4.0"
        { "12345678901234567890123", true },
        { "1.3.0", false },
        { "1.2.9", false },
        { "1.3", false },
        { "0.9.9", false },
        { "01.4.0", false },          // leading zeros compare as text, left-aligned
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateRules::isNewerThanOwnVersion (c.latest), c.newer) << '"' << c.latest << '"';
}

TEST (UpdateRules, ReadsOnlyAStrictDocumentWithStringMembers)
{
    struct Case { std::string body; bool published; const char* version; const char* url; };
    const Case cases[] = {
        { R"({"latest":"1.4.0","url":"https://tollvane.example/products/QEM-404_Meridane"})", true, "1.4.0",
          "https://tollvane.example/products/QEM-404_Meridane" },
        { R"({"latest":"1.10.0","url":"https://tollvane.example/r/1.10.0","notes":[1,2],"extra":{}})", true, "1.10.0",
          "https://tollvane.example/r/1.10.0" },
        { R"({"latest":"1.4.0"})", true, "1.4.0", "" },                        // no page: announced without one
        { R"({"latest":"1.4.0","url":""})", true, "1.4.0", "" },
        { "\xEF\xBB\xBF{\"latest\":\"1.4.0\"}", true, "1.4.0", "" },          // a byte-order mark is fine
        { " \r\n{\"latest\" : \"2.0.0\"}\n ", true, "2.0.0", "" },
        { R"({"latest":"1.3.0","url":"https://tollvane.example/"})", false, "", "" },   // equal
        { R"({"latest":"1.2.0"})", false, "", "" },                            // older
        { R"({"url":"https://tollvane.example/"})", false, "", "" },           // no version
        { R"({"latest":""})", false, "", "" },
        { R"({"latest":140})", false, "", "" },                                // wrong types
        { R"({"latest":1.4})", false, "", "" },
        { R"({"latest":null})", false, "", "" },
        { R"({"latest":["1.4.0"]})", false, "", "" },
        { R"({"latest":"1.4.0","url":42})", false, "", "" },
        { R"({"latest":"1.4.0","url":{"href":"https://tollvane.example/"}})", false, "", "" },
        { R"(["1.4.0"])", false, "", "" },                                     // not an object
        { R"("1.4.0")", false, "", "" },
        { "null", false, "", "" },
        { "", false, "", "" },                                                 // malformed
        { "<html>1.4.0</html>", false, "", "" },
        { R"({"latest":"1.4.0",})", false, "", "" },
        { R"({"latest":"1.4.0"} trailing)", false, "", "" },
        { R"({"latest":"1.4.0"}{"latest":"1.5.0"})", false, "", "" },
        { "{\"latest\":\"1.4.0\" /* newer */}", false, "", "" },               // comments are not JSON
        { "{\"latest\":\"1.4.\xff\"}", false, "", "" },                         // invalid UTF-8
        { "{\"latest\":\"1.4\xc0\xae" "0\"}", false, "", "" },                 // overlong "."
        { R"({"latest":"1.4.0\u0000"})", false, "", "" },                     // a NUL in the version
        // A link the plug-in would refuse is dropped alone: the version is announced, with the
        // maker's product page in its place.
        { R"({"latest":"1.4.0","url":"https://evil.example/"})", true, "1.4.0", "https://tollvane.example/products" },
        { R"({"latest":"1.4.0","url":"https://tollvane.example/`reboot`"})", true, "1.4.0", "https://tollvane.example/products" },
        { R"({"latest":"1.4.0","url":"http://tollvane.example/update"})", true, "1.4.0", "https://tollvane.example/products" },
        { R"({"latest":"1.4.0","url":"https://tollvane.example/\u0000x"})", true, "1.4.0", "https://tollvane.example/products" },
    };

    for (const auto& c : cases)
    {
        const auto announcement = UpdateRules::readAnswer (c.body, maker);
        EXPECT_EQ (announcement.has_value(), c.published) << c.body;
        if (announcement.has_value() && c.published)
        {
            EXPECT_EQ (announcement->version, juce::String (c.version)) << c.body;
            EXPECT_EQ (announcement->url, juce::String (c.url)) << c.body;
        }
    }
}

TEST (UpdateRules, AcceptsOnlyPlainHttpsLinksOnTheMakersHost)
{
    struct Case { const char* url; bool accepted; };
    const Case cases[] = {
        { "https://tollvane.example/products/QEM-404_Meridane", true },
        { "https://tollvane.example", true },
        { "https://tollvane.example/", true },
        { "https://TOLLVANE.EXAMPLE/news", true },
        { "HTTPS://tollvane.example/news", true },
        { "https://tollvane.example/releases/1.4.0?from=plugin#notes", true },
        { "https://tollvane.example/a%20b/~c,d+e=f@g", true },
        { "http://tollvane.example/products", false },                  // not https
        { "ftp://tollvane.example/products", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://evil.example/products", false },                     // another host
        { "https://tollvane.example.evil.example/", false },
        { "https://eviltollvane.example/", false },
        { "https://tollvane.example:8443/", false },                    // another port
        { "https://tollvane.example@evil.example/", false },            // a user part
        { "https://evil.example@tollvane.example/", false },
        { "https:/tollvane.example/", false },
        { "https://", false },
        { "", false },
        { "-https://tollvane.example/", false },                        // an option to the launcher
        { "--help", false },
        { "https://tollvane.example/`reboot`", false },                 // shell syntax
        { "https://tollvane.example/$(reboot)", false },
        { "https://tollvane.example/a;reboot", false },
        { "https://tollvane.example/a&reboot", false },
        { "https://tollvane.example/a|reboot", false },
        { "https://tollvane.example/a'b", false },
        { "https://tollvane.example/a\"b", false },
        { "https://tollvane.example/a b", false },
        { "https://tollvane.example/a\nb", false },
        { "https://tollvane.example/a\\b", false },
        { "https://tollvane.example/a<b>", false },
        { "https://tollvane.example/a*", false },
        { "https://tollvane.example/a!", false },
        { "https://tollvane.example/%zz", false },                      // broken escape
        { "https://tollvane.example/%4", false },
        { "https://tollvane.example/\xc3\xa9", false },                 // not ASCII
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateRules::isAcceptedLink (juce::String::fromUTF8 (c.url), maker), c.accepted) << c.url;

    // The product page that stands in for a refused link is itself accepted.
    EXPECT_TRUE (UpdateRules::isAcceptedLink (UpdateRules::productPageOn (maker), maker));
    EXPECT_EQ (UpdateRules::productPageOn ("https://pages.tollvane.example/"), "https://pages.tollvane.example/products");

    // The maker's host is what the build says, port included.
    EXPECT_TRUE (UpdateRules::isAcceptedLink ("https://pages.tollvane.example:8443/x", "https://pages.tollvane.example:8443"));
    EXPECT_FALSE (UpdateRules::isAcceptedLink ("https://pages.tollvane.example/x", "https://pages.tollvane.example:8443"));
}

TEST (UpdateRules, EndpointFromTheBuildOrAServerNamedByTheEnvironment)
{
    struct Case { const char* overrideValue; const char* buildHost; const char* url; bool loopback; };
    const Case cases[] = {
        { nullptr, "https://tollvane.example", "https://tollvane.example/api/meridane/version.json", false },
        { "", "https://tollvane.example", "https://tollvane.example/api/meridane/version.json", false },
        { nullptr, "https://updates.tollvane.example:8443/", "https://updates.tollvane.example:8443/api/meridane/version.json", false },
        { "http://127.0.0.1:8080", "https://tollvane.example", "http://127.0.0.1:8080/api/meridane/version.json", true },
        { "http://127.0.0.1:8080/", "https://tollvane.example", "http://127.0.0.1:8080/api/meridane/version.json", true },
        { "http://127.1.2.3:9", "https://tollvane.example", "http://127.1.2.3:9/api/meridane/version.json", true },
        { "http://localhost:8080/test/version.json", "https://tollvane.example", "http://localhost:8080/test/version.json", true },
        { "https://127.0.0.1:8443", "https://tollvane.example", "https://127.0.0.1:8443/api/meridane/version.json", true },
        { "https://staging.tollvane.example", "https://tollvane.example", "https://staging.tollvane.example/api/meridane/version.json", false },
        // No request at all: plain http beyond this machine, other schemes, user parts, odd text.
        { "http://staging.tollvane.example", "https://tollvane.example", nullptr, false },
        { "http://127.0.0.1.evil.example", "https://tollvane.example", nullptr, false },
        { "http://128.0.0.1", "https://tollvane.example", nullptr, false },
        { "http://127.0.0.256", "https://tollvane.example", nullptr, false },
        { "http://127.0.0.1:80a", "https://tollvane.example", nullptr, false },
        { "http://user@127.0.0.1:8080", "https://tollvane.example", nullptr, false },
        { "file:///etc/passwd", "https://tollvane.example", nullptr, false },
        { "ftp://127.0.0.1/", "https://tollvane.example", nullptr, false },
        { "127.0.0.1:8080", "https://tollvane.example", nullptr, false },
        { "http://127.0.0.1:8080/$(reboot)", "https://tollvane.example", nullptr, false },
        { nullptr, "http://tollvane.example", nullptr, false },        // the build's host must be https
        { "http://localhost", "http://tollvane.example", "http://localhost/api/meridane/version.json", true },
    };

    for (const auto& c : cases)
    {
        const auto endpoint = UpdateRules::resolveEndpoint (c.overrideValue, c.buildHost);
        const auto label = std::string (c.overrideValue != nullptr ? c.overrideValue : "(unset)") + " / " + c.buildHost;

        ASSERT_EQ (endpoint.has_value(), c.url != nullptr) << label;
        if (endpoint.has_value())
        {
            EXPECT_EQ (endpoint->url, juce::String (c.url)) << label;
            EXPECT_EQ (endpoint->loopback, c.loopback) << label;
        }
    }

    // The shipped configuration asks the maker's reserved host until a real one is configured.
    EXPECT_EQ (UpdateRules::buildUpdateHost(), juce::String (MERIDANE_UPDATE_HOST).trimCharactersAtEnd ("/"));
    EXPECT_TRUE (UpdateRules::resolveEndpoint (nullptr, UpdateRules::buildUpdateHost()).has_value());
}

TEST (UpdateRules, AnEndpointVariableThatIsNotUtf8MeansNoRequest)
{
    // Bytes the framework's text would overflow on (a lone lead or continuation byte before
    // ASCII), an overlong form of ASCII and a surrogate: none becomes an address.
    for (const char* value : { "http://127.0.0.1:8080/\xc0" "abc", "\x80http://127.0.0.1:8080", "http://127.0.0.1:8080\xc1\xbf",
                               "http://\xc0\xaelocalhost:1", "http://127.0.0.1:8080/\xed\xa0\x80", "\xff" })
        EXPECT_FALSE (UpdateRules::resolveEndpoint (value, "https://tollvane.example").has_value()) << value;
}

TEST (UpdateRules, RedirectsOnlyToHttpsOnTheEndpointsOwnHost)
{
    const UpdateRules::Endpoint maker { "https://tollvane.example/api/meridane/version.json", false };
    const UpdateRules::Endpoint loopback { "http://127.0.0.1:8080/api/meridane/version.json", true };

    struct Case { const UpdateRules::Endpoint& from; const char* target; bool followed; };
    const Case cases[] = {
        { maker, "https://tollvane.example/api/meridane/v2/version.json", true },
        { maker, "https://TOLLVANE.example/x", true },
        { maker, "http://tollvane.example/api/meridane/version.json", false },       // downgrade
        { maker, "https://cdn.tollvane.example/version.json", false },               // another host
        { maker, "https://evil.example/", false },
        { maker, "https://tollvane.example:8443/x", false },                         // another port
        { maker, "https://tollvane.example@evil.example/", false },                  // a user part
        { maker, "https://evil.example@tollvane.example/", false },
        { maker, "ftp://tollvane.example/x", false },
        { maker, "file:///etc/passwd", false },
        { maker, "https://tollvane.example/a b", false },
        { maker, "", false },
        { loopback, "https://127.0.0.1:8080/moved", true },
        { loopback, "http://127.0.0.1:8080/moved", false },                          // plain http, even here
        { loopback, "https://localhost:8080/moved", false },                         // another host by name
        { loopback, "https://127.0.0.1:8081/moved", false },
        { loopback, "https://127.0.0.2:8080/moved", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateRules::isAcceptedRedirect (c.target, c.from), c.followed) << c.from.url << " -> " << c.target;
}

TEST (UpdateRules, SwitchOffVariable)
{
    EXPECT_FALSE (UpdateRules::isSwitchedOff (nullptr));
    EXPECT_FALSE (UpdateRules::isSwitchedOff (""));
    EXPECT_FALSE (UpdateRules::isSwitchedOff ("0"));
    EXPECT_TRUE (UpdateRules::isSwitchedOff ("1"));
    EXPECT_TRUE (UpdateRules::isSwitchedOff ("yes"));
}
