#pragma once

#include <cmath>
#include <cstring>

// A stage's block loop with every small call in it (filter steps, the FIR, the registers) laid out
// in the loop itself, whatever the compiler would otherwise decide.
#if defined(__GNUC__)
 #define MERIDANE_BLOCK_LOOP __attribute__ ((flatten))
#else
 #define MERIDANE_BLOCK_LOOP
#endif

// Small fixed-size building blocks of the oversampled chain. They work on plain arrays so that
// their memory lives inside the processor and nothing is allocated per block.
namespace chain
{
    // A model stage's output this close to zero is taken as zero, so that a tail into silence
    // does not decay through subnormal numbers, which are slow to compute with.
    template <typename T>
    inline T denormalGuard (T y) noexcept
    {
        return std::abs (y) < T (1.0e-15) ? T (0) : y;
    }

    // The symmetric compensation FIR. history holds the tapCount - 1 previous inputs, newest
    // first. The pairs are summed in double, outermost pair first, in that fixed order, so the
    // result does not depend on the compiler's choices. tapCount 0 passes y unchanged.
    inline double compensationFir (double* history, int tapCount, const double* coefficients, double y) noexcept
    {
        // The stages run compensationFirRun; this one-sample form is the plain statement of the
        // filter that the run form reproduces.
        if (tapCount <= 0)
            return y;

        const int half = tapCount / 2;
        double sum = 0.0;

        for (int k = 0; k < half; ++k)
        {
            const double newer = k == 0 ? y : history[k - 1];
            const double older = history[tapCount - 2 - k];
            sum += coefficients[k] * (newer + older);
        }

        std::memmove (history + 1, history, (size_t) (tapCount - 2) * sizeof (double));
        history[0] = y;
        return sum;
    }

    // A delay of exactly length samples: element length - 1 leaves, the rest move up one place,
    // v enters at element 0. Length 0 passes v unchanged.
    inline double delayRegister (double* reg, int length, double v) noexcept
    {
        if (length <= 0)
            return v;

        const double out = reg[length - 1];
        std::memmove (reg + 1, reg, (size_t) (length - 1) * sizeof (double));
        reg[0] = v;
        return out;
    }

    //==============================================================================================
    // Block forms. The stages feed their blocks in runs of at most runLength samples; each run
    // goes through these on a linear buffer (the history, oldest first, followed by the run), so
    // the history moves once per run instead of once per sample.
    constexpr int runLength = 64;

    // Longest delay register the block form takes.
    constexpr int maxDelayLength = 64;

    // compensationFir over count inputs (0 .. runLength), in[i] to out[i] (the two may be the same
    // array). Every output sums its pairs in the same order from 0.0 as the one-sample form, so
    // the results are identical; only several outputs are summed side by side.
    template <int TapCount>
    inline void compensationFirRun (double* history, const double* coefficients, const double* in, double* out,
                                    int count) noexcept
    {
        constexpr int held = TapCount - 1;
        constexpr int half = TapCount / 2;
        constexpr int group = 16; // outputs summed together: enough independent sums to hide the adds' latency

        // line[held + i] is input i; line[held + i - m] the input m samples before it. Past count
        // the line is zero, so whole groups can run; their extra outputs are dropped.
        alignas (32) double line[(size_t) (held + runLength)] {};
        for (int j = 0; j < held; ++j)
            line[j] = history[held - 1 - j];
        for (int i = 0; i < count; ++i)
            line[held + i] = in[i];

        for (int start = 0; start < count; start += group)
        {
            double sums[group];
            for (int i = 0; i < group; ++i)
                sums[i] = 0.0;

            for (int k = 0; k < half; ++k)
            {
                const double c = coefficients[k];
                const double* newer = line + held + start - k;
                const double* older = line + start + k;
                for (int i = 0; i < group; ++i)
                    sums[i] += c * (newer[i] + older[i]);
            }

            const int done = count - start < group ? count - start : group;
            for (int i = 0; i < done; ++i)
                out[start + i] = sums[i];
        }

        for (int j = 0; j < held; ++j)
            history[j] = line[count + held - 1 - j];
    }

    inline void compensationFirRun (double* history, int tapCount, const double* coefficients, const double* in,
                                    double* out, int count) noexcept
    {
        if (tapCount == 64)
            return compensationFirRun<64> (history, coefficients, in, out, count);
        if (tapCount == 32)
            return compensationFirRun<32> (history, coefficients, in, out, count);

        for (int i = 0; i < count; ++i)
            out[i] = compensationFir (history, tapCount, coefficients, in[i]);
    }

    // delayRegister over count values (0 .. runLength), in[i] to out[i] (the same array or not),
    // for a register of length 0 .. maxDelayLength.
    inline void delayRun (double* reg, int length, const double* in, double* out, int count) noexcept
    {
        if (length <= 0)
        {
            if (out != in)
                std::memmove (out, in, (size_t) count * sizeof (double));
            return;
        }

        double line[maxDelayLength + runLength];
        for (int j = 0; j < length; ++j)
            line[j] = reg[length - 1 - j];
        std::memcpy (line + length, in, (size_t) count * sizeof (double));

        std::memcpy (out, line, (size_t) count * sizeof (double));
        for (int j = 0; j < length; ++j)
            reg[j] = line[count + length - 1 - j];
    }

    // Re-expresses a pair of linear histories (left and right) as mid and side, or back, so that
    // a stage whose input switches between the two domains continues without mixing them.
    template <typename T>
    inline void leftRightToMidSide (T* left, T* right, int length) noexcept
    {
        for (int i = 0; i < length; ++i)
        {
            const T l = left[i], r = right[i];
            left[i] = (l + r) * T (0.5);
            right[i] = (l - r) * T (0.5);
        }
    }

    template <typename T>
    inline void midSideToLeftRight (T* mid, T* side, int length) noexcept
    {
        for (int i = 0; i < length; ++i)
        {
            const T m = mid[i], s = side[i];
            mid[i] = m + s;
            side[i] = m - s;
        }
    }
}
