// Cost per sample of the curve-table stage on the embedded tube table (9 curves of 2048 points),
// at a key between two curves: plain evaluation (1x) and anti-aliased evaluation (2x and 4x) for a
// quiet and a loud sine, whose steps cross from none to hundreds of table cells.

#include "tests/CurveTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    const StaticCurveTable& tubeTable()
    {
        static const StaticCurveTable table = []
        {
            auto t = curvetest::embeddedTable ("static_curves_tube_R_json");
            return t.valid ? t : curvetest::tubeLikeTable();
        }();
        return table;
    }

    std::vector<float> tableInput (double amplitude, double frequency, double rate)
    {
        std::vector<float> x (4096);
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * (double) n / rate));
        return x;
    }

    constexpr float key = 0.55f;

    void evaluatePlain (benchmark::State& state)
    {
        const auto& table = tubeTable();
        const auto x = tableInput (0.9, 1000.0, 48000.0);
        for (auto _ : state)
        {
            float sum = 0.0f;
            for (float v : x)
                sum += StaticCurveTable::evaluate (table, v, key);
            benchmark::DoNotOptimize (sum);
        }
        state.SetItemsProcessed (state.iterations() * (int64_t) x.size());
    }

    // Arguments: amplitude in dBFS, oversampled rate.
    void processAntialiased (benchmark::State& state)
    {
        const auto& table = tubeTable();
        const auto x = tableInput (std::pow (10.0, (double) state.range (0) / 20.0), 5000.0, (double) state.range (1));
        for (auto _ : state)
        {
            float sum = 0.0f, previous = 0.0f;
            for (float v : x)
            {
                sum += StaticCurveTable::processAntialiased (table, v, previous, key);
                previous = v;
            }
            benchmark::DoNotOptimize (sum);
        }
        state.SetItemsProcessed (state.iterations() * (int64_t) x.size());
    }

    void normalisationGain (benchmark::State& state)
    {
        const auto& table = tubeTable();
        std::vector<float> gains;
        StaticCurveTable::computeNormalisation (table, gains);
        float k = 0.0f;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (StaticCurveTable::interpolateByGain (table, gains, k));
            k = k < 1.0f ? k + 0.01f : 0.0f;
        }
    }
}

BENCHMARK (evaluatePlain);
BENCHMARK (processAntialiased)->ArgNames ({ "dBFS", "rate" })
    ->Args ({ -60, 96000 })->Args ({ -20, 96000 })->Args ({ 0, 96000 })->Args ({ 4, 96000 })
    ->Args ({ 0, 192000 });
BENCHMARK (normalisationGain);
