#pragma once

// The control sweep's ramps: each control that ramps, its space, groups and the page's table.

#include "bench/ControlSweep.h"

namespace controlsweep
{
    // Controls that ramp: each kind of move, made once or back and forth, below 100 Hz and from
    // 100 Hz up, and with the high-pass bypassed.
    struct Ramp
    {
        std::string type;
        std::string moved;
        std::vector<std::pair<float, float>> moves;   // from, to
        bool unityBefore, unityAfter;
        Settings with;                                // what the move needs besides the profile
        bool again = true;                            // also made back and forth: not where going back
                                                      // is a fall of the trim with "Unity Gain" on,
                                                      // which the falls measure
    };

    inline const std::vector<Ramp>& ramps()
    {
        static const std::vector<Ramp> list {
            { "output trim, Unity Gain off", "outputTrim", { { 12.0f, -12.0f }, { -24.0f, 24.0f } }, false, false, {} },
            { "output trim, Unity Gain on", "outputTrim", { { 12.0f, -12.0f }, { -24.0f, 24.0f } }, true, true, { { "inputTrim", 12.0f } } },
            { "input trim rising, Unity Gain on", "inputTrim", { { -6.0f, 6.0f }, { -24.0f, 24.0f } }, true, true, {}, false },
            { "input trim rising, Unity Gain off", "inputTrim", { { -6.0f, 6.0f }, { -24.0f, 24.0f } }, false, false, {} },
            { "input trim falling, Unity Gain off", "inputTrim", { { 6.0f, -6.0f }, { 24.0f, -24.0f } }, false, false, {} },
            { "Unity Gain switched alone", "inputTrim", { { 24.0f, 24.0f }, { -24.0f, -24.0f } }, true, false, {} },
            { "Unity Gain switched alone", "inputTrim", { { 24.0f, 24.0f }, { -24.0f, -24.0f } }, false, true, {} },
            { "Unity Gain switched with a rise of the trim", "inputTrim", { { -6.0f, 6.0f }, { -24.0f, 24.0f } }, true, false, {}, false },
            { "Unity Gain switched with a rise of the trim", "inputTrim", { { -6.0f, 6.0f }, { -24.0f, 24.0f } }, false, true, {}, false },
            { "clip ceiling", "analogClipCeil", { { 0.0f, 100.0f }, { 100.0f, 0.0f } }, false, false, { { "inputTrim", 12.0f } } },
            { "clip drive", "analogClipTone", { { 0.0f, 24.0f }, { 24.0f, 0.0f } }, false, false, {} },
            { "clip character, symmetry and bias", "analogClipChar", { { 0.0f, 10.0f }, { 10.0f, 0.0f } }, false, false, { { "analogClipTone", 12.0f } } },
            { "clip character, symmetry and bias", "clipSymmetry", { { 0.0f, 100.0f }, { 100.0f, 0.0f } }, false, false, { { "analogClipTone", 12.0f } } },
            { "clip character, symmetry and bias", "clipBiasMode", { { 0.0f, 1.0f }, { 1.0f, 0.0f } }, false, false, { { "analogClipTone", 12.0f } } },
            { "bloom leaving or reaching 0", "hysteresisBloom", { { 0.0f, 10.0f }, { 10.0f, 0.0f } }, false, false, {} },
            { "hysteresis starting or stopping under the bloom", "hysteresis", { { 0.0f, 10.0f }, { 10.0f, 0.0f } }, false, false, { { "hysteresisBloom", 5.0f } } },
        };
        return list;
    }

    // The profiles where ramps differ: the filters after the gains, the clipper's places and
    // drive, the memories and the mixes.
    inline const std::vector<size_t>& rampProfiles()
    {
        static const std::vector<size_t> list = []
        {
            std::vector<size_t> chosen;
            for (size_t p = 0; p < profiles().size(); ++p)
            {
                const auto& name = profiles()[p].name;
                for (const char* part : { "defaults", "HPF", "clip", "hysteresis 10, bloom 10", "tube at 100", "wet", "all heavy" })
                    if (name.find (part) != std::string::npos && (chosen.empty() || chosen.back() != p))
                        chosen.push_back (p);
            }
            return chosen;
        }();
        return list;
    }

    inline const std::string belowHundred = "20 to 100 Hz", fromHundred = "100 Hz to 10 kHz", highPassBypassed = "HPF bypassed";

    inline std::vector<std::string> rampGroups (const Job& job)
    {
        std::vector<std::string> groups { job.type + " | " + (job.fall.frequency < 100.0 ? belowHundred : fromHundred) };
        if (valueIn (job.fall.settings, "hpfBypass", 0.0f) > 0.5f)
            groups.push_back (job.type + " | " + highPassBypassed);
        return groups;
    }

    inline Job rampJob (const Ramp& ramp, std::pair<float, float> move, int mode, double frequency, double level, size_t profile, int moments)
    {
        auto job = moveJob (ramp.type, mode, frequency, level, profile, moments, 500.0);
        moveBetween (job, ramp.moved, move, ramp.unityBefore, ramp.unityAfter);
        for (const auto& s : ramp.with)
            if (s.first != ramp.moved)
                job.fall.settings.push_back (s);
        return job;
    }

    inline Space rampSpace (int randomCount)
    {
        auto space = spaceOf ("ramps", rampGroups, 2);
        const double frequencies[] = { 20, 25, 30, 40, 60, 100, 220, 440, 1000, 3000, 10000 };
        for (const auto& ramp : ramps())
            for (const auto& move : ramp.moves)
                for (size_t p : rampProfiles())
                    for (double level : { -18.0, 0.0 })
                        for (double frequency : frequencies)
                            for (double every : { 0.0, 30.0, 100.0 })
                            {
                                if (every > 0.0 && ! ramp.again)
                                    continue;
                                auto job = rampJob (ramp, move, 0, frequency, level, p, 2);
                                job.fall.everyMs = every;
                                space.screen.push_back (job);
                            }

        Draw draw;
        for (const auto& ramp : ramps())
            for (size_t b = 0; b < bandEdges.size(); ++b)
                for (int n = 0; n < randomCount; ++n)
                {
                    const auto& move = ramp.moves[draw.pick (ramp.moves.size())];
                    auto job = rampJob (ramp, move, (int) draw.pick (7), draw.frequencyIn (b), std::round (draw.uniform (-30.0, 0.0)),
                                        draw.pick (profiles().size()), 6);
                    draw.factorAndRate (job.fall);
                    const double every = std::array<double, 4> { 0.0, 10.0, 30.0, 100.0 }[draw.pick (4)];
                    job.fall.everyMs = ramp.again ? every : 0.0;
                    space.random.push_back (job);
                }
        return space;
    }

    inline void printRamps (const Found& found)
    {
        printFound (found);
        std::printf ("\n| Move | %s | %s | %s |\n|---|---:|---:|---:|\n", belowHundred.c_str(), fromHundred.c_str(), highPassBypassed.c_str());
        std::vector<std::string> rows;
        for (const auto& ramp : ramps())
            if (rows.empty() || rows.back() != ramp.type)
                rows.push_back (ramp.type);
        for (const auto& row : rows)
        {
            std::printf ("| %s |", row.c_str());
            for (const auto& column : { belowHundred, fromHundred, highPassBypassed })
            {
                const auto cell = found.peaks.find (row + " | " + column);
                if (cell != found.peaks.end())
                    std::printf (" %.2f |", cell->second.outcome.over);
                else
                    std::printf (" - |");
            }
            std::printf ("\n");
        }
    }
}
