// Starts and restarts of the signal path, through the processor: a prepared processor sounds from
// its first sample as one that has played silence; after a bypass release or an oversampling
// change it continues exactly as a freshly prepared one; and a switch of the tube stage between
// left/right and mid/side carries no network's memory from one domain into the other.

#include "tests/AudioPathSupport.h"

#include <cmath>

using namespace audiotest;

namespace
{
    constexpr double startRate = 48000.0;

    // Every stage working (the drift apart: it is random by design).
    void working (MeridaneProcessor& p, int mode, int factor)
    {
        for (const char* id : { "tubeBypass", "transBypass", "clipBypass", "lowShelfBypass", "highShelfBypass" })
            set (p, id, 0.0f);
        set (p, "lowShelfGain", 2.0f);
        set (p, "highShelfGain", -2.0f);
        set (p, "tubeDrive", 70.0f);
        set (p, "transTolerance", 60.0f);
        set (p, "analogClipTone", 4.0f);
        set (p, "amplitudeLfo", 0.0f);
        set (p, "modelMode", (float) mode);
        setFactor (p, factor);
    }

    std::vector<double> restartProgramme (int length, juce::int64 seed)
    {
        auto s = sine (length, 110.0, startRate, 0.3);
        const auto t = sine (length, 2750.0, startRate, 0.1);
        const auto r = noise (length, 0.05, seed);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += t[i] + r[i];
        s[0] = 0.9;   // an impulse on the very first sample
        return s;
    }

    template <typename S>
    double largestDifference (const juce::AudioBuffer<S>& a, int fromA, const juce::AudioBuffer<S>& b, int fromB, int count)
    {
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < count; ++i)
                worst = std::max (worst, std::abs ((double) a.getSample (ch, fromA + i) - (double) b.getSample (ch, fromB + i)));
        return worst;
    }
}

TEST (StartFromRest, APreparedProcessorSoundsFromItsFirstSampleAsOneThatPlayedSilence)
{
    constexpr int length = 12000;
    const auto input = stereo<float> (restartProgramme (length, 1), restartProgramme (length, 2));

    // The hysteresis at its default too: its gate and divider switch at thresholds, which a
    // difference upstream (the networks' rest after a short or a long silence) would move, but at
    // rest every stage stands still, so nothing differs.
    for (int mode = 0; mode < 7; ++mode)
        for (int factor : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << modeName (mode) << ", factor " << factor);

            auto fresh = makeProcessor();
            working (*fresh, mode, factor);
            prepare (*fresh, startRate, 512);
            const auto first = render<float> (*fresh, input, 512);

            auto played = makeProcessor();
            working (*played, mode, factor);
            prepare (*played, startRate, 512);
            render<float> (*played, stereo<float> (std::vector<double> (2 * (int) startRate, 0.0)), 512);
            const auto later = render<float> (*played, input, 512);

            EXPECT_GT (first.getMagnitude (0, 0, 600), 0.1f);
            EXPECT_LE (largestDifference (first, 0, later, 0, length), 1.0e-6);
        }
}

TEST (Restart, AfterABypassReleaseOrAFactorChangeNothingOfBeforeRemains)
{
    // A loud programme with an impulse just before the event (inside the oversamplers, the
    // filters and the networks when it happens), then the event and a continuation. The same
    // event on a processor that heard nothing before it must leave the same state: once the
    // transition is over, both sound exactly alike.
    constexpr int block = 32;
    constexpr int before = 4096, after = 8192;

    enum class Event { bypassRelease, factorChange };

    for (Event event : { Event::bypassRelease, Event::factorChange })
        for (int mode = 0; mode < 7; ++mode)
            for (int factor : { 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << (event == Event::bypassRelease ? "bypass release" : "factor change")
                                                 << ", " << modeName (mode) << ", factor " << factor);

                auto continuation = restartProgramme (after, 7);
                continuation[0] = 0.0;

                // The event at `at`: the bypass engaged one block before it and released at it, or
                // the factor changed at it.
                auto renderWithEventAt = [&] (const std::vector<double>& signal, int at)
                {
                    auto p = makeProcessor();
                    working (*p, mode, factor);
                    prepare (*p, startRate, block);
                    return render<float> (*p, stereo<float> (signal), block, [&] (int position)
                    {
                        if (event == Event::bypassRelease)
                        {
                            if (position == at - block)
                                set (*p, "bypass", 1.0f);
                            if (position == at)
                                set (*p, "bypass", 0.0f);
                        }
                        else if (position == at)
                        {
                            setFactor (*p, 3 - factor);
                        }
                    });
                };

                auto head = restartProgramme (before, 8);
                head[before - 40] = 1.0;
                std::vector<double> heard (head);
                heard.insert (heard.end(), continuation.begin(), continuation.end());
                std::vector<double> quiet ((size_t) block, 0.0);
                quiet.insert (quiet.end(), continuation.begin(), continuation.end());

                const auto a = renderWithEventAt (heard, before);
                const auto b = renderWithEventAt (quiet, block);

                // The transition: one span of silence after a release, four after a factor change,
                // then the fade, and a few samples for the low-pass after it, which hears the fade.
                const int settled = 512 * (event == Event::bypassRelease ? 2 : 5) + 64;
                EXPECT_GT (b.getRMSLevel (0, block + settled, after - settled), 0.05f);
                EXPECT_EQ (largestDifference (a, before + settled, b, block + settled, after - settled), 0.0);
            }
}

TEST (MidSide, ADomainSwitchForgetsWhatTheNetworksHeardBefore)
{
    // Two programmes that differ only before the tube stage switches domain (the expansion
    // crossing its threshold, which moves the stage between left/right and mid/side without a
    // transition). The stage's linear histories follow the switch, its networks start again from
    // rest: once the linear histories and the resamplers have let go of the past, both renders
    // must be the same. A network that carried its memory from one domain into the other would
    // keep them apart.
    constexpr int at = 9600, length = 19200;
    for (bool intoMidSide : { true, false })
        for (int mode = 0; mode < 7; ++mode)
            for (int factor : { 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << modeName (mode) << ", factor " << factor
                                                 << (intoMidSide ? ", into mid/side" : ", out of mid/side"));
                auto renderAfter = [&] (juce::int64 seed)
                {
                    auto left = restartProgramme (length, seed), right = restartProgramme (length, seed + 1);
                    const auto tailLeft = restartProgramme (length, 40), tailRight = restartProgramme (length, 41);
                    std::copy (tailLeft.begin() + at, tailLeft.end(), left.begin() + at);
                    std::copy (tailRight.begin() + at, tailRight.end(), right.begin() + at);

                    auto p = makeProcessor();
                    working (*p, mode, factor);
                    for (const char* id : { "transBypass", "clipBypass", "lowShelfBypass", "highShelfBypass", "hpfBypass", "lpfBypass" })
                        set (*p, id, 1.0f);
                    set (*p, "tubeDrive", 100.0f);
                    set (*p, "analogExpansionMS", 1.0f);
                    set (*p, "analogExpansion", intoMidSide ? 0.0f : 60.0f);
                    prepare (*p, startRate, 240);
                    return render<float> (*p, stereo<float> (left, right), 240, [&] (int position)
                    {
                        if (position == at)
                            set (*p, "analogExpansion", intoMidSide ? 60.0f : 0.0f);
                    });
                };

                const auto a = renderAfter (11), b = renderAfter (23);
                EXPECT_GT (largestDifference (a, at - 480, b, at - 480, 480), 0.01);
                EXPECT_LE (largestDifference (a, at + 480, b, at + 480, length - at - 480), 1.0e-6);
            }
}

TEST (MidSide, ADomainSwitchLeavesNoBurstAboveTheSteadyOutput)
{
    // A stereo programme whose channels differ, the tube stage in mid/side at full drive; the
    // expansion switched off and on moves the stage between left/right and mid/side. Right after
    // each switch the output stays within the level it keeps before and after it. The stage's
    // curve itself changes with the domain (the curve of the mid and side signals added is not
    // the curve of the left signal), a step that the filters after it let ring by up to 0.5 dB
    // on a channel's peak even without any network: the bound leaves room for that, not for a
    // burst.
    constexpr int length = 4 * 24000;
    constexpr int window = 4800;   // 100 ms: whole periods of both tones' common 90 Hz cycle
    const int switches[] = { 24000, 48000, 72000 };

    for (int mode = 0; mode < 7; ++mode)
        for (int factor : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << modeName (mode) << ", factor " << factor);
            const auto left = sine (length, 180.0, startRate, 0.7), right = sine (length, 270.0, startRate, 0.2);

            auto p = makeProcessor();
            working (*p, mode, factor);
            set (*p, "tubeDrive", 100.0f);
            set (*p, "transBypass", 1.0f);
            set (*p, "analogExpansionMS", 1.0f);
            set (*p, "analogExpansion", 60.0f);
            prepare (*p, startRate, 256);
            int toggles = 0;
            const auto output = render<float> (*p, stereo<float> (left, right), 240, [&] (int position)
            {
                for (int s : switches)
                    if (position == s)
                        set (*p, "analogExpansion", ++toggles % 2 == 1 ? 0.0f : 60.0f);
            });
            ASSERT_EQ (toggles, 3);

            for (int s : switches)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float steady = std::max (output.getMagnitude (ch, s - window, window),
                                                   output.getMagnitude (ch, s + 2 * window, window));
                    const float afterSwitch = output.getMagnitude (ch, s, 2 * window);
                    EXPECT_LE (afterSwitch, steady * 1.06f) << "switch at " << s << ", channel " << ch;
                }
        }
}

//==================================================================================================
// "Compatible Mode" switched while a recurrent mode plays: the networks that take over (the
// processor's own, or the bank's) start from their warmed rest, through the transition of a mode
// change. Against a processor that was never switched, the output differs no more than a switch
// of the model mode and back at the same moments does. (The processor's own networks used to
// take over cold: up to -46 dBFS on silence in Professional and -36 dBFS in Extreme.)
TEST (OptionSwitch, CompatibleModeSwitchesAreAsQuietAsAModeChange)
{
    constexpr int length = 40000, on = 8192, off = 24576;

    for (const int mode : { 2, 4 })
        for (const bool tone : { false, true })
        {
            SCOPED_TRACE (testing::Message() << modeName (mode) << (tone ? ", a tone" : ", silence"));
            const auto input = stereo<float> (tone ? sine (length, 110.0, startRate, 0.3) : std::vector<double> (length, 0.0));

            auto renderWith = [&] (const std::function<void (MeridaneProcessor&, bool)>& change)
            {
                auto p = makeProcessor();
                working (*p, mode, 1);
                prepare (*p, startRate, 512);
                return render<float> (*p, input, 512, [&] (int position)
                {
                    if (position == on || position == off)
                        change (*p, position == on);
                });
            };

            const auto never = renderWith ([] (MeridaneProcessor&, bool) {});
            const auto switched = renderWith ([] (MeridaneProcessor& p, bool first) { p.compatibleMode = first; });
            const auto modeChanged = renderWith ([mode] (MeridaneProcessor& p, bool first)
            {
                set (p, "modelMode", first ? 3.0f : (float) mode);
            });

            const double bySwitch = largestDifference (switched, 0, never, 0, length);
            const double byModeChange = largestDifference (modeChanged, 0, never, 0, length);
            EXPECT_LE (bySwitch, std::max (byModeChange, 1.0e-6));
            if (! tone)
            {
                EXPECT_LT (bySwitch, 1.0e-6);
            }
        }
}

// After a switch, a restart (here a bypass release) brings the networks that now run back to
// their warmed rest as well: on silence nothing but the rest comes out.
TEST (OptionSwitch, RestartsAfterACompatibleModeSwitchAreWarm)
{
    for (const int mode : { 2, 4 })
    {
        SCOPED_TRACE (modeName (mode));
        auto p = makeProcessor();
        ASSERT_FALSE (p->compatibleMode.load());
        working (*p, mode, 1);
        prepare (*p, startRate, 512);

        const auto silence = stereo<float> (std::vector<double> (24000, 0.0));
        p->compatibleMode = true;
        render<float> (*p, silence, 512);
        const auto released = render<float> (*p, silence, 512, [&] (int position)
        {
            if (position == 4096)
                set (*p, "bypass", 1.0f);
            if (position == 8192)
                set (*p, "bypass", 0.0f);
        });
        EXPECT_LT (released.getMagnitude (0, released.getNumSamples()), 1.0e-5f);
    }
}
