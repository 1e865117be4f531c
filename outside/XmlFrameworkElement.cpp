#include "outside/XmlFrameworkElement.h"

namespace
{
    // The parser has checked the UTF-8; only then do names and values become framework strings.
    juce::String textOf (const std::string& utf8) { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()); }
}

namespace XmlReader
{
    std::unique_ptr<juce::XmlElement> frameworkElementOf (const Element& element)
    {
        auto made = std::make_unique<juce::XmlElement> (textOf (element.name));

        for (const auto& [name, value] : element.attributes)
            made->setAttribute (juce::Identifier (textOf (name)), textOf (value));

        // Built back to front: the framework's way of adding a child walks the whole list first.
        for (auto child = element.children.rbegin(); child != element.children.rend(); ++child)
            made->prependChildElement (frameworkElementOf (*child).release());

        return made;
    }
}
