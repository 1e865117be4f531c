#pragma once

// The control sweep's switches: how the output falls silent and how its fade-in passes the
// louder setting held.

#include "bench/RampSweep.h"   // the switches are screened with the ramps' profiles

namespace controlsweep
{
    // Switches: how the output falls silent, and whether the fade-in passes the louder setting.
    struct Switch
    {
        std::string name;
        std::string id;
        std::vector<std::pair<float, float>> moves;   // from, to
        int spans = 1;                                // of silence
    };

    inline const std::vector<Switch>& switches()
    {
        static const std::vector<Switch> list {
            { "tube", "tubeBypass", { { 1.0f, 0.0f }, { 0.0f, 1.0f } } },
            { "transformer", "transBypass", { { 0.0f, 1.0f }, { 1.0f, 0.0f } } },
            { "clipper", "clipBypass", { { 0.0f, 1.0f }, { 1.0f, 0.0f } } },
            { "hysteresis", "hysteresisBypass", { { 0.0f, 1.0f }, { 1.0f, 0.0f } } },
            { "low shelf", "lowShelfBypass", { { 1.0f, 0.0f } } },
            { "high shelf", "highShelfBypass", { { 1.0f, 0.0f } } },
            { "low-pass", "lpfBypass", { { 0.0f, 1.0f }, { 1.0f, 0.0f } } },
            { "high-pass", "hpfBypass", { { 0.0f, 1.0f }, { 1.0f, 0.0f } } },
            { "HPF Tight", "hpfTight", { { 0.0f, 1.0f } } },
            { "clipper's place", "clipperPos", { { 0.0f, 1.0f } } },
            { "clipper after the output trim", "clipPostOutput", { { 0.0f, 1.0f } } },
            { "pattern", "transPattern", { { 0.0f, 1.0f } } },
            { "low shelf's place", "lowShelfPreTrans", { { 0.0f, 1.0f } } },
            { "expansion M/S", "analogExpansionMS", { { 1.0f, 0.0f } } },
            { "model mode", "modelMode", { { 6.0f, 0.0f }, { 0.0f, 5.0f }, { 6.0f, 4.0f } } },
            { "polarity", "invertPolarity", { { 0.0f, 1.0f } } },
            { "delta monitoring", "deltaMonitor", { { 0.0f, 1.0f }, { 1.0f, 0.0f } } },
            { "oversampling factor", "oversample", { { 1.0f, 0.0f }, { 0.0f, 2.0f }, { 2.0f, 1.0f } }, 4 },
            { "master bypass", "bypass", { { 0.0f, 1.0f }, { 1.0f, 0.0f } } },
        };
        return list;
    }

    bool deltaIn (const Settings& settings) { return valueIn (settings, "deltaMonitor", 0.0f) > 0.5f; }

    // By the factor the output falls silent at (the higher of the two for a change of factor), and
    // with delta monitoring apart; the fade-in by switch.
    inline std::vector<std::string> switchGroups (const Job& job)
    {
        const auto& f = job.fall;
        int factor = f.factor;
        if (f.moved == "oversample")
            factor = (int) std::lround (f.centreDb + std::abs (f.fallDb) / 2);
        const std::string delta = deltaIn (f.settings) || f.moved == "deltaMonitor" ? ", delta monitoring" : "";
        std::vector<std::string> groups { "fade-in | " + job.type + delta };
        // Below 100 % wet the dry part plays on through the gap.
        if (valueIn (f.settings, "dryWet", 100.0f) >= 100.0f)
            groups.push_back ("silence at " + std::to_string (1 << factor) + "x" + delta);
        return groups;
    }

    inline Job switchJob (const Switch& sw, std::pair<float, float> move, int mode, double frequency, double level, size_t profile, int moments)
    {
        auto job = moveJob (sw.name, mode, frequency, level, profile, moments, 0.0);
        moveBetween (job, sw.id, move, false, false);
        job.silent = sw.spans * 512;
        return job;
    }

    inline Space switchSpace (int randomCount)
    {
        auto space = spaceOf ("switches", switchGroups, 2);
        std::vector<size_t> chosen (rampProfiles());
        for (size_t p = 0; p < profiles().size(); ++p)
            if (profiles()[p].name.find ("shelves") != std::string::npos || profiles()[p].name.find ("drift") != std::string::npos)
                chosen.push_back (p);
        for (const auto& sw : switches())
            for (const auto& move : sw.moves)
                for (size_t p : chosen)
                    for (double frequency : { 20.0, 60.0, 1000.0, 10000.0 })
                        for (int factor = 0; factor < 3; ++factor)
                            for (bool delta : { false, true })
                            {
                                auto job = switchJob (sw, move, 6, frequency, 0.0, p, 3);
                                job.fall.factor = factor;
                                if (delta && sw.id != "deltaMonitor")
                                    job.fall.settings.push_back ({ "deltaMonitor", 1.0f });
                                space.screen.push_back (job);
                            }

        Draw draw;
        for (const auto& sw : switches())
            for (int n = 0; n < randomCount; ++n)
            {
                const auto& move = sw.moves[draw.pick (sw.moves.size())];
                auto job = switchJob (sw, move, (int) draw.pick (7), draw.frequencyIn (draw.pick (bandEdges.size())),
                                      std::round (draw.uniform (-30.0, 0.0)), draw.pick (profiles().size()), 6);
                draw.factorAndRate (job.fall);
                if (draw.pick (2) == 0 && sw.id != "deltaMonitor")
                    job.fall.settings.push_back ({ "deltaMonitor", 1.0f });
                space.random.push_back (job);
            }
        return space;
    }

    inline void printSwitches (const Found& found)
    {
        std::printf ("The largest sample within the silence after the switch's first, against the tone's peak, by group:\n");
        for (const auto& [group, w] : found.residues)
            if (group.rfind ("silence", 0) == 0)
                std::printf ("%-52s %+8.1f dB  (%s, at %.2f of the period)\n", group.c_str(), w.outcome.residue, describe (w.job).c_str(),
                         w.outcome.moment);
        std::printf ("\nHow many samples from the switch on pass a hundred-thousandth of the tone's peak, by group:\n");
        for (const auto& [group, w] : found.quiets)
            if (group.rfind ("silence", 0) == 0)
                std::printf ("%-52s %6.0f  (%s)\n", group.c_str(), w.outcome.quiet, describe (w.job).c_str());
        std::printf ("\nThe fade-in's peak over the louder setting held, by group:\n");
        printFigures (found.peaks, false);
    }
}
