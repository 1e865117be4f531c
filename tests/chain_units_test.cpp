// The clipper, the drift and the hysteresis in the running processor: what the display fields
// read after audio has passed, when the drift is heard, and that switching any of them never
// brings back audio they held from before.
//
// The clipper's expected reduction is computed from its curve as described: linear up to the knee
// k, then k + (1 - k) tanh((u - k) / (1 - k)) above it, u being the input times the drive over the
// ceiling gain.

#include "tests/AudioPathSupport.h"

#include <cmath>

using namespace audiotest;

namespace
{
    constexpr double unitsRate = 48000.0;

    // The curve's positive half for a knee below its ceiling of 1.
    double positiveCurve (double u, double knee)
    {
        return u <= knee ? u : knee + (1.0 - knee) * std::tanh ((u - knee) / (1.0 - knee));
    }

    // The knee of "analogClipChar" 0: -6 dB.
    const double softKnee = std::pow (10.0f, -6.0f * 0.05f);

    // The clipper alone, driven, everything else of the chain out of the way.
    std::unique_ptr<MeridaneProcessor> clipperOnly (int factor, float driveDb)
    {
        auto p = makeProcessor();
        neutral (*p);
        set (*p, "clipBypass", 0.0f);
        set (*p, "analogClipTone", driveDb);
        set (*p, "analogClipChar", 0.0f);
        set (*p, "clipSymmetry", 0.0f);
        set (*p, "analogClipCeil", 100.0f);
        setFactor (*p, factor);
        return p;
    }

    // Reads a channel's reduction field as the editor does: the value, then 0 in its place.
    float takeReduction (MeridaneProcessor& p, int channel)
    {
        return p.clipGainReduction[channel].exchange (0.0f);
    }
}

//==================================================================================================
TEST (ClipperInTheChain, ReductionFieldsReadWhatTheCurveTookPerChannel)
{
    // Channel 0 at 0.5 and channel 1 at 0.2, driven by 12 dB: both pass the knee, by different
    // amounts. At 1x the output is the curve itself, so the reduction each output sample shows
    // is measured from the rendered audio; above 1x the field holds the reduction at the tone's
    // peak (the oversampled samples come within 0.1 % of it).
    const double levels[2] = { 0.5, 0.2 };
    const float driveDb = 12.0f;
    const double pre = (double) std::pow (10.0f, driveDb / 20.0f);

    for (int factor : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "factor " << factor);
        auto p = clipperOnly (factor, driveDb);
        prepare (*p, unitsRate, 480);

        const auto input = stereo<float> (sine (4800, 1000.0, unitsRate, levels[0]), sine (4800, 1000.0, unitsRate, levels[1]));
        takeReduction (*p, 0);
        takeReduction (*p, 1);
        const auto output = render<float> (*p, input, 480);

        for (int c = 0; c < 2; ++c)
        {
            const double peakInput = levels[c] * pre;
            const double expected = (peakInput - positiveCurve (peakInput, softKnee)) / peakInput;
            const float field = takeReduction (*p, c);
            EXPECT_NEAR (field, expected, factor == 0 ? 1.0e-6 : 2.0e-3) << "channel " << c;

            if (factor == 0)
            {
                double applied = 0.0;
                for (int i = 0; i < output.getNumSamples(); ++i)
                {
                    const double u = (double) input.getSample (c, i) * pre;
                    if (std::abs (u) > 1.0e-6)
                        applied = std::max (applied, 1.0 - std::abs ((double) output.getSample (c, i)) / std::abs (u));
                }
                EXPECT_NEAR (field, applied, 1.0e-6) << "channel " << c;
            }
        }
        // Each reading covers the time since the last: a tone below the knee reads no reduction
        // (once the oversamplers no longer hold the loud tone's end).
        render<float> (*p, stereo<float> (sine (480, 1000.0, unitsRate, 0.05)), 480);
        takeReduction (*p, 0);
        takeReduction (*p, 1);
        render<float> (*p, stereo<float> (sine (480, 1000.0, unitsRate, 0.05)), 480);
        EXPECT_EQ (takeReduction (*p, 0), 0.0f);
        EXPECT_EQ (takeReduction (*p, 1), 0.0f);
    }
}

TEST (ClipperInTheChain, TheReductionFollowsTheOutputTrimOnlyWhereTheClipperComesAfterIt)
{
    // 0.3 driven by 6 dB, with the output trim at +6 dB: before the trim the clipper sees 0.6,
    // after it 1.2. Bypassed, it takes nothing.
    struct Case { const char* name; bool bypass, afterHighPass, afterOutput; double clipperSees; };
    const double pre = (double) std::pow (10.0f, 6.0f / 20.0f);
    const double trim = (double) std::pow (10.0f, 6.0f / 20.0f);
    const Case cases[] = {
        { "before the high-pass", false, false, false, 0.3 * pre },
        { "after the high-pass", false, true, false, 0.3 * pre },
        { "after the output trim", false, false, true, 0.3 * pre * trim },
        { "after the output trim, position ignored", false, true, true, 0.3 * pre * trim },
        { "bypassed", true, false, false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = clipperOnly (0, 6.0f);
        set (*p, "clipBypass", c.bypass ? 1.0f : 0.0f);
        set (*p, "clipperPos", c.afterHighPass ? 1.0f : 0.0f);
        set (*p, "clipPostOutput", c.afterOutput ? 1.0f : 0.0f);
        set (*p, "hpfBypass", 0.0f);
        set (*p, "outputTrim", 6.0f);
        prepare (*p, unitsRate, 480);

        // Half a second for the high-pass to settle on the tone, then a reading of the next 0.1 s.
        const auto tone = sine (28800, 1000.0, unitsRate, 0.3);
        render<float> (*p, stereo<float> (std::vector<double> (tone.begin(), tone.begin() + 24000)), 480);
        takeReduction (*p, 0);
        render<float> (*p, stereo<float> (std::vector<double> (tone.begin() + 24000, tone.end())), 480);

        const double expected = c.clipperSees > 0.0 ? (c.clipperSees - positiveCurve (c.clipperSees, softKnee)) / c.clipperSees : 0.0;
        // The high-pass at 5 Hz moves a 1 kHz peak by a few parts in a million.
        EXPECT_NEAR (takeReduction (*p, 0), expected, 1.0e-4);
    }
}

TEST (ClipperInTheChain, ASwitchDuringAFadeBringsNoOldAudioBack)
{
    // The clipper after the output trim for a while, then before it, then, while the fade of
    // that switch still runs, after it again: the place it returns to starts from rest. Had it
    // kept its memory, the first samples would replay the loud tone it clipped long before.
    auto p = clipperOnly (1, 0.0f);
    set (*p, "clipPostOutput", 1.0f);
    prepare (*p, unitsRate, 64);

    // The tone ends at the first switch: the memory left behind is full of it.
    const int length = 9600, firstSwitch = 4800, secondSwitch = firstSwitch + 512 + 256;   // within the fade
    auto signal = sine (length, 1000.0, unitsRate, 0.9);
    std::fill (signal.begin() + firstSwitch, signal.end(), 0.0);

    const auto output = render<float> (*p, stereo<float> (signal), 64, [&] (int position)
    {
        if (position == firstSwitch)
            set (*p, "clipPostOutput", 0.0f);
        if (position == secondSwitch)
            set (*p, "clipPostOutput", 1.0f);
    });

    // The switch silences the wet signal for 512 samples, long enough for the tone's tail.
    double loudest = 0.0;
    for (int i = firstSwitch; i < length; ++i)
        loudest = std::max (loudest, (double) std::abs (output.getSample (0, i)));
    EXPECT_LT (loudest, 1.0e-6);
}

//==================================================================================================
namespace
{
    // The tube stage on (the drift follows its switch), a fixed seed for each channel's drift.
    std::unique_ptr<MeridaneProcessor> driftReady (float amplitudeLfo)
    {
        auto p = makeProcessor();
        markStageModelsLoaded (*p);
        neutral (*p);
        set (*p, "tubeBypass", 0.0f);
        set (*p, "amplitudeLfo", amplitudeLfo);
        setFactor (*p, 0);
        return p;
    }

    void seed (MeridaneProcessor& p)
    {
        p.drift.randomDriftDelay.setRandomSeed (0, 11);
        p.drift.randomDriftDelay.setRandomSeed (1, 12);
    }
}

TEST (DriftInTheFrame, HeardOnlyOnAFullyWetSignalWithTheTubeOn)
{
    struct Case { const char* name; std::function<void (MeridaneProcessor&)> edit; bool heard; };
    const Case cases[] = {
        { "amount 5", [] (MeridaneProcessor&) {}, true },
        { "amount 0.1, the control's smallest step", [] (MeridaneProcessor& p) { set (p, "amplitudeLfo", 0.1f); }, true },
        { "muted", [] (MeridaneProcessor& p) { p.muteLfo = true; }, false },
        { "tube bypassed", [] (MeridaneProcessor& p) { set (p, "tubeBypass", 1.0f); }, false },
        { "delta monitor", [] (MeridaneProcessor& p) { set (p, "deltaMonitor", 1.0f); }, false },
        { "dry/wet 99 %", [] (MeridaneProcessor& p) { set (p, "dryWet", 99.0f); }, false },
        { "dry/wet 99 %, control switched off", [] (MeridaneProcessor& p) { set (p, "dryWet", 99.0f); p.dryWetDisabled = true; }, true },
    };

    const auto input = stereo<float> (sine (9600, 700.0, unitsRate, 0.3), sine (9600, 1300.0, unitsRate, 0.3));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto withDrift = driftReady (5.0f);
        auto without = driftReady (0.0f);
        c.edit (*withDrift);
        c.edit (*without);
        set (*without, "amplitudeLfo", 0.0f);
        prepare (*withDrift, unitsRate, 256);
        prepare (*without, unitsRate, 256);
        seed (*withDrift);

        const auto a = render<float> (*withDrift, input, 256);
        const auto b = render<float> (*without, input, 256);
        const double difference = maxAbsDifference (a, b, 0, a.getNumSamples());
        if (c.heard)
            EXPECT_GT (difference, 0.01);
        else
            EXPECT_EQ (difference, 0.0);
    }
}

TEST (DriftInTheFrame, AtTheSmallestAmountItIsTheSignalOneSampleLater)
{
    // Its own added delay stays with it: one sample, plus a swing of at most 0.1 x 0.1 x depth
    // (depth: 1.2259190e-4 of the rate in samples).
    auto withDrift = driftReady (0.1f);
    auto without = driftReady (0.0f);
    prepare (*withDrift, unitsRate, 256);
    prepare (*without, unitsRate, 256);

    const auto input = stereo<float> (sine (4800, 200.0, unitsRate, 0.3));
    const auto a = render<float> (*withDrift, input, 256);
    const auto b = render<float> (*without, input, 256);
    // From the fourth sample on: before it, the interpolator's taps reach back past the tone's
    // onset into the silence before it, where a tone that started abruptly is no smooth sine.
    const int settled = 4;
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = settled; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs ((double) a.getSample (c, i) - (double) b.getSample (c, i - 1)));
    // The largest swing times the steepest step per sample of the tone as the chain renders it
    // without drift: the stages before the drift shape the tone, so its slope is not the input's.
    const double swing = 0.01 * unitsRate * 1.2259190e-4;
    double steepest = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 1; i < b.getNumSamples(); ++i)
            steepest = std::max (steepest, std::abs ((double) b.getSample (c, i) - (double) b.getSample (c, i - 1)));
    EXPECT_LT (worst, swing * steepest + 1.0e-6);
    EXPECT_GT (worst, 0.0);
}

TEST (DriftInTheFrame, HeardAgainItPlaysTheRecentSignalNotWhatItHeldBefore)
{
    // Heard on a loud tone, then off while the tone ends and silence follows, then on again: it
    // resumes on the silence, not on the last samples of the tone.
    auto p = driftReady (10.0f);
    prepare (*p, unitsRate, 64);
    seed (*p);

    const int length = 19200, toneEnd = 4800, offAt = 4096, onAgain = 14400;
    auto signal = sine (length, 1000.0, unitsRate, 0.8);
    std::fill (signal.begin() + toneEnd, signal.end(), 0.0);

    const auto output = render<float> (*p, stereo<float> (signal), 64, [&] (int position)
    {
        if (position == offAt)
            set (*p, "amplitudeLfo", 0.0f);
        if (position == onAgain)
            set (*p, "amplitudeLfo", 10.0f);
    });

    double before = 0.0, after = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = onAgain - 64; i < onAgain; ++i)
            before = std::max (before, (double) std::abs (output.getSample (c, i)));
        for (int i = onAgain; i < onAgain + 64; ++i)
            after = std::max (after, (double) std::abs (output.getSample (c, i)));
    }
    // Whatever the stages leave on silence, the resumed drift adds nothing of the old tone.
    EXPECT_LT (after, before + 1.0e-4);
    EXPECT_LT (after, 1.0e-3);
}

//==================================================================================================
TEST (HysteresisInTheFrame, RunsOnlyWhileTheTransformerStageDoes)
{
    // A 60 Hz tone at the band's heart: with the transformer stage running the hysteresis adds
    // its sub-octave at 30 Hz; with the transformer bypassed (or the hysteresis bypassed, muted
    // or at 0) nothing appears there.
    struct Case { const char* name; std::function<void (MeridaneProcessor&)> edit; bool subOctave; };
    const Case cases[] = {
        { "running", [] (MeridaneProcessor&) {}, true },
        { "transformer bypassed", [] (MeridaneProcessor& p) { set (p, "transBypass", 1.0f); set (p, "clipBypass", 0.0f); }, false },
        { "hysteresis bypassed", [] (MeridaneProcessor& p) { set (p, "hysteresisBypass", 1.0f); }, false },
        { "muted", [] (MeridaneProcessor& p) { p.muteHyst = true; }, false },
        { "amount 0", [] (MeridaneProcessor& p) { set (p, "hysteresis", 0.0f); }, false },
    };

    const int length = 48000;
    const auto input = stereo<float> (sine (length, 60.0, unitsRate, 0.3));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        markStageModelsLoaded (*p);
        neutral (*p);
        set (*p, "transBypass", 0.0f);
        set (*p, "hysteresisBypass", 0.0f);
        set (*p, "hysteresis", 10.0f);
        set (*p, "modelMode", 0.0f);
        setFactor (*p, 1);
        c.edit (*p);
        prepare (*p, unitsRate, 512);
        const auto output = render<float> (*p, input, 512);

        // The last half second: a whole number of 30 Hz periods.
        const int from = length / 2;
        const double w = 2.0 * juce::MathConstants<double>::pi * 30.0 / unitsRate;
        std::complex<double> sum;
        for (int i = from; i < length; ++i)
            sum += (double) output.getSample (0, i) * std::polar (1.0, -w * i);
        const double level = std::abs (sum) * 2.0 / (length - from);
        if (c.subOctave)
            EXPECT_GT (level, 0.01);
        else
            EXPECT_LT (level, 1.0e-4);
    }
}
