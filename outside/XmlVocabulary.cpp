#include "outside/XmlVocabulary.h"

#include <algorithm>

namespace
{
    bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b)
    {
        auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [&] (char x, char y) { return lower (x) == lower (y); });
    }

    // The parser has checked the values' UTF-8; only then do they become framework strings.
    juce::String textOf (const std::string& utf8) { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()); }

    // The element's attributes the vocabulary names, under the vocabulary's own name (the same
    // bytes), so that the pool only ever sees those.
    void copyAttributes (const XmlReader::Element& from, juce::XmlElement& to, const std::vector<std::string_view>& known)
    {
        for (const auto& [name, value] : from.attributes)
        {
            const auto found = std::find (known.begin(), known.end(), std::string_view (name));
            if (found != known.end())
                to.setAttribute (juce::Identifier (juce::String (found->data(), found->size())), textOf (value));
        }
    }
}

namespace XmlVocabulary
{
    std::unique_ptr<juce::XmlElement> elementOf (const XmlReader::Element& document, const Vocabulary& vocabulary)
    {
        if (! equalsIgnoringAsciiCase (document.name, vocabulary.root))
            return nullptr;

        auto root = std::make_unique<juce::XmlElement> (juce::String (vocabulary.root.data(), vocabulary.root.size()));
        copyAttributes (document, *root, vocabulary.rootAttributes);

        // Built back to front: the framework's way of adding a child walks the whole list first.
        for (auto child = document.children.rbegin(); child != document.children.rend(); ++child)
        {
            if (child->name != vocabulary.child)
                continue;

            auto element = std::make_unique<juce::XmlElement> (juce::String (vocabulary.child.data(), vocabulary.child.size()));
            copyAttributes (*child, *element, vocabulary.childAttributes);
            root->prependChildElement (element.release());
        }

        return root;
    }
}
