// The tube stage alone: every path takes the same delay, the embedded curves saturate more with
// drive, and the analog expansion adds its even-order term on the channel the domain says.

#include "dsp/TubeStage.h"
#include "tests/CurveTestSupport.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
    constexpr double tubeRate = 96000.0;

    // A network that gives back its normalised input: the stage at full mix is then a wire.
    float identityTube (NeuralModelBank*, int, const float* batch) { return batch[0]; }

    std::unique_ptr<ModelEngines> wireEngines()
    {
        auto m = std::make_unique<ModelEngines>();
        m->tubeCurveTable = curvetest::sampledTable (2, 2048, [] (double x, double) { return x; });
        m->bankTable.processTubeLstm32 = identityTube;
        static int dummy = 0;
        m->bankInstance = reinterpret_cast<NeuralModelBank*> (&dummy);
        return m;
    }

    // Runs the stage over the whole signal in blocks of 256, settled at the settings first.
    template <typename S>
    void runTubeStage (TubeStage& stage, Block<S>& signal, const ChainSettings& settings, ModelEngines& models,
              const EngineChoice& engines, const Compensation& compensation)
    {
        stage.prepare (tubeRate, settings, std::is_same_v<S, double>);
        for (int start = 0; start < signal.size(); start += 256)
        {
            S* channels[2] = { signal.data()[0] + start, signal.data()[1] + start };
            stage.process (channels, std::min (256, signal.size() - start), 2, settings, models, engines, compensation.view());
        }
    }
}

TEST (TubeStage, EveryPathTakesTheCompensationDelay)
{
    // The curve path runs anti-aliased and through the compensation FIR, the network path and the
    // switched-off stage through a delay register: on a wire all three must give the same signal,
    // N/2 samples late, so that switching modes or the stage never moves the sound in time.
    for (int factor : { 1, 2 })
    {
        const Compensation compensation (factor);
        const int delay = compensation.tapCount / 2;
        SCOPED_TRACE (testing::Message() << "factor " << factor << ", delay " << delay);

        auto settings = settingsWith ([] (ChainSettings& s) { s.tubeDrive = 100.0f; s.analogExpansion = 0.0f; s.useBank = true; });
        auto models = wireEngines();
        const auto input = sines<float> (8192, tubeRate, { 1000.0, 3000.0 }, { 0.3, 0.2 });

        struct Path { const char* name; StageEngine engine; bool on; };
        const Path paths[] = { { "curve", StageEngine::curve, true }, { "network", StageEngine::lstm32, true },
                               { "stage off", StageEngine::lstm32, false } };

        for (const auto& path : paths)
        {
            SCOPED_TRACE (path.name);
            auto s = settings;
            s.tubeStageOn = path.on;
            EngineChoice engines;
            engines.tube = path.engine;

            TubeStage stage;
            auto output = input;
            runTubeStage (stage, output, s, *models, engines, compensation);

            for (int c = 0; c < 2; ++c)
                for (int i = 2048; i < output.size(); ++i)
                    ASSERT_NEAR (output.at (c, i), input.channels[(size_t) c][(size_t) (i - delay)], 2.0e-3) << c << " " << i;
        }
    }
}

TEST (TubeStage, EmbeddedCurvesSaturateMoreWithDrive)
{
    // Standard mode on the embedded tube table: a loud sine gains harmonics as the drive rises,
    // while a quiet one stays close to the input level (the table is made up to unit gain at
    // -18 dBFS at every drive).
    auto models = loadedEngines();
    const Compensation compensation (1);
    EngineChoice engines;
    engines.tube = StageEngine::curve;

    auto distortion = [&] (float drive, double level, double* gain)
    {
        auto s = settingsWith ([] (ChainSettings& x) { x.analogExpansion = 0.0f; });
        s.tubeDrive = drive;
        auto signal = sines<double> (96000, tubeRate, { 375.0, 375.0 }, { level, level });
        TubeStage stage;
        runTubeStage (stage, signal, s, *models, engines, compensation);
        const auto& y = signal.channels[0];
        const double fundamental = amplitudeAt (y, 375.0, tubeRate, 48000, 48000);
        double harmonics = 0.0;
        for (int k = 2; k <= 6; ++k)
            harmonics += std::pow (amplitudeAt (y, 375.0 * k, tubeRate, 48000, 48000), 2.0);
        *gain = fundamental / level;
        return std::sqrt (harmonics) / fundamental;
    };

    double gainLow = 0.0, gainHigh = 0.0, quietGainLow = 0.0, quietGainHigh = 0.0;
    const double low = distortion (10.0f, 0.5, &gainLow);
    const double high = distortion (90.0f, 0.5, &gainHigh);
    distortion (10.0f, 0.125, &quietGainLow);
    distortion (90.0f, 0.125, &quietGainHigh);

    EXPECT_GT (db (high / low), 10.0) << "harmonics at drive 10: " << db (low) << " dB, at 90: " << db (high) << " dB";
    EXPECT_NEAR (db (quietGainLow), 0.0, 1.5);
    EXPECT_NEAR (db (quietGainHigh), 0.0, 1.5);
}

TEST (TubeStage, ExpansionAddsItsEvenTermOnTheChannelOfItsDomain)
{
    // On a wire, at 1x, the expansion's square term shows as the second harmonic of a sine. In
    // left/right it sits on the left channel only; in mid/side on the side signal, so a centred
    // source gets none, and a source in opposite phase gets it on both sides with opposite signs.
    auto models = wireEngines();
    const Compensation none (0);
    EngineChoice engines;
    engines.tube = StageEngine::curve;

    struct Case { const char* name; bool midSide; double left, right; bool expectLeft, expectRight; };
    const Case cases[] = {
        { "left/right", false, 0.5, 0.5, true, false },
        { "mid/side, centred", true, 0.5, 0.5, false, false },
        { "mid/side, opposite phase", true, 0.5, -0.5, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = settingsWith ([] (ChainSettings& x) { x.tubeDrive = 100.0f; x.analogExpansion = 100.0f; });
        s.analogExpansionMS = c.midSide;
        auto signal = sines<float> (9600, 48000.0, { 1000.0, 1000.0 }, { c.left, c.right });
        TubeStage stage;
        runTubeStage (stage, signal, s, *models, engines, none);

        const double left = amplitudeAt (signal.channels[0], 2000.0, 48000.0, 4800, 4800);
        const double right = amplitudeAt (signal.channels[1], 2000.0, 48000.0, 4800, 4800);
        EXPECT_EQ (left > 1.0e-4, c.expectLeft) << left;
        EXPECT_EQ (right > 1.0e-4, c.expectRight) << right;
        if (c.expectLeft && c.expectRight)
        {
            // Opposite signs: the even term cancels in the sum of the two channels.
            std::vector<float> sum ((size_t) signal.size());
            for (int i = 0; i < signal.size(); ++i)
                sum[(size_t) i] = signal.at (0, i) + signal.at (1, i);
            EXPECT_LT (amplitudeAt (sum, 2000.0, 48000.0, 4800, 4800), 1.0e-6);
        }
    }
}

TEST (TubeStage, ADomainSwitchStartsTheNetworksAgainFromRest)
{
    // At 1x the stage keeps no linear history, so what it gives after a switch between
    // left/right and mid/side depends only on its networks. Two programmes that differ only
    // before the switch must give the same output from the switch on: the networks forget what
    // they heard in the other domain.
    auto models = loadedEngines (true);
    models->prepare (256, false, 1.0f, 0.5f);
    const Compensation none (0);
    constexpr int block = 256, at = 8 * block, length = 16 * block;

    struct Engine { const char* name; StageEngine engine; int variant; int from; };
    const Engine engines[] = {
        { "LSTM 32", StageEngine::lstm32, 0, at }, { "LSTM 64", StageEngine::lstm64, 0, at },
        { "LSTM 96", StageEngine::lstm96, 0, at },
        // A FiLM set takes its domain for a whole block, from the expansion where the block starts.
        { "FiLM 8 x 10", StageEngine::film, 8, at + block }, { "FiLM 16 x 10", StageEngine::film, 16, at + block },
    };

    for (const auto& e : engines)
        for (bool intoMidSide : { true, false })
        {
            SCOPED_TRACE (testing::Message() << e.name << (intoMidSide ? ", into mid/side" : ", out of mid/side"));
            EngineChoice choice;
            choice.tube = e.engine;
            choice.filmVariant = e.variant;

            auto run = [&] (double leftLevel, double rightLevel)
            {
                auto s = settingsWith ([] (ChainSettings& x) { x.tubeDrive = 100.0f; });
                s.analogExpansion = intoMidSide ? 0.0f : 60.0f;
                auto signal = sines<float> (length, 96000.0, { 440.0, 660.0 }, { leftLevel, rightLevel });
                const auto after = sines<float> (length, 96000.0, { 550.0, 330.0 }, { 0.5, 0.3 });
                for (int c = 0; c < 2; ++c)
                    std::copy (after.channels[(size_t) c].begin() + at, after.channels[(size_t) c].end(),
                               signal.channels[(size_t) c].begin() + at);

                models->restartFromRest (false);
                TubeStage stage;
                stage.prepare (96000.0, s, false);
                for (int start = 0; start < length; start += block)
                {
                    if (start == at)
                        s.analogExpansion = intoMidSide ? 60.0f : 0.0f;
                    float* channels[2] = { signal.data()[0] + start, signal.data()[1] + start };
                    stage.process (channels, block, 2, s, *models, choice, none.view());
                }
                return signal;
            };

            // Out of mid/side, the switch comes when the expansion's 5 ms ramp (480 samples) ends.
            const int from = e.from + (intoMidSide ? 0 : 2 * block);
            const auto a = run (0.6, 0.1), b = run (0.2, 0.7);
            double before = 0.0, after = 0.0;
            for (int c = 0; c < 2; ++c)
            {
                for (int i = at - block; i < at; ++i)
                    before = std::max (before, (double) std::abs (a.channels[(size_t) c][(size_t) i] - b.channels[(size_t) c][(size_t) i]));
                for (int i = from; i < length; ++i)
                    after = std::max (after, (double) std::abs (a.channels[(size_t) c][(size_t) i] - b.channels[(size_t) c][(size_t) i]));
            }
            EXPECT_GT (before, 0.01);
            EXPECT_EQ (after, 0.0);
        }
}
