/*
 * Times each fuzz input and checks that a document the readers accepted survives being written and
 * read again. The helpers write an element with the framework's XML writer and feed the text back
 * through the state document's two readers: once as preset text, and once wrapped in a host state
 * block. checkSavedDocumentLoadsAgain does this for the element itself, then for the state tree
 * built from it, and aborts with the written text on standard error at the first mismatch.
 */
#include "FuzzSupport.h"

#include "plugin/StateDocument.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    double threadTimeMs()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        // Seconds and nanoseconds are joined into milliseconds; for example, 2 s and 500000 ns
        // give 2000.5 ms.
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    }

    [[noreturn]] void fail (const char* what, const juce::String& text)
    {
        // The text is printed before abort, so the crash the fuzzer reports comes with the
        // document that failed.
        std::fprintf (stderr, "\nROUND TRIP FAILED: %s\n--- written ---\n%s\n", what, text.toRawUTF8());
        std::abort();
    }

    juce::String written (const juce::XmlElement& element, bool singleLine)
    {
        juce::MemoryOutputStream out;
        element.writeTo (out, singleLine ? juce::XmlElement::TextFormat().singleLine() : juce::XmlElement::TextFormat());
        return out.toString();
    }

    // As a preset file is written and read.
    std::unique_ptr<juce::XmlElement> throughPresetText (const juce::XmlElement& element, juce::String& text)
    {
        text = written (element, false);
        return StateDocument::parseXmlText (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // As the host's state block is written (the framework's copyXmlToBinary layout) and read.
    std::unique_ptr<juce::XmlElement> throughHostState (const juce::XmlElement& element, juce::String& text)
    {
        text = written (element, true);
        juce::MemoryOutputStream block;
        // The block's header is two ints: the fixed header value and then the text's byte count.
        // The text and one terminating zero byte follow, as in the framework's copyXmlToBinary
        // layout.
        block.writeInt (0x21324356);
        block.writeInt ((int) text.getNumBytesAsUTF8());
        block.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        block.writeByte (0);
        return StateDocument::parseHostState (block.getData(), (int) block.getDataSize());
    }
}

namespace FuzzSupport
{
    void timed (const char* target, const uint8_t* data, size_t size, const std::function<void()>& body)
    {
        // These statics last across the fuzzer's calls in one process, so slowest and largest are
        // maxima over the whole run.
        static double slowest = 0.0;
        static size_t largest = 0;
        // The variable is read once. When it is absent, repeats is 0: the body runs once and only
        // new records are reported. A value of 3 runs the body three times. A value of 0 or a
        // non-number is clamped to 1, which still turns on the per-input report.
        static const int repeats = [] { const char* n = std::getenv ("MERIDANE_FUZZ_REPEAT"); return n != nullptr ? std::max (1, std::atoi (n)) : 0; }();

        // It starts huge so that the first run's time always replaces it; after that it keeps the
        // least time over all runs.
        double ms = 1.0e300;
        for (int run = 0; run < std::max (1, repeats); ++run)
        {
            const auto start = threadTimeMs();
            body();
            ms = std::min (ms, threadTimeMs() - start);
        }

        if (repeats > 0)
            std::fprintf (stderr, "time: %.3f ms, %zu bytes\n", ms, size);

        if (size > largest)
        {
            largest = size;
            std::fprintf (stderr, "largest input: %zu bytes\n", size);
        }

        if (ms > slowest)
        {
            slowest = ms;
            std::fprintf (stderr, "slowest input: %.3f ms, %zu bytes\n", ms, size);
            // The file is overwritten on each new record, so only the latest slowest input is
            // kept.
            if (FILE* f = std::fopen ((std::string ("slowest-") + target).c_str(), "wb"))
            {
                std::fwrite (data, 1, size, f);
                std::fclose (f);
            }
        }
    }

    void checkSavedDocumentLoadsAgain (const juce::XmlElement& element)
    {
        juce::String text;

        // Both paths write into the same text, so a failure prints the text of the path that
        // failed.
        for (auto* through : { &throughPresetText, &throughHostState })
        {
            const auto again = through (element, text);
            if (again == nullptr)
                fail ("the written element was refused", text);
            if (! again->isEquivalentTo (&element, false))
                fail ("the written element came back different", text);
        }

        const auto tree = StateDocument::stateTreeFrom (&element);
        // When no valid tree comes of the element, only the element's round trip is checked.
        if (! tree.isValid())
            return;

        const auto treeXml = tree.createXml();
        if (treeXml == nullptr)
            fail ("the state tree made no element", {});

        // Compared as written: comparing trees compares binary properties (the framework makes
        // them of "base64:" attributes), where the framework passes an empty block's null pointer
        // to memcmp.
        const auto treeText = written (*treeXml, true);
        for (auto* through : { &throughPresetText, &throughHostState })
        {
            // The element from through is a temporary; it lives until the end of this full
            // expression, which is long enough for stateTreeFrom to read it.
            const auto again = StateDocument::stateTreeFrom (through (*treeXml, text).get());
            if (! again.isValid())
                fail ("the written state tree was refused", text);
            const auto againXml = again.createXml();
            if (againXml == nullptr || written (*againXml, true) != treeText)
                fail ("the written state tree came back different", text);
        }
    }
}
