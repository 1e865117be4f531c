// The product, the test host and both test programs compile their files eight to a unit (see the
// CMake files). There the names each file brings into its own scope share one scope with those of
// the other files of its unit, from where they stand to the unit's end: the helpers a file keeps
// to itself (in its anonymous namespace, or static), and the names a using-directive or a
// using-declaration brings in (at file scope, or at the top of the anonymous namespace, which all
// the unit's files share). Two helpers of one name and signature no longer compile, but two of one
// name and different parameters become overloads, and a call in one file could take another
// file's function where its arguments fit that one better, without a word from the compiler. So
// no two files of one program name a helper alike, and no file keeps a helper of a name that a
// file before it in its program brings in; this test names any pair that does.
//
// Each program's files are read from the units CMake wrote for it, in their order, as the compiler
// takes them: the program's own list of sources would miss the files it takes from a library it
// links (a library's interface sources, batched with the program's own), and name files that are
// kept out of the units. A file is held against every file before it in its program, not only
// those of its unit today: a file added or taken away moves the bounds of every unit after it.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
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

    enum class Head
    {
        neither,
        declaration,
        definition
    };

    // What the head that starts at `lines[at]` (its parameter list opened at `column`) is: a
    // definition when a body opens after its parameter list closes, a declaration when a statement
    // ends there instead.
    Head headEndingAt (const std::vector<std::string>& lines, size_t at, size_t column)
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
                    return Head::definition;
                else if (ch == ';')
                    return Head::declaration;
                else if (ch == '=' || ch == ',')
                    return Head::neither;
            }
        return Head::neither;
    }

    struct FileScope
    {
        std::set<std::string> helpers;         // defined in its anonymous namespace, or static
        std::set<std::string> namespacesUsed;  // using namespace X;
        std::map<std::string, std::string> namesUsed; // using X::name; by the name
        std::map<std::string, std::set<std::string>> functionsOfNamespaces; // declared or defined in namespace X { }
    };

    // What a file brings into its unit's scope, and the functions of the named namespaces it opens,
    // as the project lays them out: "namespace" or "namespace X", then "{" alone on the next line,
    // members indented by four; a static helper or a using at file scope starts its line.
    FileScope scopeOf (const std::string& text)
    {
        static const std::regex head (R"(^(?:    |static )(?:template\s*<.*>\s*)?(?:(?:static|inline|constexpr)\s+)*)"
                                      R"(([A-Za-z_][\w:<>,\s*&]*?[\s*&]+)(\w+)\s*\()");
        static const std::regex usingDirective (R"(^(?:    )?using namespace ([\w:]+)\s*;)");
        static const std::regex usingDeclaration (R"(^(?:    )?using ((?:\w+::)+(\w+))\s*;)");
        static const std::regex namespaceHead (R"(^namespace(?: (\w+))?$)");
        static const std::set<std::string> notTypes { "return", "else", "using", "namespace", "struct", "class", "enum",
                                                      "case",   "delete", "new", "throw",   "co_return" };
        const auto lines = sourceLinesOf (text);
        FileScope scope;
        std::optional<std::string> block; // the namespace the line is at the top of; "" the anonymous one
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const auto& line = lines[i];
            std::smatch m;
            if (std::regex_match (line, m, namespaceHead) && i + 1 < lines.size() && lines[i + 1] == "{")
            {
                block = m[1].str();
                ++i;
                continue;
            }
            if (block && line == "}")
                block.reset();
            const bool anonymous = block && block->empty();
            const bool inUnitScope = line.rfind ("using ", 0) == 0 || (anonymous && line.rfind ("    using ", 0) == 0);
            if (inUnitScope && std::regex_search (line, m, usingDirective))
                scope.namespacesUsed.insert (m[1].str());
            else if (inUnitScope && std::regex_search (line, m, usingDeclaration))
                scope.namesUsed[m[2].str()] = m[1].str();

            const bool candidate = block ? line.rfind ("    ", 0) == 0 && line.size() > 4 && line[4] != ' '
                                         : line.rfind ("static ", 0) == 0;
            if (! candidate || ! std::regex_search (line, m, head))
                continue;
            std::string firstWord;
            std::istringstream (m[1].str()) >> firstWord;
            if (notTypes.count (firstWord) > 0)
                continue;
            const auto ending = headEndingAt (lines, i, (size_t) m.position (0) + (size_t) m.length (0) - 1);
            if ((! block || anonymous) && ending == Head::definition)
                scope.helpers.insert (m[2].str());
            else if (block && ! anonymous && ending != Head::neither)
                scope.functionsOfNamespaces[*block].insert (m[2].str());
        }
        return scope;
    }

    // A source tree as the test reads it: the text of a file by its path, and the files of a folder.
    struct SourceTree
    {
        std::function<std::string (const std::string&)> textOf;
        std::function<std::set<std::string> (const std::string&)> filesIn;
    };

    bool isUnder (const std::string& path, const std::string& folder) { return path.rfind (folder + "/", 0) == 0; }

    // The files each program compiles in units, in the order its units take them: the units CMake
    // wrote, as the compilation database names them (a unit left on disk by an earlier
    // configuration is not named), less the files outside the source folder or written into the
    // build folder (the framework's).
    std::map<std::string, std::vector<std::string>> batchedFilesOf (const SourceTree& tree, const std::string& compileCommands,
                                                                     const std::string& sourceDir, const std::string& binaryDir)
    {
        static const std::regex unitFile (R"(/CMakeFiles/([^/]+)\.dir/Unity/unity_([0-9]+)_cxx\.cxx$)");
        static const std::regex included (R"re(^#include "(.+)"\s*$)re");
        std::map<std::string, std::map<int, std::string>> unitsOfPrograms;
        for (const auto& entry : nlohmann::json::parse (compileCommands))
        {
            const auto file = entry.at ("file").get<std::string>();
            std::smatch m;
            if (std::regex_search (file, m, unitFile))
                unitsOfPrograms[m[1].str()][std::stoi (m[2].str())] = file;
        }
        std::map<std::string, std::vector<std::string>> files;
        for (const auto& [program, units] : unitsOfPrograms)
            for (const auto& [index, unit] : units)
                for (const auto& line : sourceLinesOf (tree.textOf (unit)))
                {
                    std::smatch m;
                    if (std::regex_match (line, m, included) && isUnder (m[1].str(), sourceDir) && ! isUnder (m[1].str(), binaryDir))
                        files[program].push_back (m[1].str());
                }
        return files;
    }

    // A name that reaches a file's helper from another file of its program.
    struct SharedName
    {
        std::string name;
        std::string helperIn; // the file that keeps a helper of that name to itself
        std::string alsoIn;   // the file before it that brings the name in
        std::string through;  // how: "its own helper", "using namespace X" or "using X::name"

        bool operator== (const SharedName& other) const
        {
            return std::tie (name, helperIn, alsoIn, through) == std::tie (other.name, other.helperIn, other.alsoIn, other.through);
        }
    };

    void PrintTo (const SharedName& s, std::ostream* out)
    {
        *out << "\"" << s.name << "\", a helper of its own in " << s.helperIn << ", and " << s.alsoIn << " before it ("
             << s.through << ")";
    }

    struct Program
    {
        std::vector<std::string> files; // from the source folder, in their units' order
        std::vector<FileScope> scopes;
        std::vector<SharedName> shared;
    };

    // Every program's batched files, what they bring into their units' scope, and the names that
    // reach another file's helper. A namespace's functions are read from every file of the folders
    // that hold batched files; a namespace that only the framework opens is not read.
    std::map<std::string, Program> programsOf (const SourceTree& tree, const std::string& compileCommands, const std::string& sourceDir,
                                               const std::string& binaryDir)
    {
        std::map<std::string, Program> programs;
        std::set<std::string> folders;
        for (const auto& [name, paths] : batchedFilesOf (tree, compileCommands, sourceDir, binaryDir))
            for (const auto& path : paths)
            {
                programs[name].files.push_back (path.substr (sourceDir.size() + 1));
                programs[name].scopes.push_back (scopeOf (tree.textOf (path)));
                folders.insert (std::filesystem::path (path).parent_path().string());
            }

        std::map<std::string, std::set<std::string>> functionsOfNamespaces;
        for (const auto& folder : folders)
            for (const auto& path : tree.filesIn (folder))
                for (const auto& [space, functions] : scopeOf (tree.textOf (path)).functionsOfNamespaces)
                    functionsOfNamespaces[space].insert (functions.begin(), functions.end());

        for (auto& entry : programs)
        {
            auto& program = entry.second;
            for (size_t j = 0; j < program.files.size(); ++j)
                for (const auto& helper : program.scopes[j].helpers)
                    for (size_t i = 0; i < j; ++i)
                    {
                        const auto& before = program.scopes[i];
                        const auto share = [&] (const std::string& through)
                        { program.shared.push_back ({ helper, program.files[j], program.files[i], through }); };
                        if (before.helpers.count (helper) > 0)
                            share ("its own helper");
                        for (const auto& space : before.namespacesUsed)
                            if (functionsOfNamespaces[space].count (helper) > 0)
                                share ("using namespace " + space);
                        if (const auto used = before.namesUsed.find (helper); used != before.namesUsed.end())
                            share ("using " + used->second);
                    }
        }
        return programs;
    }
}

TEST (BatchedFiles, NoFileOfAProgramKeepsAHelperOfANameAnotherFileBringsIn)
{
    const std::string sourceDir = MERIDANE_SOURCE_DIR;
    const std::string binaryDir = MERIDANE_BINARY_DIR;
    const auto compileCommands = sourceTextOf (binaryDir + "/compile_commands.json");
    ASSERT_FALSE (compileCommands.empty()) << "no compilation database in " << binaryDir;
    const SourceTree tree { sourceTextOf,
                            [] (const std::string& folder)
                            {
                                std::set<std::string> files;
                                for (const auto& entry : std::filesystem::directory_iterator (folder))
                                    if (entry.path().extension() == ".h" || entry.path().extension() == ".cpp")
                                        files.insert (entry.path().string());
                                return files;
                            } };
    const auto programs = programsOf (tree, compileCommands, sourceDir, binaryDir);

    for (const auto* name : { "Meridane", "meridane_host", "meridane_tests", "meridane_host_tests" })
    {
        ASSERT_EQ (programs.count (name), 1u) << "the units of " << name << " were not found";
        std::set<std::string> helpers;
        for (const auto& scope : programs.at (name).scopes)
            helpers.insert (scope.helpers.begin(), scope.helpers.end());
        ASSERT_GT (helpers.size(), 20u) << "the helpers of " << name << "'s files were not found";
    }
    // One failure for each helper and way, naming every file before it that brings the name in.
    std::map<std::tuple<std::string, std::string, std::string, std::string>, std::vector<std::string>> filesBefore;
    for (const auto& [name, program] : programs)
        for (const auto& shared : program.shared)
            filesBefore[{ name, shared.helperIn, shared.name, shared.through }].push_back (shared.alsoIn);
    for (const auto& [where, files] : filesBefore)
    {
        const auto& [program, helperIn, name, through] = where;
        ADD_FAILURE() << "\"" << name << "\", a helper of its own in " << helperIn << " of " << program << ", is also brought in by "
                      << ::testing::PrintToString (files) << " before it (" << through
                      << "): batched into one unit, a call in " << helperIn << " could take the other function";
    }
}

// The reader finds what it must: a helper in an anonymous namespace, a template, a static one, and
// over several lines; and not a declaration, a call, a variable or a member. It finds what a using
// brings in at file scope or at the top of the anonymous namespace, and not within a function, and
// the functions a named namespace declares or defines.
TEST (BatchedFiles, TheReaderFindsHelpersUsingsAndNamespaceFunctions)
{
    const std::string text = "using namespace audiotest;\n"
                             "using stagetest::rms;\n"
                             "namespace\n{\n"
                             "    using namespace filmtest;\n"
                             "    double peak (const std::vector<float>& x)\n    {\n        return helper (x);\n    }\n"
                             "    template <typename S>\n    S twice (S s) { return s + s; }\n"
                             "    std::vector<float> render (int a,\n                               int b)\n    {\n    }\n"
                             "    void declared (int);\n"
                             "    const auto table = make (1, 2);\n"
                             "    struct Fixture\n    {\n        using Base::Base;\n        void member (int) {}\n    };\n"
                             "}\n"
                             "namespace signals\n{\n"
                             "    double level (const std::vector<float>& x);\n"
                             "    inline double gain (double db)\n    {\n        return db;\n    }\n"
                             "    struct Meter\n    {\n        double read (int) const;\n    };\n"
                             "}\n"
                             "static int counted (int n) { return n; }\n"
                             "TEST (Suite, Case)\n{\n    using namespace banktest;\n    using leveltest::scaled;\n    run (1);\n}\n";
    const auto scope = scopeOf (text);
    EXPECT_EQ (scope.helpers, (std::set<std::string> { "counted", "peak", "render", "twice" }));
    EXPECT_EQ (scope.namespacesUsed, (std::set<std::string> { "audiotest", "filmtest" }));
    EXPECT_EQ (scope.namesUsed, (std::map<std::string, std::string> { { "rms", "stagetest::rms" } }));
    EXPECT_EQ (scope.functionsOfNamespaces, (std::map<std::string, std::set<std::string>> { { "signals", { "gain", "level" } } }));
}

// Each way a name reaches another file's helper, in small trees of units as CMake writes them.
TEST (BatchedFiles, NamesEachWayANameReachesAnotherFilesHelper)
{
    struct Unit
    {
        std::string program;
        int index;
        std::vector<std::string> files; // from the source folder, or absolute
    };
    struct Case
    {
        const char* what;
        std::vector<Unit> units;
        std::map<std::string, std::string> sources; // from the source folder
        std::vector<SharedName> expected;
        std::vector<Unit> leftOnDisk {}; // units an earlier configuration wrote, which the database does not name
    };
    const std::string helperPeak = "namespace\n{\n    double peak (int n)\n    {\n        return n;\n    }\n}\n";
    const std::string helperSine = "namespace\n{\n    float sine (float x, int n)\n    {\n        return x * n;\n    }\n}\n";
    const std::string signals = "#pragma once\nnamespace signals\n{\n    std::vector<double> sine (int length, double frequency);\n}\n";
    const std::vector<Case> cases {
        { "two files keep a helper of one name",
          { { "tests", 0, { "tests/a_test.cpp", "tests/b_test.cpp" } } },
          { { "tests/a_test.cpp", helperPeak }, { "tests/b_test.cpp", helperPeak } },
          { { "peak", "tests/b_test.cpp", "tests/a_test.cpp", "its own helper" } } },
        { "a using-directive at file scope brings in a namespace's function of the name of a later file's helper",
          { { "tests", 0, { "tests/a_test.cpp", "tests/b_test.cpp" } } },
          { { "tests/Signals.h", signals }, { "tests/a_test.cpp", "using namespace signals;\n" }, { "tests/b_test.cpp", helperSine } },
          { { "sine", "tests/b_test.cpp", "tests/a_test.cpp", "using namespace signals" } } },
        { "the using-directive at the top of the anonymous namespace, which the rest of the unit shares",
          { { "tests", 0, { "tests/a_test.cpp", "tests/b_test.cpp" } } },
          { { "tests/Signals.h", signals }, { "tests/a_test.cpp", "namespace\n{\n    using namespace signals;\n}\n" }, { "tests/b_test.cpp", helperSine } },
          { { "sine", "tests/b_test.cpp", "tests/a_test.cpp", "using namespace signals" } } },
        { "a using-declaration at file scope",
          { { "tests", 0, { "tests/a_test.cpp", "tests/b_test.cpp" } } },
          { { "tests/Signals.h", signals }, { "tests/a_test.cpp", "namespace\n{\n    using signals::sine;\n}\n" }, { "tests/b_test.cpp", helperSine } },
          { { "sine", "tests/b_test.cpp", "tests/a_test.cpp", "using signals::sine" } } },
        { "the helper is in a later unit of the program, where a file added before it could bring it",
          { { "tests", 0, { "tests/a_test.cpp" } }, { "tests", 1, { "tests/b_test.cpp" } } },
          { { "tests/Signals.h", signals }, { "tests/a_test.cpp", "using namespace signals;\n" }, { "tests/b_test.cpp", helperSine } },
          { { "sine", "tests/b_test.cpp", "tests/a_test.cpp", "using namespace signals" } } },
        { "the program takes a file from a library it links (another folder's), batched with its own",
          { { "host", 0, { "tools/host/Main.cpp", "outside/Utf8.cpp" } } },
          { { "tools/host/Main.cpp", helperPeak }, { "outside/Utf8.cpp", helperPeak } },
          { { "peak", "outside/Utf8.cpp", "tools/host/Main.cpp", "its own helper" } } },
        { "units are taken in their order by number, the tenth after the second",
          { { "tests", 10, { "tests/b_test.cpp" } }, { "tests", 2, { "tests/a_test.cpp" } } },
          { { "tests/Signals.h", signals }, { "tests/a_test.cpp", "using namespace signals;\n" }, { "tests/b_test.cpp", helperSine } },
          { { "sine", "tests/b_test.cpp", "tests/a_test.cpp", "using namespace signals" } } },
        // Not named:
        { "two programs keep a helper of one name each",
          { { "tests", 0, { "tests/a_test.cpp" } }, { "host", 0, { "tools/host/Main.cpp" } } },
          { { "tests/a_test.cpp", helperPeak }, { "tools/host/Main.cpp", helperPeak } },
          {} },
        { "the helper comes before the using-directive",
          { { "tests", 0, { "tests/b_test.cpp", "tests/a_test.cpp" } } },
          { { "tests/Signals.h", signals }, { "tests/a_test.cpp", "using namespace signals;\n" }, { "tests/b_test.cpp", helperSine } },
          {} },
        { "the using-directive is within a function",
          { { "tests", 0, { "tests/a_test.cpp", "tests/b_test.cpp" } } },
          { { "tests/Signals.h", signals }, { "tests/a_test.cpp", "TEST (A, B)\n{\n    using namespace signals;\n}\n" }, { "tests/b_test.cpp", helperSine } },
          {} },
        { "the namespace has no function of the helper's name",
          { { "tests", 0, { "tests/a_test.cpp", "tests/b_test.cpp" } } },
          { { "tests/Signals.h", signals }, { "tests/a_test.cpp", "using namespace signals;\n" }, { "tests/b_test.cpp", helperPeak } },
          {} },
        { "a unit an earlier configuration left on disk, a framework file written into the build folder, a file outside the source folder",
          { { "tests", 0, { "tests/a_test.cpp", "build/framework/juce_core.cpp", "/usr/share/juce/juce_events.cpp" } } },
          { { "tests/a_test.cpp", helperPeak }, { "tests/b_test.cpp", helperPeak }, { "build/framework/juce_core.cpp", helperPeak } },
          {},
          { { "tests", 1, { "tests/b_test.cpp" } } } },
    };

    const std::string sourceDir = "/src";
    const std::string binaryDir = "/src/build";
    for (const auto& c : cases)
    {
        std::map<std::string, std::string> texts;
        for (const auto& [path, text] : c.sources)
            texts[sourceDir + "/" + path] = text;
        auto compileCommands = nlohmann::json::array();
        const auto writeUnit = [&] (const Unit& unit)
        {
            const auto path = binaryDir + "/" + unit.program + "/CMakeFiles/" + unit.program + ".dir/Unity/unity_" + std::to_string (unit.index) + "_cxx.cxx";
            std::string text = "/* generated by CMake */\n\n";
            for (const auto& file : unit.files)
                text += "#include \"" + (file.front() == '/' ? file : sourceDir + "/" + file) + "\"\n\n";
            texts[path] = text;
            return path;
        };
        for (const auto& unit : c.units)
            compileCommands.push_back (nlohmann::json { { "directory", binaryDir }, { "command", "c++ -c" }, { "file", writeUnit (unit) } });
        for (const auto& unit : c.leftOnDisk)
            writeUnit (unit);
        compileCommands.push_back (nlohmann::json { { "directory", binaryDir }, { "command", "c++ -c" }, { "file", sourceDir + "/tests/Kept.cpp" } });

        const SourceTree tree { [&] (const std::string& path) { return texts.count (path) > 0 ? texts.at (path) : std::string(); },
                                [&] (const std::string& folder)
                                {
                                    std::set<std::string> files;
                                    for (const auto& [path, text] : texts)
                                        if (std::filesystem::path (path).parent_path() == folder)
                                            files.insert (path);
                                    return files;
                                } };
        std::vector<SharedName> shared;
        for (const auto& [name, program] : programsOf (tree, compileCommands.dump(), sourceDir, binaryDir))
            shared.insert (shared.end(), program.shared.begin(), program.shared.end());
        EXPECT_EQ (shared, c.expected) << c.what;
    }
}
