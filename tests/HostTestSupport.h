#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Runs the command-line VST3 host on the built bundle, as a DAW would load it.
struct HostRun
{
    int exitCode = -1;
    std::string out;
    nlohmann::json json; // parsed standard output when the command printed JSON
};

std::string builtBundlePath();

// Runs the host with the update check switched off; environment entries ("NAME=value") come
// after that default, so a test can switch it back on ("MERIDANE_NO_UPDATE_CHECK=").
HostRun runHost (const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

// A fresh temporary file path under the test's own folder.
std::string temporaryPath (const std::string& name);

// Reads a 32-bit float WAV file as written by the host: samples per channel.
std::vector<std::vector<float>> readFloatWav (const std::string& path, double* sampleRate = nullptr);
