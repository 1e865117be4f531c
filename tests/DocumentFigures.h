#pragma once

// The figures the project's documents state, in their prose and their tables, for the tests that
// hold the product to them: so a document and the test of what it says cannot part.

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// The table of a document whose header row starts with the cell `firstHeader`: its header and
// body rows, each a list of its cells trimmed of spaces (the row of dashes left out). Empty where
// the document has no such table.
inline std::vector<std::vector<std::string>> tableIn (const std::string& document, const std::string& firstHeader)
{
    std::ifstream in (std::string (MERIDANE_SOURCE_DIR) + "/" + document);
    const auto cells = [] (const std::string& line)
    {
        std::vector<std::string> row;
        std::stringstream stream (line.substr (line.find ('|') + 1));
        for (std::string cell; std::getline (stream, cell, '|');)
        {
            const auto first = cell.find_first_not_of (" \t"), last = cell.find_last_not_of (" \t");
            row.push_back (first == std::string::npos ? std::string() : cell.substr (first, last - first + 1));
        }
        if (! row.empty() && row.back().empty())
            row.pop_back();
        return row;
    };

    std::vector<std::vector<std::string>> table;
    for (std::string line; std::getline (in, line);)
    {
        const bool isRow = line.find_first_not_of (" \t") != std::string::npos && line[line.find_first_not_of (" \t")] == '|';
        if (table.empty())
        {
            if (isRow && ! cells (line).empty() && cells (line).front() == firstHeader)
                table.push_back (cells (line));
        }
        else if (! isRow)
            break;
        else if (line.find ("---") == std::string::npos)
            table.push_back (cells (line));
    }
    return table;
}
