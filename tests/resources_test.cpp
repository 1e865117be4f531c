/*
 * Checks the resource table that BinaryData::getNamedResource reads from. Each name in resources
 * must return the exact bytes of its file under the source tree's resources folder, with a
 * matching size and a zero byte just past the end. Unknown names, the empty name and null must
 * return null with size set to 0. Every listed name must hash apart under nameHash, and each font
 * must start with the TrueType tag. Add any newly embedded file to resources so both the content
 * test and the hash test cover it.
 */
#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
    // Pairs a lookup name with its file path relative to the resources folder.
    struct Resource
    {
        const char* name;
        const char* file;
    };

    // Every document and font the plug-in reads at run time, by the name its code asks for.
    const Resource resources[] = {
        { "default_model_json", "models/default_model.json" },
        { "model_tube_R_lstm_sd_json", "models/model_tube_R_lstm_sd.json" },
        { "model_trans_A_lstm_sd_json", "models/model_trans_A_lstm_sd.json" },
        { "model_trans_B_lstm_sd_json", "models/model_trans_B_lstm_sd.json" },
        { "model_tube_R_lstm_sd_64_json", "models/model_tube_R_lstm_sd_64.json" },
        { "model_trans_A_lstm_sd_64_json", "models/model_trans_A_lstm_sd_64.json" },
        { "model_trans_B_lstm_sd_64_json", "models/model_trans_B_lstm_sd_64.json" },
        { "model_tube_R_lstm_sd_96_json", "models/model_tube_R_lstm_sd_96.json" },
        { "model_trans_A_lstm_sd_96_json", "models/model_trans_A_lstm_sd_96.json" },
        { "model_trans_B_lstm_sd_96_json", "models/model_trans_B_lstm_sd_96.json" },
        { "filter_coefficients_json", "models/filter_coefficients.json" },
        { "clipper_params_json", "models/clipper_params.json" },
        { "static_curves_tube_R_json", "models/static_curves_tube_R.json" },
        { "static_curves_trans_A_json", "models/static_curves_trans_A.json" },
        { "static_curves_trans_B_json", "models/static_curves_trans_B.json" },
        { "expansion_diff_hardware_json", "models/expansion_diff_hardware.json" },
        { "film_tube_R_json", "models/film_tube_R.json" },
        { "film_trans_A_json", "models/film_trans_A.json" },
        { "film_trans_B_json", "models/film_trans_B.json" },
        { "film_tube_R_plus_json", "models/film_tube_R_plus.json" },
        { "film_trans_A_plus_json", "models/film_trans_A_plus.json" },
        { "film_trans_B_plus_json", "models/film_trans_B_plus.json" },
        { "film_tube_R_10L8ch_json", "models/film_tube_R_10L8ch.json" },
        { "film_trans_A_10L8ch_json", "models/film_trans_A_10L8ch.json" },
        { "film_trans_B_10L8ch_json", "models/film_trans_B_10L8ch.json" },
        { "PlayRegular_ttf", "fonts/Play-Regular.ttf" },
        { "PlayBold_ttf", "fonts/Play-Bold.ttf" },
        { "IBMPlexSansJPRegular_ttf", "fonts/IBMPlexSansJP-Regular.ttf" },
        { "IBMPlexSansJPBold_ttf", "fonts/IBMPlexSansJP-Bold.ttf" },
    };

    std::vector<char> readFile (const std::filesystem::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        // A missing or unreadable file gives an empty vector, because the stream fails and the
        // iterator starts at its end; the test at 83 relies on that.
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    // The lookup's own hash: 31-based over the name's bytes taken as signed chars.
    uint32_t nameHash (const char* name)
    {
        uint32_t hash = 0;
        // Example: "ab" gives 31 × 97 + 98 = 3105. Bytes at or above 0x80 turn negative before
        // widening, and every name listed is ASCII, so none of them is affected by this.
        for (const char* p = name; *p != 0; ++p)
            hash = 31u * hash + static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (*p)));
        return hash;
    }
}

TEST (Resources, EveryNameFindsItsOwnFileUnchangedAndZeroTerminated)
{
    const auto root = std::filesystem::path (MERIDANE_SOURCE_DIR) / "resources";

    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        // Starts at -1 so a lookup that never writes size fails the size check.
        int size = -1;
        const char* data = BinaryData::getNamedResource (r.name, size);
        ASSERT_NE (data, nullptr);

        const auto file = readFile (root / r.file);
        ASSERT_FALSE (file.empty()) << "missing " << r.file;
        ASSERT_EQ (size, (int) file.size());
        EXPECT_EQ (std::memcmp (data, file.data(), file.size()), 0);
        // Reads one byte past the returned size, so the lookup must keep a terminating zero there.
        EXPECT_EQ (data[size], 0);
    }
}

TEST (Resources, UnknownNamesFindNothing)
{
    // Near misses show that matching is exact: a file name, the empty name, a missing suffix,
    // wrong case and a trailing space.
    for (const char* name : { "film_tube_R.json", "", "PlayRegular", "playregular_ttf", "default_model_json " })
    {
        // Starts at 123 so the check below proves the failed lookup reset size to 0.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << '"' << name << '"';
        EXPECT_EQ (size, 0);
    }

    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (Resources, NamesHashApartSoEveryLookupIsUnambiguous)
{
    // Fixed values pin nameHash itself, so the set check below tests this hash and not some
    // changed one.
    EXPECT_EQ (nameHash ("film_tube_R_json"), 0x7B691895u);
    EXPECT_EQ (nameHash ("PlayRegular_ttf"), 0x91866ECFu);
    EXPECT_EQ (nameHash ("default_model_json"), 0x9CB7F8FCu);

    std::set<uint32_t> hashes;
    for (const auto& r : resources)
        hashes.insert (nameHash (r.name));
    // The set is as large as the table only if no two names share a hash.
    EXPECT_EQ (hashes.size(), std::size (resources));
}

TEST (Resources, FontsAreTrueType)
{
    for (const char* name : { "PlayRegular_ttf", "PlayBold_ttf", "IBMPlexSansJPRegular_ttf", "IBMPlexSansJPBold_ttf" })
    {
        int size = 0;
        const auto* data = reinterpret_cast<const unsigned char*> (BinaryData::getNamedResource (name, size));
        ASSERT_NE (data, nullptr) << name;
        // More than 4 bytes, so the four reads below stay inside the resource.
        ASSERT_GT (size, 4);
        EXPECT_EQ (data[0], 0x00);
        EXPECT_EQ (data[1], 0x01);
        EXPECT_EQ (data[2], 0x00);
        EXPECT_EQ (data[3], 0x00);
    }
}
