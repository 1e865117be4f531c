#pragma once

// The input trim falling with "Unity Gain" on, measured as the README's table of what the stages
// with memory still hold states it: a sine through the processor, the fall made at a block
// boundary at chosen moments of the tone's period, beside renders of the two settings held from
// the start. Plain C++ over the processor, shared by the control-move tests and the benchmark
// program that prints the whole table (bench/trim_residual.cpp).

#include "plugin/MeridaneProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace trimfall
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int fallAt = 64 * blockSize;   // 0.34 s: the low band's gate and the networks have settled

    struct Fall
    {
        int mode = 0;               // index of "modelMode"
        int factor = 0;             // index of "oversample"
        double frequency = 220.0;
        double fallDb = 48.0;       // from +fallDb/2 to -fallDb/2
        double levelDb = -24.0;     // the tone's own level, dBFS
        std::vector<std::pair<std::string, float>> settings {};   // any other parameter, in its own units
    };

    struct Figure
    {
        double overDb = -1.0e9;     // largest peak after the fall over the louder held render's, same samples
        double aboveMs = 0.0;       // the last moment after the fall still more than 1 dB above it
        double moment = 0.0;        // the fraction of the period where the fall made the largest peak
    };

    inline void set (MeridaneProcessor& p, const std::string& id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (juce::String (id));
        if (parameter == nullptr)
            throw std::runtime_error ("no parameter " + id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The louder channel's magnitude at each sample of the tone through a processor, the input trim
    // at `from` and, from the sample `at` on (a block boundary), at `to`.
    inline std::vector<float> render (const Fall& f, const std::vector<float>& tone, float from, float to, int at)
    {
        auto p = std::make_unique<MeridaneProcessor>();
        set (*p, "modelMode", (float) f.mode);
        set (*p, "oversample", (float) f.factor);
        set (*p, "amplitudeLfo", 0.0f);
        set (*p, "unityMode", 1.0f);
        for (const auto& [id, value] : f.settings)
            set (*p, id, value);
        set (*p, "inputTrim", from);
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);

        const int length = (int) tone.size();
        std::vector<float> out ((size_t) length);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        // The first block ends where the moment of the fall puts every block boundary.
        int n = at % blockSize == 0 ? blockSize : at % blockSize;
        for (int position = 0; position < length; position += n, n = blockSize)
        {
            n = std::min (n, length - position);
            if (position == at)
                set (*p, "inputTrim", to);
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, tone.data() + position, n);
            p->processBlock (block, midi);
            for (int i = 0; i < n; ++i)
                out[(size_t) (position + i)] = std::max (std::abs (block.getSample (0, i)), std::abs (block.getSample (1, i)));
        }
        return out;
    }

    // The fall made at each moment (a fraction of the tone's period after fallAt); the worst.
    inline Figure measure (const Fall& f, const std::vector<double>& moments)
    {
        const int period = (int) std::lround (rate / f.frequency);
        const int window = std::max (9600, 4 * period);   // 200 ms or four periods
        const int length = fallAt + period + window;
        std::vector<float> tone ((size_t) length);
        const double amplitude = std::pow (10.0, f.levelDb / 20.0);
        for (int i = 0; i < length; ++i)
            tone[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * f.frequency * i / rate));

        const auto high = (float) (f.fallDb / 2), low = (float) (-f.fallDb / 2);
        const auto heldHigh = render (f, tone, high, high, length);
        const auto heldLow = render (f, tone, low, low, length);
        const auto peak = [] (const std::vector<float>& x, int from, int to) { return (double) *std::max_element (x.begin() + from, x.begin() + to); };

        Figure worst;
        for (double moment : moments)
        {
            const int at = fallAt + (int) std::lround (period * moment);
            const auto fell = render (f, tone, high, low, at);
            const double louder = std::max (peak (heldHigh, at, at + window), peak (heldLow, at, at + window));
            const double over = 20.0 * std::log10 (peak (fell, at, at + window) / louder);

            int last = at;
            for (int i = at; i < at + window; ++i)
                if (fell[(size_t) i] > louder * std::pow (10.0, 1.0 / 20.0))
                    last = i;
            if (over > worst.overDb)
                worst = { over, (last - at) * 1000.0 / rate, moment };
        }
        return worst;
    }
}
