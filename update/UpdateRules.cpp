#include "update/UpdateRules.h"

#include "outside/OutsideBytes.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace
{
    // An absolute address cut into its scheme (lower case), its authority (host and port, and a
    // user part when there is one) and the rest (path, query, fragment; empty or starting with
    // one of / ? #).
    struct AddressParts
    {
        juce::String scheme, authority, rest;
    };

    std::optional<AddressParts> splitAddress (const juce::String& address)
    {
        const auto separator = address.indexOf ("://");
        if (separator <= 0)
            return std::nullopt;

        AddressParts parts;
        parts.scheme = address.substring (0, separator).toLowerCase();
        const auto afterScheme = address.substring (separator + 3);
        const auto authorityEnd = afterScheme.indexOfAnyOf ("/?#");
        parts.authority = authorityEnd < 0 ? afterScheme : afterScheme.substring (0, authorityEnd);
        parts.rest = authorityEnd < 0 ? juce::String() : afterScheme.substring (authorityEnd);

        if (parts.authority.isEmpty() || ! parts.scheme.containsOnly ("abcdefghijklmnopqrstuvwxyz"))
            return std::nullopt;

        return parts;
    }

    bool isAsciiLetterOrDigit (unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    bool isHexDigit (unsigned char c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // Letters, digits, - . _ ~ : / ? # @ = + , and well-formed %-escapes; nothing a shell or the
    // browser launcher's own scripts could read as syntax, and no leading "-" (an option).
    bool isPlainAddressText (const juce::String& text)
    {
        const auto bytes = text.toStdString();
        if (bytes.empty() || bytes.front() == '-')
            return false;

        for (size_t i = 0; i < bytes.size(); ++i)
        {
            const auto c = static_cast<unsigned char> (bytes[i]);

            if (isAsciiLetterOrDigit (c) || std::string_view ("-._~:/?#@=+,").find ((char) c) != std::string_view::npos)
                continue;

            if (c == '%' && i + 2 < bytes.size()
                && isHexDigit (static_cast<unsigned char> (bytes[i + 1]))
                && isHexDigit (static_cast<unsigned char> (bytes[i + 2])))
            {
                i += 2;
                continue;
            }

            return false;
        }

        return true;
    }

    bool isLoopbackAuthority (const juce::String& authority)
    {
        const auto colon = authority.lastIndexOfChar (':');
        const auto host = colon < 0 ? authority : authority.substring (0, colon);
        const auto port = colon < 0 ? juce::String() : authority.substring (colon + 1);

        if (colon >= 0 && (port.isEmpty() || ! port.containsOnly ("0123456789")))
            return false;

        if (host.equalsIgnoreCase ("localhost"))
            return true;

        // 127.0.0.0/8, written as a dotted quad.
        juce::StringArray octets;
        octets.addTokens (host, ".", {});
        if (octets.size() != 4 || octets[0] != "127")
            return false;

        for (const auto& octet : octets)
            if (octet.isEmpty() || octet.length() > 3 || ! octet.containsOnly ("0123456789") || octet.getIntValue() > 255)
                return false;

        return true;
    }

    juce::String withoutTrailingSlash (juce::String address)
    {
        while (address.endsWithChar ('/'))
            address = address.dropLastCharacters (1);
        return address;
    }
}

namespace UpdateRules
{
    bool isNewerThanOwnVersion (const juce::String& latest)
    {
        return latest.compareNatural (ownVersion) > 0;
    }

    std::optional<Announcement> readAnswer (const std::string& body, const juce::String& makerPagesHost)
    {
        if (body.empty())
            return std::nullopt;

        try
        {
            // One document, comments not allowed; anything but an object, or a member of another
            // type than string, throws.
            const auto document = nlohmann::json::parse (body, nullptr, true, false);
            const auto latestText = document.value ("latest", std::string());
            const auto urlText = document.value ("url", std::string());

            // The parser has checked the UTF-8 already, but a "\u0000" escape still puts a NUL
            // into a string: such a version means nothing, such a link is refused below.
            const auto version = OutsideBytes::toText (latestText);
            if (! version.has_value() || version->isEmpty() || ! isNewerThanOwnVersion (*version))
                return std::nullopt;

            // A page the plug-in would not open is dropped alone: a newer version is still news,
            // and the maker's product page is where the user finds it.
            const auto url = OutsideBytes::toText (urlText);
            if (! url.has_value() || (url->isNotEmpty() && ! isAcceptedLink (*url, makerPagesHost)))
                return Announcement { *version, productPageOn (makerPagesHost) };

            return Announcement { *version, *url };
        }
        catch (...)
        {
            return std::nullopt;
        }
    }

    bool isAcceptedLink (const juce::String& url, const juce::String& makerPagesHost)
    {
        if (! isPlainAddressText (url))
            return false;

        const auto link = splitAddress (url);
        const auto maker = splitAddress (makerPagesHost);

        return link.has_value() && maker.has_value()
            && link->scheme == "https"
            && link->authority.equalsIgnoreCase (maker->authority)
            && ! link->authority.containsChar ('@');
    }

    juce::String productPageOn (const juce::String& makerPagesHost)
    {
        return withoutTrailingSlash (makerPagesHost) + "/products";
    }

    std::optional<Endpoint> resolveEndpoint (const char* overrideValue, const juce::String& buildUpdateHost)
    {
        const auto overridden = overrideValue != nullptr && *overrideValue != 0;
        const auto overrideText = overridden ? OutsideBytes::toText (overrideValue) : std::nullopt;

        if (overridden && ! overrideText.has_value())
            return std::nullopt;

        const auto address = overridden ? *overrideText : buildUpdateHost;

        if (! isPlainAddressText (address))
            return std::nullopt;

        const auto parts = splitAddress (address);
        if (! parts.has_value() || parts->authority.containsChar ('@'))
            return std::nullopt;

        const auto loopback = isLoopbackAuthority (parts->authority);

        // Plain http only to a server on this machine, and only when named by the override.
        if (! (parts->scheme == "https" || (overridden && loopback && parts->scheme == "http")))
            return std::nullopt;

        // A server alone gets the document path; a full address is taken as it is.
        const auto isServerOnly = parts->rest.isEmpty() || parts->rest == "/";
        const auto url = isServerOnly ? withoutTrailingSlash (address) + documentPath : address;

        return Endpoint { url, loopback };
    }

    bool isAcceptedRedirect (const juce::String& target, const Endpoint& endpoint)
    {
        if (! isPlainAddressText (target))
            return false;

        const auto to = splitAddress (target);
        const auto from = splitAddress (endpoint.url);

        return to.has_value() && from.has_value()
            && to->scheme == "https"
            && to->authority.equalsIgnoreCase (from->authority)
            && ! to->authority.containsChar ('@');
    }

    bool isSwitchedOff (const char* switchValue)
    {
        return switchValue != nullptr && *switchValue != 0 && std::string_view (switchValue) != "0";
    }

    juce::String buildUpdateHost()
    {
        return withoutTrailingSlash (MERIDANE_UPDATE_HOST);
    }

    juce::String buildPagesHost()
    {
        return withoutTrailingSlash (MERIDANE_PRODUCT_HOST);
    }
}
