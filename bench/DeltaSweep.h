#pragma once

// The control sweep's delta: the delta after a move of either trim, its space and its table.

#include "bench/ControlSweep.h"

namespace controlsweep
{
    // Delta monitoring: the delta after a move of the input trim, against its own held levels.
    // By the move: the input trim with "Unity Gain" on, off or switched with it, or the output trim.
    inline std::vector<std::string> deltaGroups (const Job& job)
    {
        const auto& f = job.fall;
        if (f.moved == "outputTrim")
            return { "delta | output trim" };
        const char* unity = f.unityBefore && f.unityAfter ? "Unity Gain on" : ! f.unityBefore && ! f.unityAfter ? "Unity Gain off" : "Unity Gain switched";
        return { std::string ("delta | input trim, ") + unity };
    }

    // The hysteresis does not run with delta monitoring: the profiles that only set it are left out.
    inline std::vector<size_t> deltaProfiles()
    {
        std::vector<size_t> chosen;
        for (size_t p = 0; p < profiles().size(); ++p)
        {
            const auto& name = profiles()[p].name;
            if (name.rfind ("hysteresis", 0) != 0 && name.rfind ("bloom", 0) != 0 && name.rfind ("sub-octave", 0) != 0)
                chosen.push_back (p);
        }
        return chosen;
    }

    inline Space deltaSpace (int randomCount)
    {
        auto space = spaceOf ("delta", deltaGroups, 8);
        const double frequencies[] = { 20, 30, 40, 60, 100, 220, 440, 1000, 3000, 10000 };
        const std::pair<bool, bool> unities[] = { { true, true }, { false, false }, { true, false }, { false, true } };
        for (const char* moved : { "inputTrim", "outputTrim" })
            for (double size : { 48.0, -48.0, 12.0 })
                for (const auto& [before, after] : unities)
                    for (size_t p : deltaProfiles())
                        for (double level : { -30.0, -6.0 })
                            for (double frequency : frequencies)
                                for (int mode : { 0, 6 })
                                {
                                    if (std::string (moved) == "outputTrim" && (size == 12.0 || before != after))
                                        continue;
                                    auto job = moveJob ("delta", mode, frequency, level, p, 3, 500.0);
                                    job.fall.settings.push_back ({ "deltaMonitor", 1.0f });
                                    job.fall.moved = moved;
                                    job.fall.fallDb = size;
                                    job.fall.unityBefore = before;
                                    job.fall.unityAfter = after;
                                    space.screen.push_back (job);
                                }

        Draw draw;
        for (size_t b = 0; b < bandEdges.size(); ++b)
            for (int n = 0; n < randomCount; ++n)
            {
                auto job = moveJob ("delta", (int) draw.pick (7), draw.frequencyIn (b), std::round (draw.uniform (-30.0, 0.0)),
                                    deltaProfiles()[draw.pick (deltaProfiles().size())], 6, 500.0);
                job.fall.settings.push_back ({ "deltaMonitor", 1.0f });
                draw.factorAndRate (job.fall);
                job.fall.fallDb = std::round (draw.uniform (-48.0, 48.0));
                const double room = 24.0 - std::abs (job.fall.fallDb) / 2;
                job.fall.centreDb = std::round (draw.uniform (-room, room));
                const auto& unity = unities[draw.pick (4)];
                job.fall.unityBefore = unity.first;
                job.fall.unityAfter = unity.second;
                space.random.push_back (job);
            }
        return space;
    }

    inline void printDelta (const Found& found)
    {
        printFound (found);
        std::printf ("\nThe delta's largest peak after the move against the tone's own level, by group, and the case:\n");
        for (const auto& [group, w] : found.loudest)
            std::printf ("%-52s %+8.2f dB  (%s, %+.2f dB over the delta held at %+.1f dBFS)\n", group.c_str(),
                         w.outcome.held + w.outcome.over - w.job.fall.levelDb, describe (w.job).c_str(), w.outcome.over, w.outcome.held);
        std::printf ("\n| Delta after | Over its louder held level | Held at | Against the tone |\n|---|---:|---:|---:|\n");
        for (const auto& [group, w] : found.peaks)
        {
            const auto& loud = found.loudest.at (group);
            std::printf ("| %s | %.2f | %+.1f dBFS | %+.2f |\n", group.c_str(), w.outcome.over, w.outcome.held,
                         loud.outcome.held + loud.outcome.over - loud.job.fall.levelDb);
        }
    }
}
