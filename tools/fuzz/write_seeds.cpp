// Writes the large hostile seeds of both fuzz targets at run time, rather than keeping megabytes
// in the repository: every document of the tests' hostile set, and the real states and presets
// of the committed seeds in every encoding mark and grown to the reader's size bound, deep, wide
// and with long names. Each document goes out as preset text and, wrapped as the framework wraps
// it, as a host state block.
//
//   meridane_fuzz_seeds <committed seeds folder> <preset_text output> <host_state output>
#include "tests/HostileDocuments.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{
    constexpr size_t maxDocumentBytes = 1 << 20;   // the reader's size bound (outside/XmlReader.h)

    std::string readBytes (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    // The text of a host state block (after its header, up to its terminating zero).
    std::string textOfBlock (const std::string& block)
    {
        return block.size() > 9 ? block.substr (8, block.size() - 9) : std::string();
    }

    // The document with `inside` added just inside its root element's end.
    std::string withInsideRoot (const std::string& document, const std::string& inside)
    {
        const auto end = document.rfind ("</");
        return end == std::string::npos ? document : document.substr (0, end) + inside + document.substr (end);
    }

    // Grown by a comment to `size` bytes.
    std::string grownTo (const std::string& document, size_t size)
    {
        const std::string open = "<!--", close = "-->";
        if (document.size() + open.size() + close.size() >= size)
            return document;
        return withInsideRoot (document, open + std::string (size - document.size() - open.size() - close.size(), 'x') + close);
    }

    void add (std::vector<HostileDocuments::Document>& documents, std::string name, std::string bytes)
    {
        documents.push_back ({ std::move (name), std::move (bytes), false });
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: meridane_fuzz_seeds <committed seeds folder> <preset_text output> <host_state output>\n";
        return 1;
    }

    const fs::path committed (argv[1]), presetOut (argv[2]), hostOut (argv[3]);
    auto documents = HostileDocuments::all();

    // The real documents, each in every encoding mark, grown to the bound and just past it.
    std::vector<std::pair<std::string, std::string>> real;
    for (const auto& entry : fs::directory_iterator (committed / "preset_text"))
        real.emplace_back (entry.path().filename().string(), readBytes (entry.path()));
    for (const auto& entry : fs::directory_iterator (committed / "host_state"))
        real.emplace_back (entry.path().filename().string(), textOfBlock (readBytes (entry.path())));

    for (const auto& [name, text] : real)
    {
        add (documents, name + " with a UTF-8 mark", "\xEF\xBB\xBF" + text);
        for (const size_t unitBytes : { (size_t) 2, (size_t) 4 })
            for (const bool bigEndian : { false, true })
                for (const bool withMark : { true, false })
                    add (documents, name + " in UTF-" + std::to_string (8 * unitBytes) + (bigEndian ? "BE" : "LE") + (withMark ? " marked" : ""),
                         HostileDocuments::reencoded (text, unitBytes, bigEndian, withMark));

        add (documents, name + " at the bound", grownTo (text, maxDocumentBytes));
        add (documents, name + " past the bound", grownTo (text, maxDocumentBytes + 1));
        add (documents, name + " in UTF-16LE near the bound", HostileDocuments::reencoded (grownTo (text, maxDocumentBytes / 2), 2, false, true));
    }

    // Long names and values, many elements and attributes, deep: at the reader's bounds and past.
    using HostileDocuments::repeated;
    using HostileDocuments::withInside;
    add (documents, "a long element name", withInside ("<" + std::string (500000, 'n') + "/>"));
    add (documents, "a long attribute name", withInside ("<Other " + std::string (500000, 'n') + "=\"1\"/>"));
    add (documents, "a long value", withInside ("<Other note=\"" + std::string (maxDocumentBytes - 80 * 1024, 'v') + "\"/>"));
    add (documents, "long names of other letters", withInside ("<Other a" + repeated ("\xC2\xAA\xC2\xB5\xC2\xBA", 50000) + "=\"1\"/>"));
    add (documents, "values in references", withInside ("<Other note=\"" + repeated ("&#x1F600;&lt;", 60000) + "\"/>"));
    for (const int elements : { 4000, 4096 })
        add (documents, std::to_string (elements) + " elements", withInside (repeated ("<a/>", (size_t) elements - 2)));
    for (const int attributes : { 256, 257 })
    {
        std::string list;
        for (int i = 0; i < attributes; ++i)
            list += " k" + std::to_string (i) + "=\"" + std::string (200, 'x') + "\"";
        add (documents, std::to_string (attributes) + " attributes", withInside (repeated ("<Other" + list + "/>", 16)));
    }
    for (const size_t levels : { (size_t) 14, (size_t) 15, (size_t) 200000 })
        add (documents, std::to_string (levels) + " levels", HostileDocuments::nested (levels, "<a>"));

    fs::create_directories (presetOut);
    fs::create_directories (hostOut);
    size_t index = 0;
    for (const auto& document : documents)
    {
        const auto file = "seed-" + std::to_string (index++);
        std::ofstream (presetOut / file, std::ios::binary) << document.bytes;
        std::ofstream (hostOut / file, std::ios::binary) << HostileDocuments::hostBlockAround (document.bytes);
    }

    std::cout << documents.size() << " seeds for each target\n";
    return 0;
}
