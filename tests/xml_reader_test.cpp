// The reader of outside XML: what it builds, what it refuses, where its bounds lie, and that
// whatever it accepts the framework's writer writes so that it reads again.
#include "outside/XmlReader.h"
#include "tests/HostileDocuments.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    std::unique_ptr<juce::XmlElement> readXml (const std::string& text)
    {
        return XmlReader::parse (text.data(), text.size());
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
    std::string writtenByTheFramework (const juce::XmlElement& element, bool singleLine)
    {
        juce::MemoryOutputStream out;
        element.writeTo (out, singleLine ? juce::XmlElement::TextFormat().singleLine() : juce::XmlElement::TextFormat());
        return out.toString().toStdString();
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
}

TEST (XmlReader, BuildsTheElementsAttributesAndChildrenInTheirOrder)
{
    const auto element = readXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "<Parameters b=\"2\" a='1 &amp; &lt;&#x41;&#66;&gt;' c=\"caf\xC3\xA9\">\r\n"
                                "  <PARAM id=\"tubeDrive\" value=\"20\"/>text<!-- note -->\r\n"
                                "  <Group><Inner x=\"&quot;\"/></Group><![CDATA[<b>]]>\r\n"
                                "</Parameters>\r\n");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Parameters");
    ASSERT_EQ (element->getNumAttributes(), 3);
    EXPECT_EQ (element->getAttributeName (0), "b");
    EXPECT_EQ (element->getAttributeName (1), "a");
    EXPECT_EQ (element->getStringAttribute ("a"), "1 & <AB>");
    EXPECT_EQ (element->getStringAttribute ("c"), juce::String (juce::CharPointer_UTF8 ("caf\xC3\xA9")));

    // Elements only: text, comments and character data are not part of our documents.
    ASSERT_EQ (element->getNumChildElements(), 2);
    EXPECT_EQ (element->getChildElement (0)->getTagName(), "PARAM");
    EXPECT_EQ (element->getChildElement (0)->getStringAttribute ("value"), "20");
    const auto* group = element->getChildElement (1);
    ASSERT_EQ (group->getNumChildElements(), 1);
    EXPECT_EQ (group->getChildElement (0)->getStringAttribute ("x"), "\"");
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
        "<!-- before -->" + body + "<!-- after -->\n\n",
        "<Parameters editorScale='110'><PARAM id='tubeDrive' value='20' /></Parameters >",
    };

    for (const auto& text : cases)
    {
        const auto element = readXml (text);
        ASSERT_NE (element, nullptr) << text;
        EXPECT_EQ (element->getIntAttribute ("editorScale"), 110) << text;
        EXPECT_EQ (element->getChildElement (0)->getDoubleAttribute ("value"), 20.0) << text;
    }
}

TEST (XmlReader, RefusesEveryHostileDocumentWhole)
{
    for (const auto& document : HostileDocuments::all())
        EXPECT_EQ (readXml (document.bytes) != nullptr, document.accepted) << document.name;

    EXPECT_EQ (XmlReader::parse (nullptr, 0), nullptr);
    EXPECT_EQ (readXml (""), nullptr);
    EXPECT_EQ (readXml (" \r\n"), nullptr);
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
    EXPECT_NE (readXml (nestedDocument (maxElementDepth)), nullptr);
    EXPECT_EQ (readXml (nestedDocument (maxElementDepth + 1)), nullptr);

    auto wideDocument = [] (int elements) { return "<r>" + HostileDocuments::repeated ("<a/>", (size_t) elements - 1) + "</r>"; };
    EXPECT_NE (readXml (wideDocument (maxElements)), nullptr);
    EXPECT_EQ (readXml (wideDocument (maxElements + 1)), nullptr);

    EXPECT_NE (readXml ("<r" + numberedAttributes (maxAttributesPerElement) + "/>"), nullptr);
    EXPECT_EQ (readXml ("<r" + numberedAttributes (maxAttributesPerElement + 1) + "/>"), nullptr);

    const std::string small = "<r/>";
    const auto padded = [&] (size_t size) { return small + std::string (size - small.size(), ' '); };
    EXPECT_NE (readXml (padded (maxDocumentBytes)), nullptr);
    EXPECT_EQ (readXml (padded (maxDocumentBytes + 1)), nullptr);

    // Within the size bound as read, but not as it would be saved again: each two-byte character
    // is written as a six-byte reference.
    auto accented = [] (size_t characters) { return "<r v=\"" + HostileDocuments::repeated ("\xC3\xA9", characters) + "\"/>"; };
    const auto fits = (maxDocumentBytes - roomForAdditions) / 6 - 10;
    const auto element = readXml (accented (fits));
    ASSERT_NE (element, nullptr);
    EXPECT_NE (readXml (writtenByTheFramework (*element, false)), nullptr);
    EXPECT_EQ (readXml (accented (fits + 20)), nullptr);
    EXPECT_LT (accented (fits + 20).size(), maxDocumentBytes);
}

TEST (XmlReader, WhatItAcceptsTheFrameworksWriterWritesSoThatItReadsAgain)
{
    std::vector<std::string> documents;
    for (const auto& document : HostileDocuments::all())
        if (document.accepted)
            documents.push_back (document.bytes);

    // Documents of random names and text from every plane XML allows.
    std::mt19937 random (9);
    for (int n = 0; n < 300; ++n)
    {
        std::string text = "<" + randomXmlName (random);
        std::vector<std::string> names;
        for (int a = (int) (random() % 6); --a >= 0;)
        {
            const auto name = randomXmlName (random);
            if (std::find (names.begin(), names.end(), name) != names.end())
                continue;
            names.push_back (name);
            text += " " + name + "=\"" + randomXmlText (random, (int) (random() % 40)) + "\"";
        }
        text += ">";
        for (int c = (int) (random() % 4); --c >= 0;)
            text += "<" + randomXmlName (random) + " v=\"" + randomXmlText (random, 10) + "\"/>" + randomXmlText (random, 5);
        const auto rootName = text.substr (1, text.find_first_of (" >") - 1);
        documents.push_back (text + "</" + rootName + ">");
    }

    for (const auto& text : documents)
    {
        const auto first = readXml (text);
        ASSERT_NE (first, nullptr) << text;

        for (bool singleLine : { false, true })
        {
            const auto again = writtenByTheFramework (*first, singleLine);
            const auto second = readXml (again);
            ASSERT_NE (second, nullptr) << again;
            EXPECT_TRUE (second->isEquivalentTo (first.get(), false)) << again;
        }
    }
}
