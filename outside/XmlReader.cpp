#include "outside/XmlReader.h"

#include "outside/DocumentEncoding.h"
#include "outside/Utf8.h"
#include "outside/XmlWrittenSize.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

namespace
{
    using namespace XmlReader;
    using OutsideFiles::ReadFailure;

    bool isOneOf (const std::vector<std::string_view>& names, const char* name)
    {
        return std::find (names.begin(), names.end(), std::string_view (name)) != names.end();
    }

    // The tree under construction, the document's size as it would be written, and why the text
    // may have been refused. Handlers never let an exception into the parser (a C library): a
    // failure refuses the text instead.
    struct Builder
    {
        XML_Parser parser = nullptr;
        const Vocabulary* vocabulary = nullptr;   // none: every name is kept
        Document document;
        bool hasRoot = false;
        std::vector<Element> open;   // kept, begun and not yet ended, innermost last
        WrittenSize written;
        int depth = 0;               // elements begun and not yet ended, kept or not
        int leftOutDepth = 0;        // of those, inside an element left out
        int elements = 0;
        bool refused = false;
        ReadFailure why = ReadFailure::none;

        void refuse (ReadFailure reason)
        {
            refused = true;
            why = reason;
            XML_StopParser (parser, XML_FALSE);
        }

        // The name an element is kept under (the vocabulary's spelling), and the attribute names
        // it keeps; nothing for an element left out.
        std::optional<std::pair<std::string_view, const std::vector<std::string_view>*>> kept (const char* name) const
        {
            if (vocabulary == nullptr)
                return std::make_pair (std::string_view (name), nullptr);
            if (depth == 0)
                return std::make_pair (vocabulary->root, &vocabulary->rootAttributes);
            if (depth == 1 && vocabulary->child == name)
                return std::make_pair (vocabulary->child, &vocabulary->childAttributes);
            return std::nullopt;
        }
    };

    Builder& builderOf (void* userData) { return *static_cast<Builder*> (userData); }

    void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = builderOf (userData);
        if (b.refused)
            return;

        int numAttributes = 0;
        while (attributes[2 * numAttributes] != nullptr)
            ++numAttributes;

        // Measured whole, kept or not; refused as soon as it cannot fit any more.
        b.written.open (name, attributes);

        if (b.depth >= maxElementDepth || ++b.elements > maxElements || numAttributes > maxAttributesPerElement
            || b.written.bytes() > maxDocumentBytes - roomForAdditions)
        {
            b.refuse (ReadFailure::tooLarge);
            return;
        }

        if (b.depth == 0 && b.vocabulary != nullptr && ! OutsideBytes::equalsIgnoringAsciiCase (name, b.vocabulary->root))
        {
            b.refuse (ReadFailure::otherRoot);
            return;
        }

        const auto kept = b.leftOutDepth == 0 ? b.kept (name) : std::nullopt;
        ++b.depth;

        if (! kept.has_value())
        {
            ++b.leftOutDepth;
            b.document.namesLeftOut += 1 + (size_t) numAttributes;
            return;
        }

        try
        {
            Element element;
            element.name = kept->first;
            for (int i = 0; i < numAttributes; ++i)
            {
                if (kept->second == nullptr || isOneOf (*kept->second, attributes[2 * i]))
                    element.attributes.emplace_back (attributes[2 * i], attributes[2 * i + 1]);
                else
                    ++b.document.namesLeftOut;
            }

            b.open.push_back (std::move (element));
        }
        catch (...)
        {
            // Memory ran out (the document is within every bound by now).
            b.refuse (ReadFailure::unreadable);
        }
    }

    void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& b = builderOf (userData);
        if (b.refused || b.depth == 0)
            return;

        b.written.close();
        --b.depth;

        if (b.leftOutDepth > 0)
        {
            --b.leftOutDepth;
            return;
        }

        try
        {
            auto ended = std::move (b.open.back());
            b.open.pop_back();

            if (b.open.empty())
            {
                b.document.root = std::move (ended);
                b.hasRoot = true;
            }
            else
            {
                b.open.back().children.push_back (std::move (ended));
            }
        }
        catch (...)
        {
            // Memory ran out (the document is within every bound by now).
            b.refuse (ReadFailure::unreadable);
        }
    }

    // A processing instruction: the framework's reader loops forever on some, and no document of
    // ours holds one. (The XML declaration is not one; expat reads it itself.)
    void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        builderOf (userData).refuse (ReadFailure::declarations);
    }

    // A document type declaration: the place where entities, external files and default
    // attributes would come in. Refused at its first word, before any of it is read.
    void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        builderOf (userData).refuse (ReadFailure::declarations);
    }

    void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                    const XML_Char*, const XML_Char*, const XML_Char*)
    {
        builderOf (userData).refuse (ReadFailure::declarations);
    }

    struct ParserDeleter
    {
        void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
    };

    bool isXmlSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    std::optional<Document> refusedAs (ReadFailure why, ReadFailure* refusal)
    {
        if (refusal != nullptr)
            *refusal = why;
        return std::nullopt;
    }

    std::optional<Document> readText (const char* text, size_t numBytes, const Vocabulary* vocabulary, ReadFailure* refusal)
    {
        if (text == nullptr)
            return refusedAs (ReadFailure::notWellFormed, refusal);
        if (numBytes > maxDocumentBytes)
            return refusedAs (ReadFailure::tooLarge, refusal);
        if (! OutsideBytes::isUtf8Document ({ text, numBytes }))
            return refusedAs (ReadFailure::otherEncoding, refusal);

        const std::string_view whole (text, numBytes);

        // The framework's reader took a document whose declaration came after a blank line; so do
        // we (expat wants it first).
        if (numBytes >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
        {
            text += 3;
            numBytes -= 3;
        }
        while (numBytes > 0 && isXmlSpace (*text))
        {
            ++text;
            --numBytes;
        }

        // UTF-8 is the only encoding we write, and the only one read (checked above).
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
        if (parser == nullptr)
            return refusedAs (ReadFailure::unreadable, refusal);   // no memory for one

        Builder builder;
        builder.parser = parser.get();
        builder.vocabulary = vocabulary;
        XML_SetUserData (parser.get(), &builder);
        XML_SetElementHandler (parser.get(), startElement, endElement);
        XML_SetProcessingInstructionHandler (parser.get(), processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser.get(), startDoctype);
        XML_SetEntityDeclHandler (parser.get(), entityDeclaration);
        XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

        // One call with the whole text: expat keeps no partial token across calls then, and the
        // final flag makes a text that ends inside the document an error.
        const bool wellFormed = XML_Parse (parser.get(), text, (int) numBytes, XML_TRUE) == XML_STATUS_OK;

        if (builder.refused)
            return refusedAs (builder.why, refusal);

        if (! wellFormed && XML_GetErrorCode (parser.get()) == XML_ERROR_NO_MEMORY)
            return refusedAs (ReadFailure::unreadable, refusal);

        // Expat reports a byte that begins no character as it reports any other error; the user is
        // told which it was (the strict check is looked at only for a text that failed).
        if (! wellFormed || ! builder.hasRoot || builder.depth != 0)
            return refusedAs (OutsideBytes::isValidUtf8 (whole) ? ReadFailure::notWellFormed : ReadFailure::notUtf8, refusal);

        if (builder.written.bytes() > maxDocumentBytes - roomForAdditions)
            return refusedAs (ReadFailure::tooLarge, refusal);

        if (refusal != nullptr)
            *refusal = ReadFailure::none;

        builder.document.writtenSize = builder.written.bytes();
        return std::move (builder.document);
    }
}

namespace XmlReader
{
    std::optional<Document> read (const char* text, size_t numBytes, const Vocabulary& vocabulary, ReadFailure* refusal)
    {
        return readText (text, numBytes, &vocabulary, refusal);
    }

    std::optional<Document> readWhole (const char* text, size_t numBytes, ReadFailure* refusal)
    {
        return readText (text, numBytes, nullptr, refusal);
    }
}
