// The oversampling stage alone: through its up- and downsamplers, the chain's compensated delay
// and both alignments an impulse arrives exactly at the latency the plug-in reports, the same at
// 2x and at 4x; a factor change allocates nothing.

#include "dsp/ChainPrimitives.h"
#include "dsp/OversamplingStage.h"
#include "tests/AllocationCounter.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
    // One host block through the stage as the frame and the chain take it: up, the three
    // compensated positions of the chain (N/2 each), the chain's alignment, down, the wet
    // alignment.
    template <typename S>
    void throughStage (OversamplingStage& stage, Block<S>& signal, double (&registers)[3][2][32], Block<double>& work)
    {
        // Takes one host block of n samples through the stage; the registers carry the compensated
        // delays from block to block, so the same array must be passed for every block of a run.
        const int n = signal.size();
        juce::dsp::AudioBlock<S> block (signal.data(), 2, (size_t) n);
        // The upsampled view holds m = n times the factor's power of two samples: 256 at 2x and
        // 512 at 4x for the test's 128-sample blocks.
        auto up = stage.oversampler<S>()->processSamplesUp (block);
        const int m = (int) up.getNumSamples();
        const auto compensation = stage.compensation();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < m; ++i)
            {
                double v = (double) up.getSample (c, i);
                // Each of the three positions delays by compensation.delay with its own register
                // per channel, so the total added delay is three times that value.
                for (auto& reg : registers)
                    v = chain::delayRegister (reg[c], compensation.delay, v);
                // The chain's alignment runs on doubles, so the work block is doubles whatever S
                // is; the loop below copies the result back into the upsampled block.
                work.at (c, i) = v;
            }
        stage.alignChain (work.data(), m, 2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < m; ++i)
                up.setSample (c, i, (S) work.at (c, i));

        // Downsampling writes back into block, which wraps signal, so the wet alignment after it
        // acts on the host-rate samples in place.
        stage.oversampler<S>()->processSamplesDown (block);
        stage.alignWet (signal.data(), 2, n);
    }
}

TEST (OversamplingStage, AnImpulseArrivesAtTheReportedLatency)
{
    constexpr int block = 128;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int factor : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, factor " << factor);
            OversamplingStage stage;
            stage.prepare (rate, block, 2, factor);
            // 1x reports no latency; 2x and 4x both report 97, because the compensation and wet
            // alignment make the two factors add up to the same total.
            EXPECT_EQ (stage.reportedLatency(), factor == 0 ? 0 : 97);
            // Factor f is a power of two, so 48000 Hz at factor 2 gives 192000 Hz.
            EXPECT_DOUBLE_EQ (stage.oversampledRate(), rate * (1 << factor));

            double registers[3][2][32] {};
            // Four blocks of room fits the largest factor, 4x, for one 128-sample host block.
            Block<double> work (2, 4 * block);
            Block<float> output (2, 16 * block);
            for (int k = 0; k < 16; ++k)
            {
                Block<float> chunk (2, block);
                // The impulse is at sample 2 * 128 + 5 = 261 of the whole run, on both channels.
                if (k == 2)
                    chunk.at (0, 5) = chunk.at (1, 5) = 0.25f;
                throughStage (stage, chunk, registers, work);
                for (int c = 0; c < 2; ++c)
                    std::copy (chunk.channels[(size_t) c].begin(), chunk.channels[(size_t) c].end(),
                               output.channels[(size_t) c].begin() + k * block);
            }

            int peakAt = 0;
            // The strict comparison keeps the earliest of equal peaks, so a flat or doubled peak
            // cannot move the answer later.
            for (int i = 0; i < output.size(); ++i)
                if (std::abs (output.at (1, i)) > std::abs (output.at (1, peakAt)))
                    peakAt = i;
            // At 2x or 4x the peak must land at 261 + 97 = 358; at 1x it stays at 261.
            EXPECT_EQ (peakAt, 2 * block + 5 + stage.reportedLatency());
        }
}

TEST (OversamplingStage, FactorChangesSwapPreparedObjectsWithoutAllocating)
{
    OversamplingStage stage;
    stage.prepare (48000.0, 256, 2, 1);
    const auto* twice = stage.oversampler<float>();

    // Only the changeFactor calls are counted, so any allocation must happen in prepare for the
    // swaps to come out at zero.
    allocationcounter::begin();
    stage.changeFactor (2);
    const auto* fourTimes = stage.oversampler<float>();
    stage.changeFactor (0);
    stage.changeFactor (1);
    const long allocations = allocationcounter::end();

    EXPECT_EQ (allocations, 0);
    EXPECT_NE (fourTimes, twice);
    // Going back to factor 1 must hand back the same object prepare made, not a new one.
    EXPECT_EQ (stage.oversampler<float>(), twice);
    // At 2x the compensation uses 64 taps and the wet path needs no alignment; at 4x it uses 32
    // taps plus 25 samples of wet alignment, which the test requires to total the same 97
    // reported.
    EXPECT_EQ (stage.compensation().tapCount, 64);
    EXPECT_EQ (stage.wetAlignSamples, 0);

    stage.changeFactor (2);
    EXPECT_EQ (stage.compensation().tapCount, 32);
    EXPECT_EQ (stage.wetAlignSamples, 25);
    EXPECT_EQ (stage.reportedLatency(), 97);

    // After release no oversampler is held and the oversampler's own latency reads zero.
    stage.release();
    EXPECT_EQ (stage.oversampler<double>(), nullptr);
    EXPECT_EQ (stage.oversamplerLatency(), 0.0);
}
