#include "plugin/StateDocument.h"

#include "plugin/XmlReader.h"

#include <cmath>

namespace
{
    // The framework's tag for blocks written by copyXmlToBinary.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int binaryXmlHeaderBytes = 8;
}

namespace StateDocument
{
    std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, size_t numBytes)
    {
        return XmlReader::parse (text, numBytes);
    }

    std::unique_ptr<juce::XmlElement> parseHostState (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= binaryXmlHeaderBytes || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
            return {};

        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (storedLength <= 0)
            return {};

        const auto textLength = (size_t) juce::jmin (sizeInBytes - binaryXmlHeaderBytes, storedLength);
        return XmlReader::parse (static_cast<const char*> (data) + binaryXmlHeaderBytes, textLength);
    }

    juce::ValueTree stateTreeFrom (const juce::XmlElement* element)
    {
        if (element == nullptr || ! element->getTagName().equalsIgnoreCase (rootType))
            return {};

        auto state = juce::ValueTree::fromXml (*element);

        // The framework moves the value of any child that names a parameter into it, whatever the
        // child's tag: no tag may bring a value that is not a number (nor binary data, which the
        // framework makes of a "base64:value" attribute and reads as 0).
        for (int i = state.getNumChildren(); --i >= 0;)
        {
            const auto child = state.getChild (i);
            if (! child.hasProperty ("value"))
                continue;

            const auto& value = child.getProperty ("value");
            if (value.isBinaryData() || ! std::isfinite (static_cast<double> (value)))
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
