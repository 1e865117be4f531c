#include "bench/SweepRunner.h"
#include "tests/ControlSpace.h"
#include "tests/SwitchGap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

// What a move of a control leaves at worst, wherever a user can set the other controls: the
// figures docs/control-moves.md states. Each figure is the largest peak, after the move, over the
// louder of the settings the move passes through held from the start (in dB, the same samples),
// measured as tests/TrimFall.h measures it, over a space sampled where memory and gain matter:
//
// - the other controls set as a profile: the defaults, the hysteresis and bloom up to their
//   maximum, the tube stage engaged at no and at full drive, the high-pass's resonance and "HPF
//   Tight", the clipper's places and a hard-driven clipper, the transformer's patterns and
//   tolerance, the expansion, both shelves, the low-pass's resonance, the drift, half wet, and all
//   of the heavy ones at once;
// - every model mode, 1x/2x/4x, 44.1/48/96 kHz, tones from 20 Hz to 10 kHz, at -30 to 0 dBFS.
//
// It goes in three rounds: a screen of every profile at several levels and tones, in the Standard
// and the Hybrid- modes at 1x and 48 kHz; then, for each figure, the worst cases of the screen in
// every mode; then the worst case so far at every factor and rate and through its band, with the
// move made at six moments of the tone's period, and a random sample of the whole space (moves
// anywhere in the trim's range, made back and forth, "Unity Gain" switched). It prints every figure
// with the case that made it, then the document's tables.
//
//     meridane_control_sweep falls|netrise|ramps|delta|switches [--jobs N] [--random N] [--thin N]
//
// falls: the input trim falling with "Unity Gain" on, or switched in the same block either way:
// what the stages with memory still hold, by size of fall, by the hysteresis and the bloom (at
// most their defaults, 2.5 and 0, or anything), and by the tone's band; and how long the output
// stays more than 1 dB above the louder setting.
// netrise: the same where "Unity Gain" switched with a fall of the trim raises the net gain.
// ramps: each control that ramps, moved once or back and forth: by tone, below and from 100 Hz,
// and with the high-pass bypassed.
// delta: the delta after a move of either trim, against its own held levels and the tone's.
// switches: how soon the output falls silent after each switch, by factor, and whether the
// fade-in passes the louder setting held.
//
// --jobs: how many processes measure at once (4); --random: how many random cases for each figure's
// part of the space (30); --thin N: only every Nth case of the screen, for a quick look.
namespace
{
    using namespace controlspace;

    const char* modeNames[] = { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" };

    struct Job
    {
        trimfall::Fall fall;
        int moments = 3;
        size_t profile = 0;
        std::string type;                  // what moves (a fall of the trim, a ramp of a control, ...)
        int silent = 0;                    // a switch: the silence it makes, in samples (0: a move)
        std::vector<std::string> groups;   // the figures it counts toward
    };

    struct Outcome
    {
        double over = -1.0e9, above = 0.0, moment = 0.0, held = 0.0;
        double residue = -1000.0, quiet = 0.0;   // a switch's: see tests/SwitchGap.h
    };

    std::string describe (const Job& job)
    {
        const auto& f = job.fall;
        char text[640];
        std::snprintf (text, sizeof (text), "%s, %dx, %.1f kHz, %.0f Hz at %+.0f dBFS, %s %+.1f -> %+.1f, Unity Gain %s -> %s%s%s, %s",
                       modeNames[f.mode], 1 << f.factor, f.rate / 1000.0, f.frequency, f.levelDb, f.moved.c_str(),
                       f.centreDb + f.fallDb / 2, f.centreDb - f.fallDb / 2, f.unityBefore ? "on" : "off", f.unityAfter ? "on" : "off",
                       f.everyMs > 0.0 ? (", back and forth every " + std::to_string ((int) f.everyMs) + " ms").c_str() : "",
                       f.unityEveryMs > 0.0 ? (", Unity Gain toggled every " + std::to_string ((int) f.unityEveryMs) + " ms").c_str() : "",
                       profiles()[job.profile].name.c_str());
        std::string all = text;
        for (size_t i = profiles()[job.profile].settings.size(); i < f.settings.size(); ++i)
            all += ", " + f.settings[i].first + " " + std::to_string (f.settings[i].second).substr (0, 5);
        return all;
    }

    std::string fingerprint (const Job& job)
    {
        return describe (job) + " | " + std::to_string (job.moments);
    }

    struct Worst
    {
        Outcome outcome;
        Job job;
        bool any = false;
    };

    using Figures = std::map<std::string, Worst>;

    // What a sweep found: the largest peak over the louder setting held, by group, and the
    // longest time the output stayed more than 1 dB above it.
    struct Found
    {
        Figures peaks, lasting, residues, quiets;
        Figures cheap;     // the peaks of the cases a test can afford: see cheap()
        Figures loudest;   // the largest peak after the move against the tone's own level
    };

    // A case that takes a test little time: a curve, the smallest convolution or recurrent mode,
    // at 1x or 2x and 48 kHz.
    bool cheap (const Job& job)
    {
        const auto& f = job.fall;
        return (f.mode == 0 || f.mode == 6 || f.mode == 2) && f.factor <= 1 && f.rate == 48000.0;
    }

    // A sweep's space: the screen, how a job's groups follow from it, and the random sample.
    struct Space
    {
        std::string name;
        std::vector<Job> screen;
        std::function<std::vector<std::string> (const Job&)> groupsOf;
        std::vector<Job> random;
        size_t keep = 3;   // how many of each group's worst the screen hands to the modes and factors
    };

    Space spaceOf (std::string name, std::function<std::vector<std::string> (const Job&)> groupsOf, size_t keep = 3)
    {
        Space space;
        space.name = std::move (name);
        space.groupsOf = std::move (groupsOf);
        space.keep = keep;
        return space;
    }

    std::vector<Outcome> measureAll (const std::vector<Job>& jobs, int processes, const std::string& label, Found& found)
    {
        const auto numbers = sweeprunner::run (jobs.size(), processes, label, [&jobs] (size_t i)
        {
            std::vector<double> at;
            for (int m = 0; m < jobs[i].moments; ++m)
                at.push_back ((double) m / jobs[i].moments);
            if (jobs[i].silent > 0)
            {
                const auto gap = switchgap::measure (jobs[i].fall, at, jobs[i].silent);
                return std::vector<double> { gap.fadeOverDb, 0.0, gap.moment, 0.0, gap.residueDb, (double) gap.quietAfter };
            }
            const auto figure = trimfall::measure (jobs[i].fall, at);
            return std::vector<double> { figure.overDb, figure.aboveMs, figure.moment, figure.heldDb, -1000.0, 0.0 };
        });

        std::vector<Outcome> outcomes;
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            const Outcome o { numbers[i][0], numbers[i][1], numbers[i][2], numbers[i][3], numbers[i][4], numbers[i][5] };
            outcomes.push_back (o);
            for (const auto& group : jobs[i].groups)
            {
                auto& w = found.peaks[group];
                if (! w.any || o.over > w.outcome.over)
                    w = { o, jobs[i], true };
                // How long a single move lasts; a move made again and again lasts as long as it goes on.
                auto& l = found.lasting[group];
                if (jobs[i].fall.everyMs <= 0.0 && jobs[i].fall.unityEveryMs <= 0.0 && (! l.any || o.above > l.outcome.above))
                    l = { o, jobs[i], true };
                auto& loud = found.loudest[group];
                if (! loud.any || o.held + o.over - jobs[i].fall.levelDb > loud.outcome.held + loud.outcome.over - loud.job.fall.levelDb)
                    loud = { o, jobs[i], true };
                if (cheap (jobs[i]))
                {
                    auto& c = found.cheap[group];
                    if (! c.any || o.over > c.outcome.over)
                        c = { o, jobs[i], true };
                }
                auto& r = found.residues[group];
                if (! r.any || o.residue > r.outcome.residue)
                    r = { o, jobs[i], true };
                auto& q = found.quiets[group];
                if (! q.any || o.quiet > q.outcome.quiet)
                    q = { o, jobs[i], true };
            }
        }
        return outcomes;
    }

    // For each group, the `count` worst jobs (by their outcome).
    std::map<std::string, std::vector<Job>> worstOf (const std::vector<Job>& jobs, const std::vector<Outcome>& outcomes, size_t count)
    {
        std::map<std::string, std::vector<std::pair<double, size_t>>> ranked;
        for (size_t i = 0; i < jobs.size(); ++i)
            for (const auto& group : jobs[i].groups)
                ranked[group].push_back ({ outcomes[i].over, i });
        std::map<std::string, std::vector<Job>> worst;
        for (auto& [group, list] : ranked)
        {
            std::stable_sort (list.begin(), list.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
            for (size_t k = 0; k < list.size() && k < count; ++k)
                worst[group].push_back (jobs[list[k].second]);
        }
        return worst;
    }

    void addOnce (std::vector<Job>& jobs, std::set<std::string>& seen, const Job& job)
    {
        if (seen.insert (fingerprint (job)).second)
            jobs.push_back (job);
    }

    // The three rounds: the screen; each group's worst in every mode; the worst so far at every
    // factor and rate and through its band, at six moments, with the random sample.
    Found sweep (const Space& space, int processes, int thin)
    {
        Found found;
        std::set<std::string> seen;
        std::vector<Job> screen;
        for (size_t i = 0; i < space.screen.size(); i += (size_t) thin)
        {
            auto job = space.screen[i];
            job.groups = space.groupsOf (job);
            addOnce (screen, seen, job);
        }
        auto outcomes = measureAll (screen, processes, space.name + ", screen", found);

        std::vector<Job> modes;
        for (const auto& [group, worst] : worstOf (screen, outcomes, space.keep))
            for (const auto& job : worst)
                for (int mode = 0; mode < 7; ++mode)
                {
                    auto j = job;
                    j.fall.mode = mode;
                    addOnce (modes, seen, j);
                }
        const auto moded = measureAll (modes, processes, space.name + ", modes", found);

        std::vector<Job> so (screen);
        so.insert (so.end(), modes.begin(), modes.end());
        outcomes.insert (outcomes.end(), moded.begin(), moded.end());
        std::vector<Job> last;
        for (const auto& [group, worst] : worstOf (so, outcomes, 1))
            for (auto job : worst)
            {
                job.moments = 6;
                const size_t b = bandOf (job.fall.frequency);
                for (int factor = 0; factor < 3; ++factor)
                    for (double rate : { 44100.0, 48000.0, 96000.0 })
                    {
                        auto j = job;
                        j.fall.factor = factor;
                        j.fall.rate = rate;
                        addOnce (last, seen, j);
                    }
                for (double position : { 0.25, 0.5, 0.75 })
                {
                    auto j = job;
                    j.fall.frequency = std::round (bandEdges[b] * std::pow (bandTop (b) / bandEdges[b], position));
                    j.groups = space.groupsOf (j);
                    addOnce (last, seen, j);
                }
            }
        for (auto job : space.random)
        {
            job.groups = space.groupsOf (job);
            addOnce (last, seen, job);
        }
        measureAll (last, processes, space.name + ", factors, rates, bands and a random sample", found);
        return found;
    }

    double roundUpToHalf (double db) { return std::ceil (std::max (0.0, db) * 2.0 - 1.0e-9) / 2.0; }

    void printFigures (const Figures& figures, bool lasting)
    {
        for (const auto& [group, w] : figures)
            if (lasting)
                std::printf ("%-52s %7.1f ms (peak %+.2f dB)  (%s, at %.2f of the period, held at %+.1f dBFS)\n", group.c_str(),
                             w.outcome.above, w.outcome.over, describe (w.job).c_str(), w.outcome.moment, w.outcome.held);
            else
                std::printf ("%-52s %+8.2f dB %7.1f ms  (%s, at %.2f of the period, held at %+.1f dBFS)\n", group.c_str(),
                             w.outcome.over, w.outcome.above, describe (w.job).c_str(), w.outcome.moment, w.outcome.held);
    }

    void printFound (const Found& found)
    {
        std::printf ("The peak over the louder setting held, by group, and the case that made it:\n");
        printFigures (found.peaks, false);
        std::printf ("\nHow long the output stays more than 1 dB above it after a single move, by group, and the case:\n");
        printFigures (found.lasting, true);
        std::printf ("\nThe peak over the louder setting held, by group, in a case a test can afford:\n");
        printFigures (found.cheap, false);
    }

    // Random draws, the same on every run.
    struct Draw
    {
        std::mt19937 random { 20240917u };

        double uniform (double from, double to) { return std::uniform_real_distribution<double> (from, to) (random); }
        size_t pick (size_t count) { return std::uniform_int_distribution<size_t> (0, count - 1) (random); }
        double rate() { return std::array<double, 3> { 44100.0, 48000.0, 96000.0 }[pick (3)]; }
        // Any factor, any rate (in this order, so that a sweep's draws stay what they were).
        void factorAndRate (trimfall::Fall& f)
        {
            f.factor = (int) pick (3);
            f.rate = rate();
        }
        double frequencyIn (size_t b) { return std::round (bandEdges[b] * std::pow (bandTop (b) / bandEdges[b], uniform (0.0, 1.0))); }
    };

    Job moveJob (const std::string& type, int mode, double frequency, double level, size_t profile, int moments, double windowMs)
    {
        Job job;
        job.type = type;
        job.fall.mode = mode;
        job.fall.factor = 0;
        job.fall.rate = 48000.0;
        job.fall.frequency = frequency;
        job.fall.levelDb = level;
        job.fall.settings = profiles()[profile].settings;
        job.fall.windowMs = windowMs;
        job.moments = moments;
        job.profile = profile;
        return job;
    }

    // The control `moved` going from `move.first` to `move.second`.
    void moveBetween (Job& job, const std::string& moved, std::pair<float, float> move, bool unityBefore, bool unityAfter)
    {
        job.fall.moved = moved;
        job.fall.centreDb = (move.first + move.second) / 2.0;
        job.fall.fallDb = move.first - move.second;
        job.fall.unityBefore = unityBefore;
        job.fall.unityAfter = unityAfter;
    }

    //==============================================================================================
    // The input trim falling with "Unity Gain" on or switched with it.
    constexpr int fallSizes[] = { 12, 24, 48 };

    // Long enough for the longest a fall stays above: the hysteresis's low band and sub-octave.
    constexpr double fallWindowMs = 800.0;

    std::string fallRow (int size, bool gentle)
    {
        return "fall " + std::to_string (size) + " dB | " + (gentle ? "gentle" : "any");
    }

    // The groups a fall counts toward: its row (the least of 12, 24, 48 dB that it does not
    // exceed) and band, for any hysteresis and bloom and, where they are at most their defaults,
    // for the gentle row too. A switched fall where the net gain rises as the trim falls counts
    // apart, by band.
    std::vector<std::string> fallGroups (const Job& job)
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

    Space fallSpace (int randomCount)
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
    std::vector<std::string> netRiseGroups (const Job& job)
    {
        return { std::string ("switched fall, the net gain rising | ") + (gentleMemory (job.fall.settings) ? "gentle" : "any") };
    }

    Space netRiseSpace (int randomCount)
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

    void printFalls (const Found& found)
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

    //==============================================================================================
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

    const std::vector<Ramp>& ramps()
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
    const std::vector<size_t>& rampProfiles()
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

    const std::string belowHundred = "20 to 100 Hz", fromHundred = "100 Hz to 10 kHz", highPassBypassed = "HPF bypassed";

    std::vector<std::string> rampGroups (const Job& job)
    {
        std::vector<std::string> groups { job.type + " | " + (job.fall.frequency < 100.0 ? belowHundred : fromHundred) };
        if (valueIn (job.fall.settings, "hpfBypass", 0.0f) > 0.5f)
            groups.push_back (job.type + " | " + highPassBypassed);
        return groups;
    }

    Job rampJob (const Ramp& ramp, std::pair<float, float> move, int mode, double frequency, double level, size_t profile, int moments)
    {
        auto job = moveJob (ramp.type, mode, frequency, level, profile, moments, 500.0);
        moveBetween (job, ramp.moved, move, ramp.unityBefore, ramp.unityAfter);
        for (const auto& s : ramp.with)
            if (s.first != ramp.moved)
                job.fall.settings.push_back (s);
        return job;
    }

    Space rampSpace (int randomCount)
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

    void printRamps (const Found& found)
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

    //==============================================================================================
    // Delta monitoring: the delta after a move of the input trim, against its own held levels.
    // By the move: the input trim with "Unity Gain" on, off or switched with it, or the output trim.
    std::vector<std::string> deltaGroups (const Job& job)
    {
        const auto& f = job.fall;
        if (f.moved == "outputTrim")
            return { "delta | output trim" };
        const char* unity = f.unityBefore && f.unityAfter ? "Unity Gain on" : ! f.unityBefore && ! f.unityAfter ? "Unity Gain off" : "Unity Gain switched";
        return { std::string ("delta | input trim, ") + unity };
    }

    // The hysteresis does not run with delta monitoring: the profiles that only set it are left out.
    std::vector<size_t> deltaProfiles()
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

    Space deltaSpace (int randomCount)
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

    void printDelta (const Found& found)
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

namespace
{
    //==============================================================================================
    // Switches: how the output falls silent, and whether the fade-in passes the louder setting.
    struct Switch
    {
        std::string name;
        std::string id;
        std::vector<std::pair<float, float>> moves;   // from, to
        int spans = 1;                                // of silence
    };

    const std::vector<Switch>& switches()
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
    std::vector<std::string> switchGroups (const Job& job)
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

    Job switchJob (const Switch& sw, std::pair<float, float> move, int mode, double frequency, double level, size_t profile, int moments)
    {
        auto job = moveJob (sw.name, mode, frequency, level, profile, moments, 0.0);
        moveBetween (job, sw.id, move, false, false);
        job.silent = sw.spans * 512;
        return job;
    }

    Space switchSpace (int randomCount)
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

    void printSwitches (const Found& found)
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

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s falls|netrise|ramps|delta|switches [--jobs N] [--random N] [--thin N]\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    int processes = 4, randomCount = 30, thin = 1;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--jobs") == 0)
            processes = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--random") == 0)
            randomCount = std::max (0, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--thin") == 0)
            thin = std::max (1, std::atoi (argv[i + 1]));
        else
        {
            std::fprintf (stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    if (kind == "falls")
        printFalls (sweep (fallSpace (randomCount), processes, thin));
    else if (kind == "ramps")
        printRamps (sweep (rampSpace (randomCount), processes, thin));
    else if (kind == "delta")
        printDelta (sweep (deltaSpace (randomCount), processes, thin));
    else if (kind == "netrise")
        printFound (sweep (netRiseSpace (randomCount * 10), processes, thin));
    else if (kind == "switches")
        printSwitches (sweep (switchSpace (randomCount), processes, thin));
    else
    {
        std::fprintf (stderr, "unknown sweep %s\n", kind.c_str());
        return 2;
    }
    return 0;
}
