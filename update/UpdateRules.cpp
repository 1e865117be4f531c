#include "update/UpdateRules.h"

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

            Announcement announcement { juce::String::fromUTF8 (latestText.data(), (int) latestText.size()),
                                        juce::String::fromUTF8 (urlText.data(), (int) urlText.size()) };

            if (announcement.version.isEmpty() || ! isNewerThanOwnVersion (announcement.version))
                return std::nullopt;

            // A page the plug-in would not open makes the whole answer untrustworthy.
            if (announcement.url.isNotEmpty() && ! isAcceptedLink (announcement.url, makerPagesHost))
                return std::nullopt;

            return announcement;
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

    std::optional<Endpoint> resolveEndpoint (const char* overrideValue, const juce::String& buildUpdateHost)
    {
        const auto overridden = overrideValue != nullptr && *overrideValue != 0;
        const auto address = overridden ? juce::String::fromUTF8 (overrideValue) : buildUpdateHost;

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
