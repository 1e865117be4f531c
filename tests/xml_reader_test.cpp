// The reader of outside XML: what it builds, what it refuses, where its bounds lie, that it
// measures a document exactly as the framework's writer would write it, and that whatever it
// accepts the framework's writer writes so that it reads again.
#include "outside/XmlReader.h"
#include "outside/XmlFrameworkElement.h"
#include "tests/HostileDocuments.h"
#include "tests/MemoryRunsOut.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using XmlReader::Element;

    // The whole tree of a text, every name kept (the product keeps its vocabulary's only; a test
    // may pool what it likes).
    std::optional<Element> readXml (const std::string& text)
    {
        const auto document = XmlReader::readWhole (text.data(), text.size());
        return document.has_value() ? std::optional<Element> (document->root) : std::nullopt;
    }

    bool same (const Element& a, const Element& b)
    {
        return a.name == b.name && a.attributes == b.attributes && a.children.size() == b.children.size()
            && std::equal (a.children.begin(), a.children.end(), b.children.begin(), same);
    }

    std::string numberedAttributes (int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += " k" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
        return out;
    }

    // The text the framework's writer makes of an element: as a preset file, or on one line as in
    // the host's state block.
    std::string writtenByTheFramework (const Element& element, bool singleLine)
    {
        juce::MemoryOutputStream out;
        XmlReader::frameworkElementOf (element)->writeTo (out, singleLine ? juce::XmlElement::TextFormat().singleLine() : juce::XmlElement::TextFormat());
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }

    void appendAsUtf8 (std::string& out, uint32_t c)
    {
        if (c < 0x80)
            out += (char) c;
        else if (c < 0x800)
        {
            out += (char) (0xC0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xE0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3F));
            out += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            out += (char) (0xF0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3F));
            out += (char) (0x80 | ((c >> 6) & 0x3F));
            out += (char) (0x80 | (c & 0x3F));
        }
    }

    // Any character XML allows, from every plane, as itself or as a reference.
    std::string randomXmlText (std::mt19937& random, int length)
    {
        std::string out;
        for (int i = 0; i < length; ++i)
        {
            uint32_t c = 0;
            switch (random() % 5)
            {
                case 0:  c = 0x20 + random() % 0x5F; break;
                case 1:  c = 0xA0 + random() % 0x700; break;
                case 2:  c = 0x3000 + random() % (0xD7FF - 0x3000); break;
                case 3:  c = 0xE000 + random() % (0xFFFE - 0xE000); break;
                default: c = 0x10000 + random() % 0x100000; break;
            }
            if (c == '<' || c == '&' || c == '"' || random() % 4 == 0)
                out += "&#x" + juce::String::toHexString ((int) c).toStdString() + ";";
            else
                appendAsUtf8 (out, c);
        }
        return out;
    }

    // Names from letters of several scripts (what every edition of XML allows in a name).
    std::string randomXmlName (std::mt19937& random)
    {
        static const uint32_t letters[] = { 'a', 'Z', '_', 0xE9, 0xDC, 0x436, 0x3B1, 0x65E5, 0x672C, 0x30AB };
        static const uint32_t others[] = { '-', '.', '0', '9', 0xB7 };
        std::string out;
        appendAsUtf8 (out, letters[random() % std::size (letters)]);
        for (int i = (int) (random() % 8); --i >= 0;)
            appendAsUtf8 (out, random() % 3 == 0 ? others[random() % std::size (others)] : letters[random() % std::size (letters)]);
        return out;
    }

    // A random tree three levels deep, of names and text from every plane XML allows, line ends,
    // tabs and markup characters among them, with attribute lists long enough to wrap once or
    // many times, under names of one to nine characters (a wrapped line is indented by the name's
    // length in characters, not bytes), and text between the elements.
    std::string randomDocument (std::mt19937& random, int depth = 0)
    {
        const auto name = randomXmlName (random);
        std::string text = "<" + name;

        std::vector<std::string> names;
        for (int a = (int) (random() % (depth == 0 ? 41u : 13u)); --a >= 0;)
        {
            const auto attribute = randomXmlName (random);
            if (std::find (names.begin(), names.end(), attribute) != names.end())
                continue;
            names.push_back (attribute);
            const auto value = random() % 4 == 0 ? std::string ("a&amp;b&lt;&gt;&quot;'&#9;&#10;&#13;\r\n\t c")
                                                 : randomXmlText (random, (int) (random() % 30));
            text += " " + attribute + "=\"" + value + "\"";
        }

        const int children = depth < 2 ? (int) (random() % 4) : 0;
        if (children == 0)
            return text + "/>";

        text += ">";
        for (int c = 0; c < children; ++c)
            text += randomDocument (random, depth + 1) + (random() % 2 == 0 ? randomXmlText (random, 3) : std::string());
        return text + "</" + name + ">";
    }

    // The hostile documents the reader accepts, and 400 random ones.
    std::vector<std::string> acceptedDocuments (unsigned seed)
    {
        std::vector<std::string> documents;
        for (const auto& document : HostileDocuments::all())
            if (document.accepted)
                documents.push_back (document.bytes);

        std::mt19937 random (seed);
        for (int n = 0; n < 400; ++n)
            documents.push_back (randomDocument (random));
        return documents;
    }
}

TEST (XmlReader, BuildsTheElementsAttributesAndChildrenInTheirOrder)
{
    const auto element = readXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "<Parameters b=\"2\" a='1 &amp; &lt;&#x41;&#66;&gt;' c=\"caf\xC3\xA9\">\r\n"
                                "  <PARAM id=\"tubeDrive\" value=\"20\"/>text<!-- note -->\r\n"
                                "  <Group><Inner x=\"&quot;\"/></Group><![CDATA[<b>]]>\r\n"
                                "</Parameters>\r\n");
    ASSERT_TRUE (element.has_value());
    EXPECT_EQ (element->name, "Parameters");
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ (element->attributes, (Attributes { { "b", "2" }, { "a", "1 & <AB>" }, { "c", "caf\xC3\xA9" } }));

    // Elements only: text, comments and character data are not part of our documents.
    ASSERT_EQ (element->children.size(), 2u);
    EXPECT_EQ (element->children[0].name, "PARAM");
    EXPECT_EQ (element->children[0].attributes, (Attributes { { "id", "tubeDrive" }, { "value", "20" } }));
    const auto& group = element->children[1];
    ASSERT_EQ (group.children.size(), 1u);
    EXPECT_EQ (group.children[0].attributes, (Attributes { { "x", "\"" } }));
}

TEST (XmlReader, TakesWhatTheFrameworksWriterWroteAndWhatUsuallySurroundsIt)
{
    const std::string body = "<Parameters editorScale=\"110\"><PARAM id=\"tubeDrive\" value=\"20\"/></Parameters>";
    const std::string cases[] = {
        body,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + body + "\r\n",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body,
        "\r\n\t <?xml version=\"1.0\"?>" + body,                                        // a blank line before the declaration
        "<?xml version='1.0' encoding = 'utf-8' standalone='yes'?>" + body,
        "<?xml version=\"1.0\" encoding=\"utf8\"?>\n" + body,                    // as Python writes it when asked for "utf8"
        "<?xml version='1.0' encoding='UTF8'?>" + body,
        "<!-- before -->" + body + "<!-- after -->\n\n",
        "<Parameters editorScale='110'><PARAM id='tubeDrive' value='20' /></Parameters >",
    };

    for (const auto& text : cases)
    {
        const auto element = readXml (text);
        ASSERT_TRUE (element.has_value()) << text;
        EXPECT_EQ (element->attributes.at (0), std::make_pair (std::string ("editorScale"), std::string ("110"))) << text;
        EXPECT_EQ (element->children.at (0).attributes.at (1).second, "20") << text;
    }
}

TEST (XmlReader, RefusesEveryHostileDocumentWhole)
{
    for (const auto& document : HostileDocuments::all())
        EXPECT_EQ (readXml (document.bytes).has_value(), document.accepted) << document.name;

    EXPECT_FALSE (XmlReader::readWhole (nullptr, 0).has_value());
    EXPECT_FALSE (readXml ("").has_value());
    EXPECT_FALSE (readXml (" \r\n").has_value());
}

TEST (XmlReader, TheBoundsLieExactlyWhereTheySay)
{
    using namespace XmlReader;

    auto nestedDocument = [] (int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    EXPECT_TRUE (readXml (nestedDocument (maxElementDepth)).has_value());
    EXPECT_FALSE (readXml (nestedDocument (maxElementDepth + 1)).has_value());

    auto wideDocument = [] (int elements) { return "<r>" + HostileDocuments::repeated ("<a/>", (size_t) elements - 1) + "</r>"; };
    EXPECT_TRUE (readXml (wideDocument (maxElements)).has_value());
    EXPECT_FALSE (readXml (wideDocument (maxElements + 1)).has_value());

    EXPECT_TRUE (readXml ("<r" + numberedAttributes (maxAttributesPerElement) + "/>").has_value());
    EXPECT_FALSE (readXml ("<r" + numberedAttributes (maxAttributesPerElement + 1) + "/>").has_value());

    const std::string small = "<r/>";
    const auto padded = [&] (size_t size) { return small + std::string (size - small.size(), ' '); };
    EXPECT_TRUE (readXml (padded (maxDocumentBytes)).has_value());
    EXPECT_FALSE (readXml (padded (maxDocumentBytes + 1)).has_value());

    // Within the size bound as read, but not as it would be saved again: each two-byte character
    // is written as a six-byte reference. The bound holds to the character.
    auto accented = [] (size_t characters) { return "<r v=\"" + HostileDocuments::repeated ("\xC3\xA9", characters) + "\"/>"; };
    const size_t limit = maxDocumentBytes - roomForAdditions;
    const size_t overhead = writtenByTheFramework (*readXml (accented (0)), false).size();
    const size_t fits = (limit - overhead) / 6;

    const auto element = readXml (accented (fits));
    ASSERT_TRUE (element.has_value());
    const auto again = writtenByTheFramework (*element, false);
    EXPECT_EQ (again.size(), overhead + 6 * fits);
    EXPECT_TRUE (readXml (again).has_value());
    EXPECT_FALSE (readXml (accented (fits + 1)).has_value());
    EXPECT_LT (accented (fits + 1).size(), maxDocumentBytes);
}

// A reader that runs out of memory has not found the document too large: it says it could not
// read it, however it is run (alone, after other tests, repeated).
TEST (XmlReader, MemoryThatRunsOutIsAFailedReadNotASize)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit means nothing under AddressSanitizer";
#else
    using OutsideFiles::ReadFailure;
    std::string text = "<r>";
    for (int i = 0; i < 3000; ++i)
        text += "<a v=\"" + std::string (250, (char) ('a' + i % 26)) + "\"/>";
    text += "</r>";
    ReadFailure unlimited = ReadFailure::tooLarge;
    ASSERT_TRUE (XmlReader::readWhole (text.data(), text.size(), &unlimited).has_value());
    ASSERT_EQ (unlimited, ReadFailure::none);

    const auto failure = memorytest::answerWithMemoryRunOut ([&text]
    {
        ReadFailure outcome = ReadFailure::none;
        XmlReader::readWhole (text.data(), text.size(), &outcome);
        return (int) outcome;
    });
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ ((ReadFailure) *failure, ReadFailure::unreadable);
#endif
}

TEST (XmlReader, MeasuresADocumentExactlyAsTheFrameworksWriterWritesIt)
{
    for (const auto& text : acceptedDocuments (17))
    {
        const auto document = XmlReader::readWhole (text.data(), text.size());
        ASSERT_TRUE (document.has_value()) << text;
        const auto written = writtenByTheFramework (document->root, false);
        EXPECT_EQ (document->writtenSize, written.size()) << written;
    }
}

TEST (XmlReader, WhatItAcceptsTheFrameworksWriterWritesSoThatItReadsAgain)
{
    for (const auto& text : acceptedDocuments (9))
    {
        const auto first = readXml (text);
        ASSERT_TRUE (first.has_value()) << text;

        for (bool singleLine : { false, true })
        {
            const auto again = writtenByTheFramework (*first, singleLine);
            const auto second = readXml (again);
            ASSERT_TRUE (second.has_value()) << again;
            EXPECT_TRUE (same (*second, *first)) << again;
        }
    }
}

TEST (XmlReader, KeepsTheVocabularysNamesOnlyAndCountsTheRest)
{
    const XmlReader::Vocabulary vocabulary { "Doc", { "kept", "alsoKept" }, "Item", { "id", "value" } };
    const std::string text = "<dOC other=\"1\" alsoKept=\"b\" kept=\"a &amp; \xC3\xA9\" kept2=\"x\">"
                             "<Item id=\"1\" value=\"2\" extra=\"3\"><Item id=\"inner\"/></Item>"
                             "<item id=\"lower case\"/><Other id=\"4\"><Item/></Other>"
                             "<Item value=\"5\"/></dOC>";

    const auto document = XmlReader::read (text.data(), text.size(), vocabulary);
    ASSERT_TRUE (document.has_value());

    // Left out, each element with its attributes: two attributes of the root, one of the first
    // item, the item inside it (2), the lower-case item (2), the other element with what it holds
    // (3).
    EXPECT_EQ (document->namesLeftOut, 2u + 1u + 2u + 2u + 3u);
    EXPECT_EQ (document->writtenSize, XmlReader::readWhole (text.data(), text.size())->writtenSize) << "measured whole";

    // The root in the vocabulary's spelling, the attributes in the document's order.
    const auto element = XmlReader::frameworkElementOf (document->root);
    EXPECT_EQ (element->getTagName(), "Doc");
    ASSERT_EQ (element->getNumAttributes(), 2);
    EXPECT_EQ (element->getAttributeName (0), "alsoKept");
    EXPECT_EQ (element->getAttributeName (1), "kept");
    EXPECT_EQ (element->getStringAttribute ("kept"), juce::String::fromUTF8 ("a & \xC3\xA9"));

    // Children of the vocabulary's kind only, exactly so named, without anything below them.
    ASSERT_EQ (element->getNumChildElements(), 2);
    const auto* first = element->getChildElement (0);
    EXPECT_EQ (first->getTagName(), "Item");
    ASSERT_EQ (first->getNumAttributes(), 2);
    EXPECT_EQ (first->getStringAttribute ("id"), "1");
    EXPECT_EQ (first->getStringAttribute ("value"), "2");
    EXPECT_EQ (first->getNumChildElements(), 0);
    EXPECT_EQ (element->getChildElement (1)->getStringAttribute ("value"), "5");
    EXPECT_FALSE (element->getChildElement (1)->hasAttribute ("id"));

    // Another root is another kind of document.
    for (const std::string other : { "<Other kept=\"1\"/>", "<Docs/>" })
    {
        EXPECT_FALSE (XmlReader::read (other.data(), other.size(), vocabulary).has_value()) << other;
        EXPECT_TRUE (XmlReader::readWhole (other.data(), other.size()).has_value()) << other;
    }
}
