// The level tools alone, on the audio thread's side: the weighting both measurements share, the
// compensate-gain reading of sines and pink noise against the reference level, the loudness
// correction between input and output, and the measurement states: when a run starts, ends and may
// start again.

#include "dsp/LevelTools.h"
#include "tests/LevelTestSignals.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;
using namespace leveltest;

namespace
{
    std::vector<double> sineWave (int length, double frequency, double rate, double peak)
    {
        return sines<double> (length, rate, { frequency }, { peak }).channels[0];
    }
}

TEST (LevelTools, BothSidesWeighTheSignalAlike)
{
    constexpr double rate = 48000.0;
    LevelTools tools;
    tools.prepare (rate);

    auto weighed = [&] (FilterPair& shelf, FilterPair& highPass, double frequency)
    {
        const int length = (int) rate * 2;
        const auto x = sines<double> (length, rate, { frequency }, { 0.5 });
        std::vector<double> y ((size_t) length);
        for (int i = 0; i < length; ++i)
            y[(size_t) i] = highPass[0].processSample (shelf[0].processSample (x.channels[0][(size_t) i]));
        shelf[0].reset();
        highPass[0].reset();
        const int count = (int) std::lround ((int) frequency * rate / frequency);
        return db (amplitudeAt (y, frequency, rate, length - count, count) / 0.5);
    };

    struct Point { double frequency, gainDb, tolerance; };
    const Point points[] = { { 60.0, -6.02, 0.05 }, { 1000.0, 1.0, 1.5 }, { 12000.0, 4.0, 0.2 } };
    for (const auto& p : points)
    {
        const double in = weighed (tools.loudnessShelfIn, tools.loudnessHighPassIn, p.frequency);
        const double out = weighed (tools.loudnessShelfOut, tools.loudnessHighPassOut, p.frequency);
        EXPECT_NEAR (in, p.gainDb, p.tolerance) << p.frequency;
        EXPECT_DOUBLE_EQ (in, out) << p.frequency;
    }
}

namespace
{
    // Runs the tools as the frame does, block by block: the controls, the input, a chain that is a
    // plain gain, the output. Stops after the block in which a result appears, or at the end.
    template <typename S>
    struct Run
    {
        std::optional<float> trim, correction;
        int blocks = 0;       // blocks processed
        int samples = 0;      // samples processed
    };

    template <typename S>
    Run<S> runTools (LevelTools& tools, const ChainSettings& settings, const std::vector<double>& left,
                     const std::vector<double>& right, double chainGain, int blockSize,
                     const std::function<void (int, ChainSettings&)>& beforeBlock = {})
    {
        Run<S> run;
        auto s = settings;
        Block<S> in (2, blockSize), out (2, blockSize);
        const int length = (int) left.size();
        for (int position = 0; position < length && ! run.trim && ! run.correction; position += blockSize)
        {
            const int n = juce::jmin (blockSize, length - position);
            for (int i = 0; i < n; ++i)
            {
                in.at (0, i) = (S) left[(size_t) (position + i)];
                in.at (1, i) = (S) right[(size_t) (position + i)];
                out.at (0, i) = (S) (in.at (0, i) * chainGain);
                out.at (1, i) = (S) (in.at (1, i) * chainGain);
            }
            if (beforeBlock)
                beforeBlock (run.blocks, s);

            tools.updateStates (s);
            run.trim = tools.measureInput (in.data(), 2, n, s);
            run.correction = tools.measureOutput (out.data(), 2, n);
            run.blocks += 1;
            run.samples = position + n;
        }
        return run;
    }

    ChainSettings compensating (int refLevel = 1)
    {
        ChainSettings s;
        s.compensateGain = true;
        s.refLevel = refLevel;
        return s;
    }

    ChainSettings matching()
    {
        ChainSettings s;
        s.loudnessMatch = true;
        return s;
    }
}

TEST (LevelTools, CompensateGainBringsSinesAndPinkNoiseToTheReferenceLevel)
{
    constexpr double rate = 48000.0;
    const int length = 4 * (int) rate;

    // Pink noise is the same in both channels ("mono"), or independent in each ("stereo"); the
    // host's blocks are long or short.
    struct Case { const char* signal; double levelDb; int refLevel; double rightOffsetDb; int blockSize; };
    const Case cases[] = {
        { "sine", -40.0, 1, 0.0, 512 }, { "sine", -18.0, 1, 0.0, 64 }, { "sine", -6.0, 0, 0.0, 4096 },
        { "sine", 0.0, 1, -10.0, 512 },
        { "mono", -50.0, 1, 0.0, 512 }, { "mono", -30.0, 0, 0.0, 32 }, { "mono", -15.0, 1, 0.0, 512 },
        { "mono", -24.0, 1, +6.0, 512 },
        { "stereo", -36.0, 1, 0.0, 32 }, { "stereo", -20.0, 1, 0.0, 512 }, { "stereo", -12.0, 0, 0.0, 4096 },
        { "stereo", -30.0, 1, -3.0, 128 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.signal) + " at " + std::to_string (c.levelDb) + " dB, right "
                      + std::to_string (c.rightOffsetDb) + " dB, reference " + std::to_string (c.refLevel)
                      + ", blocks of " + std::to_string (c.blockSize));
        const std::string kind (c.signal);
        // The level a sine's peak has, or the RMS of the noise.
        const auto left = kind == "sine" ? sineWave (length, 997.0, rate, gainFromDb (c.levelDb))
                                         : pinkNoise (length, gainFromDb (c.levelDb), 11);
        const auto right = kind == "sine"   ? sineWave (length, 1499.0, rate, gainFromDb (c.levelDb + c.rightOffsetDb))
                           : kind == "mono" ? scaled (left, gainFromDb (c.rightOffsetDb))
                                            : pinkNoise (length, gainFromDb (c.levelDb + c.rightOffsetDb), 12);

        LevelTools tools;
        tools.prepare (rate);
        const auto run = runTools<float> (tools, compensating (c.refLevel), left, right, 1.0, c.blockSize);
        ASSERT_TRUE (run.trim.has_value());
        EXPECT_EQ (tools.compensateGainState, LevelTools::finished);

        // Three seconds exactly, whatever the blocks. The reading is the louder channel's level
        // chunk by chunk; where one channel is the louder throughout, or both carry the same
        // signal, that is the louder channel's level.
        const int measured = 3 * (int) rate;
        const double target = c.refLevel == 0 ? -20.0 : -18.0;
        EXPECT_NEAR (chunkedLouderLevelDb (left, right, measured) + *run.trim, target, 0.001);

        const double louder = juce::jmax (sinePeakDbOfRms (left, 0, measured), sinePeakDbOfRms (right, 0, measured));
        if (kind != "stereo")
            EXPECT_NEAR (louder + *run.trim, target, 0.1);
        else
        {
            // Independent noise: in each chunk the louder of two noisy readings counts, a little
            // above the louder channel's level.
            EXPECT_LT (louder + *run.trim, target);
            EXPECT_GT (louder + *run.trim, target - 1.0);
        }
    }
}

TEST (LevelTools, CompensateGainFigures)
{
    constexpr double rate = 48000.0;
    const int length = 4 * (int) rate;

    // A sine of 0.125 peak reads -18.06 dBFS.
    for (const auto& [refLevel, expected] : { std::pair { 1, 0.0618 }, std::pair { 0, -1.9382 } })
    {
        LevelTools tools;
        tools.prepare (rate);
        const auto x = sineWave (length, 1000.0, rate, 0.125);
        const auto run = runTools<double> (tools, compensating (refLevel), x, x, 1.0, 480);
        ASSERT_TRUE (run.trim.has_value());
        EXPECT_NEAR (*run.trim, expected, 0.001) << refLevel;
    }

    // Silence reads -100 dB: the correction is 82 or 80 dB, which the input trim's range limits.
    for (const auto& [refLevel, expected] : { std::pair { 1, 82.0f }, std::pair { 0, 80.0f } })
    {
        LevelTools tools;
        tools.prepare (rate);
        const std::vector<double> silence ((size_t) length, 0.0);
        const auto run = runTools<float> (tools, compensating (refLevel), silence, silence, 1.0, 512);
        ASSERT_TRUE (run.trim.has_value());
        EXPECT_FLOAT_EQ (*run.trim, expected);
    }
}

// The chunks are counted in samples from the start of the measurement, not in host blocks: the
// same input gives the same trim, bit for bit, whatever the blocks.
TEST (LevelTools, CompensateGainReadsTheSameWhateverTheHostBlocks)
{
    constexpr double rate = 44100.0;
    const int length = 4 * (int) rate;
    const auto left = pinkNoise (length, 0.05, 21), right = pinkNoise (length, 0.08, 22);

    std::optional<float> reference;
    for (const int block : { 512, 1, 37, 4096, -1 })
    {
        LevelTools tools;
        tools.prepare (rate);
        juce::Random random (9);
        std::optional<float> trim;
        Block<float> in (2, 4096);
        for (int position = 0; position < length && ! trim;)
        {
            const int n = juce::jmin (length - position, block > 0 ? block : 1 + random.nextInt (4096));
            for (int i = 0; i < n; ++i)
            {
                in.at (0, i) = (float) left[(size_t) (position + i)];
                in.at (1, i) = (float) right[(size_t) (position + i)];
            }
            tools.updateStates (compensating());
            trim = tools.measureInput (in.data(), 2, n, compensating());
            position += n;
        }
        ASSERT_TRUE (trim.has_value()) << block;
        if (! reference)
            reference = trim;
        EXPECT_EQ (*trim, *reference) << "blocks of " << block;
    }
}

// Material that moves between the channels reads at the level of the channel that carries it: a
// tone panned hard left and right in turn every quarter second (not a whole number of chunks)
// reads as the tone on both channels. Averaging each channel over the run first, it read 3 dB low.
TEST (LevelTools, CompensateGainReadsAToneMovingBetweenTheChannelsAtItsLevel)
{
    constexpr double rate = 48000.0;
    const int length = 4 * (int) rate;
    const auto x = sineWave (length, 440.0, rate, gainFromDb (-27.0));
    std::vector<double> left (x), right (x);
    for (int i = 0; i < length; ++i)
        ((i / ((int) rate / 4)) % 2 == 0 ? right : left)[(size_t) i] = 0.0;

    using Pair = std::pair<const std::vector<double>*, const std::vector<double>*>;
    for (const auto& [l, r] : { Pair { &x, &x }, Pair { &left, &right } })
    {
        LevelTools tools;
        tools.prepare (rate);
        const auto run = runTools<float> (tools, compensating(), *l, *r, 1.0, 512);
        ASSERT_TRUE (run.trim.has_value());
        EXPECT_NEAR (*run.trim, 9.0, 0.1);
    }
}

// A shorter last chunk counts by its length, not as a whole chunk: at 44.1 kHz the measurement's
// 132,300 samples end in a chunk of 204.
TEST (LevelTools, CompensateGainWeighsTheLastChunkByItsLength)
{
    constexpr double rate = 44100.0;
    const int measured = 132300;
    std::vector<double> x ((size_t) measured + 1000, 0.0);
    for (int i = measured - 204; i < measured; ++i)
        x[(size_t) i] = 0.5;

    LevelTools tools;
    tools.prepare (rate);
    const auto run = runTools<double> (tools, compensating(), x, x, 1.0, 512);
    ASSERT_TRUE (run.trim.has_value());
    const double expectedDb = dbFromGain (std::sqrt (0.25 * 204.0 / measured) * std::sqrt (2.0));
    EXPECT_NEAR (*run.trim, -18.0 - expectedDb, 1.0e-4);
}

TEST (LevelTools, AMeasurementLastsThreeSecondsOfHostTime)
{
    // At 44.1 kHz a run takes 132,300 samples: in 512-sample blocks it ends in the 259th.
    const auto x = sineWave (200000, 440.0, 44100.0, 0.1);
    for (const auto& settings : { compensating(), matching() })
    {
        LevelTools tools;
        tools.prepare (44100.0);
        const auto run = runTools<float> (tools, settings, x, x, 0.5, 512);
        EXPECT_TRUE (run.trim.has_value() || run.correction.has_value());
        EXPECT_EQ (run.blocks, 259);
    }

    // Blocks of any length: the run ends in the block in which three seconds have passed.
    LevelTools tools;
    tools.prepare (48000.0);
    juce::Random random (5);
    ChainSettings s = compensating();
    Block<float> b (2, 4096);
    int samples = 0;
    std::optional<float> trim;
    while (! trim)
    {
        const int n = 1 + random.nextInt (4096);
        tools.updateStates (s);
        trim = tools.measureInput (b.data(), 2, n, s);
        samples += n;
    }
    EXPECT_GE (samples, 144000);
    EXPECT_LT (samples - 144000, 4096);
}

TEST (LevelTools, RunsStartStopAndWaitAsTheControlsSay)
{
    constexpr double rate = 48000.0;
    const auto x = sineWave (10 * (int) rate, 440.0, rate, 0.2);
    LevelTools tools;
    tools.prepare (rate);

    // Switched off one second in, the run goes on and ends on time.
    auto run = runTools<float> (tools, compensating(), x, x, 1.0, 512,
                                [] (int block, ChainSettings& s) { s.compensateGain = block < 94; });
    ASSERT_TRUE (run.trim.has_value());
    EXPECT_EQ (run.blocks, 282);

    // Control off: the finished tool returns to idle.
    ChainSettings off;
    tools.updateStates (off);
    EXPECT_EQ (tools.compensateGainState, LevelTools::idle);

    // A control left on after a run does not start the next; it must be switched off first.
    run = runTools<float> (tools, compensating(), x, x, 1.0, 512);
    ASSERT_TRUE (run.trim.has_value());
    run = runTools<float> (tools, compensating(), x, x, 1.0, 512);
    EXPECT_FALSE (run.trim.has_value());
    EXPECT_EQ (tools.compensateGainState, LevelTools::finished);

    // Likewise the loudness match, which also keeps the last result until the next run starts.
    run = runTools<float> (tools, matching(), x, x, 0.5, 512,
                           [] (int block, ChainSettings& s) { s.loudnessMatch = block < 10; });
    ASSERT_TRUE (run.correction.has_value());
    EXPECT_EQ (run.blocks, 282);
    EXPECT_NEAR (tools.loudnessMatchResultDb, 6.0206f, 0.001f);
    run = runTools<float> (tools, matching(), x, x, 0.5, 512);
    EXPECT_FALSE (run.correction.has_value());
    tools.updateStates (off);
    EXPECT_EQ (tools.loudnessMatchState, LevelTools::idle);
    tools.updateStates (matching());
    EXPECT_EQ (tools.loudnessMatchState, LevelTools::measuring);
    EXPECT_EQ (tools.loudnessMatchResultDb, 0.0f);

    // Preparation returns both to idle.
    tools.updateStates (compensating());
    tools.prepare (rate);
    EXPECT_EQ (tools.compensateGainState, LevelTools::idle);
    EXPECT_EQ (tools.loudnessMatchState, LevelTools::idle);
}

TEST (LevelTools, LoudnessCorrectionIsTheWeightedDifferenceWithinTwentyFourDecibels)
{
    constexpr double rate = 48000.0;
    const int length = 4 * (int) rate;
    const auto pink = pinkNoise (length, 0.1, 3);
    const auto other = pinkNoise (length, 0.05, 4);

    struct Case { double chainGain; float expected; };
    const Case cases[] = {
        { 0.5, 6.0206f },      // a quarter of the energy: +6.02 dB
        { 2.0, -6.0206f },
        { 1.0, 0.0f },
        { 1.0e-3, 24.0f },     // 60 dB quieter: the range ends at +24 dB
        { 1.0e3, -24.0f },
    };
    for (const auto& c : cases)
    {
        LevelTools tools;
        tools.prepare (rate);
        const auto run = runTools<float> (tools, matching(), pink, other, c.chainGain, 512);
        ASSERT_TRUE (run.correction.has_value()) << c.chainGain;
        EXPECT_NEAR (*run.correction, c.expected, 0.001f) << c.chainGain;
        EXPECT_EQ (tools.loudnessMatchResultDb, *run.correction);
        EXPECT_EQ (tools.loudnessMatchState, LevelTools::finished);
    }

    // Silence on either side ends the run without a result.
    const std::vector<double> silence ((size_t) length, 0.0);
    for (const auto& [signal, gain] : { std::pair { &silence, 1.0 }, std::pair { &pink, 0.0 } })
    {
        LevelTools tools;
        tools.prepare (rate);
        const auto run = runTools<float> (tools, matching(), *signal, *signal, gain, 512);
        EXPECT_FALSE (run.correction.has_value());
        EXPECT_EQ (run.samples, length);
        EXPECT_EQ (tools.loudnessMatchState, LevelTools::finished);
        EXPECT_EQ (tools.loudnessMatchResultDb, 0.0f);
    }
}

TEST (LevelTools, BothSampleTypesMeasureAlike)
{
    constexpr double rate = 48000.0;
    const int length = 4 * (int) rate;
    // Values a float holds exactly, so both runs see the same signal.
    auto pink = pinkNoise (length, 0.2, 9);
    for (auto& v : pink)
        v = (float) v;

    LevelTools a, b;
    a.prepare (rate);
    b.prepare (rate);
    ChainSettings s = compensating();
    s.loudnessMatch = true;
    const auto single = runTools<float> (a, s, pink, pink, 0.5, 512);
    const auto doubled = runTools<double> (b, s, pink, pink, 0.5, 512);
    ASSERT_TRUE (single.trim && doubled.trim);
    EXPECT_NEAR (*single.trim, *doubled.trim, 1.0e-5f);
    EXPECT_EQ (a.loudnessInputEnergy, b.loudnessInputEnergy);
    EXPECT_EQ (a.loudnessOutputEnergy, b.loudnessOutputEnergy);
}
