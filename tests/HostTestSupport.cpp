#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string builtBundlePath()
{
    // The module binary lives in <bundle>/Contents/x86_64-linux/.
    return fs::canonical (fs::path (MERIDANE_VST3_BINARY_DIR) / ".." / "..").string();
}

namespace
{
    std::string quote (const std::string& s)
    {
        std::string q = "'";
        for (char c : s)
            q += (c == '\'') ? std::string ("'\\''") : std::string (1, c);
        return q + "'";
    }

    // One folder per test process for the host's home and the rendered files, removed at exit.
    struct TestFolder
    {
        fs::path path = fs::temp_directory_path() / ("meridane-host-tests-" + std::to_string (getpid()));

        TestFolder() { fs::create_directories (path); }
        ~TestFolder()
        {
            std::error_code ignored;
            fs::remove_all (path, ignored);
        }
    };

    fs::path testFolder()
    {
        static const TestFolder folder;
        return folder.path;
    }
}

std::string temporaryPath (const std::string& name)
{
    static int counter = 0;
    return (testFolder() / (std::to_string (++counter) + "-" + name)).string();
}

HostRun runHost (const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::string command = "env MERIDANE_NO_UPDATE_CHECK=1 HOME=" + quote (testFolder().string()) + " ";
    for (const auto& e : environment)
        command += quote (e) + " ";
    command += quote (MERIDANE_HOST_EXE);
    for (const auto& a : arguments)
        command += " " + quote (a);
    command += " 2>&1";

    HostRun run;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        std::array<char, 4096> chunk {};
        size_t n;
        while ((n = fread (chunk.data(), 1, chunk.size(), pipe)) > 0)
            run.out.append (chunk.data(), n);
        const int status = pclose (pipe);
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // The JSON document is the last thing printed; anything the framework logs comes before it.
    const auto start = run.out.find ("\n{");
    const auto begin = run.out.rfind ('{', 0) == 0 ? 0 : (start == std::string::npos ? std::string::npos : start + 1);
    if (begin != std::string::npos)
        run.json = nlohmann::json::parse (run.out.substr (begin), nullptr, false);

    return run;
}

std::vector<std::vector<float>> readFloatWav (const std::string& path, double* sampleRate)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<float>> channels;

    auto u16 = [&] (size_t at) { uint16_t v; std::memcpy (&v, bytes.data() + at, 2); return v; };
    auto u32 = [&] (size_t at) { uint32_t v; std::memcpy (&v, bytes.data() + at, 4); return v; };

    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return channels;

    int numChannels = 0, bits = 0;
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const std::string id (bytes.data() + pos, 4);
        const auto size = u32 (pos + 4);
        const auto body = pos + 8;

        if (id == "fmt ")
        {
            numChannels = u16 (body + 2);
            if (sampleRate != nullptr)
                *sampleRate = u32 (body + 4);
            bits = u16 (body + 14);
        }
        else if (id == "data" && numChannels > 0 && bits == 32)
        {
            const size_t frames = size / (4u * (size_t) numChannels);
            channels.assign ((size_t) numChannels, std::vector<float> (frames));
            for (size_t f = 0; f < frames; ++f)
                for (int ch = 0; ch < numChannels; ++ch)
                    std::memcpy (&channels[(size_t) ch][f], bytes.data() + body + (f * (size_t) numChannels + (size_t) ch) * 4, 4);
        }

        pos = body + size + (size & 1u);
    }

    return channels;
}
