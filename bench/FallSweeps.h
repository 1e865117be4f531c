#pragma once

// The control sweep's falls of the input trim with "Unity Gain" on or switched with it, and the
// switched falls where the net gain rises: their space, their groups and the page's table.

#include "bench/ControlSweep.h"

namespace controlsweep
{
    // The input trim falling with "Unity Gain" on or switched with it.
    constexpr int fallSizes[] = { 12, 24, 48 };

    // Long enough for the longest a fall stays above: the hysteresis's low band and sub-octave.
    constexpr double fallWindowMs = 800.0;

    inline std::string fallRow (int size, bool gentle)
    {
        return "fall " + std::to_string (size) + " dB | " + (gentle ? "gentle" : "any");
    }

    // The groups a fall counts toward: its row (the least of 12, 24, 48 dB that it does not
    // exceed) and band, for any hysteresis and bloom and, where they are at most their defaults,
    // for the gentle row too. A switched fall where the net gain rises as the trim falls counts
    // apart, by band.
    inline std::vector<std::string> fallGroups (const Job& job)
    {
        const auto& f = job.fall;
        const double high = f.centreDb + f.fallDb / 2, low = f.centreDb - f.fallDb / 2;
        const double netBefore = f.unityBefore ? 0.0 : high, netAfter = f.unityAfter ? 0.0 : low;
        const auto band = bandName (bandOf (f.frequency));
        const bool gentle = gentleMemory (f.settings);
        if (netAfter > netBefore + 1.0e-6)
            return { std::string ("switched fall, the net gain rising | ") + (gentle ? "gentle" : "any") + " | " + band };
        int row = 48;
        for (int size : fallSizes)
            if (f.fallDb <= size + 1.0e-6)
            {
                row = size;
                break;
            }
        std::vector<std::string> groups { fallRow (row, false) + " | " + band };
        if (gentle)
            groups.push_back (fallRow (row, true) + " | " + band);
        return groups;
    }

    inline Space fallSpace (int randomCount)
    {
        auto space = spaceOf ("falls", fallGroups);
        const int levels[] = { -30, -24, -18, -12, -6, 0 };
        for (int size : fallSizes)
            for (size_t b = 0; b <= bandEdges.size(); ++b)
                for (size_t p = 0; p < profiles().size(); ++p)
                    for (int level : levels)
                        for (int mode : { 0, 6 })
                        {
                            auto job = moveJob ("fall", mode, b < bandEdges.size() ? bandEdges[b] : topFrequency, level, p, 3, fallWindowMs);
                            job.fall.fallDb = size;
                            space.screen.push_back (job);
                        }

        // Falls of any size up to each row's, anywhere in the trim's range, "Unity Gain" on or
        // switched either way, made once or back and forth (with "Unity Gain" toggled on its own).
        Draw draw;
        for (int size : fallSizes)
            for (size_t b = 0; b < bandEdges.size(); ++b)
                for (int n = 0; n < randomCount; ++n)
                {
                    auto job = moveJob ("fall", (int) draw.pick (7), draw.frequencyIn (b), std::round (draw.uniform (-30.0, 0.0)),
                                        draw.pick (profiles().size()), 6, fallWindowMs);
                    draw.factorAndRate (job.fall);
                    job.fall.fallDb = std::round (draw.uniform (size == 12 ? 3.0 : size / 2.0, size));
                    const double room = 24.0 - job.fall.fallDb / 2;
                    job.fall.centreDb = std::round (draw.uniform (-room, room));
                    const auto unity = draw.pick (3);
                    job.fall.unityBefore = unity != 2;
                    job.fall.unityAfter = unity != 1;
                    if (draw.pick (4) == 0)
                    {
                        job.fall.everyMs = draw.pick (2) == 0 ? 30.0 : 100.0;
                        job.fall.unityEveryMs = draw.pick (2) == 0 ? 37.0 : 0.0;
                    }
                    space.random.push_back (job);
                }
        return space;
    }

    // Switched falls where the net gain rises as the trim falls: the trim staying above 0 dB as
    // "Unity Gain" goes off, or below 0 dB as it comes on.
    inline std::vector<std::string> netRiseGroups (const Job& job)
    {
        return { std::string ("switched fall, the net gain rising | ") + (gentleMemory (job.fall.settings) ? "gentle" : "any") };
    }

    inline Space netRiseSpace (int randomCount)
    {
        auto space = spaceOf ("net rises", netRiseGroups, 6);
        struct Move { float from, to; bool unityBefore, unityAfter; };
        const Move moves[] = { { -12.0f, -24.0f, false, true }, { 0.0f, -12.0f, false, true },
                               { 24.0f, 12.0f, true, false }, { 12.0f, 0.0f, true, false } };
        for (const auto& move : moves)
            for (size_t p = 0; p < profiles().size(); ++p)
                for (double level : { -24.0, -6.0 })
                    for (double frequency : { 20.0, 30.0, 40.0, 60.0, 100.0, 220.0, 1000.0, 3000.0 })
                        for (int mode : { 0, 6 })
                        {
                            auto job = moveJob ("net rise", mode, frequency, level, p, 3, fallWindowMs);
                            job.fall.centreDb = (move.from + move.to) / 2.0;
                            job.fall.fallDb = move.from - move.to;
                            job.fall.unityBefore = move.unityBefore;
                            job.fall.unityAfter = move.unityAfter;
                            space.screen.push_back (job);
                        }

        // Any such fall: its size, where it sits and which way "Unity Gain" goes drawn until the net
        // gain rises.
        Draw draw;
        for (int n = 0; n < randomCount; ++n)
        {
            auto job = moveJob ("net rise", (int) draw.pick (7), draw.frequencyIn (draw.pick (bandEdges.size())),
                                std::round (draw.uniform (-30.0, 0.0)), draw.pick (profiles().size()), 6, fallWindowMs);
            draw.factorAndRate (job.fall);
            for (;;)
            {
                job.fall.fallDb = std::round (draw.uniform (2.0, 24.0));
                const double room = 24.0 - job.fall.fallDb / 2;
                job.fall.centreDb = std::round (draw.uniform (-room, room));
                job.fall.unityBefore = draw.pick (2) == 0;
                job.fall.unityAfter = ! job.fall.unityBefore;
                if (fallGroups (job).front().rfind ("switched", 0) == 0)
                    break;
            }
            space.random.push_back (job);
        }
        return space;
    }

    inline void printFalls (const Found& found)
    {
        printFound (found);
        std::printf ("\n| Fall | Hysteresis and bloom |");
        for (size_t b = 0; b < bandEdges.size(); ++b)
            std::printf (" %s |", bandName (b).c_str());
        std::printf (" Above 1 dB |\n|---|---|");
        for (size_t b = 0; b <= bandEdges.size(); ++b)
            std::printf ("---:|");
        std::printf ("\n");
        for (int size : fallSizes)
            for (bool gentle : { true, false })
            {
                std::printf ("| %d dB | %s |", size, gentle ? "at most 2.5 and 0" : "any");
                double longest = 0.0;
                for (size_t b = 0; b < bandEdges.size(); ++b)
                {
                    const auto group = fallRow (size, gentle) + " | " + bandName (b);
                    const auto peak = found.peaks.find (group);
                    std::printf (" %.1f |", peak != found.peaks.end() ? roundUpToHalf (peak->second.outcome.over) : -1.0);
                    if (const auto l = found.lasting.find (group); l != found.lasting.end())
                        longest = std::max (longest, l->second.outcome.above);
                }
                std::printf (" %d ms |\n", (int) std::ceil (longest / 10.0) * 10);
            }
    }
}
