// The level tools in the processor: measured on the audio thread, handed to the message thread,
// written into the trims. Real signals through the whole chain end at the reference level and at
// the input's loudness; the trims stay within their range; the one-shot controls switch
// themselves off; and a processor that is gone is never touched by a result that was on its way.

#include "tests/AllocationCounter.h"
#include "tests/AudioPathSupport.h"
#include "tests/LevelTestSignals.h"

using namespace audiotest;
using namespace leveltest;

namespace
{
    constexpr double resultsRate = 48000.0;
    constexpr int resultsBlock = 512;
    constexpr int threeSeconds = 144000;

    float valueOf (MeridaneProcessor& p, const char* id)
    {
        auto& prm = parameter (p, id);
        return prm.convertFrom0to1 (prm.getValue());
    }

    // Lets the message thread run (the hand-off timer and the tasks it posts) until done() holds,
    // for at most five seconds.
    bool deliverUntil (const std::function<bool()>& done)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return done();
    }

    // A processor playing a looped stereo programme in host blocks, keeping what went in and what
    // came out.
    template <typename S = float>
    struct Session
    {
        std::unique_ptr<MeridaneProcessor> p = makeProcessor();
        std::vector<double> sourceLeft, sourceRight;
        std::vector<std::vector<double>> in { {}, {} }, out { {}, {} };

        Session (std::vector<double> left, std::vector<double> right, const std::function<void (MeridaneProcessor&)>& setUp = {})
            : sourceLeft (std::move (left)), sourceRight (std::move (right))
        {
            if (setUp)
                setUp (*p);
            if (std::is_same_v<S, double>)
                p->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
            prepare (*p, resultsRate, resultsBlock);
        }

        int played() const { return (int) in[0].size(); }

        void play (int samples)
        {
            juce::AudioBuffer<S> block (2, resultsBlock);
            juce::MidiBuffer midi;
            const int length = (int) sourceLeft.size();
            for (int done = 0; done < samples; done += resultsBlock)
            {
                const int n = juce::jmin (resultsBlock, samples - done);
                block.setSize (2, n, false, false, true);
                for (int i = 0; i < n; ++i)
                {
                    const auto at = (size_t) ((played() + i) % length);
                    block.setSample (0, i, (S) sourceLeft[at]);
                    block.setSample (1, i, (S) sourceRight[at]);
                }
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        in[(size_t) ch].push_back ((double) block.getSample (ch, i));

                p->processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        out[(size_t) ch].push_back ((double) block.getSample (ch, i));
            }
        }

        // Plays one measurement's length (and the block in which it ends), then lets the message
        // thread deliver the result: true once the one-shot control has switched itself off.
        bool measure (const char* control)
        {
            play (threeSeconds + resultsBlock);
            return deliverUntil ([&] { return valueOf (*p, control) < 0.5f; });
        }
    };

    std::vector<double> programme (const char* kind, double levelDb, int channel)
    {
        const int length = 5 * (int) resultsRate;
        if (std::string (kind) == "pink")
            return pinkNoise (length, gainFromDb (levelDb), 21 + channel);
        return sine (length, channel == 0 ? 1000.0 : 1250.0, resultsRate, gainFromDb (levelDb));
    }
}

//==================================================================================================
TEST (LevelToolResults, CompensateGainThenLoudnessMatchThroughTheWholeChain)
{
    // The chain as it starts (transformer, hysteresis, clipper and filters on), with the tube
    // stage on as well: the output's loudness differs from the input's. The drift is off: it draws
    // a new random path in every instance, which moves the loudness read over one second after
    // the match by a few hundredths of a decibel from run to run.
    struct Case { const char* kind; double levelDb; };
    const Case cases[] = { { "pink", -32.0 }, { "pink", -9.0 }, { "sine", -40.0 }, { "sine", -6.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.kind) + " at " + std::to_string (c.levelDb) + " dBFS");
        Session<> s (programme (c.kind, c.levelDb, 0), programme (c.kind, c.levelDb, 1),
                     [] (MeridaneProcessor& p) { set (p, "tubeBypass", 0.0f); set (p, "amplitudeLfo", 0.0f); });

        set (*s.p, "compensateGain", 1.0f);
        ASSERT_TRUE (s.measure ("compensateGain"));

        // The trimmed input, read over the measured span as the tool reads it (the louder channel
        // in each chunk), sits at -18 dBFS, within the trim's step of 0.1 dB.
        const double trim = valueOf (*s.p, "inputTrim");
        EXPECT_NEAR (chunkedLouderLevelDb (s.in[0], s.in[1], threeSeconds) + trim, -18.0, 0.05 + 1.0e-4);

        // The loudness match follows by itself and brings the output to the input's loudness.
        ASSERT_GT (valueOf (*s.p, "loudnessMatch"), 0.5f);
        const float outputTrimBefore = valueOf (*s.p, "outputTrim");
        ASSERT_TRUE (s.measure ("loudnessMatch"));
        EXPECT_NE (valueOf (*s.p, "outputTrim"), outputTrimBefore);
        // The trim moves in steps of 0.1 dB.
        EXPECT_NEAR (valueOf (*s.p, "outputTrim") - outputTrimBefore, s.p->loudnessMatchResultDb.load(), 0.05 + 1.0e-4);

        // Once the new trim has come through the chain's latency:
        s.play ((int) resultsRate / 4);
        const int from = s.played();
        s.play ((int) resultsRate);
        const double loudnessIn = kWeightedLoudness (s.in, from, s.played());
        const double loudnessOut = kWeightedLoudness (s.out, from, s.played());
        EXPECT_NEAR (loudnessOut, loudnessIn, 0.2);
    }
}

TEST (LevelToolResults, TrimsStayWithinTwentyFourDecibels)
{
    // Silence reads -100 dB and a sine of 2.0 peak +6 dBFS: the input trim ends at either end of
    // its range.
    struct Case { double peak; float expected; };
    for (const auto& c : { Case { 0.0, 24.0f }, Case { 2.0, -24.0f }, Case { 1.0e-4, 24.0f } })
    {
        Session<> s (sine (48000, 1000.0, resultsRate, c.peak), sine (48000, 1000.0, resultsRate, c.peak),
                     [] (MeridaneProcessor& p) { set (p, "compensateGain", 1.0f); });
        ASSERT_TRUE (s.measure ("compensateGain")) << c.peak;
        EXPECT_EQ (valueOf (*s.p, "inputTrim"), c.expected) << c.peak;
    }

    // The tasks themselves, with results past the range's ends.
    auto p = makeProcessor();
    set (*p, "clipPostOutput", 1.0f);
    struct Result { float outputTrim, correction, expected; };
    for (const auto& r : { Result { 20.0f, 10.0f, 24.0f }, Result { -20.0f, -6.0f, -24.0f }, Result { 3.0f, 2.5f, 5.5f } })
    {
        set (*p, "outputTrim", r.outputTrim);
        MeridaneProcessor::applyLoudnessMatchResult (p.get(), p->alive, r.correction);
        EXPECT_EQ (valueOf (*p, "outputTrim"), r.expected);
    }
    for (const auto& [correction, expected] : { std::pair { 82.0f, 24.0f }, std::pair { -31.0f, -24.0f },
                                                std::pair { std::numeric_limits<float>::infinity(), 24.0f } })
    {
        MeridaneProcessor::applyCompensateGainResult (p.get(), p->alive, correction);
        EXPECT_EQ (valueOf (*p, "inputTrim"), expected);
    }

    // Not a number reaches no trim; the control is still switched off.
    set (*p, "inputTrim", 1.5f);
    set (*p, "compensateGain", 1.0f);
    MeridaneProcessor::applyCompensateGainResult (p.get(), p->alive, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (valueOf (*p, "inputTrim"), 1.5f);
    EXPECT_EQ (valueOf (*p, "compensateGain"), 0.0f);
}

TEST (LevelToolResults, TheClipperAfterTheOutputTrimKeepsTheLoudnessMatchAsItWas)
{
    for (bool clipAfterOutput : { false, true })
    {
        SCOPED_TRACE (clipAfterOutput ? "clipper after the output trim" : "clipper before it");
        const auto x = programme ("sine", -30.0, 0);
        Session<> s (x, x, [&] (MeridaneProcessor& p) { set (p, "clipPostOutput", clipAfterOutput ? 1.0f : 0.0f); });
        set (*s.p, "compensateGain", 1.0f);
        ASSERT_TRUE (s.measure ("compensateGain"));
        EXPECT_NEAR (valueOf (*s.p, "inputTrim"), 12.0f, 1.0e-4f);
        EXPECT_EQ (valueOf (*s.p, "loudnessMatch"), clipAfterOutput ? 0.0f : 1.0f);
    }
}

TEST (LevelToolResults, SwitchingTheLoudnessMatchOffDoesNotStopIt)
{
    // A chain of nothing but the trims: the output is 6 dB below the input.
    const auto pink = programme ("pink", -20.0, 0);
    Session<> s (pink, pink, [] (MeridaneProcessor& p)
    {
        neutral (p);
        set (p, "outputTrim", -6.0f);
        set (p, "loudnessMatch", 1.0f);
    });

    s.play ((int) resultsRate);
    set (*s.p, "loudnessMatch", 0.0f);
    s.play (threeSeconds - (int) resultsRate - resultsBlock);
    s.p->pollHandOffs();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (valueOf (*s.p, "outputTrim"), -6.0f);

    // Three seconds after the start the output trim still changes.
    s.play (2 * resultsBlock);
    ASSERT_TRUE (deliverUntil ([&] { return valueOf (*s.p, "outputTrim") != -6.0f; }));
    EXPECT_NEAR (valueOf (*s.p, "outputTrim"), 0.0f, 1.0e-4f);
    EXPECT_NEAR (s.p->loudnessMatchResultDb.load(), 6.02f, 0.05f);

    // The control was off, so the finished tool returned to idle with the next block.
    EXPECT_EQ (s.p->loudnessMatchState.load(), LevelTools::idle);
}

TEST (LevelToolResults, NothingIsMeasuredWhileTheMasterBypassIsOn)
{
    const auto x = programme ("sine", -24.0, 0);
    Session<> s (x, x, [] (MeridaneProcessor& p) { set (p, "bypass", 1.0f); });
    set (*s.p, "compensateGain", 1.0f);
    s.play (threeSeconds + 2 * resultsBlock);
    s.p->pollHandOffs();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (s.p->levelTools.compensateGainState, LevelTools::idle);
    EXPECT_EQ (valueOf (*s.p, "compensateGain"), 1.0f);
    EXPECT_EQ (valueOf (*s.p, "inputTrim"), 0.0f);

    // Released, the measurement starts, and ends three seconds later.
    set (*s.p, "bypass", 0.0f);
    s.play (resultsBlock);
    EXPECT_EQ (s.p->levelTools.compensateGainState, LevelTools::measuring);
    ASSERT_TRUE (s.measure ("compensateGain"));
    EXPECT_NEAR (valueOf (*s.p, "inputTrim"), 6.0f, 1.0e-4f);
}

// The chunk in which the oversampling factor changes is left out of both measurements: they run one
// chunk longer, and a start asked for in that chunk waits for the next.
TEST (LevelToolResults, TheChunkOfAnOversamplingChangeIsNotMeasured)
{
    const auto x = programme ("sine", -24.0, 0);
    Session<> s (x, x);
    set (*s.p, "compensateGain", 1.0f);
    set (*s.p, "loudnessMatch", 1.0f);
    set (*s.p, "oversample", 2.0f);
    s.play (resultsBlock);
    EXPECT_EQ (s.p->levelTools.compensateGainState, LevelTools::idle);
    EXPECT_EQ (s.p->levelTools.loudnessMatchState, LevelTools::idle);

    s.play (resultsBlock);
    ASSERT_EQ (s.p->levelTools.compensateGainState, LevelTools::measuring);
    const int left = s.p->levelTools.compensateSamplesLeft;
    EXPECT_EQ (left, threeSeconds - resultsBlock);

    set (*s.p, "oversample", 1.0f);
    s.play (resultsBlock);
    EXPECT_EQ (s.p->levelTools.compensateSamplesLeft, left) << "the change's chunk";
    EXPECT_EQ (s.p->levelTools.loudnessSamplesLeft, left);
    s.play (resultsBlock);
    EXPECT_EQ (s.p->levelTools.compensateSamplesLeft, left - resultsBlock);
}

TEST (LevelToolResults, SingleAndDoublePrecisionEndWithTheSameTrims)
{
    const auto left = programme ("pink", -26.0, 0), right = programme ("pink", -26.0, 1);
    auto run = [&] (auto sample)
    {
        using S = decltype (sample);
        Session<S> s (left, right);
        set (*s.p, "compensateGain", 1.0f);
        EXPECT_TRUE (s.measure ("compensateGain"));
        EXPECT_TRUE (s.measure ("loudnessMatch"));
        return std::pair { valueOf (*s.p, "inputTrim"), s.p->loudnessMatchResultDb.load() };
    };
    const auto single = run (0.0f);
    const auto doubled = run (0.0);
    EXPECT_EQ (single.first, doubled.first);
    EXPECT_NEAR (single.second, doubled.second, 0.01f);
}

TEST (LevelToolResults, MeasuringAndFinishingAllocateNothingOnTheAudioThread)
{
    const auto x = programme ("pink", -20.0, 0);
    for (bool doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "64-bit" : "32-bit");
        auto p = makeProcessor();
        set (*p, "compensateGain", 1.0f);
        set (*p, "loudnessMatch", 1.0f);
        if (doublePrecision)
            p->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        prepare (*p, resultsRate, resultsBlock);

        auto playCounting = [&] (auto sample)
        {
            using S = decltype (sample);
            juce::AudioBuffer<S> block (2, resultsBlock);
            juce::MidiBuffer midi;
            long allocations = 0;
            for (int done = 0; done < threeSeconds + 2 * resultsBlock; done += resultsBlock)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < resultsBlock; ++i)
                        block.setSample (ch, i, (S) x[(size_t) (done + i)]);
                allocations += allocationsDuring ([&] { p->processBlock (block, midi); });
            }
            return allocations;
        };

        EXPECT_EQ (doublePrecision ? playCounting (0.0) : playCounting (0.0f), 0);
        EXPECT_EQ (p->levelTools.compensateGainState, LevelTools::finished);
        EXPECT_EQ (p->levelTools.loudnessMatchState, LevelTools::finished);
        p->pollHandOffs();
        ASSERT_TRUE (deliverUntil ([&] { return valueOf (*p, "compensateGain") < 0.5f && valueOf (*p, "loudnessMatch") < 0.5f; }));
    }
}

//==================================================================================================
// A result on its way when the processor goes: left in the hand-off, or already posted as a task.
// Neither may touch the processor (AddressSanitizer sees any access to its freed memory).
TEST (LevelToolResults, AProcessorDestroyedDuringAMeasurementIsNeverTouched)
{
    const auto x = programme ("sine", -30.0, 0);
    enum class Stage { measuring, resultHandedOff, taskPosted };

    for (auto stage : { Stage::measuring, Stage::resultHandedOff, Stage::taskPosted })
    {
        SCOPED_TRACE ((int) stage);
        std::shared_ptr<std::atomic<bool>> flag;
        {
            Session<> s (x, x);
            set (*s.p, "compensateGain", 1.0f);
            set (*s.p, "loudnessMatch", 1.0f);
            flag = s.p->alive;
            s.play (stage == Stage::measuring ? (int) resultsRate : threeSeconds + resultsBlock);

            if (stage == Stage::taskPosted)
            {
                // Both results posted: each task holds its own reference to the flag.
                s.p->pollHandOffs();
                EXPECT_EQ (flag.use_count(), 4);
            }
            else
            {
                EXPECT_EQ (flag.use_count(), 2);
            }
        }

        // The processor is gone; its flag says so.
        EXPECT_FALSE (flag->load());

        // The message thread runs whatever was posted: the tasks end, and let the flag go.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (flag.use_count(), 1);
    }

    // A task whose processor is gone does nothing at all, not even look at the processor.
    auto gone = std::make_shared<std::atomic<bool>> (false);
    MeridaneProcessor::applyCompensateGainResult (nullptr, gone, 6.0f);
    MeridaneProcessor::applyLoudnessMatchResult (nullptr, gone, 6.0f);
}

TEST (LevelToolResults, ManyProcessorsDestroyedWithTasksOnTheirWay)
{
    // Processors come and go while their results wait in the message queue; survivors still get
    // theirs.
    const auto x = programme ("sine", -30.0, 0);
    std::vector<std::unique_ptr<Session<>>> sessions;
    for (int i = 0; i < 6; ++i)
    {
        sessions.push_back (std::make_unique<Session<>> (x, x));
        set (*sessions.back()->p, "compensateGain", 1.0f);
        sessions.back()->play (threeSeconds + resultsBlock);
        sessions.back()->p->pollHandOffs();
    }
    for (size_t i = 0; i < sessions.size(); i += 2)
        sessions[i].reset();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    for (size_t i = 1; i < sessions.size(); i += 2)
        EXPECT_NEAR (valueOf (*sessions[i]->p, "inputTrim"), 12.0f, 1.0e-4f) << i;
}
