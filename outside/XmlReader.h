#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reads XML text that comes from outside the plug-in: the host's state, preset files, the user
// default. The framework's own reader must never see such text (it recurses once per level without
// limit, expands entities, loops on some processing instructions and reads past the end of invalid
// UTF-8), so the text goes through expat instead: a streaming parser that keeps its open elements in
// a list rather than on the stack and checks UTF-8 strictly (overlong forms, surrogates and bytes
// that begin no character are errors).
//
// What it builds is a plain tree of standard strings, nothing of the framework: the framework makes
// every attribute name an identifier, which it keeps in one sorted, process-wide pool that every new
// name is inserted into (moving all the names after it) and that keeps each name for at least half
// a minute. A document of a hundred thousand distinct names, refused or not, would cost seconds
// there and more with every document after it. Only once a document is accepted do the names of its
// own vocabulary become framework objects (outside/XmlVocabulary.h).
namespace XmlReader
{
    // Larger texts are not documents of ours and are not read at all.
    inline constexpr size_t maxDocumentBytes = 1 << 20;

    // Our documents nest two levels (root, PARAM) and hold a few dozen elements of a few dozen
    // attributes; older versions wrote no more. The bounds keep a hostile document from building a
    // tree the framework then handles in quadratic time (its element and attribute lists are
    // searched from the start on every addition, also when the state is saved again later).
    inline constexpr int maxElementDepth = 16;
    inline constexpr int maxElements = 4096;
    inline constexpr int maxAttributesPerElement = 256;

    // A document is saved again by the framework's writer, which spells every character beyond
    // ASCII as a reference, indents and wraps: a text within the size bound can come out several
    // times larger, too large to be read back. A document is only taken when its element, written
    // that way, leaves this much room below the size bound for what the plug-in adds before saving
    // (options and entries, a few kilobytes).
    inline constexpr size_t roomForAdditions = 64 * 1024;

    // An element as the text gives it: names and values in the UTF-8 the parser has checked,
    // references resolved, attributes and children in their order.
    struct Element
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<Element> children;
    };

    // The document element of UTF-8 text (a byte-order mark and white space before the first
    // markup are allowed), or nothing when the text is refused as a whole: not meant as UTF-8 (a
    // UTF-16 or UTF-32 byte-order mark, a NUL byte, another declared encoding), not well-formed
    // XML, larger (as read or as it would be written again) or deeper or with more elements or
    // attributes than the bounds above, or with a document type declaration, an entity
    // declaration or a processing instruction (the XML declaration is none).
    // Character data and comments are checked, then dropped: our documents hold none.
    std::optional<Element> read (const char* text, size_t numBytes);

    // The number of bytes the framework's writer makes of the element as a document
    // (juce::XmlElement::writeTo in its default format: the declaration, two-space indentation,
    // attributes wrapped after 60 bytes of a line, CR LF line ends, every character outside its
    // short list of plain ones written as a reference), counted without making the element or
    // the text. (outside/XmlWrittenSize.cpp)
    size_t writtenSize (const Element& element);
}
