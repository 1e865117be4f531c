#pragma once

// The input trim falling with "Unity Gain" on, measured as docs/control-moves.md's figures of what
// the stages with memory still hold are: a sine through the processor, the fall made at a block
// boundary at chosen moments of the tone's period, beside renders of the settings held from the
// start. The same measure takes "Unity Gain" switched with the trim (an A/B switch or a preset
// that changes both), a rise instead of a fall, the switch made back and forth again and again,
// and "Unity Gain" toggled on its own while the trim moves; and, with another control moved in
// place of the trim (the clip ceiling, the output trim, the bloom), any move that ramps. Plain C++
// over the processor, shared by the control-move tests and the benchmark programs that print the
// figures (bench/trim_residual.cpp, bench/control_sweep.cpp).

#include "plugin/MeridaneProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace trimfall
{
    // The model modes by the index of "modelMode", as the figures name them.
    inline const char* const modeNames[] = { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" };

    struct Fall
    {
        int mode = 0;               // index of "modelMode"
        int factor = 0;             // index of "oversample"
        double frequency = 220.0;
        double fallDb = 48.0;       // from centreDb + fallDb/2 to centreDb - fallDb/2 (below 0: a rise)
        double levelDb = -24.0;     // the tone's own level, dBFS
        std::vector<std::pair<std::string, float>> settings {};   // any other parameter, in its own units
        bool unityBefore = true, unityAfter = true;   // "Unity Gain" before the fall and after it
        double everyMs = 0.0;       // the switch is made back and forth every so long after the fall (0: once)
        double unityEveryMs = 0.0;  // "Unity Gain" toggles on its own every so long after the fall (0: with the trim)
        double centreDb = 0.0;
        double rate = 48000.0;
        int blockSize = 256;
        double windowMs = 0.0;      // how long after the fall the output is measured (0: 200 ms, or four of
                                    // the tone's periods or of the moves' intervals where they are longer)
        std::string moved = "inputTrim";   // the control that moves, in its own units, in place of the trim

        // Where the first move comes: 0.34 s in (64 blocks of 256 at 48 kHz), once the low band's
        // gate and the networks have settled, on a block boundary.
        int fallAt() const
        {
            const int settled = (int) std::ceil (16384.0 * rate / 48000.0);
            return (settled + blockSize - 1) / blockSize * blockSize;
        }

        // The moved control and "Unity Gain" that a block starting at `position` asks for, the
        // fall made at `at`.
        std::pair<float, bool> settingAt (int position, int at) const
        {
            const auto high = (float) (centreDb + fallDb / 2), low = (float) (centreDb - fallDb / 2);
            if (position < at)
                return { high, unityBefore };
            const auto count = [&] (double ms)
            {
                const auto samples = std::lround (ms * 0.001 * rate);
                return samples > 0 ? (int) ((position - at) / samples) : 0;
            };
            const bool back = count (everyMs) % 2 == 1;
            const bool unity = unityEveryMs > 0.0 ? (count (unityEveryMs) % 2 == 0 ? unityAfter : unityBefore)
                                                  : (back ? unityBefore : unityAfter);
            return { back ? high : low, unity };
        }
    };

    struct Figure
    {
        double overDb = -1.0e9;     // largest peak after the fall over the loudest held render's, same samples
        double aboveMs = 0.0;       // the last moment after the fall still more than 1 dB above it
        double moment = 0.0;        // the fraction of the period where the fall made the largest peak
        double heldDb = 0.0;        // the loudest held render's peak there, dBFS
    };

    // A parameter, by its ID in its own units; or the clipper's bias option, which the state keeps
    // beside the parameters.
    inline void set (MeridaneProcessor& p, const std::string& id, float value)
    {
        if (id == "clipBiasMode")
        {
            p.clipBiasMode.store (value > 0.5f);
            return;
        }
        auto* parameter = p.getValueTreeState().getParameter (juce::String (id));
        if (parameter == nullptr)
            throw std::runtime_error ("no parameter " + id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The louder channel's magnitude at each sample of the tone through a processor whose moved
    // control and "Unity Gain" each block asks for are `setting (block's start)`; they change only
    // at block boundaries, and the first block ends at `at` modulo the block size. The drift, where
    // it is heard, takes the same random walk in every render.
    template <typename Setting>
    std::vector<float> render (const Fall& f, const std::vector<float>& tone, Setting setting, int at)
    {
        auto p = std::make_unique<MeridaneProcessor>();
        set (*p, "modelMode", (float) f.mode);
        set (*p, "oversample", (float) f.factor);
        set (*p, "amplitudeLfo", 0.0f);
        for (const auto& [id, value] : f.settings)
            set (*p, id, value);
        auto current = setting (0);
        set (*p, f.moved, current.first);
        set (*p, "unityMode", current.second ? 1.0f : 0.0f);
        p->setRateAndBufferSizeDetails (f.rate, f.blockSize);
        p->prepareToPlay (f.rate, f.blockSize);
        p->drift.randomDriftDelay.setRandomSeed (0, 11);
        p->drift.randomDriftDelay.setRandomSeed (1, 12);

        const int length = (int) tone.size();
        std::vector<float> out ((size_t) length);
        juce::AudioBuffer<float> block (2, f.blockSize);
        juce::MidiBuffer midi;
        int n = at % f.blockSize == 0 ? f.blockSize : at % f.blockSize;
        for (int position = 0; position < length; position += n, n = f.blockSize)
        {
            n = std::min (n, length - position);
            if (const auto next = setting (position); next != current)
            {
                // As an A/B switch or a preset does: both parameters before the block.
                set (*p, f.moved, next.first);
                set (*p, "unityMode", next.second ? 1.0f : 0.0f);
                current = next;
            }
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, tone.data() + position, n);
            p->processBlock (block, midi);
            for (int i = 0; i < n; ++i)
                out[(size_t) (position + i)] = std::max (std::abs (block.getSample (0, i)), std::abs (block.getSample (1, i)));
        }
        return out;
    }

    // The move's sine, `length` samples of it.
    inline std::vector<float> toneOf (const Fall& f, int length)
    {
        std::vector<float> tone ((size_t) length);
        const double amplitude = std::pow (10.0, f.levelDb / 20.0);
        for (int i = 0; i < length; ++i)
            tone[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * f.frequency * i / f.rate));
        return tone;
    }

    // The fall made at each moment (a fraction of the tone's period after fallAt); the worst,
    // against every setting the moves pass through held from the start.
    inline Figure measure (const Fall& f, const std::vector<double>& moments)
    {
        const int period = (int) std::lround (f.rate / f.frequency);
        const double windowMs = f.windowMs > 0.0 ? f.windowMs : std::max ({ 200.0, 4 * f.everyMs, 4 * f.unityEveryMs });
        const int window = std::max ((int) std::lround (windowMs * 0.001 * f.rate), 4 * period);
        const int fallAt = f.fallAt();
        const int length = fallAt + period + window;
        const auto tone = toneOf (f, length);

        std::vector<int> ats;
        for (double moment : moments)
            ats.push_back (fallAt + (int) std::lround (period * moment));

        std::set<std::pair<float, bool>> visited;
        for (int at : ats)
        {
            visited.insert (f.settingAt (0, at));
            for (int position = at % f.blockSize; position < length; position += f.blockSize)
                visited.insert (f.settingAt (position, at));
        }
        std::vector<std::vector<float>> held;
        for (const auto& setting : visited)
            held.push_back (render (f, tone, [setting] (int) { return setting; }, length));

        const auto peak = [] (const std::vector<float>& x, int from, int to) { return (double) *std::max_element (x.begin() + from, x.begin() + to); };

        Figure worst;
        for (size_t m = 0; m < ats.size(); ++m)
        {
            const int at = ats[m];
            const auto fell = render (f, tone, [&f, at] (int position) { return f.settingAt (position, at); }, at);
            double louder = 0.0;
            for (const auto& h : held)
                louder = std::max (louder, peak (h, at, at + window));
            const double over = 20.0 * std::log10 (peak (fell, at, at + window) / louder);

            int last = at;
            for (int i = at; i < at + window; ++i)
                if (fell[(size_t) i] > louder * std::pow (10.0, 1.0 / 20.0))
                    last = i;
            if (over > worst.overDb)
                worst = { over, (last - at) * 1000.0 / f.rate, moments[m], 20.0 * std::log10 (louder) };
        }
        return worst;
    }
}
