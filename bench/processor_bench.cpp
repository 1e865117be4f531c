#include "plugin/MeridaneProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    struct JuceSetup
    {
        JuceSetup()
        {
            setenv ("MERIDANE_NO_UPDATE_CHECK", "1", 1);
        }
        juce::ScopedJuceInitialiser_GUI initialiser;
    };

    JuceSetup& juceSetup()
    {
        static JuceSetup setup;
        return setup;
    }

    void constructProcessor (benchmark::State& state)
    {
        juceSetup();
        for (auto _ : state)
        {
            auto processor = std::make_unique<MeridaneProcessor>();
            benchmark::DoNotOptimize (processor.get());
        }
    }
}

BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);
