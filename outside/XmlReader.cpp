#include "outside/XmlReader.h"

#include "outside/DocumentEncoding.h"

#include <expat.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace
{
    using namespace XmlReader;

    // The tree under construction and why the text may have been refused. Handlers never let an
    // exception into the parser (a C library): a failure refuses the text instead.
    struct Builder
    {
        XML_Parser parser = nullptr;
        std::optional<Element> root;
        std::vector<Element> open;   // begun and not yet ended, innermost last
        int elements = 0;
        bool refused = false;

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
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

        if ((int) b.open.size() >= maxElementDepth || ++b.elements > maxElements || numAttributes > maxAttributesPerElement)
        {
            b.refuse();
            return;
        }

        try
        {
            Element element;
            element.name = name;
            element.attributes.reserve ((size_t) numAttributes);
            for (int i = 0; i < numAttributes; ++i)
                element.attributes.emplace_back (attributes[2 * i], attributes[2 * i + 1]);

            b.open.push_back (std::move (element));
        }
        catch (...)
        {
            b.refuse();
        }
    }

    void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& b = builderOf (userData);
        if (b.refused || b.open.empty())
            return;

        try
        {
            auto ended = std::move (b.open.back());
            b.open.pop_back();

            if (b.open.empty())
                b.root = std::move (ended);
            else
                b.open.back().children.push_back (std::move (ended));
        }
        catch (...)
        {
            b.refuse();
        }
    }

    // A processing instruction: the framework's reader loops forever on some, and no document of
    // ours holds one. (The XML declaration is not one; expat reads it itself.)
    void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        builderOf (userData).refuse();
    }

    // A document type declaration: the place where entities, external files and default
    // attributes would come in. Refused at its first word, before any of it is read.
    void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        builderOf (userData).refuse();
    }

    void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                    const XML_Char*, const XML_Char*, const XML_Char*)
    {
        builderOf (userData).refuse();
    }

    struct ParserDeleter
    {
        void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
    };

    bool isXmlSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}

namespace XmlReader
{
    std::optional<Element> read (const char* text, size_t numBytes)
    {
        if (text == nullptr || numBytes > maxDocumentBytes || ! OutsideBytes::isUtf8Document ({ text, numBytes }))
            return std::nullopt;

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
            return std::nullopt;

        Builder builder;
        builder.parser = parser.get();
        XML_SetUserData (parser.get(), &builder);
        XML_SetElementHandler (parser.get(), startElement, endElement);
        XML_SetProcessingInstructionHandler (parser.get(), processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser.get(), startDoctype);
        XML_SetEntityDeclHandler (parser.get(), entityDeclaration);
        XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

        // One call with the whole text: expat keeps no partial token across calls then, and the
        // final flag makes a text that ends inside the document an error.
        const bool wellFormed = XML_Parse (parser.get(), text, (int) numBytes, XML_TRUE) == XML_STATUS_OK;

        if (! wellFormed || builder.refused || ! builder.root.has_value() || ! builder.open.empty()
            || writtenSize (*builder.root) > maxDocumentBytes - roomForAdditions)
            return std::nullopt;

        return std::move (builder.root);
    }
}
