#pragma once

#include "models/LstmLayerWeights.h"
#include "models/SharedLstmLayer.h"

#include <xsimd/xsimd.hpp>

#include <cassert>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// One single-layer LSTM network of hidden size H with two inputs (the normalised sample and the
// conditioning value) and one linear output, computed in single precision on 8-float AVX2 batches.
//
// The recurrent weights never change once loaded and live outside the units, one copy per network
// for the whole process (LstmLayerWeights, SharedLstmLayer): the units that run a network, in
// every plug-in instance and in the model bank, read that copy. Everything else lives inline
// (states, work values, the small linear stage), so the processor and the model bank embed the
// units by value. The per-sample step neither allocates nor throws.
//
// Arithmetic order is part of the contract (the networks were trained elsewhere and are compared
// against reference outputs bit for bit where possible): every product of a matrix row is rounded
// before it is added, the only fused multiply-adds are the cell update and those inside xsimd's
// exp and tanh. The build compiles with -ffp-contract=off so the compiler cannot fuse the rest.
namespace lstmkernel
{
    using Arch = xsimd::fma3<xsimd::avx2>;
    using Batch = xsimd::batch<float, Arch>;
    constexpr int lanes = 8;
    static_assert (Batch::size == lanes, "the step is laid out for 8-float batches");

    // Gate storage order inside the layer. Documents hold the blocks as input, forget, candidate,
    // output; see documentBlockToGate.
    enum Gate : int { forgetGate = 0, inputGate = 1, outputGate = 2, candidateGate = 3 };

    // Document block B (0 input, 1 forget, 2 candidate, 3 output) -> storage gate.
    constexpr int documentBlockToGate[4] = { inputGate, forgetGate, candidateGate, outputGate };

    inline Batch load (const float* p) noexcept { return Batch::load_aligned (p); }
    inline void store (float* p, const Batch& b) noexcept { b.store_aligned (p); }

    inline Batch sigmoid (const Batch& v) noexcept
    {
        const Batch one (1.0f);
        return one / (one + xsimd::exp (Batch (0.0f) - v));
    }

    // The document's tensors into the storage order every LSTM unit uses (per gate f, i, o, g):
    // 2 rows of 4H input weights, H rows of 4H recurrent weights, 4H summed biases. The caller has
    // checked the sizes (lstmLayerWeightsMatch). Any unit with arrays of this shape can take them,
    // whatever batch width steps it.
    template <int H>
    void storeInputWeights (float (&gates)[4][2][size_t (H)], const std::vector<std::vector<float>>& rows) noexcept
    {
        assert (rows.size() >= 2);
        for (int r = 0; r < 2; ++r)
        {
            assert (rows[(size_t) r].size() >= (size_t) (4 * H));
            for (int block = 0; block < 4; ++block)
                for (int k = 0; k < H; ++k)
                    gates[documentBlockToGate[block]][r][k] = rows[(size_t) r][(size_t) (block * H + k)];
        }
    }

    template <int H>
    void storeRecurrentWeights (float (&gates)[4][size_t (H)][size_t (H)], const std::vector<std::vector<float>>& rows) noexcept
    {
        assert (rows.size() >= (size_t) H);
        for (int j = 0; j < H; ++j)
        {
            assert (rows[(size_t) j].size() >= (size_t) (4 * H));
            for (int block = 0; block < 4; ++block)
                for (int k = 0; k < H; ++k)
                    gates[documentBlockToGate[block]][j][k] = rows[(size_t) j][(size_t) (block * H + k)];
        }
    }

    // numSamples steps of the units of one or two channels on the batches (input[c][i],
    // conditioning), writing output[c][i]: pair (batch0, batch1, outputs) steps two channels
    // together, single (batch) one; batches are wide enough for any unit.
    template <class Single, class Pair>
    void stepBlock (int numChannels, const float* const* input, float* const* output, int numSamples,
                    float conditioning, Single&& single, Pair&& pair) noexcept
    {
        alignas (64) float batch0[16] {}, batch1[16] {};
        batch0[1] = batch1[1] = conditioning;

        for (int i = 0; i < numSamples; ++i)
        {
            batch0[0] = input[0][i];
            if (numChannels >= 2)
            {
                batch1[0] = input[1][i];
                float y[2];
                pair (batch0, batch1, y);
                output[0][i] = y[0];
                output[1][i] = y[1];
            }
            else if (numChannels == 1)
            {
                output[0][i] = single (batch0);
            }
        }
    }

    template <int H>
    void storeGateBiases (float (&gates)[4][size_t (H)], const std::vector<float>& values) noexcept
    {
        assert (values.size() >= (size_t) (4 * H));
        for (int block = 0; block < 4; ++block)
            for (int k = 0; k < H; ++k)
                gates[documentBlockToGate[block]][k] = values[(size_t) (block * H + k)];
    }
}

//==================================================================================================
// The linear output stage: y = weights . hidden + bias.
template <int H>
class alignas (32) LinearLayer
{
public:
    static_assert (H > 0 && H % lstmkernel::lanes == 0, "hidden sizes are whole 8-float batches");

    alignas (32) float outputBatch[lstmkernel::lanes];
    float bias;
    alignas (32) float weights[size_t (H)];

    LinearLayer() noexcept
    {
        for (auto& v : outputBatch) v = 0.0f;
        bias = 0.0f;
        for (auto& v : weights) v = 0.0f;
    }

    // Row 0 of the document's "linear.weight"; the caller checks that it holds H values.
    void setWeights (const std::vector<std::vector<float>>& rows) noexcept
    {
        assert (! rows.empty() && rows[0].size() >= (size_t) H);
        for (int k = 0; k < H; ++k)
            weights[k] = rows[0][(size_t) k];
    }

    // Eight lane sums over the hidden batches, then the lanes pairwise (the AVX horizontal-add
    // order), then the bias.
    float compute (const float* hidden) const noexcept
    {
        using namespace lstmkernel;
        Batch s = load (weights) * load (hidden);
        for (int m = 1; m < H / lanes; ++m)
            s = s + load (weights + m * lanes) * load (hidden + m * lanes);
        return xsimd::hadd (s) + bias;
    }

    float forward (const float* hidden) noexcept
    {
        const float y = compute (hidden);
        lstmkernel::store (outputBatch, lstmkernel::Batch (y));
        return y;
    }
};

//==================================================================================================
// The recurrent layer. Gate arrays are indexed in storage order f, i, o, g (lstmkernel::Gate).
template <int H>
class alignas (32) LstmLayer
{
public:
    static_assert (H > 0 && H % lstmkernel::lanes == 0, "hidden sizes are whole 8-float batches");
    static constexpr int batches = H / lstmkernel::lanes;

    alignas (32) float hidden[size_t (H)];                         // h of the last step: recurrent state
    alignas (32) float inputProduct[size_t (H)];                   // work: input product of the gate last computed
    alignas (32) float gateValues[4][size_t (H)];                  // sigmoid of f, i, o; raw recurrent product of g
    alignas (32) float cell[size_t (H)];                           // c: recurrent state

    LstmLayer() noexcept : shared (unloadedLstmLayer<H>())
    {
        zero (hidden);
        zero (inputProduct);
        zero (gateValues);
        zero (cell);
    }

    void reset() noexcept
    {
        zero (hidden);
        zero (cell);
    }

    // The weights the layer steps with (all zero until loaded).
    const LstmLayerWeights<H>& weights() const noexcept { return shared->weights; }

    // The network's shared weights and warmed states, to hand to another unit of the same network.
    const std::shared_ptr<const SharedLstmLayer<H>>& sharedWeights() const noexcept { return shared; }

    // Steps the weights another unit holds. Loading only.
    void shareWeights (std::shared_ptr<const SharedLstmLayer<H>> weightsToShare) noexcept
    {
        shared = weightsToShare != nullptr ? std::move (weightsToShare) : unloadedLstmLayer<H>();
    }

    // Each setter writes its part of the weights into a copy of the layer's own (another unit may
    // be reading the present ones), then takes the process's one copy of the result. Loading only.

    // 2 rows of 4H, the document's gate blocks along each row.
    void setInputWeights (const std::vector<std::vector<float>>& rows)
    {
        auto w = std::make_unique<LstmLayerWeights<H>> (shared->weights);
        lstmkernel::storeInputWeights<H> (w->inputWeights, rows);
        shared = internLstmLayerWeights<H> (*w);
    }

    // H rows of 4H.
    void setRecurrentWeights (const std::vector<std::vector<float>>& rows)
    {
        auto w = std::make_unique<LstmLayerWeights<H>> (shared->weights);
        lstmkernel::storeRecurrentWeights<H> (w->recurrentWeights, rows);
        shared = internLstmLayerWeights<H> (*w);
    }

    // 4H summed biases.
    void setBias (const std::vector<float>& values)
    {
        auto w = std::make_unique<LstmLayerWeights<H>> (shared->weights);
        lstmkernel::storeGateBiases<H> (w->gateBiases, values);
        shared = internLstmLayerWeights<H> (*w);
    }

    // All three at once: one copy and one look-up instead of three.
    void setWeights (const std::vector<std::vector<float>>& inputRows, const std::vector<std::vector<float>>& recurrentRows,
                     const std::vector<float>& biases)
    {
        shared = sharedWeightsFor (inputRows, recurrentRows, biases);
    }

    // The process's one copy of the weights these tensors make (checked for this hidden size).
    static std::shared_ptr<const SharedLstmLayer<H>> sharedWeightsFor (const std::vector<std::vector<float>>& inputRows,
                                                                       const std::vector<std::vector<float>>& recurrentRows,
                                                                       const std::vector<float>& biases)
    {
        auto w = std::make_unique<LstmLayerWeights<H>>();
        lstmkernel::storeInputWeights<H> (w->inputWeights, inputRows);
        lstmkernel::storeRecurrentWeights<H> (w->recurrentWeights, recurrentRows);
        lstmkernel::storeGateBiases<H> (w->gateBiases, biases);
        return internLstmLayerWeights<H> (*w);
    }

    // One recurrent step on lanes 0 (sample) and 1 (conditioning) of an 8-float batch.
    void forward (const float* batch) noexcept
    {
        using namespace lstmkernel;
        const float x0 = batch[0];
        const float x1 = batch[1];

        // Every product below reads the hidden vector of the previous step; hidden is written only
        // in the final loop. Gates run in tiles of accumulators wide enough to hide the add
        // latency; each gate's sums still run row by row, in row order.
        if constexpr (H <= 32)
        {
            // All weights stay in the first-level cache.
            multiplyRecurrentWeights<2> (forgetGate, 0); // f and i
            activateGates<2> (forgetGate, x0, x1);
            multiplyRecurrentWeights<2> (outputGate, 0); // o and g
            activateGates<1> (outputGate, x0, x1);
        }
        else
        {
            // The recurrent weights outgrow the first-level cache and stream from the second on
            // every step. Visiting the tiles in the opposite order on every other step starts each
            // step on the tiles the previous one left in the first-level cache. The order of tiles
            // does not change any sum.
            constexpr int tileCount = 4 * tilesPerGate;
            for (int n = 0; n < tileCount; ++n)
            {
                const int tile = reverseTileOrder ? tileCount - 1 - n : n;
                multiplyRecurrentWeights<1> (tile / tilesPerGate, tile % tilesPerGate);
            }
            reverseTileOrder = ! reverseTileOrder;
            activateGates<3> (forgetGate, x0, x1);
        }

        computeCellAndOutput (x0, x1);
    }

    // One step of two layers that hold the same weights (the two channels of a stereo stage), each
    // on its own batch. Every recurrent weight is read once for both, which is what bounds the
    // larger sizes; the results are those of first.forward (batch0) and second.forward (batch1),
    // bit for bit: each sum still runs row by row, in row order. second's recurrent weights are
    // not read (units of one network share them anyway).
    static void forwardPair (LstmLayer& first, LstmLayer& second, const float* batch0, const float* batch1) noexcept
    {
        constexpr int tileCount = 4 * pairTilesPerGate;
        for (int n = 0; n < tileCount; ++n)
        {
            const int tile = first.reverseTileOrder ? tileCount - 1 - n : n;
            multiplyRecurrentWeightsPair (first, second, tile / pairTilesPerGate, tile % pairTilesPerGate);
        }
        if constexpr (H > 32)
            first.reverseTileOrder = ! first.reverseTileOrder;

        for (auto* layer : { &first, &second })
        {
            const float* batch = layer == &first ? batch0 : batch1;
            layer->template activateGates<3> (lstmkernel::forgetGate, batch[0], batch[1]);
            layer->computeCellAndOutput (batch[0], batch[1]);
        }
    }

private:
    template <typename Array>
    static void zero (Array& a) noexcept
    {
        float* p = reinterpret_cast<float*> (&a);
        for (size_t n = 0; n < sizeof (Array) / sizeof (float); ++n)
            p[n] = 0.0f;
    }

    // Tiles of one gate's product: at most 8 accumulators each.
    static constexpr int tilesPerGate = batches > 8 ? 2 : 1;
    static constexpr int tileBatches = batches / tilesPerGate;
    static_assert (batches % tilesPerGate == 0, "tiles divide the hidden vector");

    // The network's weights (and the states its units reach from rest), shared with every unit
    // that runs it.
    std::shared_ptr<const SharedLstmLayer<H>> shared;

    // Which way the tiles run on the next step (larger sizes only); has no effect on any result.
    bool reverseTileOrder = false;

    // Recurrent products of one tile of gateCount consecutive gates from q0 into their gateValues:
    // cleared, then one row at a time, each product rounded before it is added.
    template <int gateCount>
    void multiplyRecurrentWeights (int q0, int tile) noexcept
    {
        using namespace lstmkernel;
        const int b0 = tile * tileBatches;
        Batch acc[size_t (gateCount)][size_t (tileBatches)];
        for (int g = 0; g < gateCount; ++g)
            for (int n = 0; n < tileBatches; ++n)
                acc[g][n] = Batch (0.0f);

        const auto& recurrentWeights = shared->weights.recurrentWeights;
        for (int j = 0; j < H; ++j)
        {
            const Batch hj (hidden[j]);
            for (int g = 0; g < gateCount; ++g)
            {
                const float* row = recurrentWeights[q0 + g][j] + b0 * lanes;
                for (int n = 0; n < tileBatches; ++n)
                    acc[g][n] = acc[g][n] + hj * load (row + n * lanes);
            }
        }

        for (int g = 0; g < gateCount; ++g)
            for (int n = 0; n < tileBatches; ++n)
                store (gateValues[q0 + g] + (b0 + n) * lanes, acc[g][n]);
    }

    // Tiles of one gate's product for two layers at once: four batches per layer, so both sets of
    // accumulators, the weights and the two broadcasts fit the sixteen AVX registers.
    static constexpr int pairTileBatches = 4;
    static constexpr int pairTilesPerGate = batches / pairTileBatches;
    static_assert (batches % pairTileBatches == 0, "pair tiles divide the hidden vector");

    static void multiplyRecurrentWeightsPair (LstmLayer& first, LstmLayer& second, int q, int tile) noexcept
    {
        using namespace lstmkernel;
        constexpr int T = pairTileBatches;
        const int b0 = tile * T;
        Batch acc0[T], acc1[T];
        for (int n = 0; n < T; ++n)
            acc0[n] = acc1[n] = Batch (0.0f);

        const auto& recurrentWeights = first.shared->weights.recurrentWeights;
        for (int j = 0; j < H; ++j)
        {
            const Batch h0 (first.hidden[j]), h1 (second.hidden[j]);
            const float* row = recurrentWeights[q][j] + b0 * lanes;
            for (int n = 0; n < T; ++n)
            {
                const Batch w = load (row + n * lanes);
                acc0[n] = acc0[n] + h0 * w;
                acc1[n] = acc1[n] + h1 * w;
            }
        }

        for (int n = 0; n < T; ++n)
        {
            store (first.gateValues[q] + (b0 + n) * lanes, acc0[n]);
            store (second.gateValues[q] + (b0 + n) * lanes, acc1[n]);
        }
    }

    // Input product of gate q for batch b, left in inputProduct: (0 + x0 w0) + x1 w1.
    lstmkernel::Batch multiplyInputWeights (int q, int b, const lstmkernel::Batch& x0, const lstmkernel::Batch& x1) noexcept
    {
        using namespace lstmkernel;
        const int o = b * lanes;
        const auto& inputWeights = shared->weights.inputWeights;
        const Batch p = (Batch (0.0f) + x0 * load (inputWeights[q][0] + o)) + x1 * load (inputWeights[q][1] + o);
        store (inputProduct + o, p);
        return p;
    }

    // Sigmoid gates: gateValues = s((recurrent + bias) + input product).
    template <int gateCount>
    void activateGates (int q0, float x0, float x1) noexcept
    {
        using namespace lstmkernel;
        const Batch bx0 (x0), bx1 (x1);
        const auto& gateBiases = shared->weights.gateBiases;
        for (int q = q0; q < q0 + gateCount; ++q)
            for (int b = 0; b < batches; ++b)
            {
                const int o = b * lanes;
                const Batch p = multiplyInputWeights (q, b, bx0, bx1);
                store (gateValues[q] + o, sigmoid ((load (gateValues[q] + o) + load (gateBiases[q] + o)) + p));
            }
    }

    void computeCellAndOutput (float x0, float x1) noexcept
    {
        using namespace lstmkernel;
        const Batch bx0 (x0), bx1 (x1);
        const auto& gateBiases = shared->weights.gateBiases;
        auto broken = Batch (0.0f) != Batch (0.0f);

        for (int b = 0; b < batches; ++b)
        {
            const int o = b * lanes;
            const Batch p = multiplyInputWeights (candidateGate, b, bx0, bx1);
            const Batch t = xsimd::tanh ((load (gateValues[candidateGate] + o) + load (gateBiases[candidateGate] + o)) + p);
            const Batch kept = load (gateValues[forgetGate] + o) * load (cell + o);
            const Batch c = xsimd::fma (t, load (gateValues[inputGate] + o), kept);
            const Batch h = load (gateValues[outputGate] + o) * xsimd::tanh (c);
            store (cell + o, c);
            store (hidden + o, h);
            broken = broken | xsimd::isnan (c) | xsimd::isnan (h);
        }

        // Finite inputs and finite weights keep the state finite; only absurd magnitudes (products
        // that overflow against each other) can make a NaN. A NaN state would silence the network
        // for good, so the state starts again from rest instead.
        if (xsimd::any (broken))
            reset();
    }
};

//==================================================================================================
template <int H>
class alignas (32) LstmModel
{
public:
    static_assert (H > 0 && H % lstmkernel::lanes == 0, "hidden sizes are whole 8-float batches");
    static constexpr int hiddenSize = H;

    alignas (32) float inputBatch[lstmkernel::lanes];  // the batch of the last step (non-finite inputs zeroed)
    alignas (32) float outputBatch[lstmkernel::lanes]; // the last output, in every lane
    LinearLayer<H> linear;
    LstmLayer<H> lstm;

    LstmModel() noexcept
    {
        for (auto& v : inputBatch) v = 0.0f;
        for (auto& v : outputBatch) v = 0.0f;
    }

    // One step; batch holds 8 floats: lane 0 the normalised sample, lane 1 the conditioning value.
    // Lanes 2-7 take no part. A non-finite sample or conditioning value counts as 0, so it cannot
    // poison the recurrent state. Returns the output sample.
    float forward (const float* batch) noexcept
    {
        takeInput (batch);
        lstm.forward (inputBatch);
        return finishStep();
    }

    // One step of the two channel units of a stereo stage together, which must hold the same
    // weights (both channels of a set are loaded from one document): outputs[0] and outputs[1]
    // are first.forward (batch0) and second.forward (batch1), bit for bit, for about the price of
    // one step where reading the weights dominates.
    static void forwardPair (LstmModel& first, LstmModel& second, const float* batch0, const float* batch1,
                             float* outputs) noexcept
    {
        first.takeInput (batch0);
        second.takeInput (batch1);
        LstmLayer<H>::forwardPair (first.lstm, second.lstm, first.inputBatch, second.inputBatch);
        outputs[0] = first.finishStep();
        outputs[1] = second.finishStep();
    }

    // numSamples steps of the units of channels 0 .. numChannels - 1 (1 or 2; units[1] then holds
    // the weights of units[0]), each on (input[c][i], conditioning), writing output[c][i]. Two
    // channels step together (forwardPair).
    static void forwardBlock (LstmModel* units, int numChannels, const float* const* input, float* const* output,
                              int numSamples, float conditioning) noexcept
    {
        lstmkernel::stepBlock (numChannels, input, output, numSamples, conditioning,
                               [units] (const float* batch) { return units[0].forward (batch); },
                               [units] (const float* batch0, const float* batch1, float* y)
                               { forwardPair (units[0], units[1], batch0, batch1, y); });
    }

    // forward on the same batch, steps times; nothing for steps <= 0.
    void warmUp (int steps, const float* batch) noexcept
    {
        for (int i = 0; i < steps; ++i)
            forward (batch);
    }

    void resetAndWarmUp (int steps, const float* batch) noexcept
    {
        lstm.reset();
        warmUp (steps, batch);
    }

    // Zeroes the recurrent state (hidden output and cell), nothing else.
    void reset() noexcept { lstm.reset(); }

private:
    void takeInput (const float* batch) noexcept
    {
        for (int n = 0; n < lstmkernel::lanes; ++n)
            inputBatch[n] = batch[n];
        for (int n = 0; n < 2; ++n)
            if (! std::isfinite (inputBatch[n]))
                inputBatch[n] = 0.0f;
    }

    float finishStep() noexcept
    {
        const float y = linear.forward (lstm.hidden);
        lstmkernel::store (outputBatch, lstmkernel::Batch (y));
        return y;
    }
};
