#pragma once

// The control sweep's machinery: a job (one move in one setting), what measuring it gives, the
// figures a sweep keeps by group, the three rounds that sample a space, and the random draws. Each
// kind of move has its space and its printout beside it (FallSweeps.h, RampSweep.h, DeltaSweep.h,
// SwitchSweep.h); bench/control_sweep.cpp says what the program measures and how to run it.

#include "bench/SweepRunner.h"
#include "tests/ControlSpace.h"
#include "tests/SwitchGap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace controlsweep
{
    using namespace controlspace;

    using trimfall::modeNames;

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

    inline std::string describe (const Job& job)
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

    inline std::string fingerprint (const Job& job)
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
    inline bool cheap (const Job& job)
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

    inline Space spaceOf (std::string name, std::function<std::vector<std::string> (const Job&)> groupsOf, size_t keep = 3)
    {
        Space space;
        space.name = std::move (name);
        space.groupsOf = std::move (groupsOf);
        space.keep = keep;
        return space;
    }

    inline std::vector<Outcome> measureAll (const std::vector<Job>& jobs, int processes, const std::string& label, Found& found)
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
    inline std::map<std::string, std::vector<Job>> worstOf (const std::vector<Job>& jobs, const std::vector<Outcome>& outcomes, size_t count)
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

    inline void addOnce (std::vector<Job>& jobs, std::set<std::string>& seen, const Job& job)
    {
        if (seen.insert (fingerprint (job)).second)
            jobs.push_back (job);
    }

    // The three rounds: the screen; each group's worst in every mode; the worst so far at every
    // factor and rate and through its band, at six moments, with the random sample.
    inline Found sweep (const Space& space, int processes, int thin)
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

    inline void printFigures (const Figures& figures, bool lasting)
    {
        for (const auto& [group, w] : figures)
            if (lasting)
                std::printf ("%-52s %7.1f ms (peak %+.2f dB)  (%s, at %.2f of the period, held at %+.1f dBFS)\n", group.c_str(),
                             w.outcome.above, w.outcome.over, describe (w.job).c_str(), w.outcome.moment, w.outcome.held);
            else
                std::printf ("%-52s %+8.2f dB %7.1f ms  (%s, at %.2f of the period, held at %+.1f dBFS)\n", group.c_str(),
                             w.outcome.over, w.outcome.above, describe (w.job).c_str(), w.outcome.moment, w.outcome.held);
    }

    inline void printFound (const Found& found)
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

    inline Job moveJob (const std::string& type, int mode, double frequency, double level, size_t profile, int moments, double windowMs)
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
    inline void moveBetween (Job& job, const std::string& moved, std::pair<float, float> move, bool unityBefore, bool unityAfter)
    {
        job.fall.moved = moved;
        job.fall.centreDb = (move.first + move.second) / 2.0;
        job.fall.fallDb = move.first - move.second;
        job.fall.unityBefore = unityBefore;
        job.fall.unityAfter = unityAfter;
    }
}
