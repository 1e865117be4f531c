#include "plugin/MeridaneProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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

    // Kept for the life of the process: torn down among the static destructors, the framework's
    // singletons would already be gone.
    JuceSetup& juceSetup()
    {
        static auto* setup = new JuceSetup();
        return *setup;
    }

    // Construction with the model bank (arg 1: the bank loads its own copy of every network) and
    // without it (arg 0, as under the compatibility flag); arg 2 adds the first preparation, where
    // the bank also captures its warmed states.
    void constructProcessor (benchmark::State& state)
    {
        juceSetup();
        const auto variant = state.range (0);
        MeridaneProcessor::forceCompatibleModeForTesting (variant == 0);
        for (auto _ : state)
        {
            auto processor = std::make_unique<MeridaneProcessor>();
            if (variant == 2)
            {
                processor->setRateAndBufferSizeDetails (48000.0, 512);
                processor->prepareToPlay (48000.0, 512);
            }
            benchmark::DoNotOptimize (processor.get());
        }
        MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);
    }

    void setParameter (MeridaneProcessor& p, const char* id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // A processor with every stage working, as a user has it: tube and transformer on, clipper,
    // hysteresis, the filters. Drift off, it only adds a delay line.
    std::unique_ptr<MeridaneProcessor> makeWorkingProcessor (int mode, int factor, bool withBank = true)
    {
        // Without the bank the processor runs its own models, as under the compatibility flag.
        MeridaneProcessor::forceCompatibleModeForTesting (! withBank);
        auto p = std::make_unique<MeridaneProcessor>();
        MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);
        // Stages count as active only with their smallest networks loaded, which the embedded
        // documents provide; say so for builds whose loader has not landed.
        p->models.tubeLstm32Info.loaded = true;
        p->models.transformerLstm32Info.loaded = true;
        setParameter (*p, "tubeBypass", 0.0f);
        setParameter (*p, "transBypass", 0.0f);
        setParameter (*p, "amplitudeLfo", 0.0f);
        setParameter (*p, "modelMode", (float) mode);
        setParameter (*p, "oversample", (float) factor);
        p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        return p;
    }

    juce::AudioBuffer<float> programme (int length)
    {
        juce::AudioBuffer<float> b (2, length);
        juce::Random random (1);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            b.setSample (0, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)) + 0.05f * (random.nextFloat() - 0.5f));
            b.setSample (1, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 165.0 * t)) + 0.05f * (random.nextFloat() - 0.5f));
        }
        return b;
    }

    // CPU time for one second of stereo audio at 48 kHz in 512-sample blocks, per model mode
    // (0 Standard ... 6 Hybrid-), oversampling factor (0 = 1x, 1 = 2x, 2 = 4x) and whether the
    // processor uses the model bank (1; the build its CPU can run) or its own models (0, as under
    // the compatibility flag). The counter "realtime_percent" is that time as a share of the
    // second: the load on one core.
    void processOneSecond (benchmark::State& state)
    {
        juceSetup();
        const int mode = (int) state.range (0);
        const int factor = (int) state.range (1);
        auto p = makeWorkingProcessor (mode, factor, state.range (2) != 0);

        const auto source = programme ((int) sampleRate);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        // Past the start-up fade and the first mode change.
        for (int i = 0; i < 8; ++i)
        {
            block.clear();
            p->processBlock (block, midi);
        }

        double processing = 0.0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int offset = 0; offset + blockSize <= source.getNumSamples(); offset += blockSize)
            {
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, source, ch, offset, blockSize);
                p->processBlock (block, midi);
            }
            processing += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        const double audioSeconds = (double) (source.getNumSamples() / blockSize * blockSize) / sampleRate;
        state.counters["realtime_percent"] = 100.0 * processing / ((double) state.iterations() * audioSeconds);
    }

    void modesAndFactors (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "mode", "factor", "bank" });
        for (int mode = 0; mode < 7; ++mode)
            for (int factor = 0; factor < 3; ++factor)
                for (int bank = 0; bank < 2; ++bank)
                    b->Args ({ mode, factor, bank });
    }

    // CPU time for one second of silence at 48 kHz in 512-sample blocks, per model mode at 2x with
    // the model bank, as a host idles between songs: the recurrent networks stop stepping once they
    // rest, so an idle instance costs a fraction of one that plays (processOneSecond). The counter
    // "realtime_percent" is the load on one core.
    void processOneSecondOfSilence (benchmark::State& state)
    {
        juceSetup();
        auto p = makeWorkingProcessor ((int) state.range (0), 1);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        double processing = 0.0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int offset = 0; offset + blockSize <= (int) sampleRate; offset += blockSize)
            {
                block.clear();
                p->processBlock (block, midi);
            }
            processing += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }

        const double audioSeconds = (double) ((int) sampleRate / blockSize * blockSize) / sampleRate;
        state.counters["realtime_percent"] = 100.0 * processing / ((double) state.iterations() * audioSeconds);
    }

    // What preparation costs per mode at 2x, 48 kHz, 512-sample blocks: the oversamplers and
    // their compensation, the warm-up of the recurrent networks (the bank's and the processor's
    // own), and the silence the chain plays until every stage rests.
    void prepareProcessor (benchmark::State& state)
    {
        juceSetup();
        auto p = makeWorkingProcessor ((int) state.range (0), 1);
        for (auto _ : state)
            p->prepareToPlay (sampleRate, blockSize);
    }

    // A block in which the model mode changes, against a block in which nothing changes, and
    // against a block that warms every loaded network up by 512 steps on silence first (what a
    // mode change would cost without the states captured at preparation). The two modes run the
    // same networks (the larger sets count as not loaded), so only the change itself differs.
    void blockWithModeChange (benchmark::State& state)
    {
        juceSetup();
        const int variant = (int) state.range (0);
        auto p = makeWorkingProcessor (2, 1);
        p->models.tubeLstm64Info.loaded = p->models.transformerLstm64Info.loaded = false;
        const auto source = programme (blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 8; ++i)
            p->processBlock (block, midi);

        alignas (32) const float zeroBatch[8] {};
        auto warmUpEverything = [&]
        {
            auto warm = [&] (auto& units, bool loaded)
            {
                if (loaded)
                    for (auto& u : units)
                        u.resetAndWarmUp (512, zeroBatch);
            };
            warm (p->models.tubeLstm32, p->models.tubeLstm32Info.loaded);
            warm (p->models.tubeLstm96, p->models.tubeLstm96Info.loaded);
            warm (p->models.transformerALstm32, p->models.transformerLstm32Info.loaded);
            warm (p->models.transformerBLstm32, p->models.transformerLstm32Info.loaded);
            warm (p->models.transformerALstm96, p->models.transformerLstm96Info.loaded);
            warm (p->models.transformerBLstm96, p->models.transformerLstm96Info.loaded);
        };

        int mode = 2;
        for (auto _ : state)
        {
            if (variant == 1)
            {
                mode = mode == 2 ? 3 : 2;
                p->modelModeParam->store ((float) mode);
            }
            if (variant == 2)
                warmUpEverything();
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch, 0, blockSize);
            p->processBlock (block, midi);
        }
    }
}

BENCHMARK (constructProcessor)->ArgName ("bank")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (processOneSecond)->Apply (modesAndFactors)->Unit (benchmark::kMillisecond)->MinTime (0.3);
BENCHMARK (processOneSecondOfSilence)->ArgName ("mode")->DenseRange (0, 6)->Unit (benchmark::kMillisecond)->MinTime (0.3);
BENCHMARK (prepareProcessor)->ArgName ("mode")->DenseRange (0, 6)->Unit (benchmark::kMillisecond);
BENCHMARK (blockWithModeChange)->ArgName ("normal_restored_warmedUp")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
