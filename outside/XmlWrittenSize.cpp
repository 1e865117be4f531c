#include "outside/XmlWrittenSize.h"

#include <utility>

// juce::XmlElement::writeTo (juce_XmlElement.cpp) in its default format, step for step: the
// declaration and a blank line, each element at two spaces per level, its attributes wrapped once
// a line has passed 60 bytes (under the first, after the tag's name), each child on a line of its
// own, CR LF line ends, and every character off the writer's short list of plain ones written as a
// reference.

namespace
{
    constexpr size_t lineWrapLength = 60;
    constexpr size_t newLineBytes = 2;   // CR LF
    constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    bool isWrittenPlain (char32_t c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return true;

        return c < 0x80 && std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\").find ((char) c) != std::string_view::npos;
    }

    size_t decimalDigits (char32_t c)
    {
        size_t digits = 1;
        for (; c >= 10; c /= 10)
            ++digits;
        return digits;
    }

    // An attribute value as written: named references for the four markup characters, a decimal
    // one for every other character off the list (line ends included). The parser has checked the
    // UTF-8.
    size_t escapedSize (std::string_view utf8)
    {
        size_t size = 0;

        for (size_t i = 0; i < utf8.size();)
        {
            const auto lead = (unsigned char) utf8[i];
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
            for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
                c = (c << 6) | ((unsigned char) utf8[i + k] & 0x3Fu);
            i += length;

            if (isWrittenPlain (c))
                size += 1;
            else if (c == '&')
                size += 5;   // &amp;
            else if (c == '"')
                size += 6;   // &quot;
            else if (c == '<' || c == '>')
                size += 4;   // &lt; &gt;
            else
                size += 3 + decimalDigits (c);   // &#N;
        }

        return size;
    }

    size_t characterCount (std::string_view utf8)
    {
        size_t count = 0;
        for (const char byte : utf8)
            if (((unsigned char) byte & 0xC0u) != 0x80u)
                ++count;
        return count;
    }
}

namespace XmlReader
{
    size_t WrittenSize::initialBytes()
    {
        // The declaration, a blank line, and the line end after the root.
        return declaration.size() + 2 * newLineBytes + newLineBytes;
    }

    void WrittenSize::open (std::string_view name, const char* const* attributes)
    {
        // A child: its parent's start tag ends with ">" at its first one, and each starts a line.
        if (! openElements.empty())
        {
            if (! std::exchange (openElements.back().hasChildren, true))
                total += 1;
            total += newLineBytes;
        }

        const size_t indentation = 2 * openElements.size();
        const size_t attributeIndentation = indentation + characterCount (name) + 1;
        total += indentation + 1 + name.size();   // <name

        size_t lineLength = 0;
        for (size_t i = 0; attributes[i] != nullptr; i += 2)
        {
            if (lineLength > lineWrapLength)
            {
                total += newLineBytes + attributeIndentation;
                lineLength = 0;
            }

            const size_t attribute = 1 + std::string_view (attributes[i]).size() + 2 + escapedSize (attributes[i + 1]) + 1;   //  name="value"
            total += attribute;
            lineLength += attribute;
        }

        openElements.push_back ({ name.size(), false });
    }

    void WrittenSize::close()
    {
        if (openElements.empty())
            return;

        const auto ended = openElements.back();
        openElements.pop_back();

        // "/>", or the end tag on a line of its own.
        total += ended.hasChildren ? newLineBytes + 2 * openElements.size() + 2 + ended.nameBytes + 1 : 2;
    }
}
