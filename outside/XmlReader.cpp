#include "outside/XmlReader.h"

#include "outside/DocumentEncoding.h"

#include <expat.h>

#include <cstring>
#include <vector>

namespace
{
    using namespace XmlReader;

    // The element under construction and why the text may have been refused. Handlers never let
    // an exception into the parser (a C library): a failure refuses the text instead.
    struct Builder
    {
        // An element begun and not yet ended, with the children it has so far. They join it when
        // it ends, each put in front of the ones after it: the framework's own way of adding a
        // child walks the whole list every time.
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        XML_Parser parser = nullptr;
        std::unique_ptr<juce::XmlElement> root;
        std::vector<OpenElement> open;   // innermost last
        int elements = 0;
        bool refused = false;

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }
    };

    Builder& builderOf (void* userData) { return *static_cast<Builder*> (userData); }

    // Expat hands over UTF-8 it has checked; only then does it become a framework string.
    juce::String stringOf (const XML_Char* text) { return juce::String::fromUTF8 (text); }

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
            auto element = std::make_unique<juce::XmlElement> (stringOf (name));
            for (int i = 0; i < numAttributes; ++i)
                element->setAttribute (juce::Identifier (stringOf (attributes[2 * i])), stringOf (attributes[2 * i + 1]));

            b.open.push_back ({ std::move (element), {} });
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

            for (auto child = ended.children.rbegin(); child != ended.children.rend(); ++child)
                ended.element->prependChildElement (child->release());

            if (b.open.empty())
                b.root = std::move (ended.element);
            else
                b.open.back().children.push_back (std::move (ended.element));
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
    std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes)
    {
        if (text == nullptr || numBytes > maxDocumentBytes || ! OutsideBytes::isUtf8Document ({ text, numBytes }))
            return {};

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
            return {};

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

        if (! wellFormed || builder.refused || builder.root == nullptr || ! builder.open.empty())
            return {};

        juce::MemoryOutputStream written;
        builder.root->writeTo (written, juce::XmlElement::TextFormat());
        if (written.getDataSize() > maxDocumentBytes - roomForAdditions)
            return {};

        return std::move (builder.root);
    }
}
