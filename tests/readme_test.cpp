// The README and the pages under docs/ describe what exists: every folder they name is there.

#include <gtest/gtest.h>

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
}

TEST (Readme, EveryFolderItAndItsPagesNameExists)
{
    const std::filesystem::path root (MERIDANE_SOURCE_DIR);
    std::vector<std::filesystem::path> documents { root / "README.md" };
    for (const auto& entry : std::filesystem::directory_iterator (root / "docs"))
        if (entry.path().extension() == ".md")
            documents.push_back (entry.path());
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
