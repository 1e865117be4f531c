// The hysteresis' sub-octave of a bass wherever the mix puts it, through the built bundle in the
// command-line host as a user mixing hears it: 44.1 kHz, the drift off, every other control at
// its default but those named. In stereo the two channels share the polarity that divides the low
// band, and it follows the louder channel.
//
// A 55 Hz and a 110 Hz tone at -10 dBFS on the left, on the right, on the right with the same
// tone at -62 and -70 dBFS on the left (spill), on the left with it at -62 dBFS on the right,
// centred and in anti-phase; in the Standard mode and the Hybrid- mode, at 1x and 2x, with the
// hysteresis at its default and at 10 and the "Sub LPF" at its default and off. Every playing
// channel's component at half the tone's frequency is within 0.5 dB of the left-only tone's, and
// its component at twice the tone's frequency (the stages' own second harmonic, and the place of
// a copy rectified without flips, an octave up: 4.5e-5 to 0.06) at most 1 dB above the left-only
// tone's or below -100 dBFS. The Standard mode's own second harmonic lies 108 to 135 dB below
// full scale, where the shared polarity leaves a few millionths on an inverted channel that does
// not lead (up to ten times the left-only figure, 6e-6 at most); only the floor tells that from
// a fault.
//
// A bass that moves from left to right within a note (held on the left, a 2 s constant-power pan
// sweep, held on the right): the sub-octave all through it within 0.5 dB of the left-only note's,
// and no step between samples larger than the left-only note's largest.
//
// Each mode and factor renders all its cases in one run of the host, every one a fresh instance.

#include "tests/BassPlacements.h"
#include "tests/HostTestSupport.h"
#include "tests/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace signalanalysis;

namespace
{
    using Channels = std::vector<std::vector<float>>;
    constexpr int sampleRate = 44100;

    const double bassLevel = gainOf (-10.0);
    const double octaveUpFloor = gainOf (-100.0);

    // The tones' measurements start once the band and the gate have settled and span 0.4 s: a
    // whole number of periods of 27.5 Hz and of every multiple of it.
    constexpr int measureFrom = sampleRate / 4, measureLength = sampleRate * 2 / 5;
    constexpr int toneLength = measureFrom + measureLength + sampleRate / 20;

    struct Controls
    {
        const char* hysteresis;
        const char* subLpf;
    };

    const Controls controlSets[] = { { "2.5", "4P" }, { "2.5", "Off" }, { "10", "4P" }, { "10", "Off" } };
    const double tones[] = { 55.0, 110.0 };

    std::vector<float> sine (size_t length, double frequency, double gain)
    {
        std::vector<float> x (length);
        for (size_t i = 0; i < length; ++i)
            x[i] = (float) (gain * bassLevel * std::sin (twoPi * frequency * (double) i / sampleRate));
        return x;
    }

    std::string wavOf (const Channels& channels)
    {
        const auto path = temporaryPath ("bass.wav");
        writeFloatWav (path, channels, sampleRate);
        return path;
    }

    // The bass note of the sweep: held on the left, swept to the right over two seconds with a
    // constant-power law, held on the right; or held on the left all along.
    constexpr int sweepHoldLeft = sampleRate * 3 / 10, sweepLength = 2 * sampleRate, sweepHoldRight = sampleRate / 2;
    constexpr int noteLength = sweepHoldLeft + sweepLength + sweepHoldRight;

    Channels sweptNote (bool sweep)
    {
        const auto bass = sine ((size_t) noteLength, 55.0, 1.0);
        Channels x (2, std::vector<float> ((size_t) noteLength));
        for (int i = 0; i < noteLength; ++i)
        {
            const double travelled = sweep ? std::clamp ((double) (i - sweepHoldLeft) / sweepLength, 0.0, 1.0) : 0.0;
            x[0][(size_t) i] = (float) (bass[(size_t) i] * std::cos (travelled * twoPi / 4.0));
            x[1][(size_t) i] = (float) (bass[(size_t) i] * std::sin (travelled * twoPi / 4.0));
        }
        return x;
    }

    double largestStep (const Channels& x)
    {
        double largest = 0.0;
        for (const auto& channel : x)
            for (size_t i = 1; i < channel.size(); ++i)
                largest = std::max (largest, (double) std::abs (channel[i] - channel[i - 1]));
        return largest;
    }

    // The sub-octave of both channels together, over 0.4 s from a sample on.
    double subOctaveAt (const Channels& x, int from)
    {
        const double left = std::abs (toneAt (x[0].data() + from, measureLength, 27.5, sampleRate));
        const double right = std::abs (toneAt (x[1].data() + from, measureLength, 27.5, sampleRate));
        return std::sqrt (left * left + right * right);
    }

    const Controls sweepControls[] = { { "2.5", "4P" }, { "10", "Off" } };

    // The renders of one run of the host: each with its input, controls and output file.
    struct Renders
    {
        explicit Renders (std::vector<std::string> common)
            : args (std::move (common))
        {
            args.insert (args.begin(), { "render", builtBundlePath(), "--rate", std::to_string (sampleRate), "--block", "512",
                                         "--param", "amplitudeLfo=0" });
        }

        size_t add (const std::string& input, const Controls& controls)
        {
            if (! outputs.empty())
                args.push_back ("--then");
            outputs.push_back (temporaryPath ("out.wav"));
            args.insert (args.end(), { "--in", input, "--param", std::string ("hysteresis=") + controls.hysteresis,
                                       "--param", std::string ("hystSubLPF=") + controls.subLpf, "--out", outputs.back() });
            return outputs.size() - 1;
        }

        std::vector<std::string> args, outputs;
    };

    using Configuration = std::tuple<const char*, const char*>;

    class HostSubOctave : public testing::TestWithParam<Configuration>
    {
    };
}

TEST_P (HostSubOctave, FollowsTheBassToEitherSideAndAcrossTheStereoImage)
{
    const auto [mode, oversample] = GetParam();
    Renders renders ({ "--param", std::string ("modelMode=") + mode, "--param", std::string ("oversample=") + oversample });

    // Every tone in every place, with every set of controls; then the sweep and its left-only note.
    std::vector<std::vector<std::vector<size_t>>> toneRenders;
    for (const double f : tones)
    {
        auto& byPlacement = toneRenders.emplace_back();
        for (const auto& p : bassPlacements)
        {
            const auto input = wavOf ({ sine (toneLength, f, p.left), sine (toneLength, f, p.right) });
            auto& byControls = byPlacement.emplace_back();
            for (const auto& controls : controlSets)
                byControls.push_back (renders.add (input, controls));
        }
    }

    const auto sweepInput = wavOf (sweptNote (true)), heldInput = wavOf (sweptNote (false));
    std::vector<std::pair<size_t, size_t>> sweepRenders;
    for (const auto& controls : sweepControls)
    {
        const auto swept = renders.add (sweepInput, controls);
        sweepRenders.emplace_back (swept, renders.add (heldInput, controls));
    }

    const auto run = runHost (renders.args);
    ASSERT_EQ (run.exitCode, 0) << run.out;

    for (size_t t = 0; t < std::size (tones); ++t)
        for (size_t k = 0; k < std::size (controlSets); ++k)
        {
            const double f = tones[t];
            const auto components = [&] (const std::vector<float>& channel)
            {
                return std::pair { std::abs (toneAt (channel.data() + measureFrom, measureLength, f / 2.0, sampleRate)),
                                   std::abs (toneAt (channel.data() + measureFrom, measureLength, 2.0 * f, sampleRate)) };
            };

            const auto leftOnly = readFloatWav (renders.outputs[toneRenders[t][0][k]]);
            ASSERT_EQ (leftOnly.size(), 2u);
            const auto [referenceSub, referenceOctaveUp] = components (leftOnly[0]);
            EXPECT_GT (referenceSub, 1.0e-3) << "the left-only tone has its sub-octave";

            for (size_t p = 0; p < std::size (bassPlacements); ++p)
            {
                const auto& placement = bassPlacements[p];
                SCOPED_TRACE (testing::Message() << f << " Hz " << placement.name << ", hysteresis " << controlSets[k].hysteresis
                                                 << ", Sub LPF " << controlSets[k].subLpf);
                const auto out = readFloatWav (renders.outputs[toneRenders[t][p][k]]);
                ASSERT_EQ (out.size(), 2u);
                ASSERT_EQ (out[0].size(), (size_t) toneLength);

                for (size_t c = 0; c < 2; ++c)
                {
                    if (! (c == 0 ? placement.leftPlays : placement.rightPlays))
                        continue;

                    const auto [sub, octaveUp] = components (out[c]);
                    EXPECT_NEAR (decibels (sub / referenceSub), 0.0, 0.5)
                        << (c == 0 ? "left" : "right") << " sub-octave " << sub << ", left only " << referenceSub;
                    EXPECT_LE (decibels (octaveUp / std::max (referenceOctaveUp, octaveUpFloor)), 1.0)
                        << (c == 0 ? "left" : "right") << " octave up " << octaveUp << ", left only " << referenceOctaveUp;
                }
            }
        }

    for (size_t k = 0; k < std::size (sweepControls); ++k)
    {
        SCOPED_TRACE (testing::Message() << "pan sweep, hysteresis " << sweepControls[k].hysteresis << ", Sub LPF "
                                         << sweepControls[k].subLpf);
        const auto swept = readFloatWav (renders.outputs[sweepRenders[k].first]);
        const auto held = readFloatWav (renders.outputs[sweepRenders[k].second]);
        ASSERT_EQ (swept.size(), 2u);
        ASSERT_EQ (held.size(), 2u);
        ASSERT_EQ (swept[0].size(), (size_t) noteLength);

        EXPECT_LE (largestStep (swept), largestStep (held));

        // Windows of 0.4 s a tenth of a second apart, from the settled start to the end.
        for (int from = measureFrom; from + measureLength <= noteLength; from += sampleRate / 10)
        {
            const double sub = subOctaveAt (swept, from), reference = subOctaveAt (held, from);
            EXPECT_GT (reference, 1.0e-3);
            EXPECT_NEAR (decibels (sub / reference), 0.0, 0.5) << "sub-octave from " << (double) from / sampleRate << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (StandardAndANetworkAtOneAndTwoTimes, HostSubOctave,
                          testing::Combine (testing::Values ("Standard", "Hybrid-"), testing::Values ("1x", "2x")),
                          [] (const testing::TestParamInfo<Configuration>& info)
                          {
                              const std::string mode = std::get<0> (info.param);
                              return (mode == "Hybrid-" ? std::string ("HybridMinus") : mode) + "At"
                                     + std::get<1> (info.param);
                          });
