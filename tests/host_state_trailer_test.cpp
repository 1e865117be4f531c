// The host's state block as the framework's VST3 wrapper reads it: the plug-in's own state, then
// possibly the wrapper's private-data trailer (a zero word, the private data, its 64-bit size and
// "JUCEPrivateData"). The size in a trailer comes from the host's bytes; whatever it says, the
// plug-in is never handed more than the block, and a good state still loads.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::string;

    const Bytes trailerMagic = "JUCEPrivateData";

    Bytes u32 (std::uint32_t v)
    {
        Bytes b;
        for (int i = 0; i < 4; ++i)
            b += (char) ((v >> (8 * i)) & 0xff);
        return b;
    }

    Bytes u64 (std::uint64_t v)
    {
        Bytes b;
        for (int i = 0; i < 8; ++i)
            b += (char) ((v >> (8 * i)) & 0xff);
        return b;
    }

    // The plug-in's own block: the framework's binary header (magic, text length) and the text.
    Bytes pluginBlock (const std::string& text, std::uint32_t claimedLength)
    {
        return u32 (0x21324356) + u32 (claimedLength) + text + Bytes (1, '\0');
    }

    const std::string stateText = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                  R"(<Parameters editorScale="125"><PARAM id="tubeDrive" value="73.0"/>)"
                                  R"(<PARAM id="outputTrim" value="-4.5"/></Parameters>)";

    const Bytes goodState = pluginBlock (stateText, (std::uint32_t) stateText.size());

    // A state whose header claims a megabyte of text that is not there: the plug-in's reader keeps
    // to the block it is handed, which must then be the block the host gave.
    const Bytes damagedState = pluginBlock (stateText.substr (0, 60), 1 << 20);

    Bytes trailer (std::uint64_t declaredSize, const Bytes& privateData = {})
    {
        return u64 (0) + privateData + u64 (declaredSize) + trailerMagic;
    }

    // Trailer sizes for a block of `total` bytes: the largest that fits (it claims all that stands
    // before the trailer), and one that makes the wrapper's length, unchecked, wrap round to
    // `handed` bytes.
    constexpr std::uint64_t fittingSize (std::size_t total) { return total - 31; }
    constexpr std::uint64_t wrappingTo (std::size_t total, std::uint64_t handed) { return total - 31 - handed + (std::uint64_t (1) << 32); }

    struct Case
    {
        const char* name;
        Bytes block;
        bool restores; // the good state's values arrive; otherwise nothing changes
    };

    std::vector<Case> trailerCases()
    {
        const Bytes privateData (40, 'p');
        auto withSize = [] (const Bytes& state, std::uint64_t size) { return state + trailer (size); };
        const auto exact = goodState + trailer (privateData.size(), privateData);
        const auto total = goodState.size() + trailer (0).size();

        const auto damagedTotal = damagedState.size() + trailer (0).size();
        constexpr auto gigabyte = std::uint64_t (1) << 30;

        return {
            { "no trailer", goodState, true },
            { "size 0", withSize (goodState, 0), true },
            { "exact size", exact, true },
            { "largest size that fits: all of it private data", withSize (goodState, fittingSize (total)), false },
            { "one byte too large", withSize (goodState, fittingSize (total) + 1), true },
            { "far too large", withSize (goodState, wrappingTo (total, gigabyte)), true },
            { "2^63", withSize (goodState, std::uint64_t (1) << 63), true },
            { "2^64-1", withSize (goodState, ~std::uint64_t (0)), true },
            { "trailer alone", trailer (0), false },
            { "trailer alone, size 1", trailer (1), false },
            { "size and name without the zero word", u64 (0) + trailerMagic, false },
            { "seven bytes, size and name", Bytes (7, 'x') + u64 (0) + trailerMagic, false },
            { "shorter than a trailer", trailerMagic.substr (3), false },
            { "damaged state, one byte too large", withSize (damagedState, fittingSize (damagedTotal) + 1), false },
            { "damaged state, far too large", withSize (damagedState, wrappingTo (damagedTotal, gigabyte)), false },
            { "damaged state, 2^64-1", withSize (damagedState, ~std::uint64_t (0)), false },
        };
    }

    std::string writeBlock (const Bytes& block)
    {
        const auto path = temporaryPath ("state.bin");
        std::ofstream (path, std::ios::binary) << block;
        return path;
    }

    // One render per case in a single host process, each handing a fresh instance its block.
    std::vector<std::string> renderArguments (const std::vector<Case>& cases)
    {
        std::vector<std::string> args { "render", builtBundlePath(), "--seconds", "0.01", "--json", "--print-plugin-state" };
        for (size_t i = 0; i < cases.size(); ++i)
        {
            if (i > 0)
                args.push_back ("--then");
            args.push_back ("--plugin-state-in");
            args.push_back (writeBlock (cases[i].block));
        }
        return args;
    }

    // Each render's JSON document, in order: each starts with a "{" at the start of a line.
    std::vector<nlohmann::json> documents (const std::string& out)
    {
        std::vector<nlohmann::json> list;
        for (size_t start = out.rfind ('{', 0) == 0 ? 0 : out.find ("\n{"); start != std::string::npos;)
        {
            if (out[start] == '\n')
                ++start;
            const auto next = out.find ("\n{", start);
            list.push_back (nlohmann::json::parse (out.substr (start, next == std::string::npos ? std::string::npos : next - start),
                                                   nullptr, false));
            start = next;
        }
        return list;
    }
}

TEST (HostStateTrailer, EveryTrailerSizeLeavesTheBlockAsTheHostGaveIt)
{
    const auto cases = trailerCases();
    const auto run = runHost (renderArguments (cases));
    ASSERT_EQ (run.exitCode, 0) << run.out;

    const auto results = documents (run.out);
    ASSERT_EQ (results.size(), cases.size()) << run.out;

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        const auto& state = results[i]["pluginState"];
        ASSERT_TRUE (state.is_object()) << results[i].dump();
        EXPECT_EQ (state["parameters"]["tubeDrive"], cases[i].restores ? 73.0 : 50.0);
        EXPECT_EQ (state["parameters"]["outputTrim"], cases[i].restores ? -4.5 : 0.0);
        EXPECT_EQ (state["properties"]["editorScale"], cases[i].restores ? "125" : "100");
    }
}

// The same blocks under a memory checker, handed in turn to one instance (as projects opened one
// after another): no read outside any of them.
TEST (HostStateTrailer, NoReadOutsideTheBlockUnderAMemoryChecker)
{
    if (std::system ("command -v valgrind > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no valgrind";

    std::vector<std::string> args { "render", builtBundlePath(), "--seconds", "0" };
    for (const auto& c : trailerCases())
    {
        args.push_back ("--plugin-state-in");
        args.push_back (writeBlock (c.block));
    }

    const auto run = runHost (args, { "MERIDANE_NO_AVX512=1" },
                              { "valgrind", "--error-exitcode=97", "--leak-check=no", "--track-origins=no" });
    EXPECT_EQ (run.exitCode, 0) << run.out;
    EXPECT_NE (run.out.find ("ERROR SUMMARY: 0 errors"), std::string::npos) << run.out;
}
