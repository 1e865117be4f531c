#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace XmlReader
{
    // The size of what juce::XmlElement::writeTo (juce_XmlElement.cpp) writes in its default
    // format, counted step for step as a parser meets the elements, so that a document is measured
    // before any of it is kept or becomes a framework object. The tests hold it to the framework's
    // own writer.
    class WrittenSize
    {
    public:
        // An element begins: its name and its attributes as the parser hands them over (name,
        // value, name, value, ..., then null).
        void open (std::string_view name, const char* const* attributes);

        // The innermost open element ends.
        void close();

        // The whole document's size once its root has closed; before that, of what has been met
        // so far, which the rest only adds to.
        size_t bytes() const { return total; }

    private:
        struct OpenElement
        {
            size_t nameBytes;
            bool hasChildren;
        };

        std::vector<OpenElement> openElements;
        size_t total = initialBytes();

        static size_t initialBytes();
    };
}
