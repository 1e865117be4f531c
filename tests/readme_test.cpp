// The README and the pages under docs/ describe what exists: every folder they name is there,
// every page they link to, and the README's short account of control moves gives the worst of the
// figures the page on control moves states in full.

#include "tests/ControlMoveCases.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace
{
    std::string readText (const std::filesystem::path& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::filesystem::path> documentsOfTheTree()
    {
        const std::filesystem::path root (MERIDANE_SOURCE_DIR);
        std::vector<std::filesystem::path> documents { root / "README.md" };
        for (const auto& entry : std::filesystem::directory_iterator (root / "docs"))
            if (entry.path().extension() == ".md")
                documents.push_back (entry.path());
        std::sort (documents.begin(), documents.end());
        return documents;
    }
}

TEST (Readme, EveryFolderItAndItsPagesNameExists)
{
    const std::filesystem::path root (MERIDANE_SOURCE_DIR);
    const auto documents = documentsOfTheTree();
    ASSERT_GT (documents.size(), 1u) << "no page under docs/";

    // Folders are written as `name/` (a path of the tree, trailing slash); the build trees are
    // made by the scripts the documents name.
    const std::regex folder ("`([A-Za-z0-9_.][A-Za-z0-9_./-]*)/`");
    for (const auto& document : documents)
    {
        SCOPED_TRACE (document.filename().string());
        const auto text = readText (document);
        ASSERT_FALSE (text.empty());

        int named = 0;
        for (std::sregex_iterator it (text.begin(), text.end(), folder), end; it != end; ++it)
        {
            const auto name = (*it)[1].str();
            if (name.rfind ("build", 0) == 0)
                continue;
            ++named;
            EXPECT_TRUE (std::filesystem::is_directory (root / name)) << name << "/ is named but does not exist";
        }
        if (document.filename() == "README.md")
        {
            EXPECT_GT (named, 5) << "the README's layout names the folders";
        }
    }
}

TEST (Readme, EveryPageItAndItsPagesLinkToExists)
{
    // Links within the tree are relative to the document that holds them; a web address or an
    // anchor of the same page is not a file.
    const std::regex link (R"(\]\(([^)#\s]+)(#[^)]*)?\))");
    for (const auto& document : documentsOfTheTree())
    {
        SCOPED_TRACE (document.filename().string());
        const auto text = readText (document);
        for (std::sregex_iterator it (text.begin(), text.end(), link), end; it != end; ++it)
        {
            const auto target = (*it)[1].str();
            if (target.find ("://") != std::string::npos || target.rfind ("mailto:", 0) == 0)
                continue;
            EXPECT_TRUE (std::filesystem::exists (document.parent_path() / target)) << target << " is linked to but does not exist";
        }
    }
}

//==================================================================================================
// The README's short account of control moves gives the worst of the page's figures, so that the
// front page can never promise less than the page measures, nor more.
namespace
{
    // The largest number in the given columns of a table's rows (all rows where `rowsStartingWith`
    // is empty, else those whose first cells are it).
    double largestIn (const std::vector<std::vector<std::string>>& table, const std::vector<std::string>& columns,
                      const std::vector<std::string>& rowsStartingWith = {}, const std::vector<std::string>& leavingOut = {})
    {
        double largest = -1.0;
        for (size_t r = 1; r < table.size(); ++r)
        {
            const auto& row = table[r];
            bool chosen = row.size() >= rowsStartingWith.size() && std::equal (rowsStartingWith.begin(), rowsStartingWith.end(), row.begin());
            for (const auto& word : leavingOut)
                chosen = chosen && row.front().find (word) == std::string::npos;
            if (! chosen)
                continue;
            for (const auto& column : columns)
                if (const auto cell = controlcases::tableCell ({ table.front(), row }, {}, column))
                    largest = std::max (largest, *cell);
        }
        return largest;
    }
}

TEST (Readme, ItsControlMoveFiguresAreTheWorstOfThePages)
{
    using controlcases::page;
    const auto ramps = tableIn (page, "Move");
    const auto falls = tableIn (page, "Fall");
    ASSERT_FALSE (ramps.empty() || falls.empty()) << page << " lacks its tables of ramps and falls";
    std::vector<std::string> tones (falls.front().begin() + 2, falls.front().end() - 1);
    ASSERT_FALSE (tones.empty());

    const double silentWithin = figureIn (page, R"(within ([0-9]+) samples of the switch)").value_or (-1.0);

    struct Figure
    {
        const char* pattern;   // in the README
        double worst;          // of the page
    };
    const Figure figures[] = {
        { R"(a ramp passes the louder of its two settings by up to ([0-9.]+) dB)", largestIn (ramps, { "20 to 100 Hz", "100 Hz to 10 kHz" }) },
        { R"(by at most ([0-9.]+) dB with the high-pass bypassed)",
          largestIn (ramps, { "HPF bypassed" }, {}, { "bloom", "hysteresis" }) },
        { R"(After a 12 dB fall, by up to ([0-9.]+) dB)", largestIn (falls, tones, { "12 dB", "at most 2.5 and 0" }) },
        { R"(and ([0-9.]+) dB with them turned up; after a 48)", largestIn (falls, tones, { "12 dB", "any" }) },
        { R"(after a 48 dB fall, by up to ([0-9.]+) and)", largestIn (falls, tones, { "48 dB", "at most 2.5 and 0" }) },
        { R"(after a 48 dB fall, by up to [0-9.]+ and ([0-9.]+) dB)", largestIn (falls, tones, { "48 dB", "any" }) },
        { R"(for up to ([0-9]+) ms)", largestIn (falls, { "Above 1 dB" }) },
        { R"(falls silent within ([0-9]+) samples)", silentWithin },
        { R"(plays out within ([0-9]+) samples)", silentWithin },
    };
    for (const auto& f : figures)
    {
        SCOPED_TRACE (f.pattern);
        const auto stated = figureIn ("README.md", f.pattern);
        ASSERT_TRUE (stated.has_value()) << "the README no longer says this";
        EXPECT_GT (f.worst, 0.0) << page << " gives no figure for it";
        EXPECT_EQ (*stated, f.worst);
    }
}
