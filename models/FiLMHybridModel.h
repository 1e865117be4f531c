#pragma once

#include "models/AlignedAllocator.h"
#include "models/DemandZeroFloats.h"
#include "models/FiLMHiddenLayerKernel.h"
#include "models/FiLMInputLayerKernel.h"
#include "models/FiLMLayerRows.h"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

// One FiLMHybrid network: a causal stack of L dilated convolutions (kernel 3, dilation
// 2^(l mod 10)) over C channels, each layer scaled and shifted per channel by one conditioning
// value (feature-wise linear modulation), passed through tanh, summed into a skip sum and added
// onto the residual stream. forward() turns a block of (sample, conditioning) pairs into C features
// per sample, the skip sum; the one-output linear stage that follows belongs to the caller.
//
// Blocks are time-major: one step after another, each step's channel values together.
//
// The weights (convolutions, residual projection, FiLM layer) never change once loaded and are held
// through a shared pointer: models that run the same network, in this plug-in instance or in
// another one, read one copy. A setter that changes weights another model still reads first takes
// a copy of its own. Histories and conditioning are each model's own.
//
// Memory is bounded and allocated only by the constructor. Each layer keeps its input rows in one
// window: the newest 2 x dilation rows (the history the next block needs) followed by room for new
// rows (roomRows). When the room is used up, the history moves to the front of the window. The
// room is a sub-block or, behind the long histories, as long as the history: a layer that looks
// 1,024 rows back then moves them once per 1,024 new rows, not once per sub-block. (Room for two
// histories would save a little more time for a few megabytes more per plug-in instance.)
// forward() walks any number of samples in sub-blocks of up to maxSubBlock rows, so neither the
// block size nor the host decides how much memory the model holds, and the output does not depend
// on how a stream is cut into blocks. The convolution reads its three taps straight from the
// window (the current row, d and 2d rows earlier), so no tap matrix is ever built.
//
// Every window, and every layer's weights, start on a cache line (64 bytes): with 16 channels a
// row is one cache line, and the kernels' loads never straddle two. The windows take memory only
// once written (DemandZeroFloats): a model that never runs costs nothing beyond its bookkeeping.
// Models that never run between two restarts of each other can take turns in one block of window
// memory (FiLMWindowMemory, takeTurnsIn): whichever runs must have been sent to rest since the
// other ran, and its first block then writes every history row it reads.
//
// One instance serves one channel of one stage and is used by one thread at a time. Nothing here
// allocates, locks or throws after construction except the setters, which run while loading.

// Memory for the windows of FiLMHybrid models: a block of its own, or a part of a block its owner
// keeps (which several models may take turns in).
struct FiLMWindowMemory
{
    explicit FiLMWindowMemory (size_t floatCount) : own (floatCount), values (own.data()), count (floatCount) {}
    FiLMWindowMemory (float* part, size_t floatCount) noexcept : values (part), count (floatCount) {}

    FiLMWindowMemory (const FiLMWindowMemory&) = delete;
    FiLMWindowMemory& operator= (const FiLMWindowMemory&) = delete;

    float* data() noexcept { return values; }
    const float* data() const noexcept { return values; }
    size_t size() const noexcept { return count; }
    void makeResident() noexcept { DemandZeroFloats::makeResident (values, count); }

    DemandZeroFloats own;
    float* values;
    size_t count;
    bool written = false; // has held something other than zeros
};

template <int C, int L>
class FiLMHybridModel
{
public:
    static_assert (C > 0 && C % 8 == 0, "channels are whole 8-float packets");
    static_assert (L >= 1, "at least one layer");

    static constexpr int channels = C;
    static constexpr int layers = L;
    static constexpr int kernelSize = 3;
    static constexpr int filmSize = 2 * L * C;
    static constexpr int maxSubBlock = 256;

    // Rows of room for new rows behind a history of h rows.
    static constexpr int roomRows (int h) noexcept { return std::max (maxSubBlock, h); }

    using Tensor3 = std::vector<std::vector<std::vector<float>>>;

    // Row k x inChannels + i, column o: weight from input channel i of the row k x dilation
    // earlier (k = 0 the current row) to output channel o. Layer 0 uses the first 6 rows.
    using LayerWeights = Eigen::Matrix<float, 3 * C, C, Eigen::RowMajor>;
    using ChannelVector = Eigen::Matrix<float, 1, C>;
    using FiLMVector = Eigen::Matrix<float, filmSize, 1>;

    // Everything a document sets: per layer the convolution (row k x inChannels + i, column o:
    // weight from input channel i of the row k x dilation earlier to output channel o; layer 0
    // uses the first 6 rows) and its biases, the residual projection of the two layer-0 inputs,
    // and the FiLM layer's weights and biases (per layer l, C gammas at 2Cl .. 2Cl + C - 1 and C
    // betas right after them). All zero until loaded.
    struct Weights
    {
        Weights()
        {
            for (auto& w : convWeights) w.setZero();
            for (auto& b : convBiases) b.setZero();
            resProjWeight.setZero();
            resProjBias.setZero();
            filmWeight.setZero();
            filmBias.setZero();
        }

        // Each layer's weights are a whole number of cache lines (3 C x C floats, C a multiple of 8).
        alignas (64) std::array<LayerWeights, (size_t) L> convWeights;
        alignas (64) std::array<ChannelVector, (size_t) L> convBiases;
        alignas (64) Eigen::Matrix<float, 2, C, Eigen::RowMajor> resProjWeight;
        alignas (64) ChannelVector resProjBias;
        FiLMVector filmWeight;
        FiLMVector filmBias;
    };

    // Floats of window memory the model's layers take, every window on a cache line.
    static constexpr int windowFloatCount() noexcept
    {
        int total = 0;
        for (int l = 0; l < L; ++l)
        {
            const int inputs = l == 0 ? 2 : C;
            const int history = 2 * (1 << (l % 10));
            total += (history + roomRows (history)) * inputs;
            total = (total + floatsPerCacheLine - 1) / floatsPerCacheLine * floatsPerCacheLine;
        }
        return total;
    }

    FiLMHybridModel()
        : sharedWeights (unloadedWeights()),
          ownWindows (std::make_unique<FiLMWindowMemory> ((size_t) windowFloatCount())),
          windowMemory (ownWindows.get())
    {
        int windowFloats = 0;

        for (int l = 0; l < L; ++l)
        {
            dilations[(size_t) l] = 1 << (l % 10);
            inChannels[(size_t) l] = l == 0 ? 2 : C;
            historyLengths[(size_t) l] = 2 * dilations[(size_t) l];
            convRows[(size_t) l] = 3 * inChannels[(size_t) l];

            windowOffsets[(size_t) l] = windowFloats;
            windowFloats += (historyLengths[(size_t) l] + roomRows (historyLengths[(size_t) l])) * inChannels[(size_t) l];
            windowFloats = (windowFloats + floatsPerCacheLine - 1) / floatsPerCacheLine * floatsPerCacheLine;

            gammas[(size_t) l].setOnes();
            betas[(size_t) l].setZero();
        }

        filmParams.setZero();

        resetHistory();
    }

    FiLMHybridModel (const FiLMHybridModel&) = delete;
    FiLMHybridModel& operator= (const FiLMHybridModel&) = delete;

    // Keeps the windows in memory this model takes turns in with others (at least
    // windowFloatCount() floats; it must outlive the model) instead of its own, which it gives
    // up. The history is then as resetHistory leaves it. Construction only.
    void takeTurnsIn (FiLMWindowMemory& memory) noexcept
    {
        windowMemory = &memory;
        ownWindows.reset();
        resetHistory();
    }

    //==============================================================================================
    // The weights this model runs.
    const Weights& weights() const noexcept { return *sharedWeights; }

    // The same, to be changed: a copy of its own first when another model reads them too (or they
    // are the shared zeros of an unloaded model). Loading only.
    Weights& editWeights()
    {
        if (sharedWeights.use_count() > 1 || sharedWeights == unloadedWeights())
            sharedWeights = std::make_shared<const Weights> (*sharedWeights);

        return const_cast<Weights&> (*sharedWeights);
    }

    // Runs the weights another model holds, read-only; null returns to the zeros of an unloaded
    // model. Loading only.
    std::shared_ptr<const Weights> sharedWeightsHandle() const noexcept { return sharedWeights; }

    void shareWeights (std::shared_ptr<const Weights> weightsToShare) noexcept
    {
        sharedWeights = weightsToShare != nullptr ? std::move (weightsToShare) : unloadedWeights();
    }

    // Whether no document has set weights of this model's own (it reads the shared zeros).
    bool hasUnloadedWeights() const noexcept { return sharedWeights == unloadedWeights(); }

    //==============================================================================================
    // Stores one layer's convolution from weights indexed [output channel][input channel][tap].
    // The input channel count is the model's own (2 for layer 0, C after it). Tap 2 of the stored
    // kernel weighs the current row, tap 1 the row one dilation earlier, tap 0 two dilations
    // earlier. Shapes other than [C][inChannels][3] and [C] are rejected before anything changes.
    void setConvLayer (int layer, const Tensor3& weights, const std::vector<float>& biases)
    {
        if (layer < 0 || layer >= L)
            throw std::invalid_argument ("FiLMHybrid layer index out of range");

        const int cin = inChannels[(size_t) layer];

        if ((int) weights.size() != C || (int) biases.size() != C)
            throw std::invalid_argument ("FiLMHybrid layer has the wrong number of channels");

        for (const auto& output : weights)
        {
            if ((int) output.size() != cin)
                throw std::invalid_argument ("FiLMHybrid layer has the wrong number of inputs");

            for (const auto& taps : output)
                if ((int) taps.size() != kernelSize)
                    throw std::invalid_argument ("FiLMHybrid layer has the wrong kernel size");
        }

        auto& stored = editWeights();
        auto& w = stored.convWeights[(size_t) layer];
        w.setZero();

        for (int o = 0; o < C; ++o)
            for (int i = 0; i < cin; ++i)
                for (int k = 0; k < kernelSize; ++k)
                    w (k * cin + i, o) = weights[(size_t) o][(size_t) i][(size_t) (kernelSize - 1 - k)];

        for (int o = 0; o < C; ++o)
            stored.convBiases[(size_t) layer][o] = biases[(size_t) o];
    }

    // Stores the residual projection of the two layer-0 inputs onto the C channels, from weights
    // indexed [channel][input channel][0]. Shapes other than [C][2][1] and [C] are rejected.
    void setResidualProjection (const Tensor3& weights, const std::vector<float>& biases)
    {
        if ((int) weights.size() != C || (int) biases.size() != C)
            throw std::invalid_argument ("FiLMHybrid residual projection has the wrong number of channels");

        for (const auto& output : weights)
        {
            if (output.size() != 2)
                throw std::invalid_argument ("FiLMHybrid residual projection has the wrong number of inputs");

            for (const auto& taps : output)
                if (taps.size() != 1)
                    throw std::invalid_argument ("FiLMHybrid residual projection has the wrong kernel size");
        }

        auto& stored = editWeights();
        for (int c = 0; c < C; ++c)
        {
            stored.resProjWeight (0, c) = weights[(size_t) c][0][0];
            stored.resProjWeight (1, c) = weights[(size_t) c][1][0];
            stored.resProjBias[c] = biases[(size_t) c];
        }
    }

    //==============================================================================================
    // Records the largest block the caller means to run. The work memory does not depend on it:
    // forward() takes blocks of any length in bounded sub-blocks.
    void prepare (int newBlockSize) noexcept
    {
        blockSize = std::max (0, newBlockSize);
    }

    // Returns the stream to silence: every layer's history rows become zeros, both input channels
    // of layer 0 included.
    void resetHistory() noexcept
    {
        restPending = false;

        for (int l = 0; l < L; ++l)
        {
            const int h = historyLengths[(size_t) l];
            // Windows never written are zeros already, and stay out of memory until they run.
            if (windowMemory->written)
                std::fill_n (window (l), h * inChannels[(size_t) l], 0.0f);
            windowPositions[(size_t) l] = h;
        }
    }

    // Gives the windows memory now (preparation, for a model about to run), so that the audio
    // thread never waits for the system to back a page. Changes no value.
    void makeWindowsResident() noexcept { windowMemory->makeResident(); }

    // Returns the stream to rest instead: the next forward() first fills every layer's history as
    // if the model had been running on silence at that block's conditioning value (its first
    // pair's) for longer than its receptive field. A network's rest is not a history of zeros, and
    // starting from zeros plays its settling as a click. The history is filled with the gammas and
    // betas in force then, which the caller sets for that same value. That fill writes every
    // history row, so nothing is cleared here: a mode change resets every set on the audio thread.
    void resetToRest() noexcept
    {
        for (int l = 0; l < L; ++l)
            windowPositions[(size_t) l] = historyLengths[(size_t) l];
        restPending = true;
    }

    // Runs the hidden layers through another implementation of their arithmetic (the same results
    // bit for bit, see FiLMHiddenLayerKernel), or the model's own code again for null. The kernel
    // must be for this model's channel count.
    void setHiddenLayerKernel (FiLMHiddenLayerKernel kernel) noexcept { hiddenLayerKernel = kernel; }

    // The same for the first layer (see FiLMInputLayerKernel).
    void setInputLayerKernel (FiLMInputLayerKernel kernel) noexcept { inputLayerKernel = kernel; }

    // FiLM parameters for conditioning value c: per layer l, C gammas at 2Cl .. 2Cl + C - 1 and C
    // betas right after them.
    void setConditioning (float c) noexcept
    {
        const Weights& w = *sharedWeights;
        for (int r = 0; r < filmSize; ++r)
        {
            const float scaled = c * w.filmWeight[r];
            filmParams[r] = scaled + w.filmBias[r];
        }

        for (int l = 0; l < L; ++l)
            for (int j = 0; j < C; ++j)
            {
                gammas[(size_t) l][j] = filmParams[2 * C * l + j];
                betas[(size_t) l][j] = filmParams[2 * C * l + C + j];
            }
    }

    // Runs numSamples steps: input holds numSamples pairs (normalised sample, conditioning value),
    // output receives numSamples x C features, time-major. numSamples <= 0 writes nothing.
    void forward (const float* input, float* output, int numSamples) noexcept
    {
        if (numSamples > 0)
            windowMemory->written = true;

        if (restPending && numSamples > 0)
        {
            fillRestingHistory (input[1]);
            restPending = false;
        }

        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (maxSubBlock, numSamples - done);
            forwardSubBlock (input + 2 * done, output + (size_t) C * (size_t) done, n);
            done += n;
        }
    }

    //==============================================================================================
    // The newest historyLengths[layer] input rows of a layer, oldest first, inChannels[layer]
    // floats each: what the next block sees as its past.
    const float* history (int layer) const noexcept
    {
        const auto l = (size_t) layer;
        return window (layer) + (windowPositions[l] - historyLengths[l]) * inChannels[l];
    }

    // Bytes of the model's own windows (0 when it takes turns in memory of another's); constant
    // over its life. Pages never written take none of it.
    size_t heapBytes() const noexcept
    {
        return ownWindows != nullptr ? ownWindows->size() * sizeof (float) : 0;
    }

    //==============================================================================================
    int blockSize = 0;
    std::array<int, (size_t) L> dilations {};
    std::array<int, (size_t) L> inChannels {};
    std::array<int, (size_t) L> historyLengths {};
    std::array<int, (size_t) L> convRows {};
    FiLMVector filmParams;
    alignas (64) std::array<ChannelVector, (size_t) L> gammas;
    alignas (64) std::array<ChannelVector, (size_t) L> betas;

private:
    using Packet = Eigen::internal::packet_traits<float>::type;
    static constexpr int packetSize = Eigen::internal::packet_traits<float>::size;
    static constexpr int packetsPerRow = C / packetSize;
    static_assert (C % packetSize == 0, "channels are whole packets");

    // The zeros every unloaded model of this shape reads: one copy for the process.
    static const std::shared_ptr<const Weights>& unloadedWeights()
    {
        // Never destroyed: a model may still be built or copied while the program ends.
        static const auto* zeros = new std::shared_ptr<const Weights> (std::make_shared<const Weights>());
        return *zeros;
    }

    float* window (int layer) noexcept { return windowMemory->data() + windowOffsets[(size_t) layer]; }
    const float* window (int layer) const noexcept { return windowMemory->data() + windowOffsets[(size_t) layer]; }

    // On silence every layer sees one constant input row, so its output row is constant too: the
    // first layer's input is (0, conditioning), each later layer's input is the one before's
    // output plus its residual. Every history row of a layer is set to that input row. The
    // activation is the streaming path's own, so the first block continues exactly from here.
    void fillRestingHistory (float conditioning) noexcept
    {
        using namespace Eigen::internal;

        const Weights& w = *sharedWeights;
        EIGEN_ALIGN_MAX float in[(size_t) C] {};
        EIGEN_ALIGN_MAX float conv[(size_t) C];
        const float pair[2] = { 0.0f, std::isfinite (conditioning) ? conditioning : 0.0f };

        for (int l = 0; l < L; ++l)
        {
            const auto li = (size_t) l;
            const int cin = inChannels[li];
            const float* row = l == 0 ? pair : in;

            float* history = window (l);
            for (int r = 0; r < historyLengths[li]; ++r)
                std::copy_n (row, cin, history + r * cin);

            if (l + 1 == L)
                break;

            for (int o = 0; o < C; ++o)
            {
                float sum = 0.0f;
                for (int k = 0; k < kernelSize; ++k)
                    for (int i = 0; i < cin; ++i)
                        sum += w.convWeights[li] (k * cin + i, o) * row[i];
                conv[o] = sum;
            }

            const typename FiLMLayerRows<C>::Modulation modulation (w.convBiases[li].data(), gammas[li].data(), betas[li].data());
            EIGEN_ALIGN_MAX float out[(size_t) C];

            for (int p = 0; p < packetsPerRow; ++p)
                pstore (out + p * packetSize, modulation.activate (pload<Packet> (conv + p * packetSize), p));

            for (int o = 0; o < C; ++o)
                out[o] += l == 0 ? row[0] * w.resProjWeight (0, o) + row[1] * w.resProjWeight (1, o) + w.resProjBias[o]
                                 : row[o];

            std::copy_n (out, C, in);
        }
    }

    // Makes room for n new rows (n <= maxSubBlock) in every window: when a window is full, its
    // newest history rows move to the front.
    void makeRoom (int n) noexcept
    {
        for (int l = 0; l < L; ++l)
        {
            const auto li = (size_t) l;
            const int h = historyLengths[li];

            if (windowPositions[li] + n > h + roomRows (h))
            {
                float* w = window (l);
                const int cin = inChannels[li];
                std::memmove (w, w + (windowPositions[li] - h) * cin, sizeof (float) * (size_t) (h * cin));
                windowPositions[li] = h;
            }
        }
    }

    void forwardSubBlock (const float* pairs, float* skip, int n) noexcept
    {
        makeRoom (n);
        std::fill_n (skip, (size_t) n * C, 0.0f);
        std::copy_n (pairs, 2 * n, window (0) + windowPositions[0] * 2);

        for (int l = 0; l < L; ++l)
        {
            const auto li = (size_t) l;
            const float* x = window (l) + windowPositions[li] * inChannels[li];
            float* next = l + 1 < L ? window (l + 1) + windowPositions[li + 1] * C : nullptr;

            if (l == 0)
                runInputLayer (x, next, skip, n);
            else
                runHiddenLayer (l, x, next, skip, n);

            windowPositions[li] += n;
        }
    }

    // Each layer through its kernel when one is set, else through the model's own code; the same
    // arithmetic either way (FiLMLayerRows).
    void runInputLayer (const float* x, float* next, float* skip, int n) noexcept
    {
        const Weights& stored = *sharedWeights;
        const FiLMInputLayerArgs args { stored.convWeights[0].data(), stored.convBiases[0].data(), gammas[0].data(),
                                        betas[0].data(), stored.resProjWeight.data(), stored.resProjBias.data(),
                                        x, next, skip, n, dilations[0] };
        if (inputLayerKernel != nullptr)
            inputLayerKernel (args);
        else
            FiLMLayerRows<C>::inputLayer (args);
    }

    void runHiddenLayer (int layer, const float* x, float* next, float* skip, int n) noexcept
    {
        const auto li = (size_t) layer;
        const Weights& stored = *sharedWeights;
        const FiLMHiddenLayerArgs args { stored.convWeights[li].data(), stored.convBiases[li].data(), gammas[li].data(),
                                         betas[li].data(), x, next, skip, n, dilations[li] };
        if (hiddenLayerKernel != nullptr)
            hiddenLayerKernel (args);
        else
            FiLMLayerRows<C>::hiddenLayer (args);
    }

    std::shared_ptr<const Weights> sharedWeights;
    bool restPending = false;
    FiLMHiddenLayerKernel hiddenLayerKernel = nullptr;
    FiLMInputLayerKernel inputLayerKernel = nullptr;
    std::array<int, (size_t) L> windowOffsets {};
    std::array<int, (size_t) L> windowPositions {};
    std::unique_ptr<FiLMWindowMemory> ownWindows;
    FiLMWindowMemory* windowMemory; // ownWindows, or memory taken turns in
};
