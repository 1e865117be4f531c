#pragma once

#include "outside/FileOutcomes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads XML text that comes from outside the plug-in: the host's state, preset files, the user
// default. The framework's own reader must never see such text (it recurses once per level without
// limit, expands entities, loops on some processing instructions and reads past the end of invalid
// UTF-8), so the text goes through expat instead: a streaming parser that keeps its open elements in
// a list rather than on the stack and checks UTF-8 strictly (overlong forms, surrogates and bytes
// that begin no character are errors).
//
// What it builds is a plain tree of standard strings, nothing of the framework, and only of the
// names the document's own reader knows (its vocabulary): the framework makes every attribute name
// an identifier, which it keeps in one sorted, process-wide pool that every new name is inserted
// into (moving all the names after it) and that keeps each name for at least half a minute. A
// document of a hundred thousand distinct names, refused or not, would cost seconds there and more
// with every document after it; here it costs what parsing it costs, and nothing of it is kept.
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
    // times larger, too large to be read back. A document is only taken when it, written that way
    // whole, leaves this much room below the size bound for what the plug-in adds before saving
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

    // The names a kind of document is made of: a root and the one kind of element below it, each
    // with the attributes it may carry.
    struct Vocabulary
    {
        std::string_view root;                        // matched in any ASCII letter case
        std::vector<std::string_view> rootAttributes;
        std::string_view child;                       // matched exactly
        std::vector<std::string_view> childAttributes;
    };

    struct Document
    {
        // The root, named as the vocabulary spells it, with those of its attributes the vocabulary
        // names, and its children of the vocabulary's kind with theirs, in the document's order;
        // for readWhole, everything.
        Element root;

        // The whole document's size as the framework's writer writes it (juce::XmlElement::writeTo
        // in its default format: the declaration, two-space indentation, attributes wrapped after
        // 60 bytes of a line, CR LF line ends, every character outside its short list of plain
        // ones as a reference), counted as the text is read.
        size_t writtenSize = 0;

        // The elements (with all they hold) and attributes the vocabulary does not name.
        size_t namesLeftOut = 0;
    };

    // The document of UTF-8 text (a byte-order mark and white space before the first markup are
    // allowed), or nothing when the text is refused as a whole: not meant as UTF-8 (a UTF-16 or
    // UTF-32 byte-order mark, a NUL byte, another declared encoding), not well-formed XML, larger
    // (as read or as it would be written again) or deeper or with more elements or attributes than
    // the bounds above, with a document type declaration, an entity declaration or a processing
    // instruction (the XML declaration is none), or with another root than the vocabulary's.
    // Character data and comments are checked, then dropped: our documents hold none. refusal (if
    // given) says why a text was refused, in the user's terms, and is none for a document.
    std::optional<Document> read (const char* text, size_t numBytes, const Vocabulary& vocabulary,
                                  OutsideFiles::ReadFailure* refusal = nullptr);

    // The same, refusing the same texts (whatever their root), but keeping every name: for tests
    // and tools that look at what a document holds. Not for the product: what it keeps costs
    // memory in proportion to the document, and any name made a framework identifier is pooled.
    std::optional<Document> readWhole (const char* text, size_t numBytes, OutsideFiles::ReadFailure* refusal = nullptr);
}
