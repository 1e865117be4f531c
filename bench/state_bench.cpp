// Reading outside XML: a real state through the reader and through a whole restore, each of the
// hostile documents of tests/HostileDocuments.h through the reader (the largest ones are the
// worst cases its bounds allow), and eight fresh instances each restoring a megabyte block of
// attribute names never seen before in the process, beside eight restoring a megabyte of comment:
// refused both, they should cost about the same, and a run's later iterations no more than its
// first (the framework's pool of identifiers is process-wide, and a reader that filled it would
// grow slower with every block).
#include "plugin/MeridaneProcessor.h"
#include "plugin/StateDocument.h"
#include "tests/HostileDocuments.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

    // Eight fresh instances (made outside the timing), each given a megabyte block of its own: of
    // distinct attribute names, the first name after the last block's (kind 0), or a comment and
    // nothing else (kind 1). A fixed number of iterations, so that every block's names are new.
    void restoreEightMegabyteBlocks (benchmark::State& state)
    {
        setUp();
        const bool distinctNames = state.range (0) == 0;
        const std::string comment = "<!--" + std::string ((1 << 20) - 8, 'x') + "-->";
        size_t nextName = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            std::vector<std::unique_ptr<MeridaneProcessor>> processors;
            std::vector<std::string> blocks;
            for (int i = 0; i < 8; ++i)
            {
                processors.push_back (std::make_unique<MeridaneProcessor>());
                const auto text = distinctNames ? HostileDocuments::distinctAttributeNames (1 << 20, nextName) : comment;
                for (size_t at = text.find ("<a "); at != std::string::npos; at = text.find ("<a ", at + 1))
                    nextName += 256;
                blocks.push_back (HostileDocuments::hostBlockAround (text));
            }
            state.ResumeTiming();

            for (size_t i = 0; i < processors.size(); ++i)
                processors[i]->setStateInformation (blocks[i].data(), (int) blocks[i].size());

            state.PauseTiming();
            processors.clear();
            state.ResumeTiming();
        }

        state.SetLabel (distinctNames ? "distinct attribute names" : "comment only");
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
BENCHMARK (restoreEightMegabyteBlocks)->ArgName ("kind")->Arg (0)->Arg (1)->Iterations (6)->Unit (benchmark::kMillisecond);
BENCHMARK (readHostileDocument)->DenseRange (0, (int) documents().size() - 1)->Unit (benchmark::kMicrosecond);
