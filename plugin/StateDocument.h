#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Reading the state document (root "Parameters", one "PARAM" child per parameter, options as root
// properties) from outside input: the host's state block and preset files. Whatever arrives, a
// document either parses into a tree that is safe to apply or is refused as a whole.
namespace StateDocument
{
    inline constexpr const char* rootType = "Parameters";

    // A document's text is parsed only when it is valid UTF-8 without zero bytes, declares no
    // document type or entities (the framework's parser would expand them, recursively and
    // without limit) and nests elements at most a few levels deep (the parser recurses per level).
    bool isSafeXmlText (const char* text, size_t numBytes);

    // The element of a text that passes isSafeXmlText, else null.
    std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, size_t numBytes);

    // The element inside a block written by juce::AudioProcessor::copyXmlToBinary, read by the same
    // framework call once its text has passed isSafeXmlText; null for anything else.
    std::unique_ptr<juce::XmlElement> parseHostState (const void* data, int sizeInBytes);

    // The tree of a state document (root tag "Parameters", in any letter case) without the
    // values that are no finite number, so that their parameters take their defaults; an invalid
    // tree for any other element or none.
    juce::ValueTree stateTreeFrom (const juce::XmlElement* element);

    // Option values as stored, converted the framework's way; integers limited to their range.
    bool readBool (const juce::ValueTree& state, const juce::Identifier& key, bool fallback);
    int readInt (const juce::ValueTree& state, const juce::Identifier& key, int fallback, int low, int high);

    // Valid ranges of the integer options.
    inline constexpr int minEditorScale = 75, maxEditorScale = 150;
    inline constexpr int minRefLevel = 0, maxRefLevel = 1;
    inline constexpr int minBounceModel = 0, maxBounceModel = 6;
}
