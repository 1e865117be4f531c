#pragma once

// The figures the project's documents state, for the tests that hold the product to them: so a
// document and the test of what it says cannot part.

#include <fstream>
#include <optional>
#include <regex>
#include <string>

// The number the pattern's first group captures in a document of the source tree (its path
// relative to the tree's root), its words joined by single spaces first: a sentence may wrap
// anywhere. None where the document or the pattern is not found.
inline std::optional<double> figureIn (const std::string& document, const std::string& pattern)
{
    std::ifstream in (std::string (MERIDANE_SOURCE_DIR) + "/" + document);
    std::string prose;
    for (std::string word; in >> word;)
        prose += word + " ";
    std::smatch m;
    if (! std::regex_search (prose, m, std::regex (pattern)))
        return std::nullopt;
    return std::stod (m[1].str());
}
