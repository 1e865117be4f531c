// The end of the oversampled chain alone: the output trim, the high-pass and the clipper in each
// order the switches allow, and the clipper bypassed. Below the clipper's knees every order is
// the same line: the same delay, the drive and the output trim as its gain, the high-pass applied.

#include "dsp/ClipperStage.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
    constexpr double clipperRate = 96000.0;

    struct Order { const char* name; bool bypass, afterHighPass, afterOutput; };
    const Order orders[] = {
        { "bypassed", true, false, false },
        { "before the high-pass", false, false, false },
        { "after the high-pass", false, true, false },
        { "after the output trim", false, false, true },
        { "after the output trim, position ignored", false, true, true },
    };

    ChainSettings settingsFor (const Order& o, bool highPass)
    {
        ChainSettings s;
        s.clipBypass = o.bypass;
        s.clipperPos = o.afterHighPass;
        s.clipPostOutput = o.afterOutput;
        s.hpfBypass = ! highPass;
        s.hpfResonance = 0.0f;
        s.analogClipTone = 6.0f;        // drive
        s.analogClipCeil = 100.0f;
        return s;
    }

    Block<double> run (ClipperStage& clipper, ResonantFilters& filters, Block<double> signal, const ChainSettings& s,
                       float outputGain, const Compensation& compensation)
    {
        for (int start = 0; start < signal.size(); start += 256)
        {
            double* channels[2] = { signal.data()[0] + start, signal.data()[1] + start };
            clipper.process (channels, std::min (256, signal.size() - start), 2, s, outputGain, filters, compensation.view());
        }
        return signal;
    }
}

TEST (ClipperStage, EveryOrderTakesTheSameDelayAndGain)
{
    for (int factor : { 1, 2 })
        for (const auto& order : orders)
        {
            SCOPED_TRACE (testing::Message() << "factor " << factor << ", " << order.name);
            const Compensation compensation (factor);
            const auto s = settingsFor (order, false);
            const float outputGain = juce::Decibels::decibelsToGain (-3.0f);

            ResonantFilters filters;
            filters.prepare (48000.0, clipperRate, 0, s);
            ClipperStage clipper;
            clipper.prepare (clipperRate, s, outputGain);

            // A quiet impulse stays below the knees. The bypassed clipper takes no drive.
            Block<double> impulse (2, 3072);
            impulse.at (0, 1100) = impulse.at (1, 1100) = 0.01;
            const auto out = run (clipper, filters, impulse, s, outputGain, compensation);

            int peakAt = 0;
            for (int i = 0; i < out.size(); ++i)
                if (std::abs (out.channels[0][(size_t) i]) > std::abs (out.channels[0][(size_t) peakAt]))
                    peakAt = i;
            EXPECT_EQ (peakAt, 1100 + compensation.tapCount / 2);

            double sum = 0.0;
            for (double v : out.channels[0])
                sum += v;
            const double drive = order.bypass ? 1.0 : juce::Decibels::decibelsToGain (6.0);
            EXPECT_NEAR (sum / 0.01, drive * outputGain, 2.0e-3 * drive);
        }
}

TEST (ClipperStage, TheHighPassActsInEveryOrder)
{
    // A 1 Hz component is removed by the 5 Hz high-pass wherever it sits; 1 kHz passes.
    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.name);
        const Compensation compensation (1);
        const auto s = settingsFor (order, true);
        ResonantFilters filters;
        filters.prepare (48000.0, clipperRate, 0, s);
        ClipperStage clipper;
        clipper.prepare (clipperRate, s, 1.0f);

        const int length = (int) clipperRate * 4;
        auto signal = sines<double> (length, clipperRate, { 1.0, 1000.0 }, { 0.02, 0.02 });
        const auto out = run (clipper, filters, signal, s, 1.0f, compensation);
        const double drive = order.bypass ? 1.0 : juce::Decibels::decibelsToGain (6.0);

        EXPECT_LT (amplitudeAt (out.channels[0], 1.0, clipperRate, length / 2, length / 2), 0.02 * drive * 0.05);
        EXPECT_NEAR (amplitudeAt (out.channels[1], 1000.0, clipperRate, length / 2, length / 2), 0.02 * drive, 0.02 * drive * 0.01);
    }
}

TEST (ClipperStage, OutputTrimRampsOverFiveMilliseconds)
{
    const Compensation compensation (1);
    const auto s = settingsFor (orders[0], false);
    ResonantFilters filters;
    filters.prepare (48000.0, clipperRate, 0, s);
    ClipperStage clipper;
    clipper.prepare (clipperRate, s, 1.0f);

    Block<double> dc (2, 2048);
    for (auto& channel : dc.channels)
        std::fill (channel.begin(), channel.end(), 0.5);
    const auto out = run (clipper, filters, dc, s, 0.25f, compensation);

    // The trim applies after the bypass delay: from there on, 480 steps from 1 to 0.25 counted
    // from the block's start, then 0.25.
    for (int i = compensation.tapCount / 2; i < 480; ++i)
        ASSERT_NEAR (out.channels[0][(size_t) i], 0.5 * (1.0 - 0.75 * (i + 1) / 480.0), 1.0e-5) << i;
    EXPECT_NEAR (out.channels[0][1000], 0.125, 1.0e-9);
}

// The ceiling moves its input gain and its output gains together: below the knees the clipper is
// the drive alone, before, during and after the ramp, sample by sample (with oversampling the
// output gains meet the curve's value as late as the anti-aliasing delays it).
TEST (ClipperStage, ACeilingThatMovesKeepsTheLevelBelowTheKnees)
{
    for (int factor : { 0, 1, 2 })
        for (bool afterOutput : { false, true })
            for (const auto& [from, to] : { std::pair { 0.0f, 100.0f }, std::pair { 100.0f, 0.0f }, std::pair { 30.0f, 80.0f } })
            {
                SCOPED_TRACE (testing::Message() << "factor " << (1 << factor) << (afterOutput ? ", after the output trim" : "")
                                                 << ", ceiling " << from << " -> " << to);
                const Compensation compensation (factor);
                auto s = settingsFor (orders[afterOutput ? 3 : 1], false);
                s.analogClipTone = 0.0f;
                s.analogClipCeil = from;
                ResonantFilters filters;
                filters.prepare (48000.0, clipperRate, 0, s);
                ClipperStage clipper;
                clipper.prepare (clipperRate, s, 1.0f);

                // A tone 30 dB below the lowest ceiling's knee, so the curve stays linear: the clipper
                // is a line, and the ramp of the ceiling must not show on it. The first block takes
                // its start; the ceiling moves at the second.
                const auto signal = sines<double> (8192, clipperRate, { 440.0, 440.0 }, { 0.001, 0.001 });
                Block<double> first (2, 4096), second (2, 4096);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 4096; ++i)
                    {
                        first.at (c, i) = signal.channels[(size_t) c][(size_t) i];
                        second.at (c, i) = signal.channels[(size_t) c][(size_t) (4096 + i)];
                    }
                const auto steady = run (clipper, filters, first, s, 1.0f, compensation);
                s.analogClipCeil = to;
                const auto moving = run (clipper, filters, second, s, 1.0f, compensation);

                // The steady block fixes the line (its delay and gain); the moving block follows it.
                const int delay = compensation.tapCount / 2;
                for (int i = 2000; i < 4096; ++i)
                    ASSERT_NEAR (steady.channels[0][(size_t) i], signal.channels[0][(size_t) (i - delay)], 2.0e-6) << i;
                double worst = 0.0;
                for (int i = 0; i < 4096; ++i)
                    worst = std::max (worst, std::abs (moving.channels[0][(size_t) i] - signal.channels[0][(size_t) (4096 + i - delay)]));
                EXPECT_LT (worst, 2.0e-6);
            }
}
