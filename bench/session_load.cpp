#include "bench/HostLikeProcess.h"
#include "plugin/MeridaneProcessor.h"

#include "tests/ResidentMemory.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// What a session costs to open: N processors constructed and prepared one after another in one
// process and kept, as a host keeps the instances of a project. For every instance it prints the
// CPU time of construction and of preparation (this thread's, so other work on the machine does
// not count), the wall-clock time of both, and how much the process's resident memory grew.
//
//     meridane_session_load [--count N] [--bank auto|avx512|baseline|own] [--mode M]
//                           [--rate HZ] [--block N] [--switch-to M]
//
// --bank own builds the processors under the compatibility flag (no model bank, the processors'
// own networks run); baseline forces the bank's baseline build on a machine with AVX-512; auto
// (the default) takes the build the CPU can run, as the plug-in does. --mode sets "modelMode"
// (0 Standard ... 6 Hybrid-, the default) before preparation. Presets go to a scratch home folder.
//
// --switch-to M then plays every instance a few blocks of a programme and switches it to mode M:
// it prints the CPU time of the block that switches (its networks restart, and a FiLM set that
// has not run before in the instance first gets memory for its histories), of the next block, and
// of a block in that mode long after.
namespace
{
    double threadCpuMilliseconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1e3 + (double) t.tv_nsec * 1e-6;
    }

    double wallMilliseconds()
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    struct Options
    {
        int count = 20;
        std::string bank = "auto";
        int mode = -1;
        double rate = 48000.0;
        int block = 512;
        int switchTo = -1;
    };

    bool parse (int argc, char** argv, Options& o)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string a = argv[i];
            const bool hasValue = i + 1 < argc;
            if (a == "--count" && hasValue) o.count = std::max (1, std::atoi (argv[++i]));
            else if (a == "--bank" && hasValue) o.bank = argv[++i];
            else if (a == "--mode" && hasValue) o.mode = std::atoi (argv[++i]);
            else if (a == "--rate" && hasValue) o.rate = std::atof (argv[++i]);
            else if (a == "--block" && hasValue) o.block = std::max (1, std::atoi (argv[++i]));
            else if (a == "--switch-to" && hasValue) o.switchTo = std::atoi (argv[++i]);
            else
                return false;
        }
        return o.bank == "auto" || o.bank == "avx512" || o.bank == "baseline" || o.bank == "own";
    }

    struct Figures
    {
        double constructCpu, prepareCpu, wall, residentGrowth;
    };
}

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s [--count N] [--bank auto|avx512|baseline|own] [--mode M] [--rate HZ] [--block N] [--switch-to M]\n", argv[0]);
        return 2;
    }

    const auto home = benchprocess::startAsAHost ("session");

    MeridaneProcessor::forceCompatibleModeForTesting (options.bank == "own");
    MeridaneProcessor::forceBaselineModelBankForTesting (options.bank == "baseline");

    std::vector<std::unique_ptr<MeridaneProcessor>> session;
    std::vector<Figures> figures;

    std::printf ("instance  construct_cpu_ms  prepare_cpu_ms  wall_ms  resident_growth_MB  resident_MB\n");
    for (int i = 0; i < options.count; ++i)
    {
        const double residentBefore = residentMegabytes();
        const double wallStart = wallMilliseconds();
        const double cpuStart = threadCpuMilliseconds();

        auto processor = std::make_unique<MeridaneProcessor>();
        const double cpuConstructed = threadCpuMilliseconds();

        if (options.mode >= 0)
        {
            auto* mode = processor->getValueTreeState().getParameter ("modelMode");
            mode->setValueNotifyingHost (mode->convertTo0to1 ((float) options.mode));
        }
        processor->setRateAndBufferSizeDetails (options.rate, options.block);
        processor->prepareToPlay (options.rate, options.block);

        const double cpuPrepared = threadCpuMilliseconds();
        const double wallEnd = wallMilliseconds();
        const double residentAfter = residentMegabytes();

        const Figures f { cpuConstructed - cpuStart, cpuPrepared - cpuConstructed, wallEnd - wallStart,
                          residentAfter - residentBefore };
        figures.push_back (f);
        session.push_back (std::move (processor));

        std::printf ("%8d  %16.1f  %14.1f  %7.1f  %18.2f  %11.1f\n", i + 1, f.constructCpu, f.prepareCpu, f.wall,
                     f.residentGrowth, residentAfter);
    }

    if (figures.size() > 1)
    {
        double construct = 0, prepare = 0, wall = 0, resident = 0, worst = 0;
        for (size_t i = 1; i < figures.size(); ++i)
        {
            construct += figures[i].constructCpu;
            prepare += figures[i].prepareCpu;
            wall += figures[i].wall;
            resident += figures[i].residentGrowth;
            worst = std::max (worst, figures[i].constructCpu + figures[i].prepareCpu);
        }
        const double n = (double) (figures.size() - 1);
        std::printf ("first:    %.1f ms CPU (construct %.1f, prepare %.1f), %.2f MB\n",
                     figures[0].constructCpu + figures[0].prepareCpu, figures[0].constructCpu, figures[0].prepareCpu,
                     figures[0].residentGrowth);
        std::printf ("further:  %.1f ms CPU on average (construct %.1f, prepare %.1f; slowest %.1f), %.1f ms wall, %.2f MB\n",
                     (construct + prepare) / n, construct / n, prepare / n, worst, wall / n, resident / n);
    }

    if (options.switchTo >= 0)
    {
        juce::AudioBuffer<float> block (2, options.block);
        juce::MidiBuffer midi;
        auto playBlock = [&] (MeridaneProcessor& p, int index)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < options.block; ++i)
                    block.setSample (ch, i, 0.3f * std::sin (0.01f * (float) (index * options.block + i) * (float) (ch + 1)));
            const double start = threadCpuMilliseconds();
            p.processBlock (block, midi);
            return threadCpuMilliseconds() - start;
        };

        std::printf ("instance  switching_block_ms  next_block_ms  later_block_ms  resident_growth_MB\n");
        for (size_t k = 0; k < session.size(); ++k)
        {
            auto& p = *session[k];
            for (int b = 0; b < 16; ++b)
                playBlock (p, b);

            const double residentBefore = residentMegabytes();
            auto* mode = p.getValueTreeState().getParameter ("modelMode");
            mode->setValueNotifyingHost (mode->convertTo0to1 ((float) options.switchTo));
            const double switching = playBlock (p, 16);
            const double next = playBlock (p, 17);
            for (int b = 18; b < 64; ++b)
                playBlock (p, b);
            const double later = playBlock (p, 64);
            std::printf ("%8zu  %18.2f  %13.2f  %14.2f  %18.2f\n", k + 1, switching, next, later,
                         residentMegabytes() - residentBefore);
        }
    }

    session.clear();
    MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);
    MeridaneProcessor::forceBaselineModelBankForTesting (false);
    home.deleteRecursively();
    return 0;
}
