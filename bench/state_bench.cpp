// Reading outside XML: a real state through the reader and through a whole restore, and each of
// the hostile documents of tests/HostileDocuments.h through the reader (the largest ones are the
// worst cases its bounds allow).
#include "plugin/MeridaneProcessor.h"
#include "plugin/StateDocument.h"
#include "tests/HostileDocuments.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    struct StateBenchSetup
    {
        StateBenchSetup() { setenv ("MERIDANE_NO_UPDATE_CHECK", "1", 1); }
        juce::ScopedJuceInitialiser_GUI initialiser;
    };

    void setUp()
    {
        static auto* setup = new StateBenchSetup();
        juce::ignoreUnused (setup);
    }

    juce::MemoryBlock realState (MeridaneProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void readRealState (benchmark::State& state)
    {
        setUp();
        auto p = std::make_unique<MeridaneProcessor>();
        const auto block = realState (*p);
        for (auto _ : state)
            benchmark::DoNotOptimize (StateDocument::stateTreeFrom (StateDocument::parseHostState (block.getData(), (int) block.getSize()).get()));
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    }

    // A whole restore, values alternating between two states so that every load changes them.
    void restoreRealState (benchmark::State& state)
    {
        setUp();
        auto p = std::make_unique<MeridaneProcessor>();
        const auto first = realState (*p);
        juce::Random random (2);
        for (auto* parameter : p->getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
        const auto second = realState (*p);

        bool which = false;
        for (auto _ : state)
        {
            const auto& block = (which = ! which) ? first : second;
            p->setStateInformation (block.getData(), (int) block.getSize());
        }
    }

    const std::vector<HostileDocuments::Document>& documents()
    {
        static const auto all = HostileDocuments::all();
        return all;
    }

    void readHostileDocument (benchmark::State& state)
    {
        const auto& document = documents()[(size_t) state.range (0)];
        state.SetLabel (document.name + ", " + std::to_string (document.bytes.size()) + " bytes");
        for (auto _ : state)
            benchmark::DoNotOptimize (StateDocument::parseXmlText (document.bytes.data(), document.bytes.size()));
    }
}

BENCHMARK (readRealState)->Unit (benchmark::kMicrosecond);
BENCHMARK (restoreRealState)->Unit (benchmark::kMicrosecond);
BENCHMARK (readHostileDocument)->DenseRange (0, (int) documents().size() - 1)->Unit (benchmark::kMicrosecond);
