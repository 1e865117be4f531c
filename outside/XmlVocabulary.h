#pragma once

#include "outside/XmlReader.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>
#include <vector>

// The names a kind of document is made of, and the framework's element of an accepted document,
// made of those names only. Every attribute name of a framework element is an identifier in the
// framework's process-wide pool (outside/XmlReader.h): a name from outside goes there only when
// the document's own reader knows it, so what any document costs in the pool is bounded by the
// vocabulary, not by the document.
namespace XmlVocabulary
{
    // A document of two levels: a root and the one kind of element below it, each with the
    // attributes it may carry.
    struct Vocabulary
    {
        std::string_view root;                        // matched in any ASCII letter case
        std::vector<std::string_view> rootAttributes;
        std::string_view child;                       // matched exactly
        std::vector<std::string_view> childAttributes;
    };

    // The root, named as the vocabulary spells it, with those of its attributes the vocabulary
    // names, and its children of the vocabulary's kind with theirs, in the document's order;
    // everything else (other attributes, other children, anything below the children) is left
    // out. Null when the document's root is not the vocabulary's.
    std::unique_ptr<juce::XmlElement> elementOf (const XmlReader::Element& document, const Vocabulary& vocabulary);
}
