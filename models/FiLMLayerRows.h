#pragma once

#include "models/FiLMHiddenLayerKernel.h"
#include "models/FiLMInputLayerKernel.h"

#include <Eigen/Core>

#include <cstddef>

// The FiLMHybrid model's own code for its layers over a run of rows, the arithmetic the layer
// kernels name (FiLMInputLayerKernel, FiLMHiddenLayerKernel) on Eigen's packets of the baseline
// instruction set. Every layer computes, per row and output channel,
//     a = tanh ((conv + bias) x gamma + beta),  skip += a,  next = a + residual,
// with the convolution's accumulators kept in registers for a group of rows, so each weight row
// is loaded once per group and the layer's output is written once, straight into the next layer's
// window. The last layer only feeds the skip sum.
//
// Included by the model alone; no translation unit built for another instruction set may include
// it (see FiLMEngine.h).
template <int C>
struct FiLMLayerRows
{
    using Packet = Eigen::internal::packet_traits<float>::type;
    static constexpr int packetSize = Eigen::internal::packet_traits<float>::size;
    static constexpr int packetsPerRow = C / packetSize;
    static constexpr int kernelSize = 3;
    static_assert (C % packetSize == 0, "channels are whole packets");

    struct Modulation
    {
        Packet bias[(size_t) packetsPerRow], gamma[(size_t) packetsPerRow], beta[(size_t) packetsPerRow];

        Modulation (const float* b, const float* g, const float* s) noexcept
        {
            using namespace Eigen::internal;

            for (int p = 0; p < packetsPerRow; ++p)
            {
                bias[p] = ploadu<Packet> (b + p * packetSize);
                gamma[p] = ploadu<Packet> (g + p * packetSize);
                beta[p] = ploadu<Packet> (s + p * packetSize);
            }
        }

        EIGEN_ALWAYS_INLINE Packet activate (const Packet& conv, int p) const noexcept
        {
            using namespace Eigen::internal;
            Packet v = padd (conv, bias[p]);
            v = padd (pmul (v, gamma[p]), beta[p]);
            return ptanh (v);
        }
    };

    static EIGEN_ALWAYS_INLINE void addInto (float* target, const Packet& value) noexcept
    {
        using namespace Eigen::internal;
        pstoreu (target, padd (ploadu<Packet> (target), value));
    }

    // Layer 0 has two input channels: six broadcast multiply-adds per output packet.
    static void inputLayer (const FiLMInputLayerArgs& args) noexcept
    {
        using namespace Eigen::internal;

        const Modulation modulation (args.bias, args.gamma, args.beta);
        const float* w = args.weights;
        const float* x = args.input;
        float* next = args.next;
        float* skip = args.skip;
        const int n = args.rows;
        const int d = args.dilation;

        Packet weight[6][(size_t) packetsPerRow], proj0[(size_t) packetsPerRow], proj1[(size_t) packetsPerRow],
            projBias[(size_t) packetsPerRow];

        for (int p = 0; p < packetsPerRow; ++p)
        {
            for (int k = 0; k < 6; ++k)
                weight[k][p] = ploadu<Packet> (w + k * C + p * packetSize);

            proj0[p] = ploadu<Packet> (args.projection + p * packetSize);
            proj1[p] = ploadu<Packet> (args.projection + C + p * packetSize);
            projBias[p] = ploadu<Packet> (args.projectionBias + p * packetSize);
        }

        for (int r = 0; r < n; ++r)
        {
            const float* x0 = x + 2 * r;
            const float* x1 = x0 - 2 * d;
            const float* x2 = x0 - 4 * d;
            const Packet taps[6] = { pset1<Packet> (x0[0]), pset1<Packet> (x0[1]), pset1<Packet> (x1[0]),
                                     pset1<Packet> (x1[1]), pset1<Packet> (x2[0]), pset1<Packet> (x2[1]) };

            for (int p = 0; p < packetsPerRow; ++p)
            {
                Packet conv = pmul (taps[0], weight[0][p]);
                for (int k = 1; k < 6; ++k)
                    conv = pmadd (taps[k], weight[k][p], conv);

                const Packet a = modulation.activate (conv, p);
                const auto offset = (size_t) r * C + (size_t) (p * packetSize);
                addInto (skip + offset, a);

                if (next != nullptr)
                {
                    const Packet projected = padd (padd (pmul (taps[0], proj0[p]), pmul (taps[1], proj1[p])), projBias[p]);
                    pstoreu (next + offset, padd (a, projected));
                }
            }
        }
    }

    // Rows per register block: as many as keep about twelve packet accumulators busy.
    static constexpr int rowsPerGroup = packetsPerRow >= 12 ? 1 : 12 / packetsPerRow;

    static void hiddenLayer (const FiLMHiddenLayerArgs& args) noexcept
    {
        const Modulation modulation (args.bias, args.gamma, args.beta);
        const float* w = args.weights;
        const int d = args.dilation;
        const int n = args.rows;

        int r = 0;

        for (; r + rowsPerGroup <= n; r += rowsPerGroup)
            runHiddenRows<rowsPerGroup> (modulation, w, d, args.input, args.next, args.skip, r);

        if (r < n)
            runHiddenTail<rowsPerGroup - 1> (n - r, modulation, w, d, args.input, args.next, args.skip, r);
    }

private:
    // The last rows of a block, fewer than a group, still in one register block: a single row's
    // accumulators would wait on each other's multiply-adds.
    template <int Rows>
    static void runHiddenTail (int rows, const Modulation& modulation, const float* w, int d, const float* x,
                               float* next, float* skip, int row) noexcept
    {
        if constexpr (Rows > 0)
        {
            if (rows == Rows)
                runHiddenRows<Rows> (modulation, w, d, x, next, skip, row);
            else
                runHiddenTail<Rows - 1> (rows, modulation, w, d, x, next, skip, row);
        }
    }

    template <int Rows>
    static EIGEN_ALWAYS_INLINE void runHiddenRows (const Modulation& modulation, const float* w, int d,
                                                   const float* x, float* next, float* skip, int row) noexcept
    {
        using namespace Eigen::internal;

        EIGEN_ALIGN_MAX float tile[(size_t) (Rows * C)];
        accumulateRows<Rows> (w, d, x + (size_t) row * C, tile);

        for (int q = 0; q < Rows; ++q)
            for (int p = 0; p < packetsPerRow; ++p)
            {
                const Packet a = modulation.activate (pload<Packet> (tile + q * C + p * packetSize), p);
                const auto offset = (size_t) (row + q) * C + (size_t) (p * packetSize);
                addInto (skip + offset, a);

                if (next != nullptr)
                    pstoreu (next + offset, padd (a, ploadu<Packet> (x + offset)));
            }
    }

    // The convolution of Rows consecutive rows into tile (Rows x C): every accumulator stays in a
    // register for the whole sum. Kept out of line so that nothing around it competes for the
    // registers; a spilled accumulator would chain every multiply-add through memory.
    template <int Rows>
    static EIGEN_DONT_INLINE void accumulateRows (const float* w, int d, const float* x, float* tile) noexcept
    {
        using namespace Eigen::internal;

        Packet acc[(size_t) Rows][(size_t) packetsPerRow];

#pragma GCC unroll 16
        for (int q = 0; q < Rows; ++q)
#pragma GCC unroll 4
            for (int p = 0; p < packetsPerRow; ++p)
                acc[q][p] = pzero (Packet());

        for (int k = 0; k < kernelSize; ++k)
        {
            const float* xk = x - (size_t) (k * d) * C;
            const float* wk = w + (size_t) (k * C) * C;

            for (int i = 0; i < C; ++i)
            {
                Packet weight[(size_t) packetsPerRow];

#pragma GCC unroll 4
                for (int p = 0; p < packetsPerRow; ++p)
                    weight[p] = ploadu<Packet> (wk + i * C + p * packetSize);

#pragma GCC unroll 16
                for (int q = 0; q < Rows; ++q)
                {
                    const Packet tap = pset1<Packet> (xk[q * C + i]);

#pragma GCC unroll 4
                    for (int p = 0; p < packetsPerRow; ++p)
                        acc[q][p] = pmadd (tap, weight[p], acc[q][p]);
                }
            }
        }

#pragma GCC unroll 16
        for (int q = 0; q < Rows; ++q)
#pragma GCC unroll 4
            for (int p = 0; p < packetsPerRow; ++p)
                pstore (tile + q * C + p * packetSize, acc[q][p]);
    }
};
