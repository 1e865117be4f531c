#pragma once

// The settings a user can reach, as the control-move figures sample them: profiles of the
// controls a move does not name (the defaults, the hysteresis and bloom up to their maximum, the
// tube stage engaged, the filters' resonance, the clipper's places and drive, ...), and the tones'
// bands the figures are given by. Shared by the benchmark program that measures the figures
// (bench/control_sweep.cpp) and the tests that hold the product to them, so that a test's case is
// a case of the sweep, named as the sweep prints it.

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace controlspace
{
    using Settings = std::vector<std::pair<std::string, float>>;

    struct Profile
    {
        std::string name;
        Settings settings;
    };

    inline const std::vector<Profile>& profiles()
    {
        static const std::vector<Profile> list {
            { "defaults", {} },
            { "hysteresis 0", { { "hysteresis", 0.0f } } },
            { "hysteresis 5", { { "hysteresis", 5.0f } } },
            { "hysteresis 10", { { "hysteresis", 10.0f } } },
            { "bloom 5", { { "hysteresisBloom", 5.0f } } },
            { "bloom 10", { { "hysteresisBloom", 10.0f } } },
            { "hysteresis 10, bloom 10", { { "hysteresis", 10.0f }, { "hysteresisBloom", 10.0f } } },
            { "hysteresis 10, bloom 10, sub-octave low-pass off", { { "hysteresis", 10.0f }, { "hysteresisBloom", 10.0f }, { "hystSubLPF", 0.0f } } },
            { "sub-octave low-pass 2P", { { "hystSubLPF", 1.0f } } },
            { "tube at 0", { { "tubeBypass", 0.0f }, { "tubeDrive", 0.0f } } },
            { "tube at 100", { { "tubeBypass", 0.0f }, { "tubeDrive", 100.0f } } },
            { "tube at 100, hysteresis 10, bloom 10", { { "tubeBypass", 0.0f }, { "tubeDrive", 100.0f }, { "hysteresis", 10.0f }, { "hysteresisBloom", 10.0f } } },
            { "HPF resonance 100", { { "hpfResonance", 100.0f } } },
            { "HPF resonance 100, Tight", { { "hpfResonance", 100.0f }, { "hpfTight", 1.0f } } },
            { "HPF bypassed", { { "hpfBypass", 1.0f } } },
            { "clipper after the HPF", { { "clipperPos", 1.0f } } },
            { "clipper after the output trim", { { "clipPostOutput", 1.0f } } },
            { "clipper bypassed", { { "clipBypass", 1.0f } } },
            { "clip drive 24, character 10, ceiling -12 dBFS", { { "analogClipTone", 24.0f }, { "analogClipChar", 10.0f }, { "analogClipCeil", 0.0f } } },
            { "pattern B, tolerance 100", { { "transPattern", 1.0f }, { "transTolerance", 100.0f } } },
            { "tolerance 0", { { "transTolerance", 0.0f } } },
            { "transformer bypassed", { { "transBypass", 1.0f } } },
            { "expansion 100, left/right", { { "analogExpansion", 100.0f }, { "analogExpansionMS", 0.0f } } },
            { "shelves +6 dB before the transformer", { { "lowShelfBypass", 0.0f }, { "highShelfBypass", 0.0f }, { "lowShelfGain", 6.0f }, { "highShelfGain", 6.0f }, { "lowShelfPreTrans", 1.0f }, { "highShelfPreTrans", 1.0f } } },
            { "shelves +6 dB after the transformer", { { "lowShelfBypass", 0.0f }, { "highShelfBypass", 0.0f }, { "lowShelfGain", 6.0f }, { "highShelfGain", 6.0f } } },
            { "LPF resonance 100", { { "lpfResonance", 100.0f } } },
            { "tube at 50, drift at 10", { { "tubeBypass", 0.0f }, { "amplitudeLfo", 10.0f } } },
            { "50 % wet", { { "dryWet", 50.0f } } },
            { "all heavy: tube at 100, hysteresis 10, bloom 10, HPF resonance 100, Tight, clip drive 24",
              { { "tubeBypass", 0.0f }, { "tubeDrive", 100.0f }, { "hysteresis", 10.0f }, { "hysteresisBloom", 10.0f },
                { "hpfResonance", 100.0f }, { "hpfTight", 1.0f }, { "analogClipTone", 24.0f } } },
        };
        return list;
    }

    // A profile's settings by its name, as the sweep prints it.
    inline const Settings& profile (const std::string& name)
    {
        for (const auto& p : profiles())
            if (p.name == name)
                return p.settings;
        throw std::invalid_argument ("no profile " + name);
    }

    inline float valueIn (const Settings& settings, const std::string& id, float otherwise)
    {
        for (const auto& [name, value] : settings)
            if (name == id)
                otherwise = value;
        return otherwise;
    }

    // The hysteresis and the bloom at most at their defaults: the quieter half of the table.
    inline bool gentleMemory (const Settings& settings)
    {
        return valueIn (settings, "hysteresis", 2.5f) <= 2.5f && valueIn (settings, "hysteresisBloom", 0.0f) <= 0.0f;
    }

    // The tone's bands: each from its edge up to the next (the last up to 10 kHz).
    inline const std::vector<double> bandEdges { 20, 30, 40, 60, 100, 220, 440, 1000, 3000 };
    constexpr double topFrequency = 10000.0;

    inline size_t bandOf (double frequency)
    {
        size_t b = 0;
        while (b + 1 < bandEdges.size() && frequency >= bandEdges[b + 1])
            ++b;
        return b;
    }

    inline double bandTop (size_t b) { return b + 1 < bandEdges.size() ? bandEdges[b + 1] : topFrequency; }

    inline std::string bandName (size_t b)
    {
        const auto name = [] (double f) { return f >= 1000.0 ? std::to_string ((int) (f / 1000)) + " kHz" : std::to_string ((int) f) + " Hz"; };
        return name (bandEdges[b]);
    }
}
