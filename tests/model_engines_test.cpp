// The owner of the networks alone: which engine runs each stage in each mode, and how a mode
// change brings the networks back to the state the warm-up at preparation left them in.

#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace stagetest;

TEST (ModelEngines, ChoosesTheEngineOfEachModeAndFallsBackToTheSmallestNetwork)
{
    using E = StageEngine;
    struct Case { int mode; bool loaded64, loaded96, filmLoaded; E tube, transformer; int variant; };
    const Case cases[] = {
        { 0, true, true, true, E::curve, E::curve, 0 },
        { 1, true, true, true, E::film, E::film, 16 },
        { 1, true, true, false, E::lstm32, E::lstm32, 16 },
        { 2, true, true, true, E::lstm32, E::lstm32, 0 },
        { 3, true, true, true, E::lstm64, E::lstm64, 0 },
        { 3, false, true, true, E::lstm32, E::lstm32, 0 },
        { 4, true, true, true, E::lstm96, E::lstm96, 0 },
        { 4, true, false, true, E::lstm32, E::lstm32, 0 },
        { 5, true, true, true, E::film, E::film, 24 },
        { 6, true, true, true, E::film, E::film, 8 },
        { 6, true, true, false, E::lstm32, E::lstm32, 8 },
        { 9, true, true, true, E::lstm32, E::lstm32, 0 },
    };

    auto models = std::make_unique<ModelEngines>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " 64:" << c.loaded64 << " 96:" << c.loaded96 << " FiLM:" << c.filmLoaded);
        models->tubeLstm64Info.loaded = models->transformerLstm64Info.loaded = c.loaded64;
        models->tubeLstm96Info.loaded = models->transformerLstm96Info.loaded = c.loaded96;
        for (auto* flag : { &models->filmSet16x10.tubeLoaded, &models->filmSet16x10.transformerLoaded,
                            &models->filmSet24x20.tubeLoaded, &models->filmSet24x20.transformerLoaded,
                            &models->filmSet8x10.tubeLoaded, &models->filmSet8x10.transformerLoaded })
            *flag = c.filmLoaded;

        const auto choice = models->chooseEngines (c.mode);
        EXPECT_EQ (choice.tube, c.tube);
        EXPECT_EQ (choice.transformer, c.transformer);
        EXPECT_EQ (choice.filmVariant, c.variant);
    }

    // Only a half of a transformer set may be missing: the stage then runs the smallest network.
    models->transformerLstm64Info.loaded = false;
    models->tubeLstm64Info.loaded = true;
    EXPECT_EQ (models->chooseEngines (3).tube, E::lstm64);
    EXPECT_EQ (models->chooseEngines (3).transformer, E::lstm32);
}

TEST (ModelEngines, AModeChangeRestartsTheNetworksFromTheirWarmedStateOncePerKind)
{
    auto models = loadedEngines();
    // Warmed up at the tube stage's drive of 50 %.
    models->prepare (64, false, 0.5f, 0.5f);

    alignas (32) const float silence[8] { 0.0f, 0.5f };
    alignas (32) float batch[8] {};
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);

    // Output of one step on a probe, from a copy of the unit (the unit itself is not moved).
    auto probe = [&] (const LstmModel<32>& unit)
    {
        auto copy = std::make_unique<LstmModel<32>> (unit);
        batch[0] = 0.3f;
        batch[1] = 0.6f;
        return copy->forward (batch);
    };
    auto warmed = [&]
    {
        auto reference = std::make_unique<LstmModel<32>> (models->tubeLstm32[0]);
        reference->resetAndWarmUp (modelBankWarmUpSteps, silence);
        return probe (*reference);
    };
    auto disturb = [&]
    {
        for (int k = 0; k < 200; ++k)
        {
            batch[0] = uniform (random) - 0.5f;
            batch[1] = uniform (random);
            models->tubeLstm32[0].forward (batch);
        }
    };
    auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };

    // The first block counts as a change.
    disturb();
    EXPECT_EQ (models->engageMode (2, false, 0, false), 2);
    EXPECT_TRUE (same (probe (models->tubeLstm32[0]), warmed()));

    // The same mode again keeps what the network has heard since.
    disturb();
    models->engageMode (2, false, 0, false);
    EXPECT_FALSE (same (probe (models->tubeLstm32[0]), warmed()));

    // Offline, the bounce choice replaces the mode when its tube network is loaded; the first
    // offline block is a change of its own kind.
    EXPECT_EQ (models->engageMode (0, true, 5, false), 4);
    EXPECT_TRUE (same (probe (models->tubeLstm32[0]), warmed()));
    models->tubeLstm96Info.loaded = false;
    disturb();
    EXPECT_EQ (models->engageMode (0, true, 5, false), 0);
    EXPECT_TRUE (same (probe (models->tubeLstm32[0]), warmed()));

    // Back in real time the last real-time mode is still current: nothing restarts.
    disturb();
    models->engageMode (2, false, 0, false);
    EXPECT_FALSE (same (probe (models->tubeLstm32[0]), warmed()));
}
