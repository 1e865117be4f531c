// The hysteresis unit with bloom on its own, at oversampled rates: the sub-octave copy of the low
// band (its frequency, level and gate), the sub low-pass choices, stereo polarity, the bloom
// all-pass and the allocation-free preparation.
//
// Expected values come from the designs the unit is described by, computed here in closed form:
// the band is two second-order Butterworth high-passes at 31.5 Hz and two low-passes at the chain's
// corner (bilinear designs, so |H|^2 = 1 / (1 + r^4) with r the ratio of prewarped frequencies);
// a sine of band amplitude B, rectified and flipped once per period, has the component
// 8 / (3 pi) x B at half its frequency; the sub low-pass stages are one-pole filters at the same
// corner; the bloom is a first-order all-pass whose corner runs from 5 Hz up by 115 Hz per unit of
// bloom x envelope.

#include "dsp/HysteresisBloomUnit.h"

#include "tests/AllocationCounter.h"
#include "tests/BassPlacements.h"
#include "tests/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace signalanalysis;

namespace
{

    double butterworthLowPassGain (double f, double corner, double sampleRate)
    {
        const double r = std::tan (juce::MathConstants<double>::pi * f / sampleRate) / std::tan (juce::MathConstants<double>::pi * corner / sampleRate);
        return 1.0 / std::sqrt (1.0 + std::pow (r, 4.0));
    }

    double butterworthHighPassGain (double f, double corner, double sampleRate)
    {
        const double r = std::tan (juce::MathConstants<double>::pi * corner / sampleRate) / std::tan (juce::MathConstants<double>::pi * f / sampleRate);
        return 1.0 / std::sqrt (1.0 + std::pow (r, 4.0));
    }

    // Gain of the low band at f: two high-passes at 31.5 Hz, two low-passes at the corner.
    double bandGain (double f, double lowPassCorner, double sampleRate)
    {
        return std::pow (butterworthHighPassGain (f, 31.5, sampleRate), 2.0)
               * std::pow (butterworthLowPassGain (f, lowPassCorner, sampleRate), 2.0);
    }

    // One sub low-pass stage: y += (x - y) alpha, alpha = 1 - exp(-2 pi fc / fs).
    double onePoleGain (double f, double corner, double sampleRate)
    {
        const double alpha = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * corner / sampleRate);
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / sampleRate);
        return std::abs (alpha / (1.0 - (1.0 - alpha) * z1));
    }

    // The half-frequency component of |sin| flipped once per period, per unit of amplitude.
    const double subOctaveShare = 8.0 / (3.0 * juce::MathConstants<double>::pi);

    std::vector<float> tone (int length, double frequency, double sampleRate, double level, double phase = 0.0)
    {
        std::vector<float> s ((size_t) length);
        for (int i = 0; i < length; ++i)
            s[(size_t) i] = (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate + phase));
        return s;
    }

    std::vector<float> bloomNoise (int length, double level, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> s ((size_t) length);
        for (auto& v : s)
            v = (float) (level * (2.0 * random.nextDouble() - 1.0));
        return s;
    }

    std::vector<float> operator+ (std::vector<float> a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] += b[i];
        return a;
    }

    std::vector<float> operator- (std::vector<float> a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] -= b[i];
        return a;
    }

    struct Settings
    {
        float amount = 1.0f;
        float bloom = 0.0f;
        int subLpfMode = 0;
    };

    // A unit prepared as the chain prepares it, with the chain's low-pass corner set.
    struct PreparedUnit
    {
        PreparedUnit (double sampleRate, float lowPassCorner, int channels = 2)
        {
            unit.prepare (sampleRate, channels);
            unit.setLowPassCutoff (lowPassCorner);
        }

        // Channel 0 alone, as a mono chain runs it.
        std::vector<float> runMono (const std::vector<float>& in, const Settings& s)
        {
            std::vector<float> out (in.size());
            for (size_t i = 0; i < in.size(); ++i)
                out[i] = unit.processSample (0, in[i], s.amount, s.bloom, s.subLpfMode, 1);
            return out;
        }

        // Both channels, channel 0 first within each sample, as a stereo chain runs them; after
        // each sample, watch sees the unit.
        template <typename Watch>
        std::vector<std::vector<float>> runStereo (const std::vector<float>& left, const std::vector<float>& right,
                                                   const Settings& s, Watch&& watch)
        {
            std::vector<std::vector<float>> out (2, std::vector<float> (left.size()));
            for (size_t i = 0; i < left.size(); ++i)
            {
                out[0][i] = unit.processSample (0, left[i], s.amount, s.bloom, s.subLpfMode, 2);
                out[1][i] = unit.processSample (1, right[i], s.amount, s.bloom, s.subLpfMode, 2);
                watch (unit);
            }
            return out;
        }

        std::vector<std::vector<float>> runStereo (const std::vector<float>& left, const std::vector<float>& right,
                                                   const Settings& s)
        {
            return runStereo (left, right, s, [] (const HysteresisBloomUnit&) {});
        }

        HysteresisBloomUnit unit;
    };
}

//==================================================================================================
TEST (HysteresisBloom, LowSineGainsItsSubOctaveAtTheBandLevel)
{
    const juce::ScopedNoDenormals flushed;

    struct Case
    {
        double sampleRate, frequency, level;
        float amount, lowPassCorner;
    };

    // Corners 63.2 Hz (hysteresis 0) to 126.4 Hz (hysteresis 10), as the chain sets them.
    const Case cases[] = {
        { 88200.0, 80.0, 0.5, 1.0f, 63.2f },
        { 88200.0, 80.0, 0.5, 0.4f, 126.4f },
        { 88200.0, 44.0, 0.3, 1.0f, 63.2f },
        { 176400.0, 60.0, 0.25, 1.0f, 94.8f },
        { 176400.0, 100.0, 0.8, 0.7f, 126.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz rate, " << c.frequency << " Hz at " << c.level
                                         << ", amount " << c.amount << ", corner " << c.lowPassCorner);
        const int second = (int) c.sampleRate;
        PreparedUnit u (c.sampleRate, c.lowPassCorner);

        const auto in = tone (2 * second, c.frequency, c.sampleRate, c.level);
        const auto out = u.runMono (in, { c.amount, 0.0f, 0 });

        // The second second, after the band filters and the envelope have settled.
        const auto input = slice (in, second, second);
        const auto output = slice (out, second, second);
        const auto added = output - input;

        const double band = c.level * bandGain (c.frequency, c.lowPassCorner, c.sampleRate);
        const double expectedSub = subOctaveShare * band * c.amount * 0.5;

        // Within 3 %: the polarity smoother takes a fraction of a percent, the rectified copy's
        // other components leak a little into the measurement.
        const double measuredSub = std::abs (toneAt (output, c.frequency / 2.0, c.sampleRate));
        EXPECT_NEAR (measuredSub / expectedSub, 1.0, 0.03) << "sub-octave " << measuredSub << " vs " << expectedSub;

        // The copy flips once per period: all its energy lies at odd multiples of half the
        // frequency, so the tone itself passes unchanged.
        EXPECT_NEAR (std::abs (toneAt (output, c.frequency, c.sampleRate)) / c.level, 1.0, 1.0e-3);

        EXPECT_NEAR (strongestFrequency (added, c.sampleRate, 5.0, c.frequency - 5.0, 0.5), c.frequency / 2.0, 0.5);
    }
}

//==================================================================================================
TEST (HysteresisBloom, EnvelopeGateLetsTheSubOctaveThroughOnlyAboveItsThreshold)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0, f = 80.0;
    const float corner = 63.2f;
    const int second = (int) rate;
    const double gain = bandGain (f, corner, rate);

    struct Case
    {
        double bandLevel;  // band amplitude the tone produces
        bool open;
    };

    // The gate opens once the envelope passes 0.001: a band that never reaches it adds nothing at all.
    const Case cases[] = { { 0.0003, false }, { 0.0006, false }, { 0.01, true }, { 0.1, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "band level " << c.bandLevel);
        PreparedUnit u (rate, corner);
        const auto in = tone (2 * second, f, rate, c.bandLevel / gain);
        const auto out = u.runMono (in, { 1.0f, 0.0f, 0 });
        const auto added = slice (out, second, second) - slice (in, second, second);

        const double measured = std::abs (toneAt (added, f / 2.0, rate));
        if (c.open)
            EXPECT_NEAR (measured / (subOctaveShare * c.bandLevel * 0.5), 1.0, 0.03);
        else
            EXPECT_EQ (maxDifference (out, in), 0.0);
    }
}

TEST (HysteresisBloom, GateOpensAboveOneThousandthAndClosesBelowHalfOfThat)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0;
    PreparedUnit u (rate, 63.2f);

    // A 60 Hz tone that swells from silence and dies away again, then silence.
    const int length = (int) rate * 3;
    int opened = 0, closed = 0;
    bool wasOpen = false;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double swell = t < 2.0 ? 0.02 * std::sin (juce::MathConstants<double>::pi * t / 2.0) : 0.0;
        const auto x = (float) (swell * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t));
        const float y = u.unit.processSample (0, x, 1.0f, 0.0f, 0, 1);

        const float e = u.unit.envelope[0];
        const bool open = u.unit.gateOpen[0];
        if (open && ! wasOpen)
        {
            ++opened;
            EXPECT_GT (e, 0.001f) << "opened at " << t;
        }
        if (! open && wasOpen)
        {
            ++closed;
            EXPECT_LT (e, 0.0005f) << "closed at " << t;
        }
        if (e >= 0.0005f && e <= 0.001f)
        {
            EXPECT_EQ (open, wasOpen) << "changed between the thresholds at " << t;
        }
        if (! open)
        {
            ASSERT_EQ (y, x) << "a closed gate adds nothing, at " << t;
        }

        wasOpen = open;
    }

    EXPECT_GE (opened, 1);
    EXPECT_GE (closed, 1);
    EXPECT_FALSE (u.unit.gateOpen[0]) << "silence closes the gate";
}

TEST (HysteresisBloom, WigglesAroundZeroDoNotInvertTheCopy)
{
    // Two renderings of the same two tone bursts; in one of them the pause between carries three
    // periods of a wiggle 140 dB down, the size of a rounding difference. A divider that flipped
    // on those crossings would resume the second burst with its copy inverted.
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0;
    const int burst = (int) rate / 2, pause = (int) (rate * 0.3);
    const auto loud = tone (burst, 80.0, rate, 0.5);

    const auto render = [&] (bool wiggle)
    {
        std::vector<float> in (loud);
        for (int i = 0; i < pause; ++i)
        {
            const bool inWiggle = wiggle && i >= pause / 2 && i < pause / 2 + (int) (3 * rate / 80.0);
            in.push_back (inWiggle ? (float) (1.0e-7 * std::sin (2.0 * juce::MathConstants<double>::pi * 80.0 * i / rate)) : 0.0f);
        }
        in.insert (in.end(), loud.begin(), loud.end());

        PreparedUnit u (rate, 63.2f);
        const auto copy = u.runMono (in, { 1.0f, 0.0f, 0 }) - in;
        return slice (copy, burst + pause + burst / 2, burst / 2);
    };

    const auto plain = render (false), wiggled = render (true);
    EXPECT_LT (maxDifference (plain, wiggled), 1.0e-6);
    EXPECT_GT (rms (plain), 0.01);
}

namespace
{
    // The divider as first described, for comparison: it flips at every downward zero crossing of
    // the band from the moment it is prepared, with no notion of phrases. The band, envelope, gate
    // and sub low-pass around it are the unit's (double-precision band filters of the same designs).
    std::vector<float> freeRunningDividerCopy (const std::vector<float>& in, double rate, float corner, float amount,
                                               int subStages)
    {
        using Design = juce::dsp::IIR::ArrayCoefficients<double>;
        juce::dsp::IIR::Coefficients<double> hp, lp;
        hp = Design::makeHighPass (rate, 31.5);
        lp = Design::makeLowPass (rate, (double) corner);
        HysteresisBloomUnit::BandFilter filters[4];
        const auto r = (float) rate;
        const float attack = 1.0f - std::exp (-1.0f / (r * 0.0002f)), release = 1.0f - std::exp (-1.0f / (r * 0.002f));
        const float pole = std::exp (-1.0f / (r * 0.0005f));
        const float onePole = 1.0f - std::exp (corner * -6.2831855f / r);

        float sign = 1.0f, smoothed = 1.0f, previous = 0.0f, envelope = 0.0f, sub[4] {};
        bool open = false;
        std::vector<float> copy (in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            const double* h = hp.getRawCoefficients();
            const double* l = lp.getRawCoefficients();
            const auto b = (float) filters[3].process (l, filters[2].process (l, filters[1].process (h, filters[0].process (h, (double) in[i]))));
            if (b < 0.0f && previous >= 0.0f)
                sign = -sign;
            previous = b;
            smoothed += (sign - smoothed) * (1.0f - pole);
            float v = std::abs (b) * smoothed;
            for (int k = 0; k < subStages; ++k)
                v = sub[k] += (v - sub[k]) * onePole;
            envelope += (std::abs (b) - envelope) * (std::abs (b) > envelope ? attack : release);
            open = envelope > 0.001f ? true : (envelope < 0.0005f ? false : open);
            copy[i] = open ? v * amount * 0.5f : 0.0f;
        }
        return copy;
    }

    // A low note as a bass plays it: struck, then dying away.
    std::vector<float> pluckedNote (int length, double frequency, double rate, double level)
    {
        auto s = tone (length, frequency, rate, level);
        for (int i = 0; i < length; ++i)
            s[(size_t) i] *= (float) std::exp (-6.0 * i / length);
        return s;
    }
}

// The copy's polarity is the parity of the divider's flips. Started on a tone, the unit divides as
// the free-running divider does: the first downward crossing flips it, also when the band starts
// below zero (the mended divider, which waited for the band to rise first, came out inverted for
// half the start phases: difference RMS 0.212, twice the copy, for this tone).
TEST (HysteresisBloom, FirstFlipIsAtADownwardCrossingWhateverTheStartPhase)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0;
    const int length = (int) rate / 2;

    for (const double phase : { 0.0, juce::MathConstants<double>::pi })
    {
        SCOPED_TRACE (testing::Message() << "start phase " << phase);
        const auto in = tone (length, 80.0, rate, 0.5, phase);
        PreparedUnit u (rate, 63.2f);
        const auto copy = u.runMono (in, { 1.0f, 0.0f, 2 }) - in;
        const auto reference = freeRunningDividerCopy (in, rate, 63.2f, 1.0f, 4);

        // The same copy but for the first few milliseconds, where the unit's first flip waits for
        // the gate (the copy is silent until then in both).
        EXPECT_LT (rms (copy - reference), 0.02 * rms (reference));
        EXPECT_GT (rms (reference), 0.01);
    }
}

// Within a phrase a flip needs the band to rise above the arming level first: a ring-down or a
// wiggle below it never flips the divider. Once the gate has been closed for the hold time, the
// divider is back at its start and stays there, whatever the silence carries.
TEST (HysteresisBloom, RingDownBelowTheArmingLevelNeverFlipsTheDivider)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0;
    const int burst = (int) rate / 4;
    auto in = tone (burst, 80.0, rate, 0.5);

    // Then a wiggle at a tenth of the arming level around zero, right as the burst stops.
    const int tail = (int) rate / 2;
    for (int i = 0; i < tail; ++i)
        in.push_back ((float) (1.0e-6 * std::sin (2.0 * juce::MathConstants<double>::pi * 80.0 * i / rate)));

    PreparedUnit u (rate, 63.2f);
    int flips = 0, flipsWithoutArming = 0;
    bool armedSinceFlip = false;
    float lastSign = u.unit.sign[0];
    for (const auto x : in)
    {
        const bool resting = ! u.unit.gateOpen[0] && u.unit.gateClosedSamples[0] >= u.unit.restHoldSamples;
        u.unit.processSample (0, x, 1.0f, 0.0f, 0, 1);
        if (u.unit.sign[0] != lastSign && ! resting)
        {
            ++flips;
            if (! armedSinceFlip)
                ++flipsWithoutArming;
            armedSinceFlip = false;
        }
        if (u.unit.previousBand[0] > HysteresisBloomUnit::polarityArmingLevel)
            armedSinceFlip = true;
        lastSign = u.unit.sign[0];
    }

    EXPECT_GT (flips, 10);
    EXPECT_EQ (flipsWithoutArming, 0);
    EXPECT_FALSE (u.unit.gateOpen[0]);
    EXPECT_EQ (u.unit.sign[0], 1.0f) << "back at the start once the gate has stayed closed";
    EXPECT_TRUE (u.unit.polarityArmed[0]);
}

// A phrase after a short pause and after a long one: the same copy, so the same polarity. Fifty
// milliseconds are enough once a plucked note has died away (the gate closes as the band falls
// below half a thousandth, the divider rests 20 ms later).
TEST (HysteresisBloom, APhraseHasTheSamePolarityAfterFiftyMillisecondsOrFiveSecondsOfSilence)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0;
    const int note = (int) rate;
    const auto phrase = pluckedNote (note, 70.0, rate, 0.5);

    auto copyOfSecondPhrase = [&] (double pauseSeconds)
    {
        std::vector<float> in (phrase);
        in.resize (in.size() + (size_t) (pauseSeconds * rate), 0.0f);
        const auto start = in.size();
        in.insert (in.end(), phrase.begin(), phrase.end());

        PreparedUnit u (rate, 79.0f);
        const auto copy = u.runMono (in, { 0.25f, 0.0f, 2 }) - in;
        return slice (copy, (int) start, note);
    };

    const auto afterShortPause = copyOfSecondPhrase (0.05), afterLongPause = copyOfSecondPhrase (5.0);
    EXPECT_LT (rms (afterShortPause - afterLongPause), 1.0e-3 * rms (afterLongPause));
    EXPECT_GT (rms (afterLongPause), 1.0e-3);

    // And the same as the first phrase of a prepared unit.
    PreparedUnit fresh (rate, 79.0f);
    const auto first = fresh.runMono (phrase, { 0.25f, 0.0f, 2 }) - phrase;
    EXPECT_LT (rms (first - afterLongPause), 1.0e-6 * rms (afterLongPause));
}

// At rest everything stands still: after half a second or two of silence following a phrase, the
// unit's whole state is the same bit for bit, and the next phrase sounds the same.
TEST (HysteresisBloom, RestIsTheSameStateWhateverTheSilenceLasted)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 176400.0;
    const auto phrase = pluckedNote ((int) rate / 2, 55.0, rate, 0.7) + tone ((int) rate / 2, 1000.0, rate, 0.1);

    auto rested = [&] (double silenceSeconds, float offset)
    {
        auto unit = std::make_unique<PreparedUnit> (rate, 94.8f);
        for (const auto x : phrase)
            for (int c = 0; c < 2; ++c)
                unit->unit.processSample (c, x + offset, 0.7f, 0.5f, 2, 2);
        for (int i = 0; i < (int) (silenceSeconds * rate); ++i)
            for (int c = 0; c < 2; ++c)
                unit->unit.processSample (c, offset, 0.7f, 0.5f, 2, 2);
        return unit;
    };

    // A network at rest leaves a small constant on the signal, not zero.
    for (const float offset : { 0.0f, 3.0e-6f })
    {
        SCOPED_TRACE (testing::Message() << "resting input " << offset);
        const auto a = rested (0.5, offset), b = rested (2.0, offset);
        const auto& x = a->unit;
        const auto& y = b->unit;
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (x.envelope[c], y.envelope[c]);
            EXPECT_EQ (x.sign[c], y.sign[c]);
            EXPECT_EQ (x.smoothedSign[c], y.smoothedSign[c]);
            EXPECT_EQ (x.gateOpen[c], y.gateOpen[c]);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (x.subLowPassState[k][c], y.subLowPassState[k][c]);
            for (const auto f : { &HysteresisBloomUnit::highPass1, &HysteresisBloomUnit::highPass2,
                                  &HysteresisBloomUnit::lowPass1, &HysteresisBloomUnit::lowPass2 })
            {
                EXPECT_EQ ((x.*f)[c].s0, (y.*f)[c].s0);
                EXPECT_EQ ((x.*f)[c].s1, (y.*f)[c].s1);
            }
            EXPECT_EQ (x.bloomPreviousOutput[c], y.bloomPreviousOutput[c]);
        }

        std::vector<float> outA, outB;
        for (const auto v : phrase)
        {
            outA.push_back (a->unit.processSample (0, v + offset, 0.7f, 0.5f, 2, 2));
            a->unit.processSample (1, v + offset, 0.7f, 0.5f, 2, 2);
            outB.push_back (b->unit.processSample (0, v + offset, 0.7f, 0.5f, 2, 2));
            b->unit.processSample (1, v + offset, 0.7f, 0.5f, 2, 2);
        }
        EXPECT_EQ (maxDifference (outA, outB), 0.0);
    }
}

//==================================================================================================
TEST (HysteresisBloom, SubLowPassChoicesShapeTheCopyLikeTwoAndFourOnePoles)
{
    const juce::ScopedNoDenormals flushed;

    struct Case
    {
        double sampleRate, frequency;
        float corner;
    };
    const Case cases[] = { { 88200.0, 80.0, 63.2f }, { 176400.0, 70.0, 110.0f } };

    for (const auto& c : cases)
    {
        const int second = (int) c.sampleRate;
        const auto in = tone (2 * second, c.frequency, c.sampleRate, 0.5);
        const double half = c.frequency / 2.0, threeHalves = 1.5 * c.frequency;

        double firstOff = 0.0, thirdOff = 0.0;
        for (int mode : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz rate, " << c.frequency << " Hz, mode " << mode);
            PreparedUnit u (c.sampleRate, c.corner);
            const auto out = u.runMono (in, { 1.0f, 0.0f, mode });
            const auto added = slice (out, second, second) - slice (in, second, second);

            const double first = std::abs (toneAt (added, half, c.sampleRate));
            const double third = std::abs (toneAt (added, threeHalves, c.sampleRate));
            if (mode == 0)
            {
                firstOff = first;
                thirdOff = third;
                continue;
            }

            const int stages = mode == 1 ? 2 : 4;
            EXPECT_NEAR (first / firstOff, std::pow (onePoleGain (half, c.corner, c.sampleRate), stages), 2.0e-3);
            EXPECT_NEAR (third / thirdOff, std::pow (onePoleGain (threeHalves, c.corner, c.sampleRate), stages), 2.0e-3);
        }
    }
}

//==================================================================================================
TEST (HysteresisBloom, LowPassCornerIsRedesignedOnlyForMovesOfATenthOfAHertz)
{
    HysteresisBloomUnit unit;
    unit.prepare (88200.0, 2);

    struct Step
    {
        float hz, expectedCorner;
    };

    // The first call after a preparation always designs; afterwards moves below 0.1 Hz are
    // ignored (63.25 to 63.35 is 0.0999985 in single precision).
    const Step steps[] = { { 63.25f, 63.25f }, { 63.3f, 63.25f }, { 63.35f, 63.25f }, { 63.4f, 63.4f }, { 126.4f, 126.4f } };
    for (const auto& s : steps)
    {
        unit.setLowPassCutoff (s.hz);
        EXPECT_EQ (unit.lastLowPassCutoff, s.expectedCorner) << s.hz;
    }

    unit.prepare (176400.0, 2);
    unit.setLowPassCutoff (126.4f);
    EXPECT_EQ (unit.lastLowPassCutoff, 126.4f) << "a preparation forgets the last design";
    EXPECT_NEAR (unit.onePoleCoefficient, 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 126.4 / 176400.0), 1.0e-7);
}

//==================================================================================================
TEST (HysteresisBloom, StereoChannelsShareChannelZerosPolarity)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0;
    const int length = (int) rate;
    const auto left = tone (length, 80.0, rate, 0.5);
    std::vector<float> right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
        right[i] = -left[i];

    // Stereo, at equal levels: channel 0 leads, and the right channel, the left one inverted,
    // flips with it, so both carry the same copy.
    PreparedUnit stereo (rate, 63.2f);
    const auto out = stereo.runStereo (left, right, { 1.0f, 0.0f, 0 });
    const auto& outLeft = out[0];
    const auto& outRight = out[1];
    EXPECT_LT (maxDifference (outLeft - left, outRight - right), 1.0e-7);

    // Mono: the inverted signal flips at its own downward crossings, half a period later, so its
    // copy is the left one's shifted by half a period of the tone.
    PreparedUnit mono (rate, 63.2f);
    const auto ownCopy = mono.runMono (right, { 1.0f, 0.0f, 0 }) - right;
    const auto sharedCopy = outRight - right;
    const int second = length / 2;
    const auto own = toneAt (slice (ownCopy, second, second), 40.0, rate);
    const auto shared = toneAt (slice (sharedCopy, second, second), 40.0, rate);
    EXPECT_NEAR (std::abs (own) / std::abs (shared), 1.0, 0.01);
    EXPECT_NEAR (std::abs (std::arg (own / shared)), juce::MathConstants<double>::pi / 2.0, 0.05) << "a quarter period of the sub-octave apart";
}

namespace
{
    std::vector<float> scaled (std::vector<float> x, double gain)
    {
        for (auto& v : x)
            v = (float) (v * gain);
        return x;
    }

    std::vector<float> joined (std::initializer_list<std::vector<float>> parts)
    {
        std::vector<float> all;
        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());
        return all;
    }

    std::vector<float> silence (double seconds, double rate)
    {
        return std::vector<float> ((size_t) (seconds * rate), 0.0f);
    }

    // A tone that fades in over 20 ms, so the band starts without a transient of its own.
    std::vector<float> softTone (int length, double frequency, double rate, double level, double phase = 0.0)
    {
        auto s = tone (length, frequency, rate, level, phase);
        const int fade = (int) (0.02 * rate);
        for (int i = 0; i < std::min (fade, length); ++i)
            s[(size_t) i] *= (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / fade));
        return s;
    }
}

// On equal channels the stereo rules (phrases by both gates, a lead that can change hands) change
// nothing: both channels sound, bit for bit, as channel 0 does alone.
TEST (HysteresisBloom, EqualStereoChannelsSoundAsChannelZeroAlone)
{
    const juce::ScopedNoDenormals flushed;

    for (const double rate : { 88200.0, 176400.0 })
    {
        // Notes after a pause too short to end the phrase and after one that ends it, a swell
        // through the gate's thresholds, noise over a low tone.
        const int half = (int) rate / 2;
        std::vector<float> swell ((size_t) rate);
        for (size_t i = 0; i < swell.size(); ++i)
            swell[i] = (float) (0.002 * std::sin (juce::MathConstants<double>::pi * (double) i / rate)
                                * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * (double) i / rate));
        const auto in = joined ({ pluckedNote (half, 55.0, rate, 0.6), silence (0.005, rate), pluckedNote (half, 70.0, rate, 0.4),
                                  silence (0.06, rate), swell, silence (0.3, rate),
                                  bloomNoise (half, 0.2, 5) + tone (half, 40.0, rate, 0.4) });

        for (const Settings s : { Settings { 1.0f, 0.0f, 0 }, Settings { 0.7f, 0.5f, 2 } })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, amount " << s.amount << ", bloom " << s.bloom);
            PreparedUnit mono (rate, 79.0f), stereo (rate, 79.0f);
            const auto alone = mono.runMono (in, s);
            const auto both = stereo.runStereo (in, in, s);
            EXPECT_EQ (maxDifference (both[0], alone), 0.0);
            EXPECT_EQ (maxDifference (both[1], alone), 0.0);
        }
    }
}

// A 55 Hz bass on either side, with the other side silent or carrying its spill, centred or in
// anti-phase: the playing channel gets the sub-octave the left-only bass gets, and no copy an
// octave up (the band rectified without flips, which a right-hand bass got while the polarity
// followed the left alone).
TEST (HysteresisBloom, APannedBassGetsItsSubOctaveOnEitherSide)
{
    const juce::ScopedNoDenormals flushed;
    const double f = 55.0, level = gainOf (-10.0);

    struct Setup
    {
        double rate;
        float corner;
        int subLpfMode;
    };
    const Setup setups[] = { { 88200.0, 126.4f, 0 }, { 88200.0, 79.0f, 2 }, { 176400.0, 126.4f, 2 } };

    for (const auto& setup : setups)
    {
        // 0.4 s is a whole number of periods of the sub-octave and the tone's harmonics.
        const int window = (int) (0.4 * setup.rate);
        const auto bass = tone (2 * window, f, setup.rate, level);

        double referenceSub = 0.0;
        for (const auto& p : bassPlacements)
        {
            SCOPED_TRACE (testing::Message() << p.name << ", " << setup.rate << " Hz, corner " << setup.corner
                                             << ", sub low-pass " << setup.subLpfMode);
            PreparedUnit u (setup.rate, setup.corner);
            const auto left = scaled (bass, p.left), right = scaled (bass, p.right);
            const auto out = u.runStereo (left, right, { 1.0f, 0.0f, setup.subLpfMode });

            for (int c = 0; c < 2; ++c)
            {
                if (! (c == 0 ? p.leftPlays : p.rightPlays))
                    continue;

                const auto copy = slice (out[(size_t) c] - (c == 0 ? left : right), window, window);
                const double sub = std::abs (toneAt (copy, f / 2.0, setup.rate));
                const double octaveUp = std::abs (toneAt (copy, 2.0 * f, setup.rate));
                if (referenceSub == 0.0)
                    referenceSub = sub;

                EXPECT_NEAR (decibels (sub / referenceSub), 0.0, 0.5) << "channel " << c << ": sub-octave " << sub;
                EXPECT_LT (octaveUp, 0.01 * referenceSub) << "channel " << c << ": octave up " << octaveUp;
            }
        }
    }
}

// A bass on one side sounds on its side as it does alone in mono: the other side's gate stays
// closed, so the bass takes the lead at its first downward crossing and the other side's crossings
// count for nothing. Over silence, or over its own spill in phase, that is bit for bit; spill in
// another phase may cross zero first and make the phrase's first flip, which the bass's first
// crossing then counts as its own: after the bass's first two periods, the same copy.
TEST (HysteresisBloom, ABassOnOneSideSoundsAsItDoesAloneOverSilenceOrSpill)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0, f = 55.0;
    const int length = (int) rate / 2, twoPeriods = (int) (2.0 * rate / f);
    const auto bass = pluckedNote (length, f, rate, 0.3);

    PreparedUnit mono (rate, 126.4f);
    const auto alone = mono.runMono (bass, { 1.0f, 0.0f, 0 });

    for (const double spillGain : { 0.0, gainOf (-55.0) })
        for (const double phase : { 0.0, 0.25, 0.5, 0.75 })
            for (const int side : { 0, 1 })
            {
                if (spillGain == 0.0 && phase > 0.0)
                    continue;

                SCOPED_TRACE (testing::Message() << (side == 0 ? "left" : "right") << ", spill at " << spillGain
                                                 << " ahead by " << phase << " of a period");
                auto spill = tone (length, f, rate, 0.3 * spillGain, juce::MathConstants<double>::twoPi * phase);
                for (int i = 0; i < length; ++i)
                    spill[(size_t) i] *= (float) std::exp (-6.0 * i / length);

                PreparedUnit stereo (rate, 126.4f);
                const auto both = side == 0 ? stereo.runStereo (bass, spill, { 1.0f, 0.0f, 0 })
                                            : stereo.runStereo (spill, bass, { 1.0f, 0.0f, 0 });
                const auto& played = both[(size_t) side];
                if (phase == 0.0)
                {
                    EXPECT_EQ (maxDifference (played, alone), 0.0);
                }
                else
                {
                    const auto tail = length - twoPeriods;
                    EXPECT_LT (maxDifference (slice (played, twoPeriods, tail), slice (alone, twoPeriods, tail)), 1.0e-6);
                }
            }
}

// The lead changes hands at a downward crossing of the new lead, flipping there only where the old
// lead has not flipped for that period: the flips go on once per period, each less than half a
// period away from where the old lead's would have been, whatever the phase between the channels.
// A bass crossfades from left to right, the right lagging by eighths of a period.
TEST (HysteresisBloom, HandingTheLeadOverNeitherAddsNorDropsAFlip)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0, f = 60.0, period = rate / f;
    const int fade = (int) rate, held = (int) (0.3 * rate);

    for (const int eighths : { 0, 1, 2, 3, 5, 6, 7 })
    {
        SCOPED_TRACE (testing::Message() << "right lagging by " << eighths << "/8 of a period");
        auto left = softTone (fade + held, f, rate, 0.3);
        auto right = tone (fade + held, f, rate, 0.3, -juce::MathConstants<double>::twoPi * eighths / 8.0);
        for (int i = 0; i < fade + held; ++i)
        {
            const float share = std::min (1.0f, (float) i / (float) fade);
            left[(size_t) i] *= 1.0f - share;
            right[(size_t) i] *= share;
        }

        PreparedUnit u (rate, 94.8f);
        std::vector<int> flips;
        int leadChanges = 0, sample = 0, lead = u.unit.lead, twoPolarities = 0;
        float sign = u.unit.sign[0];
        u.runStereo (left, right, { 1.0f, 0.0f, 0 }, [&] (const HysteresisBloomUnit& unit)
        {
            twoPolarities += unit.sign[0] != unit.sign[1] ? 1 : 0;
            if (unit.sign[0] != sign)
                flips.push_back (sample);
            if (unit.lead != lead)
                ++leadChanges;
            sign = unit.sign[0];
            lead = unit.lead;
            ++sample;
        });

        EXPECT_EQ (twoPolarities, 0);
        EXPECT_EQ (leadChanges, 1);
        EXPECT_EQ (lead, 1);
        ASSERT_GT (flips.size(), 70u);
        for (size_t k = 1; k < flips.size(); ++k)
        {
            const int interval = flips[k] - flips[k - 1];
            EXPECT_GT (interval, period / 2.0) << "an added flip at " << flips[k];
            EXPECT_LT (interval, 1.5 * period) << "a dropped flip before " << flips[k];
        }
    }
}

// The lead moves only to a channel whose held level is more than 6 dB above the lead's, whatever
// the phase between them, and having moved it stays: the left starts, the right enters 50 ms later.
TEST (HysteresisBloom, TheLeadMovesOnlyToAChannelLouderByTheMarginAndStays)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0, f = 45.0;
    const int length = (int) rate, entry = (int) (0.05 * rate);

    struct Case
    {
        double rightDecibels;  // the right's level against the left's
        double tremoloDecibels; // a slow swing of the right's level, either way
        bool handsOver;
    };
    const Case cases[] = { { 5.0, 0.0, false }, { 7.0, 0.0, true }, { -10.0, 0.0, false }, { 0.0, 4.0, false } };

    for (const auto& c : cases)
        for (const double phase : { 0.0, 0.25, 0.5, 0.75 })
        {
            SCOPED_TRACE (testing::Message() << "right at " << c.rightDecibels << " dB, swinging by " << c.tremoloDecibels
                                             << " dB, lagging by " << phase << " of a period");
            const auto left = softTone (length, f, rate, 0.1);
            auto right = joined ({ silence ((double) entry / rate, rate),
                                   softTone (length - entry, f, rate, 0.1 * gainOf (c.rightDecibels),
                                             -juce::MathConstants<double>::twoPi * phase) });
            for (int i = 0; i < length; ++i)
                right[(size_t) i] *= (float) gainOf (c.tremoloDecibels * std::sin (juce::MathConstants<double>::twoPi * 3.0 * i / rate));

            PreparedUnit u (rate, 79.0f);
            int leadChanges = 0, lead = u.unit.lead;
            u.runStereo (left, right, { 1.0f, 0.0f, 2 }, [&] (const HysteresisBloomUnit& unit)
            {
                leadChanges += unit.lead != lead ? 1 : 0;
                lead = unit.lead;
            });

            EXPECT_EQ (leadChanges, c.handsOver ? 1 : 0);
            EXPECT_EQ (lead, c.handsOver ? 1 : 0);
        }
}

// A lead whose note stops hands over to the side that goes on, though that side was quieter: a
// closed gate counts as silence, so once the stopped side's band has died below the gate, the
// next downward crossing of the other side takes the lead, and the flips go on there instead of
// waiting until the stopped side's held level has fallen away (the remaining side rectified, an
// octave up, in the meantime).
TEST (HysteresisBloom, ALeadThatStopsHandsOverToTheSideThatGoesOn)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0, f = 55.0, period = rate / f;
    const int stop = (int) rate / 2, length = (int) rate;

    auto left = softTone (length, f, rate, 0.3);
    std::fill (left.begin() + stop, left.end(), 0.0f);
    const auto right = softTone (length, f, rate, 0.3 * gainOf (-3.0));

    PreparedUnit u (rate, 79.0f);
    int sample = 0, gateClosed = -1, handedOver = -1, lastFlip = -1;
    float sign = u.unit.sign[0];
    u.runStereo (left, right, { 1.0f, 0.0f, 2 }, [&] (const HysteresisBloomUnit& unit)
    {
        if (gateClosed < 0 && sample > stop && ! unit.gateOpen[0])
            gateClosed = sample;
        if (handedOver < 0 && unit.lead == 1)
            handedOver = sample;
        if (unit.sign[0] != sign)
            lastFlip = sample;
        sign = unit.sign[0];
        ++sample;
    });

    ASSERT_GT (gateClosed, stop);
    EXPECT_GT (handedOver, stop) << "the quieter side takes no lead while the louder one plays";
    EXPECT_LE (handedOver, gateClosed + period);
    EXPECT_EQ (u.unit.lead, 1);
    EXPECT_GT (lastFlip, length - 1.5 * period) << "flips to the end";
}

// A phrase led by the right ends like any other once both gates have been closed for the hold
// time: the divider and the lead are back at their start, and the next phrase sounds the same
// after fifty milliseconds or five seconds of silence, and as the first phrase of a prepared unit.
TEST (HysteresisBloom, APhraseLedByTheRightEndsAtTheSameRest)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0;
    const int note = (int) rate;
    const auto bass = pluckedNote (note, 70.0, rate, 0.5);
    const auto firstLeft = scaled (bass, gainOf (-55.0)), firstRight = bass;
    const auto nextLeft = pluckedNote (note, 50.0, rate, 0.4), nextRight = scaled (bass, 0.5);

    auto nextPhrase = [&] (double pauseSeconds)
    {
        const auto pause = silence (pauseSeconds, rate);
        PreparedUnit u (rate, 79.0f);
        bool rightLed = false;
        u.runStereo (joined ({ firstLeft, pause }), joined ({ firstRight, pause }), { 0.25f, 0.0f, 2 },
                     [&] (const HysteresisBloomUnit& unit) { rightLed = rightLed || unit.lead == 1; });
        EXPECT_TRUE (rightLed);
        EXPECT_TRUE (u.unit.phraseAtRest);
        EXPECT_EQ (u.unit.lead, 0);
        EXPECT_EQ (u.unit.sign[0], 1.0f);
        EXPECT_EQ (u.unit.sign[1], 1.0f);
        auto out = u.runStereo (nextLeft, nextRight, { 0.25f, 0.0f, 2 });
        return joined ({ out[0] - nextLeft, out[1] - nextRight });
    };

    const auto afterShortPause = nextPhrase (0.05), afterLongPause = nextPhrase (5.0);
    EXPECT_LT (rms (afterShortPause - afterLongPause), 1.0e-3 * rms (afterLongPause));
    EXPECT_GT (rms (afterLongPause), 1.0e-3);

    PreparedUnit fresh (rate, 79.0f);
    const auto first = fresh.runStereo (nextLeft, nextRight, { 0.25f, 0.0f, 2 });
    EXPECT_LT (rms (joined ({ first[0] - nextLeft, first[1] - nextRight }) - afterLongPause), 1.0e-6 * rms (afterLongPause));
}

//==================================================================================================
TEST (HysteresisBloom, BloomKeepsTheLevelWhileItsCornerFollowsTheEnvelope)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0;
    const int second = (int) rate;
    const float corner = 63.2f;

    // A low tone sets the envelope; a quiet probe far above the band, which moves the envelope by
    // nothing measurable, reads the all-pass's gain and phase.
    const double bandFrequency = 50.0, probeFrequency = 1000.0, probeLevel = 0.01;
    const auto probe = tone (2 * second, probeFrequency, rate, probeLevel);

    // With H = (a + z^-1) / (1 + a z^-1): a = (z^-1 - H) / (H z^-1 - 1), tan(pi fc / fs) = (1 + a) / (1 - a).
    const auto cornerFromProbe = [&] (std::complex<double> h)
    {
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * probeFrequency / rate);
        const double a = ((z1 - h) / (h * z1 - 1.0)).real();
        return std::atan ((1.0 + a) / (1.0 - a)) * rate / juce::MathConstants<double>::pi;
    };

    const auto measureCorner = [&] (double bandLevel, float bloom)
    {
        PreparedUnit u (rate, corner);
        const auto in = tone (2 * second, bandFrequency, rate, bandLevel, 0.3) + probe;
        const auto out = u.runMono (in, { 0.0f, bloom, 0 });
        const auto input = slice (in, second, second), output = slice (out, second, second);

        const auto h = toneAt (output, probeFrequency, rate) / toneAt (input, probeFrequency, rate);
        EXPECT_NEAR (decibels (std::abs (h)), 0.0, 0.01) << "probe level";

        // The tone that moves the corner modulates its own phase a little: a tenth of a dB at most.
        EXPECT_NEAR (decibels (rms (output) / rms (input)), 0.0, 0.15) << "overall level";
        return cornerFromProbe (h);
    };

    // No band signal: the corner rests at 5 Hz.
    EXPECT_NEAR (measureCorner (0.0, 1.0f), 5.0, 0.05);

    struct Case
    {
        double level;
        float bloom;
    };
    const Case cases[] = { { 0.5, 1.0f }, { 0.25, 1.0f }, { 0.5, 0.5f }, { 0.8, 0.3f } };
    double rise[4] {};

    for (int i = 0; i < 4; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (testing::Message() << "band tone " << c.level << ", bloom " << c.bloom);
        rise[i] = measureCorner (c.level, c.bloom) - 5.0;

        // The envelope of a band sine of amplitude B lies between its mean |B sin| and B (the
        // band filters, computed in single precision, are within a few percent of their design).
        const double band = c.level * bandGain (bandFrequency, corner, rate);
        EXPECT_GT (rise[i], 115.0 * c.bloom * band * (2.0 / juce::MathConstants<double>::pi) * 0.97);
        EXPECT_LT (rise[i], 115.0 * c.bloom * band * 1.03);
    }

    // The corner's rise is proportional to the envelope and to the bloom amount.
    EXPECT_NEAR (rise[0] / rise[1], 2.0, 0.04);
    EXPECT_NEAR (rise[0] / rise[2], 2.0, 0.04);
}

TEST (HysteresisBloom, BloomAllPassIsFlatAboveTheBand)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 176400.0;
    const int second = (int) rate;
    const auto bandTone = tone (2 * second, 50.0, rate, 0.6);

    for (double f : { 400.0, 1000.0, 5000.0, 10000.0, 30000.0 })
    {
        PreparedUnit u (rate, 126.4f);
        const auto in = bandTone + tone (2 * second, f, rate, 0.01, 1.0);
        const auto out = u.runMono (in, { 0.0f, 1.0f, 0 });
        const auto h = toneAt (slice (out, second, second), f, rate) / toneAt (slice (in, second, second), f, rate);
        EXPECT_NEAR (decibels (std::abs (h)), 0.0, 0.01) << f << " Hz";
    }
}

//==================================================================================================
TEST (HysteresisBloom, NoAmountAndNoBloomIsAnIdentity)
{
    const juce::ScopedNoDenormals flushed;

    for (double rate : { 88200.0, 176400.0 })
    {
        const int length = (int) rate / 2;
        for (const auto& in : { bloomNoise (length, 1.0, 7), tone (length, 40.0, rate, 0.9) + tone (length, 5000.0, rate, 0.05) })
        {
            PreparedUnit u (rate, 126.4f, 2);
            for (int mode : { 0, 2 })
                EXPECT_EQ (maxDifference (u.runMono (in, { 0.0f, 0.0f, mode }), in), 0.0) << rate << " Hz, mode " << mode;
        }
    }
}

TEST (HysteresisBloom, RepreparedUnitBehavesLikeAFreshOne)
{
    const juce::ScopedNoDenormals flushed;
    const double rate = 88200.0;
    const auto in = bloomNoise (20000, 0.5, 3) + tone (20000, 70.0, rate, 0.5);
    const Settings settings { 0.8f, 0.7f, 2 };

    PreparedUnit used (rate, 100.0f);
    used.runMono (in, settings);
    used.unit.prepare (176400.0, 2);
    used.unit.prepare (rate, 2);
    used.unit.setLowPassCutoff (100.0f);

    PreparedUnit fresh (rate, 100.0f);
    EXPECT_EQ (maxDifference (used.runMono (in, settings), fresh.runMono (in, settings)), 0.0);
}

//==================================================================================================
TEST (HysteresisBloom, PreparationAndResetAllocateNothing)
{
    const juce::ScopedNoDenormals flushed;
    HysteresisBloomUnit unit;
    unit.prepare (44100.0, 2);
    const auto in = tone (4096, 70.0, 88200.0, 0.5);

    // An oversampling change prepares the unit again on the audio thread, at any rate.
    const long allocations = allocationsDuring ([&]
    {
        for (double rate : { 88200.0, 176400.0, 44100.0, 192000.0, 384000.0, 96000.0 })
        {
            unit.prepare (rate, 2);
            unit.setLowPassCutoff (90.0f);
            for (float x : in)
                for (int c = 0; c < 2; ++c)
                    unit.processSample (c, x, 1.0f, 1.0f, 2, 2);
            unit.resetBloomAllPass();
            unit.setLowPassCutoff (120.0f);
            unit.reset();
        }
    });
    EXPECT_EQ (allocations, 0);
}

// The band's inline sections replace juce::dsp::IIR::Filter<double>; with the unit's own designs at
// every rate and corner in use they give the same samples bit for bit, state carried across the run.
TEST (HysteresisBloom, BandFiltersAreJucesFiltersBitForBit)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;
    juce::Random random (7);

    for (const double rate : { 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
        for (const float corner : { 63.2f, 126.4f, 695.2f })
        {
            for (const bool highPass : { true, false })
            {
                auto coefficients = juce::dsp::IIR::Coefficients<double>::Ptr (new juce::dsp::IIR::Coefficients<double>());
                *coefficients = highPass ? Design::makeHighPass (rate, 31.5) : Design::makeLowPass (rate, (double) corner);

                juce::dsp::IIR::Filter<double> reference (coefficients);
                HysteresisBloomUnit::BandFilter inlineFilter;

                for (int i = 0; i < 20000; ++i)
                {
                    // Loud noise, a low sine and stretches of silence (ring-down towards denormals).
                    const double x = i % 5000 > 4000 ? 0.0
                                                     : 0.8 * (random.nextFloat() * 2.0f - 1.0f)
                                                           + std::sin (2.0 * juce::MathConstants<double>::pi * 40.0 * i / rate);
                    const double expected = reference.processSample (x);
                    const double actual = inlineFilter.process (coefficients->getRawCoefficients(), x);
                    ASSERT_EQ (expected, actual) << "rate " << rate << " corner " << corner << " sample " << i;
                }
            }
        }
}
