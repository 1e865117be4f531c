// The README describes what exists: every folder it names is there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

TEST (Readme, EveryFolderItNamesExists)
{
    const std::filesystem::path root (MERIDANE_SOURCE_DIR);
    std::ifstream in (root / "README.md");
    ASSERT_TRUE (in.good());
    std::stringstream text;
    text << in.rdbuf();
    const auto readme = text.str();

    // Folders are written as `name/` (a path of the tree, trailing slash); the build trees are
    // made by the scripts the README names.
    const std::regex folder ("`([A-Za-z0-9_.][A-Za-z0-9_./-]*)/`");
    int named = 0;
    for (std::sregex_iterator it (readme.begin(), readme.end(), folder), end; it != end; ++it)
    {
        const auto name = (*it)[1].str();
        if (name.rfind ("build", 0) == 0)
            continue;
        ++named;
        EXPECT_TRUE (std::filesystem::is_directory (root / name)) << name << "/ is named in the README but does not exist";
    }
    EXPECT_GT (named, 5);
}
