// The controls of the hysteresis, its bloom and sub low-pass, the drift and the analog clipper,
// heard through the built bundle as a DAW plays it: each one changes the output the way its
// design says, measured on rendered audio against values worked out here from that design.
//
// Hysteresis: the lowest band (two second-order Butterworth high-passes at 31.5 Hz, two
// low-passes at (amount + 1) x 63.2 Hz) is rectified and its polarity flipped once per period,
// which puts 8 / (3 pi) of the band's amplitude at half its frequency and 1.6 / pi at one and a
// half times it; half of that, times the amount, is added while the band's envelope is above
// 0.001. The sub low-pass runs it through two (2P) or four (4P) one-pole stages at the band's
// corner. Bloom: a first-order all-pass whose corner rises from 5 Hz with the band's envelope,
// up to 115 Hz per unit of envelope at full bloom. Drift: a delay of 1 to 1 + depth samples
// (depth 1.2259190e-4 of the rate at full amount), wandering to a new random point every 1.25 s
// through a 1.5 Hz smoother. Clipper: linear up to the knee, then a tanh knee towards the
// ceiling, knees, ceilings and gains mapped from the four controls.

#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    using Channels = std::vector<std::vector<float>>;
    constexpr int rate = 48000;
    const double pi = std::acos (-1.0);

    // Every stage, filter and the drift off; each test switches on what it listens to.
    const std::vector<std::string> everythingOff {
        "--param", "tubeBypass=1", "--param", "transBypass=1", "--param", "clipBypass=1",
        "--param", "hysteresisBypass=1", "--param", "lowShelfBypass=1", "--param", "highShelfBypass=1",
        "--param", "hpfBypass=1", "--param", "lpfBypass=1", "--param", "amplitudeLfo=0",
    };

    std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // Renders the input file (or a generated signal) with these arguments; returns the output.
    Channels renderAtRate (const std::vector<std::string>& arguments)
    {
        const auto wav = temporaryPath ("controls-out.wav");
        auto args = std::vector<std::string> { "render", builtBundlePath(), "--rate", std::to_string (rate), "--out", wav, "--json" }
                    + arguments;
        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.out;
        return readFloatWav (wav);
    }

    std::string inputFile (const std::vector<float>& left, const std::vector<float>& right, const std::string& name)
    {
        const auto path = temporaryPath (name);
        writeFloatWav (path, { left, right }, rate);
        return path;
    }

    std::vector<float> tone (int length, double frequency, double level, double offset = 0.0)
    {
        std::vector<float> x ((size_t) length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = (float) (offset + level * std::sin (2.0 * pi * frequency * i / rate));
        return x;
    }

    // The complex amplitude of one frequency over [from, to) (a whole number of its periods).
    std::complex<double> toneOver (const std::vector<float>& x, double frequency, size_t from, size_t to)
    {
        std::complex<double> sum;
        const double w = 2.0 * pi * frequency / rate;
        for (size_t i = from; i < to; ++i)
            sum += (double) x[i] * std::polar (1.0, -w * (double) i);
        return sum * (2.0 / (double) (to - from));
    }

    double levelAt (const std::vector<float>& x, double frequency, size_t from, size_t to)
    {
        return std::abs (toneOver (x, frequency, from, to));
    }

    double db (double ratio) { return 20.0 * std::log10 (ratio); }

    // Magnitudes of the analogue designs (the band's filters sit far below the oversampled
    // Nyquist frequency, where the digital ones match them within a fraction of a percent).
    double butterworthHighPass (double f, double corner) { return 1.0 / std::sqrt (1.0 + std::pow (corner / f, 4.0)); }
    double butterworthLowPass (double f, double corner) { return 1.0 / std::sqrt (1.0 + std::pow (f / corner, 4.0)); }
    double onePole (double f, double corner) { return 1.0 / std::sqrt (1.0 + (f / corner) * (f / corner)); }

    double band (double f, double amount)
    {
        const double corner = (amount + 1.0) * 63.2;
        return std::pow (butterworthHighPass (f, 31.5), 2.0) * std::pow (butterworthLowPass (f, corner), 2.0);
    }

    // The hysteresis on its own behind a nearly dry transformer (tolerance 0: 1 % of its curve).
    std::vector<std::string> hysteresisOnly (double amount, const char* subLowPass, double bloom)
    {
        return everythingOff + std::vector<std::string> {
            "--param", "transBypass=0", "--param", "transTolerance=0", "--param", "modelMode=Standard",
            "--param", "hysteresisBypass=0", "--param", "hysteresis=" + std::to_string (amount * 10.0),
            "--param", std::string ("hystSubLPF=") + subLowPass, "--param", "hysteresisBloom=" + std::to_string (bloom * 10.0),
            "--param", "oversample=2x",
        };
    }
}

//==================================================================================================
TEST (HostHysteresis, TheSubOctaveGrowsWithTheAmountAsTheBandSays)
{
    // A 60 Hz tone at -12 dBFS; over the second second (a whole number of 30 Hz periods) the
    // output carries the tone and its sub-octave at 30 Hz.
    const int length = 2 * rate;
    const auto input = inputFile (tone (length, 60.0, 0.25), tone (length, 60.0, 0.25), "low-tone.wav");
    const size_t from = (size_t) rate, to = (size_t) length;

    for (double amount : { 0.0, 0.25, 0.5, 1.0 })
    {
        SCOPED_TRACE (testing::Message() << "amount " << amount);
        const auto out = renderAtRate (hysteresisOnly (amount, "Off", 0.0) + std::vector<std::string> { "--in", input });
        ASSERT_EQ (out.size(), 2u);
        for (const auto& channel : out)
        {
            const double fundamental = levelAt (channel, 60.0, from, to);
            const double sub = levelAt (channel, 30.0, from, to);
            const double expected = 8.0 / (3.0 * pi) * band (60.0, amount) * fundamental * amount * 0.5;
            if (amount == 0.0)
                EXPECT_LT (sub, 1.0e-6);
            else
                EXPECT_NEAR (sub / expected, 1.0, 0.03) << "sub-octave " << sub << ", expected " << expected;
        }
    }
}

TEST (HostHysteresis, TheSubLowPassShapesTheCopyAsOneAndTwoPairsOfPoles)
{
    // The copy's components at 30 and 90 Hz stand 1.6 / pi to 8 / (3 pi) (0.6) apart unfiltered;
    // 2P and 4P multiply that by the squared and the fourth power of their one-pole ratio at the
    // band's corner, 126.4 Hz at full amount.
    const int length = 2 * rate;
    const auto input = inputFile (tone (length, 60.0, 0.25), tone (length, 60.0, 0.25), "low-tone.wav");
    const size_t from = (size_t) rate, to = (size_t) length;
    const double corner = 2.0 * 63.2;

    struct Case { const char* choice; int poles; };
    for (const auto& c : { Case { "Off", 0 }, Case { "2P", 2 }, Case { "4P", 4 } })
    {
        SCOPED_TRACE (c.choice);
        const auto out = renderAtRate (hysteresisOnly (1.0, c.choice, 0.0) + std::vector<std::string> { "--in", input });
        ASSERT_EQ (out.size(), 2u);

        const double fundamental = levelAt (out[0], 60.0, from, to);
        const double sub = levelAt (out[0], 30.0, from, to);
        const double above = levelAt (out[0], 90.0, from, to);
        const double filter30 = std::pow (onePole (30.0, corner), c.poles);
        const double filter90 = std::pow (onePole (90.0, corner), c.poles);

        const double expectedSub = 8.0 / (3.0 * pi) * band (60.0, 1.0) * fundamental * 0.5 * filter30;
        EXPECT_NEAR (sub / expectedSub, 1.0, 0.03);
        EXPECT_NEAR ((above / sub) / (0.6 * filter90 / filter30), 1.0, 0.03) << "90 Hz against 30 Hz: " << above / sub;
    }
}

TEST (HostHysteresis, QuietLowNotesStayBelowTheGate)
{
    // At -66 dBFS the band's envelope never reaches 0.001: no sub-octave. At -40 dBFS it does.
    const int length = 2 * rate;
    const size_t from = (size_t) rate, to = (size_t) length;

    struct Case { double level; bool opens; };
    for (const auto& c : { Case { 0.0005, false }, Case { 0.01, true } })
    {
        SCOPED_TRACE (testing::Message() << "level " << c.level);
        const auto input = inputFile (tone (length, 60.0, c.level), tone (length, 60.0, c.level), "quiet-tone.wav");
        const auto out = renderAtRate (hysteresisOnly (1.0, "Off", 0.0) + std::vector<std::string> { "--in", input });
        ASSERT_EQ (out.size(), 2u);

        const double fundamental = levelAt (out[0], 60.0, from, to);
        const double ratio = levelAt (out[0], 30.0, from, to) / fundamental;
        const double open = 8.0 / (3.0 * pi) * band (60.0, 1.0) * 0.5;
        if (c.opens)
            EXPECT_NEAR (ratio / open, 1.0, 0.03);
        else
            EXPECT_LT (ratio, 1.0e-4);
    }
}

TEST (HostHysteresis, BloomTurnsThePhaseOfTheLowEndWithTheLevelAndKeepsTheLevel)
{
    // A 50 Hz tone with a 1 kHz tone over it. The bloom's all-pass turns the 50 Hz phase by
    // -2 atan(50 / corner); the corner, read back from that turn, lies between 5 Hz and
    // 5 + 115 x bloom x the band's peak, and rises with the level and with the bloom. Neither
    // tone changes its level (the corner moves within each period, which costs a little).
    const int length = 2 * rate;
    const size_t from = (size_t) rate, to = (size_t) length;

    struct Case { double level, bloom; };
    const Case cases[] = { { 0.1, 1.0 }, { 0.5, 1.0 }, { 0.5, 0.5 } };
    double corners[3] {};

    for (size_t k = 0; k < 3; ++k)
    {
        const auto& c = cases[k];
        SCOPED_TRACE (testing::Message() << "level " << c.level << ", bloom " << c.bloom);
        auto low = tone (length, 50.0, c.level);
        const auto high = tone (length, 1000.0, 0.05);
        for (size_t i = 0; i < low.size(); ++i)
            low[i] += high[i];
        const auto input = inputFile (low, low, "bloom-tones.wav");

        // The smallest amount of hysteresis: its copy sits at 25 and 75 Hz, away from both tones.
        const auto plain = renderAtRate (hysteresisOnly (0.01, "Off", 0.0) + std::vector<std::string> { "--in", input });
        const auto bloomed = renderAtRate (hysteresisOnly (0.01, "Off", c.bloom) + std::vector<std::string> { "--in", input });
        ASSERT_EQ (plain.size(), 2u);
        ASSERT_EQ (bloomed.size(), 2u);

        const auto a = toneOver (plain[0], 50.0, from, to);
        const auto b = toneOver (bloomed[0], 50.0, from, to);
        EXPECT_NEAR (db (std::abs (b) / std::abs (a)), 0.0, 0.2);
        EXPECT_NEAR (db (levelAt (bloomed[0], 1000.0, from, to) / levelAt (plain[0], 1000.0, from, to)), 0.0, 0.01);

        const double turn = std::arg (b / a);
        ASSERT_LT (turn, 0.0);
        corners[k] = 50.0 / std::tan (-turn / 2.0);
        EXPECT_GT (corners[k], 5.0);
        EXPECT_LT (corners[k], 5.0 + 115.0 * c.bloom * c.level * band (50.0, 0.001));
    }

    EXPECT_GT (corners[1], corners[0] + 5.0) << "louder: a higher corner";
    EXPECT_GT (corners[1], corners[2] + 5.0) << "more bloom: a higher corner";
}

//==================================================================================================
namespace
{
    // The tube stage on and nearly dry (drive 0: 1 % of its model), so the drift runs.
    std::vector<std::string> driftOn (const std::string& amount)
    {
        return everythingOff + std::vector<std::string> {
            "--param", "tubeBypass=0", "--param", "tubeDrive=0", "--param", "modelMode=Standard",
            "--param", "amplitudeLfo=" + amount, "--param", "oversample=1x",
        };
    }
}

TEST (HostDrift, TheDelayWandersSlowlyWithinItsBoundsWithoutClicks)
{
    // A 1 kHz tone for six seconds, with the drift at full amount and off. Per 20 ms window the
    // phase difference of the two renders is the drift's delay.
    const int length = 6 * rate;
    const auto input = inputFile (tone (length, 1000.0, 0.25), tone (length, 1000.0, 0.25), "drift-tone.wav");
    const auto still = renderAtRate (driftOn ("0") + std::vector<std::string> { "--in", input });
    ASSERT_EQ (still.size(), 2u);

    const double depth = rate * 1.2259190e-4;
    const size_t window = (size_t) rate / 50;

    // It starts at rest (one sample) and wanders off towards a new random point every 1.25 s,
    // drawn afresh by each instance. All five points of a render can fall within the lowest 15 %
    // of the swing: rarely, but often enough to have failed a run. A drift that goes nowhere does
    // so in every render. So where a channel's swing is that narrow, a new instance renders again,
    // up to three in all, and every render is held to the other bounds.
    double widest[2] {};
    for (int attempt = 0; attempt < 3 && std::min (widest[0], widest[1]) <= 0.15 * depth; ++attempt)
    {
        const auto drifting = renderAtRate (driftOn ("10") + std::vector<std::string> { "--in", input });
        ASSERT_EQ (drifting.size(), 2u);
        for (size_t c = 0; c < 2; ++c)
        {
            SCOPED_TRACE (testing::Message() << "channel " << c << ", render " << attempt + 1);
            std::vector<double> delays;
            for (size_t from = window; from + window <= (size_t) length; from += window)
            {
                const double turn = std::arg (toneOver (drifting[c], 1000.0, from, from + window) / toneOver (still[c], 1000.0, from, from + window));
                delays.push_back (-turn / (2.0 * pi) * rate / 1000.0);
            }

            const auto [lowest, highest] = std::minmax_element (delays.begin(), delays.end());
            EXPECT_GT (*lowest, 1.0 - 0.02);
            EXPECT_LT (*highest, 1.0 + depth + 0.02);
            widest[c] = std::max (widest[c], *highest - *lowest);

            // Slowly: the 1.5 Hz smoother moves at most depth x 2 pi x 1.5 samples per second.
            for (size_t k = 1; k < delays.size(); ++k)
                ASSERT_LT (std::abs (delays[k] - delays[k - 1]), depth * 2.0 * pi * 1.5 * 0.02 + 0.01) << "window " << k;

            // Without clicks: after the tone's own onset, no sample-to-sample bend sharper than the
            // tone's, 0.25 (2 pi f / rate)^2.
            const double bend = 0.25 * std::pow (2.0 * pi * 1000.0 / rate, 2.0);
            for (size_t i = 16; i < drifting[c].size(); ++i)
                ASSERT_LT (std::abs (drifting[c][i] - 2.0 * drifting[c][i - 1] + drifting[c][i - 2]), bend * 1.05) << "sample " << i;
        }
    }

    for (size_t c = 0; c < 2; ++c)
        EXPECT_GT (widest[c], 0.15 * depth) << "channel " << c << " stays where it started";
}

TEST (HostDrift, OffMutedOrWithoutTheTubeItLeavesTheSignalAlone)
{
    // Its own mute (an option of the saved state), the tube stage bypassed, the dry/wet below
    // 100 % or the delta monitor on: the same output as with the control at 0, bit for bit.
    const int length = rate / 2;
    const auto input = inputFile (tone (length, 1000.0, 0.25), tone (length, 700.0, 0.25), "drift-off.wav");
    const auto muted = temporaryPath ("mute-lfo.xml");
    {
        std::ofstream out (muted);
        out << "<Parameters muteLfo=\"1\"/>";
    }

    struct Case { const char* name; std::vector<std::string> extra; };
    const Case cases[] = {
        { "muted", { "--plugin-state-xml", muted } },
        { "tube bypassed", { "--param", "tubeBypass=1", "--param", "clipBypass=0" } },
        { "dry/wet 90 %", { "--param", "dryWet=90" } },
        { "delta monitor", { "--param", "deltaMonitor=1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rest = c.extra + std::vector<std::string> { "--in", input };
        const auto off = renderAtRate (driftOn ("0") + rest);
        const auto full = renderAtRate (driftOn ("10") + rest);
        ASSERT_EQ (off.size(), 2u);
        ASSERT_EQ (full.size(), 2u);
        EXPECT_EQ (off, full);
    }

    // And heard, it changes the output.
    EXPECT_NE (renderAtRate (driftOn ("0") + std::vector<std::string> { "--in", input }),
               renderAtRate (driftOn ("10") + std::vector<std::string> { "--in", input }));
}

//==================================================================================================
namespace
{
    // The clipper alone, at 1x: the output is its curve, sample by sample.
    std::vector<std::string> clipperOnly (const std::string& drive, const std::string& character,
                                          const std::string& ceilingNormalised, const std::string& symmetry)
    {
        return everythingOff + std::vector<std::string> {
            "--param", "clipBypass=0", "--param", "oversample=1x", "--param", "analogClipTone=" + drive,
            "--param", "analogClipChar=" + character, "--param-norm", "analogClipCeil=" + ceilingNormalised,
            "--param", "clipSymmetry=" + symmetry,
        };
    }

    struct Curve
    {
        double pre, kp, kn, c, positiveGain, negativeGain;

        // The mapping of the controls, in single precision where the design keeps it.
        Curve (float driveDb, float character, float ceiling, float symmetry)
        {
            const float ceilingGain = std::pow (10.0f, (-24.0f + 24.0f * ceiling / 100.0f) / 20.0f);
            const float factor = symmetry / 100.0f * 0.100000024f + 1.0f;
            const float kneeDb = (1.0f - character / 10.0f) * 6.0f;
            const float knee = kneeDb < 0.01f ? 1.0f : std::pow (10.0f, -kneeDb * 0.05f);
            kp = knee;
            kn = std::min (knee, 1.0f / factor);
            c = 1.0 / (double) factor;
            positiveGain = negativeGain = ceilingGain;
            pre = (double) std::pow (10.0f, driveDb / 20.0f) / (double) ceilingGain;
        }

        static double half (double m, double knee, double ceiling)
        {
            if (m <= knee)
                return m;
            const double d = ceiling - knee;
            return d < 1.0e-10 ? ceiling : knee + d * std::tanh ((m - knee) / d);
        }

        double operator() (double x) const
        {
            const double u = x * pre;
            const double y = u >= 0.0 ? half (u, kp, 1.0) : -half (-u, kn, c);
            return y * (y >= 0.0 ? positiveGain : negativeGain);
        }
    };
}

TEST (HostClipper, TheStaticTransferFollowsDriveCharacterCeilingAndSymmetry)
{
    // A slow ramp from -1.5 to +1.5 through the clipper at 1x: each output sample is the curve
    // at its input sample.
    const int length = rate;
    std::vector<float> ramp ((size_t) length);
    for (int i = 0; i < length; ++i)
        ramp[(size_t) i] = (float) (-1.5 + 3.0 * i / (length - 1));
    const auto input = inputFile (ramp, ramp, "ramp.wav");

    struct Case { float drive, character, ceiling, symmetry; };
    const Case cases[] = {
        { 0, 0, 100, 0 },       // soft knee at -6 dB, symmetric
        { 12, 0, 100, 0 },      // driven 12 dB into it
        { 6, 5, 100, 100 },     // knee at -3 dB, negative ceiling 1 / 1.1
        { 6, 10, 100, 100 },    // hard clip at +1 and -1 / 1.1
        { 0, 3, 50, 50 },       // ceiling -12 dB: the curve sees the signal 12 dB hotter, scaled back
        { 24, 0, 0, 0 },        // ceiling -24 dB, full drive
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "drive " << c.drive << " dB, character " << c.character << ", ceiling "
                                         << c.ceiling << ", symmetry " << c.symmetry);
        auto args = clipperOnly (std::to_string (c.drive), std::to_string (c.character),
                                 std::to_string (c.ceiling / 100.0f), std::to_string (c.symmetry));
        const auto out = renderAtRate (args + std::vector<std::string> { "--in", input });
        ASSERT_EQ (out.size(), 2u);

        const Curve curve (c.drive, c.character, c.ceiling, c.symmetry);
        double worst = 0.0, top = -10.0, bottom = 10.0;
        for (size_t i = 0; i < ramp.size(); ++i)
        {
            worst = std::max (worst, std::abs ((double) out[0][i] - curve (ramp[i])));
            top = std::max (top, (double) out[0][i]);
            bottom = std::min (bottom, (double) out[0][i]);
        }
        EXPECT_LT (worst, 1.0e-6 * std::max (1.0, curve.positiveGain));
        // Never beyond the ceilings: +1 and -c, times the ceiling gain.
        EXPECT_LE (top, curve.positiveGain * (1.0 + 1.0e-6));
        EXPECT_GE (bottom, -curve.c * curve.negativeGain * (1.0 + 1.0e-6));
    }
}

TEST (HostClipper, ItsPlaceAroundTheHighPassDecidesWhetherAnOffsetIsClipped)
{
    // A 1 kHz tone of 0.3 on an offset of 0.45. Before the high-pass the clipper sees 0.15 to
    // 0.75 and bends the top past the knee (0.501): a second harmonic. After it the offset is
    // gone and the tone stays below the knee: clean.
    const int length = 2 * rate;
    const auto signal = tone (length, 1000.0, 0.3, 0.45);
    const auto input = inputFile (signal, signal, "offset-tone.wav");
    const size_t from = (size_t) rate + (size_t) rate / 2, to = (size_t) length;

    struct Case { const char* position; bool bends; };
    for (const auto& c : { Case { "0", true }, Case { "1", false } })
    {
        SCOPED_TRACE (testing::Message() << "clipperPos " << c.position);
        const auto out = renderAtRate (clipperOnly ("0", "0", "1", "0")
                                 + std::vector<std::string> { "--param", "hpfBypass=0", "--param", std::string ("clipperPos=") + c.position,
                                                              "--in", input });
        ASSERT_EQ (out.size(), 2u);
        const double second = db (levelAt (out[0], 2000.0, from, to) / levelAt (out[0], 1000.0, from, to));
        if (c.bends)
            EXPECT_GT (second, -40.0);
        else
            EXPECT_LT (second, -100.0);
    }
}

TEST (HostClipper, AfterTheOutputTrimItClipsWhatTheTrimRaised)
{
    // A 1 kHz tone of 0.25 and the output trim at +12 dB. Before the trim the clipper sees 0.25
    // (below the knee) and the output is the clean tone at 0.998; after it, it sees 0.998 and the
    // output peaks where the curve puts it. After the trim, the switch around the high-pass
    // no longer matters.
    const int length = rate;
    const auto signal = tone (length, 1000.0, 0.25);
    const auto input = inputFile (signal, signal, "trim-tone.wav");
    const auto common = clipperOnly ("0", "0", "1", "0") + std::vector<std::string> { "--param", "outputTrim=12", "--in", input };
    const double trim = (double) std::pow (10.0f, 12.0f / 20.0f);
    const Curve curve (0, 0, 100, 0);

    const auto before = renderAtRate (common + std::vector<std::string> { "--param", "clipPostOutput=0" });
    const auto after = renderAtRate (common + std::vector<std::string> { "--param", "clipPostOutput=1" });
    const auto afterIgnoringPosition = renderAtRate (common + std::vector<std::string> { "--param", "clipPostOutput=1", "--param", "clipperPos=1" });
    ASSERT_EQ (before.size(), 2u);
    ASSERT_EQ (after.size(), 2u);

    auto peak = [] (const std::vector<float>& x) { return (double) *std::max_element (x.begin(), x.end()); };
    EXPECT_NEAR (peak (before[0]), 0.25 * trim, 1.0e-4);
    EXPECT_NEAR (peak (after[0]), curve (0.25 * trim), 1.0e-4);
    EXPECT_GT (db (levelAt (after[0], 3000.0, 0, (size_t) length) / levelAt (after[0], 1000.0, 0, (size_t) length)), -40.0);
    EXPECT_LT (db (levelAt (before[0], 3000.0, 0, (size_t) length) / levelAt (before[0], 1000.0, 0, (size_t) length)), -100.0);
    EXPECT_EQ (after, afterIgnoringPosition);
}
