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
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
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
            prepare (*p, rate, blockSize);
        }

        int played() const { return (int) in[0].size(); }

        void play (int samples)
        {
            juce::AudioBuffer<S> block (2, blockSize);
            juce::MidiBuffer midi;
            const int length = (int) sourceLeft.size();
            for (int done = 0; done < samples; done += blockSize)
            {
                const int n = juce::jmin (blockSize, samples - done);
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
            play (threeSeconds + blockSize);
            return deliverUntil ([&] { return valueOf (*p, control) < 0.5f; });
        }
    };

    std::vector<double> programme (const char* kind, double levelDb, int channel)
    {
        const int length = 5 * (int) rate;
        if (std::string (kind) == "pink")
            return pinkNoise (length, gainFromDb (levelDb), 21 + channel);
        return sineWave (length, channel == 0 ? 1000.0 : 1250.0, rate, gainFromDb (levelDb));
    }
}

//==================================================================================================
TEST (LevelToolResults, CompensateGainThenLoudnessMatchThroughTheWholeChain)
{
    // The chain as it starts (transformer, hysteresis, clipper, filters and drift on), with the
    // tube stage on as well: the output's loudness differs from the input's.
    struct Case { const char* kind; double levelDb; };
    const Case cases[] = { { "pink", -32.0 }, { "pink", -9.0 }, { "sine", -40.0 }, { "sine", -6.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.kind) + " at " + std::to_string (c.levelDb) + " dBFS");
        Session<> s (programme (c.kind, c.levelDb, 0), programme (c.kind, c.levelDb, 1),
                     [] (MeridaneProcessor& p) { set (p, "tubeBypass", 0.0f); });

        set (*s.p, "compensateGain", 1.0f);
        ASSERT_TRUE (s.measure ("compensateGain"));

        // The trimmed input, read over the measured span, sits at -18 dBFS.
        const double trim = valueOf (*s.p, "inputTrim");
        const int measured = s.played();
        const double louder = juce::jmax (sinePeakDbOfRms (s.in[0], 0, measured), sinePeakDbOfRms (s.in[1], 0, measured));
        EXPECT_NEAR (louder + trim, -18.0, 0.1);

        // The loudness match follows by itself and brings the output to the input's loudness.
        ASSERT_GT (valueOf (*s.p, "loudnessMatch"), 0.5f);
        const float outputTrimBefore = valueOf (*s.p, "outputTrim");
        ASSERT_TRUE (s.measure ("loudnessMatch"));
        EXPECT_NE (valueOf (*s.p, "outputTrim"), outputTrimBefore);
        // The trim moves in steps of 0.1 dB.
        EXPECT_NEAR (valueOf (*s.p, "outputTrim") - outputTrimBefore, s.p->loudnessMatchResultDb.load(), 0.05 + 1.0e-4);

        // Once the new trim has come through the chain's latency:
        s.play ((int) rate / 4);
        const int from = s.played();
        s.play ((int) rate);
        const double loudnessIn = kWeightedLoudness (s.in, from, s.played());
        const double loudnessOut = kWeightedLoudness (s.out, from, s.played());
        EXPECT_NEAR (loudnessOut, loudnessIn, 0.2);
    }
}
