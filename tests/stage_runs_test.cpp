// The tube, transformer and clipper stages walk their blocks in runs. Whatever the host's block
// sizes, the output must be bit for bit what one-sample blocks give (where every run is a single
// sample, in the order of the one-sample forms), with the state carried across blocks, through
// the tube stage's switches between left/right and mid/side, and after a reset.

#include "dsp/ClipperStage.h"
#include "dsp/TransformerStage.h"
#include "dsp/TubeStage.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace stagetest;

namespace
{
    constexpr double runRate = 96000.0;
    constexpr int segmentLength = 1500;

    // Host block sizes: single samples, odd sizes, one either side of a run, long blocks.
    const std::vector<int> blockPatterns[] = { { 1 }, { 5, 63, 64, 65, 1, 300, 37 }, { 128 }, { segmentLength } };

    // Four segments with their own settings, so that changes land inside the runs: the second
    // takes the expansion (and the drive) down, so the tube stage leaves mid/side mid-segment,
    // the third brings them back, the fourth starts after a reset.
    struct Segment { float expansion, drive, tolerance, clipDrive; bool resetFirst; };
    const Segment segments[] = { { 40.0f, 65.0f, 80.0f, 6.0f, false }, { 0.0f, 20.0f, 30.0f, 12.0f, false },
                                 { 50.0f, 90.0f, 100.0f, 3.0f, false }, { 30.0f, 50.0f, 60.0f, 9.0f, true } };

    ChainSettings settingsOf (const Segment& segment, bool midSide)
    {
        auto s = settingsWith();
        s.analogExpansion = segment.expansion;
        s.analogExpansionMS = midSide;
        s.tubeDrive = segment.drive;
        s.transTolerance = segment.tolerance;
        s.analogClipTone = segment.clipDrive;
        s.analogClipCeil = 70.0f;
        s.analogClipChar = 6.0f;
        s.clipSymmetry = 40.0f;
        s.hpfBypass = false;
        return s;
    }

    // Two sines and noise per channel, different on each side, swelling to beyond full scale.
    template <typename S>
    Block<S> stageProgramme()
    {
        const int length = segmentLength * (int) std::size (segments);
        auto b = sines<S> (length, runRate, { 110.0, 190.0 }, { 0.4, 0.3 });
        unsigned state = 12345u;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                state = state * 1664525u + 1013904223u;
                const double noise = ((double) (state >> 8) / 16777216.0 - 0.5) * 0.05;
                const double swell = 1.0 + 1.5 * std::sin (stagetest::pi * i / length);
                b.at (c, i) = (S) ((double) b.at (c, i) * swell + noise + 0.2 * std::sin (0.37 * i + c));
            }
        return b;
    }

    // The signal through one stage in host blocks of the pattern's sizes, segment by segment.
    // process (channels, count, settings) runs one block; reset () resets the stage.
    template <typename S>
    Block<S> renderInHostBlocks (const std::vector<int>& pattern, bool midSide,
                                 const std::function<void (S* const*, int, const ChainSettings&)>& process,
                                 const std::function<void()>& reset)
    {
        auto signal = stageProgramme<S>();
        int k = 0;
        for (int segment = 0; segment < (int) std::size (segments); ++segment)
        {
            if (segments[segment].resetFirst)
                reset();
            const auto s = settingsOf (segments[segment], midSide);
            const int end = (segment + 1) * segmentLength;
            for (int start = segment * segmentLength; start < end; ++k)
            {
                const int count = std::min (pattern[(size_t) k % pattern.size()], end - start);
                S* channels[2] = { signal.data()[0] + start, signal.data()[1] + start };
                process (channels, count, s);
                start += count;
            }
        }
        return signal;
    }

    template <typename S>
    void expectSameBits (const Block<S>& actual, const Block<S>& expected)
    {
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (actual.channels[(size_t) c].data(), expected.channels[(size_t) c].data(),
                                    actual.channels[(size_t) c].size() * sizeof (S)), 0)
                << "channel " << c;
    }

    struct Engine { const char* name; StageEngine engine; };
    const Engine engineList[] = { { "curve", StageEngine::curve }, { "LSTM", StageEngine::lstm32 } };

    // Every block pattern against one-sample blocks, for each engine, factor and domain.
    template <typename S, typename MakeRenderer>
    void compareBlockPatterns (MakeRenderer&& makeRenderer)
    {
        for (int factor : { 0, 1, 2 })
            for (const auto& engine : engineList)
                for (bool midSide : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << engine.name << ", factor " << factor
                                                     << (midSide ? ", mid/side" : ", left/right"));
                    const auto reference = makeRenderer (factor, engine.engine, midSide, blockPatterns[0]);
                    for (const auto& pattern : blockPatterns)
                    {
                        SCOPED_TRACE (testing::Message() << "first block " << pattern.front());
                        expectSameBits<S> (makeRenderer (factor, engine.engine, midSide, pattern), reference);
                    }
                }
    }

    ModelEngines& engines()
    {
        static auto models = loadedEngines();
        return *models;
    }

    // Each render starts with the networks at rest.
    void restNetworks()
    {
        for (int c = 0; c < 2; ++c)
        {
            engines().tubeLstm32[c].reset();
            engines().transformerALstm32[c].reset();
            engines().transformerBLstm32[c].reset();
        }
    }
}

template <typename S>
static void tubeStageRunsAnyBlockSizes()
{
    compareBlockPatterns<S> ([] (int factor, StageEngine engine, bool midSide, const std::vector<int>& pattern)
    {
        const Compensation compensation (factor);
        EngineChoice choice;
        choice.tube = engine;
        TubeStage stage;
        stage.prepare (runRate, settingsOf (segments[0], midSide), std::is_same_v<S, double>);
        restNetworks();
        return renderInHostBlocks<S> (pattern, midSide,
                                      [&] (S* const* ch, int n, const ChainSettings& s)
                                      { stage.process (ch, n, 2, s, engines(), choice, compensation.view()); },
                                      [&] { stage.reset(); restNetworks(); });
    });
}

TEST (StageRuns, TubeStageGivesTheSameSamplesForAnyBlockSizes)
{
    tubeStageRunsAnyBlockSizes<float>();
    tubeStageRunsAnyBlockSizes<double>();
}

template <typename S>
static void transformerStageRunsAnyBlockSizes()
{
    compareBlockPatterns<S> ([] (int factor, StageEngine engine, bool patternB, const std::vector<int>& pattern)
    {
        const Compensation compensation (factor);
        EngineChoice choice;
        choice.transformer = engine;
        TransformerStage stage;
        auto first = settingsOf (segments[0], false);
        stage.prepare (runRate, first, std::is_same_v<S, double>);
        restNetworks();
        return renderInHostBlocks<S> (pattern, false,
                                      [&] (S* const* ch, int n, const ChainSettings& segment)
                                      {
                                          auto s = segment;
                                          s.transPattern = patternB;
                                          stage.process (ch, n, 2, s, engines(), choice, compensation.view());
                                      },
                                      [&] { stage.reset(); restNetworks(); });
    });
}

TEST (StageRuns, TransformerStageGivesTheSameSamplesForAnyBlockSizes)
{
    // The transformer has no domain; the flag picks its pattern instead.
    transformerStageRunsAnyBlockSizes<float>();
    transformerStageRunsAnyBlockSizes<double>();
}

TEST (StageRuns, ClipperStageGivesTheSameSamplesForAnyBlockSizes)
{
    struct Order { const char* name; bool bypass, afterHighPass, afterOutput; };
    const Order orders[] = { { "bypassed", true, false, false }, { "before the high-pass", false, false, false },
                             { "after the high-pass", false, true, false }, { "after the output trim", false, false, true } };

    for (int factor : { 0, 1, 2 })
        for (const auto& order : orders)
        {
            SCOPED_TRACE (testing::Message() << order.name << ", factor " << factor);
            const Compensation compensation (factor);

            auto renderWith = [&] (const std::vector<int>& pattern, std::vector<float>* peaks)
            {
                ClipperStage clipper;
                ResonantFilters filters;
                auto first = settingsOf (segments[0], false);
                clipper.prepare (runRate, first, 0.8f);
                filters.prepare (runRate / 2.0, runRate, 0, first);
                return renderInHostBlocks<double> (pattern, false,
                                                   [&] (double* const* ch, int n, const ChainSettings& segment)
                                                   {
                                                       auto s = segment;
                                                       s.clipBypass = order.bypass;
                                                       s.clipperPos = order.afterHighPass;
                                                       s.clipPostOutput = order.afterOutput;
                                                       const float outputGain = 0.5f + s.transTolerance / 200.0f;
                                                       const auto r = clipper.process (ch, n, 2, s, outputGain, filters, compensation.view());
                                                       if (peaks != nullptr)
                                                           peaks->push_back (std::max (r.peak[0], r.peak[1]));
                                                   },
                                                   [&] { clipper.reset(); filters.resetOversampledHighPass(); });
            };

            std::vector<float> referencePeaks;
            const auto reference = renderWith (blockPatterns[0], &referencePeaks);
            for (const auto& pattern : blockPatterns)
            {
                SCOPED_TRACE (testing::Message() << "first block " << pattern.front());
                expectSameBits<double> (renderWith (pattern, nullptr), reference);
            }

            // The gain reduction of a block is the largest of its samples'.
            std::vector<float> wholePeaks;
            renderWith (blockPatterns[3], &wholePeaks);
            for (int segment = 0; segment < (int) std::size (segments); ++segment)
            {
                const auto from = referencePeaks.begin() + segment * segmentLength;
                EXPECT_EQ (wholePeaks[(size_t) segment], *std::max_element (from, from + segmentLength)) << segment;
            }
        }
}
