// The transformer stage alone: every path takes the same delay, pattern B saturates harder than
// pattern A on the embedded curves, and the stage stays active until its mix has faded out.

#include "dsp/TransformerStage.h"
#include "tests/CurveTestSupport.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
    constexpr double transformerRate = 96000.0;

    float identityTransformer (NeuralModelBank*, int, const float* batch) { return batch[0]; }

    template <typename S>
    void runTransformer (TransformerStage& stage, Block<S>& signal, const ChainSettings& settings, ModelEngines& models,
              const EngineChoice& engines, const Compensation& compensation, bool settle = true)
    {
        if (settle)
            stage.prepare (transformerRate, settings, std::is_same_v<S, double>);
        for (int start = 0; start < signal.size(); start += 256)
        {
            S* channels[2] = { signal.data()[0] + start, signal.data()[1] + start };
            stage.process (channels, std::min (256, signal.size() - start), 2, settings, models, engines, compensation.view());
        }
    }
}

TEST (TransformerStage, EveryPathTakesTheCompensationDelay)
{
    for (int factor : { 1, 2 })
    {
        const Compensation compensation (factor);
        const int delay = compensation.tapCount / 2;
        SCOPED_TRACE (testing::Message() << "factor " << factor);

        auto models = std::make_unique<ModelEngines>();
        models->transformerACurveTable = curvetest::sampledTable (2, 2048, [] (double x, double) { return x; });
        models->bankTable.processTransformerALstm32 = identityTransformer;
        static int dummy = 0;
        models->bankInstance = reinterpret_cast<NeuralModelBank*> (&dummy);

        const auto input = sines<float> (8192, transformerRate, { 700.0, 2500.0 }, { 0.3, 0.2 });

        struct Path { const char* name; StageEngine engine; bool on; };
        const Path paths[] = { { "curve", StageEngine::curve, true }, { "network", StageEngine::lstm32, true },
                               { "stage off", StageEngine::lstm32, false } };

        for (const auto& path : paths)
        {
            SCOPED_TRACE (path.name);
            auto s = settingsWith ([] (ChainSettings& x) { x.transTolerance = 100.0f; x.useBank = true; });
            s.transformerStageOn = path.on;
            EngineChoice engines;
            engines.transformer = path.engine;

            TransformerStage stage;
            auto output = input;
            runTransformer (stage, output, s, *models, engines, compensation);

            for (int c = 0; c < 2; ++c)
                for (int i = 2048; i < output.size(); ++i)
                    ASSERT_NEAR (output.at (c, i), input.channels[(size_t) c][(size_t) (i - delay)], 2.0e-3) << c << " " << i;
        }
    }
}

TEST (TransformerStage, PatternBSaturatesHarderThanPatternA)
{
    // A loud low sine at full tolerance through the embedded curve tables.
    auto models = loadedEngines();
    const Compensation compensation (1);
    EngineChoice engines;
    engines.transformer = StageEngine::curve;

    auto harmonics = [&] (bool patternB)
    {
        auto s = settingsWith ([] (ChainSettings& x) { x.transTolerance = 100.0f; });
        s.transPattern = patternB;
        auto signal = sines<double> (96000, transformerRate, { 60.0, 60.0 }, { 0.7, 0.7 });
        TransformerStage stage;
        runTransformer (stage, signal, s, *models, engines, compensation);
        const auto& y = signal.channels[0];
        double sum = 0.0;
        for (int k = 2; k <= 7; ++k)
            sum += std::pow (amplitudeAt (y, 60.0 * k, transformerRate, 48000, 48000), 2.0);
        return std::sqrt (sum) / amplitudeAt (y, 60.0, transformerRate, 48000, 48000);
    };

    const double a = harmonics (false), b = harmonics (true);
    EXPECT_GT (a, 1.0e-3) << "pattern A must shape a loud low sine";
    EXPECT_GT (b, a) << "A: " << db (a) << " dB, B: " << db (b) << " dB";
}

TEST (TransformerStage, StaysActiveUntilItsMixHasFadedOut)
{
    // The hysteresis stage after it runs only while it does: switched off, the stage goes on for
    // the 5 ms its mix takes to fade, then stops.
    auto models = std::make_unique<ModelEngines>();
    const Compensation compensation (1);
    EngineChoice engines;
    engines.transformer = StageEngine::curve;

    TransformerStage stage;
    auto s = settingsWith();
    stage.prepare (transformerRate, s, false);

    s.transformerStageOn = false;
    Block<float> block (2, 64);
    int activeBlocks = 0;
    for (int k = 0; k < 20; ++k)
        activeBlocks += stage.process (block.data(), 64, 2, s, *models, engines, compensation.view()) ? 1 : 0;

    // 5 ms at 96 kHz is 480 samples: the blocks that start before the mix reaches 0.
    EXPECT_EQ (activeBlocks, 8);
}
