// One second of stereo at 48 kHz up and down through the chain's half-band oversampler and, for
// comparison, through juce::dsp::Oversampling with the same filters, in 512-sample blocks.
// Arguments: factor index (1 = 2x, 2 = 4x), 0 for JUCE's or 1 for ours.

#include "dsp/HalfBandOversampler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
    template <typename S, typename Oversampler>
    void runSecond (benchmark::State& state, Oversampler& oversampler)
    {
        constexpr int rate = 48000, block = 512;
        std::vector<S> left ((size_t) block), right ((size_t) block);
        std::mt19937 rng (3);
        std::uniform_real_distribution<double> noise (-0.5, 0.5);
        for (int i = 0; i < block; ++i)
        {
            left[(size_t) i] = (S) noise (rng);
            right[(size_t) i] = (S) std::sin (0.05 * i);
        }
        S* channels[] { left.data(), right.data() };
        juce::dsp::AudioBlock<S> host (channels, 2, (size_t) block);

        double processing = 0.0;
        int blocks = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            for (blocks = 0; (blocks + 1) * block <= rate; ++blocks)
            {
                auto up = oversampler.processSamplesUp (host);
                benchmark::DoNotOptimize (up.getChannelPointer (0));
                oversampler.processSamplesDown (host);
            }
            processing += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::ClobberMemory();
        }

        // The time as a share of the audio it processed: the load on one core.
        const double audioSeconds = (double) (blocks * block) / rate;
        state.counters["realtime_percent"] = 100.0 * processing / ((double) state.iterations() * audioSeconds);
    }

    template <typename S>
    void oversampleOneSecond (benchmark::State& state)
    {
        const auto factorIndex = (size_t) state.range (0);
        if (state.range (1) == 0)
        {
            juce::dsp::Oversampling<S> juceOversampler (2, factorIndex, juce::dsp::Oversampling<S>::filterHalfBandFIREquiripple, true, false);
            juceOversampler.initProcessing (512);
            runSecond<S> (state, juceOversampler);
        }
        else
        {
            HalfBandOversampler<S> ours (2, factorIndex);
            ours.initProcessing (512);
            runSecond<S> (state, ours);
        }
    }
}

BENCHMARK_TEMPLATE (oversampleOneSecond, float)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->ArgNames ({ "factor", "ours" });
BENCHMARK_TEMPLATE (oversampleOneSecond, double)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->ArgNames ({ "factor", "ours" });
