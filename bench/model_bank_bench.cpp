#include "models/LstmModel.h"
#include "models/LstmSetLoading.h"
#include "models/ModelBankTable.h"
#include "plugin/CpuFeatures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

// One LSTM step per hidden size through every path that computes it, in time per sample per unit
// (the per_unit_step counter: one channel's unit advancing one sample):
//   own_single     the processor's own unit, LstmModel::forward
//   own_pair       both channel units together, LstmModel::forwardPair (one pass over the weights)
//   own_block      LstmModel::forwardBlock, stereo blocks of 256
//   base_slot      the bank's baseline build through its run slot (an indirect call per step)
//   base_pair      the baseline build's pair extension
//   base_block     the baseline build's block extension, stereo blocks of 256
//   wide_slot, wide_pair, wide_block   the same through the AVX-512 build (skipped without it)
// Weights are small random values, as a trained network's are; the input is a sine with a slowly
// moving conditioning value. The machine is shared: run with repetitions and read the minima.
namespace
{
    enum Path { ownSingle, ownPair, ownBlock, baseSlot, basePair, baseBlock, wideSlot, widePair, wideBlock, pathCount };
    const char* const pathNames[pathCount] = { "own_single", "own_pair", "own_block", "base_slot", "base_pair",
                                               "base_block", "wide_slot", "wide_pair", "wide_block" };

    struct Weights
    {
        LstmWeights weights;
        LinearWeights linear;
    };

    Weights randomWeights (int h, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-0.5f / std::sqrt ((float) h), 0.5f / std::sqrt ((float) h));
        auto rows = [&] (int count, int length, float scale)
        {
            std::vector<std::vector<float>> m ((size_t) count, std::vector<float> ((size_t) length));
            for (auto& row : m)
                for (auto& v : row)
                    v = d (rng) * scale;
            return m;
        };
        Weights w;
        w.weights.inputWeights = rows (2, 4 * h, 4.0f);
        w.weights.recurrentWeights = rows (h, 4 * h, 1.0f);
        w.weights.bias = rows (1, 4 * h, 1.0f)[0];
        w.linear.weights = rows (1, h, 1.0f);
        w.linear.bias = { 0.01f };
        return w;
    }

    // A stereo block of the excitation, advanced by every call.
    struct Signal
    {
        static constexpr int block = 256;
        float input[2][block] {};
        float output[2][block] {};
        float conditioning = 0.5f;
        float phase = 0.0f;

        void next() noexcept
        {
            for (int i = 0; i < block; ++i)
            {
                phase += 0.0654f;
                if (phase > 6.2831853f)
                    phase -= 6.2831853f;
                input[0][i] = 0.5f * std::sin (phase);
                input[1][i] = 0.4f * std::cos (phase);
            }
            conditioning = 0.5f + 0.4f * std::sin (phase * 0.01f);
        }
    };

    // The measured loop: kind 0 steps each channel's unit alone, 1 both together, 2 whole blocks.
    template <class Single, class Pair, class Block>
    void drive (benchmark::State& state, int kind, Single&& single, Pair&& pair, Block&& block)
    {
        Signal s;
        alignas (64) float b0[16] {}, b1[16] {};
        float sink = 0.0f;
        for (auto _ : state)
        {
            s.next();
            b0[1] = b1[1] = s.conditioning;
            if (kind == 2)
            {
                const float* in[2] = { s.input[0], s.input[1] };
                float* out[2] = { s.output[0], s.output[1] };
                block (in, out, s.conditioning);
                sink += s.output[1][Signal::block - 1];
            }
            else
                for (int i = 0; i < Signal::block; ++i)
                {
                    b0[0] = s.input[0][i];
                    b1[0] = s.input[1][i];
                    if (kind == 1)
                    {
                        float y[2];
                        pair (b0, b1, y);
                        sink += y[1];
                    }
                    else
                        sink += single (b0, b1);
                }
            benchmark::DoNotOptimize (sink);
        }
    }

    template <int H>
    void runOwn (benchmark::State& state, Path path)
    {
        auto units = std::unique_ptr<LstmModel<H>[]> (new LstmModel<H>[2]);
        const auto w = randomWeights (H, 77);
        for (size_t ch = 0; ch < 2; ++ch)
            applyLstmWeights (units[ch], w.weights, w.linear);

        drive (state, (int) path,
               [&] (const float* b0, const float* b1) { return units[0].forward (b0) + units[1].forward (b1); },
               [&] (const float* b0, const float* b1, float* y) { LstmModel<H>::forwardPair (units[0], units[1], b0, b1, y); },
               [&] (const float* const* in, float* const* out, float c)
               { LstmModel<H>::forwardBlock (units.get(), 2, in, out, Signal::block, c); });
    }

    template <int H>
    void runBank (benchmark::State& state, Path path)
    {
        const bool wide = path >= wideSlot;
        if (wide && ! isAvx512Available())
        {
            state.SkipWithError ("this CPU lacks AVX-512F/BW");
            return;
        }

        ModelBankTable t {};
        ModelBankExtensionTable x {};
        if (wide)
        {
            avx512::fillModelBankTable (t);
            avx512::fillModelBankExtensions (x);
        }
        else
        {
            fillModelBankTable (t);
            fillModelBankExtensions (x);
        }

        NeuralModelBank* bank = t.create();
        const auto w = randomWeights (H, 77);
        const auto set = H == 32 ? bankTubeLstm32 : (H == 64 ? bankTubeLstm64 : bankTubeLstm96);
        auto setter = H == 32 ? t.setTubeLstm32 : (H == 64 ? t.setTubeLstm64 : t.setTubeLstm96);
        auto step = H == 32 ? t.processTubeLstm32 : (H == 64 ? t.processTubeLstm64 : t.processTubeLstm96);
        setter (bank, w.weights, w.linear, 1.0f, false);

        drive (state, (path - baseSlot) % 3,
               [&] (const float* b0, const float* b1) { return step (bank, 0, b0) + step (bank, 1, b1); },
               [&] (const float* b0, const float* b1, float* y) { x.processLstmPair (bank, set, b0, b1, y); },
               [&] (const float* const* in, float* const* out, float c)
               { x.processLstmBlock (bank, set, in, out, Signal::block, 2, c); });
        t.destroy (bank);
    }

    template <int H>
    void lstmUnitStep (benchmark::State& state)
    {
        const auto path = (Path) state.range (0);
        state.SetLabel (pathNames[path]);
        if (path <= ownBlock)
            runOwn<H> (state, path);
        else
            runBank<H> (state, path);

        // Seconds per unit step (one channel, one sample), shown with an SI prefix.
        state.counters["per_unit_step"] = benchmark::Counter ((double) state.iterations() * Signal::block * 2,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void paths (benchmark::internal::Benchmark* b)
    {
        b->ArgName ("path");
        for (int p = 0; p < pathCount; ++p)
            b->Arg (p);
    }
}

BENCHMARK_TEMPLATE (lstmUnitStep, 32)->Apply (paths);
BENCHMARK_TEMPLATE (lstmUnitStep, 64)->Apply (paths);
BENCHMARK_TEMPLATE (lstmUnitStep, 96)->Apply (paths);
