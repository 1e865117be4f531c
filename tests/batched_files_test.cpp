// The product, the test host and both test programs compile their files eight to a unit (see the
// CMake files). There the helpers each file keeps to itself (in its anonymous namespace, or
// static) share one scope with those of the other files of its unit: two helpers of one name and
// signature no longer compile, but two of one name and different parameters become overloads,
// and a call in one file could take the other file's helper where its arguments fit that one
// better, without a word from the compiler. So no two files of one program name a helper alike,
// and this test names any pair that does.

#include "BatchedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    std::string sourceTextOf (const std::string& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> sourceLinesOf (const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in (text);
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
        return lines;
    }

    // Whether the head that starts at `lines[at]` (its parameter list opened at `column`) is a
    // definition: its parameter list closes, and a body opens before a statement ends.
    bool opensABody (const std::vector<std::string>& lines, size_t at, size_t column)
    {
        int depth = 0;
        bool closed = false;
        for (size_t i = at; i < lines.size() && i < at + 12; ++i)
            for (size_t c = i == at ? column : 0; c < lines[i].size(); ++c)
            {
                const char ch = lines[i][c];
                if (! closed)
                {
                    depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
                    closed = depth == 0 && ch == ')';
                }
                else if (ch == '{')
                    return true;
                else if (ch == ';' || ch == '=' || ch == ',')
                    return false;
            }
        return false;
    }

    // The names of the functions a file defines for itself: at the top of an anonymous namespace
    // (the project's layout: "namespace", then "{" alone on the next line, members indented by
    // four) or static at file scope.
    std::set<std::string> helpersOf (const std::string& text)
    {
        static const std::regex head (R"(^(?:    |static )(?:template\s*<.*>\s*)?(?:(?:static|inline|constexpr)\s+)*)"
                                      R"(([A-Za-z_][\w:<>,\s*&]*?[\s*&]+)(\w+)\s*\()");
        static const std::set<std::string> notTypes { "return", "else", "using", "namespace", "struct", "class", "enum",
                                                      "case",   "delete", "new", "throw",   "co_return" };
        const auto lines = sourceLinesOf (text);
        std::set<std::string> names;
        bool inside = false;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const auto& line = lines[i];
            if (line == "namespace" && i + 1 < lines.size() && lines[i + 1] == "{")
            {
                inside = true;
                ++i;
                continue;
            }
            if (inside && line == "}")
                inside = false;
            const bool candidate = inside ? line.rfind ("    ", 0) == 0 && line.size() > 4 && line[4] != ' '
                                          : line.rfind ("static ", 0) == 0;
            std::smatch m;
            if (! candidate || ! std::regex_search (line, m, head))
                continue;
            std::string firstWord;
            std::istringstream (m[1].str()) >> firstWord;
            if (notTypes.count (firstWord) > 0)
                continue;
            if (opensABody (lines, i, (size_t) m.position (0) + (size_t) m.length (0) - 1))
                names.insert (m[2].str());
        }
        return names;
    }
}

TEST (BatchedFiles, NoTwoFilesOfAProgramNameTheirOwnHelpersAlike)
{
    std::map<std::string, std::map<std::string, std::vector<std::string>>> filesByHelperOfTarget;
    for (const auto& file : batchedFiles)
    {
        const auto text = sourceTextOf (std::string (MERIDANE_SOURCE_DIR) + "/" + file.path);
        ASSERT_FALSE (text.empty()) << file.path;
        for (const auto& name : helpersOf (text))
            filesByHelperOfTarget[file.target][name].push_back (file.path);
    }
    for (const auto* target : { "Meridane", "meridane_host", "meridane_tests", "meridane_host_tests" })
        ASSERT_GT (filesByHelperOfTarget[target].size(), 20u) << "the helpers of " << target << "'s files were not found";

    for (const auto& [target, filesByHelper] : filesByHelperOfTarget)
        for (const auto& [name, files] : filesByHelper)
            EXPECT_EQ (files.size(), 1u) << "\"" << name << "\" is a helper of its own in " << ::testing::PrintToString (files)
                                         << " of " << target << ": batched into one unit, a call in one file could take the other file's";
}

// The reader finds what it must: a helper in an anonymous namespace, a template, a static one, and
// over several lines; and not a declaration, a call, a variable or a member.
TEST (BatchedFiles, TheReaderFindsHelpersAndOnlyThem)
{
    const std::string text = "namespace\n{\n"
                             "    double peak (const std::vector<float>& x)\n    {\n        return helper (x);\n    }\n"
                             "    template <typename S>\n    S twice (S s) { return s + s; }\n"
                             "    std::vector<float> render (int a,\n                               int b)\n    {\n    }\n"
                             "    void declared (int);\n"
                             "    const auto table = make (1, 2);\n"
                             "    struct Fixture\n    {\n        void member (int) {}\n    };\n"
                             "}\n"
                             "static int counted (int n) { return n; }\n"
                             "TEST (Suite, Case)\n{\n    run (1);\n}\n";
    EXPECT_EQ (helpersOf (text), (std::set<std::string> { "counted", "peak", "render", "twice" }));
}
