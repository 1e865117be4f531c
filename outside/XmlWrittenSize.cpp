#include "outside/XmlReader.h"

#include <string_view>

// The size of what juce::XmlElement::writeTo (juce_XmlElement.cpp) writes in its default format,
// step for step, so that a document can be measured before any of it becomes a framework object.
// The tests hold it to the framework's own writer.

namespace
{
    constexpr size_t lineWrapLength = 60;
    constexpr size_t newLineBytes = 2;   // CR LF
    constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    // The writer's short list of characters written as they are; everything else is a reference.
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

    // How an attribute value is written: named references for the four markup characters, and a
    // decimal one for every other character off the list (line ends included).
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

    // writeElementAsText: the element at its indentation, its attributes wrapped once a line has
    // passed the wrap length (under the first, after the tag's name), each child on a line of its
    // own two spaces further in.
    size_t elementSize (const XmlReader::Element& element, size_t indentation)
    {
        size_t size = indentation + 1 + element.name.size();
        const size_t attributeIndentation = indentation + characterCount (element.name) + 1;
        size_t lineLength = 0;

        for (const auto& [name, value] : element.attributes)
        {
            if (lineLength > lineWrapLength)
            {
                size += newLineBytes + attributeIndentation;
                lineLength = 0;
            }

            const size_t attribute = 1 + name.size() + 2 + escapedSize (value) + 1;   //  name="value"
            size += attribute;
            lineLength += attribute;
        }

        if (element.children.empty())
            return size + 2;   // />

        size += 1;   // >
        for (const auto& child : element.children)
            size += newLineBytes + elementSize (child, indentation + 2);

        return size + newLineBytes + indentation + 2 + element.name.size() + 1;   // </name>
    }
}

namespace XmlReader
{
    size_t writtenSize (const Element& element)
    {
        return declaration.size() + 2 * newLineBytes + elementSize (element, 0) + newLineBytes;
    }
}
