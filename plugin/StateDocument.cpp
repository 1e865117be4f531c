#include "plugin/StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Our documents nest two levels (root, PARAM); older versions wrote one more at most.
    constexpr int maxElementDepth = 16;

    // The framework's tag for blocks written by copyXmlToBinary.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    bool startsWith (const char* text, size_t numBytes, size_t at, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return at + length <= numBytes && std::memcmp (text + at, prefix, length) == 0;
    }

    // Index just past the first occurrence of the terminator at or after `from`, or npos.
    size_t skipPast (const char* text, size_t numBytes, size_t from, const char* terminator)
    {
        const auto length = std::strlen (terminator);
        for (size_t i = from; i + length <= numBytes; ++i)
            if (std::memcmp (text + i, terminator, length) == 0)
                return i + length;

        return std::string::npos;
    }

    // Scans the markup: comments, character data and processing instructions are skipped, any other
    // "<!" declaration refuses the text, and opening tags (attribute values may hold '>') count
    // the depth.
    bool markupIsShallowAndDeclaresNothing (const char* text, size_t numBytes)
    {
        int depth = 0;

        for (size_t i = 0; i < numBytes; ++i)
        {
            if (text[i] != '<')
                continue;

            size_t next = 0;

            if (startsWith (text, numBytes, i, "<!--"))
                next = skipPast (text, numBytes, i + 4, "-->");
            else if (startsWith (text, numBytes, i, "<![CDATA["))
                next = skipPast (text, numBytes, i + 9, "]]>");
            else if (startsWith (text, numBytes, i, "<!"))
                return false;
            else if (startsWith (text, numBytes, i, "<?"))
                next = skipPast (text, numBytes, i + 2, "?>");
            else if (startsWith (text, numBytes, i, "</"))
            {
                --depth;
                next = skipPast (text, numBytes, i + 2, ">");
            }
            else
            {
                char quote = 0;
                size_t end = i + 1;
                for (; end < numBytes; ++end)
                {
                    const char c = text[end];
                    if (quote != 0)
                        quote = (c == quote) ? 0 : quote;
                    else if (c == '"' || c == '\'')
                        quote = c;
                    else if (c == '>')
                        break;
                }

                if (end >= numBytes)
                    return false;

                if (text[end - 1] != '/' && ++depth > maxElementDepth)
                    return false;

                next = end + 1;
            }

            if (next == std::string::npos)
                return false;

            i = next - 1;
        }

        return true;
    }
}

namespace StateDocument
{
    bool isSafeXmlText (const char* text, size_t numBytes)
    {
        if (text == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
            return false;

        if (std::memchr (text, 0, numBytes) != nullptr)
            return false;

        return juce::CharPointer_UTF8::isValidString (text, (int) numBytes)
            && markupIsShallowAndDeclaresNothing (text, numBytes);
    }

    std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, size_t numBytes)
    {
        if (! isSafeXmlText (text, numBytes))
            return {};

        return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
    }

    std::unique_ptr<juce::XmlElement> parseHostState (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
            return {};

        // The framework reads min(stored length, bytes present) bytes of text; check exactly those.
        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (storedLength <= 0)
            return {};

        const auto textLength = (size_t) juce::jmin (sizeInBytes - 8, storedLength);
        if (! isSafeXmlText (static_cast<const char*> (data) + 8, textLength))
            return {};

        return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    }

    juce::ValueTree stateTreeFrom (const juce::XmlElement* element)
    {
        if (element == nullptr || ! element->getTagName().equalsIgnoreCase (rootType))
            return {};

        auto state = juce::ValueTree::fromXml (*element);

        for (int i = state.getNumChildren(); --i >= 0;)
        {
            const auto child = state.getChild (i);
            if (child.hasType ("PARAM") && child.hasProperty ("value")
                && ! std::isfinite (static_cast<double> (child.getProperty ("value"))))
                state.removeChild (i, nullptr);
        }

        return state;
    }

    bool readBool (const juce::ValueTree& state, const juce::Identifier& key, bool fallback)
    {
        return static_cast<bool> (state.getProperty (key, fallback));
    }

    int readInt (const juce::ValueTree& state, const juce::Identifier& key, int fallback, int low, int high)
    {
        return juce::jlimit (low, high, static_cast<int> (state.getProperty (key, fallback)));
    }
}
