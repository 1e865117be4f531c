// A recurrent network at rest: fed one input step after step, the stage stops stepping it once it
// has settled, and its last output stands for it, so its state stays exactly where it settled
// (a single-precision network keeps circling its rest a few ulps away otherwise, and where the
// music then found it would depend on how long the host idled). A new input, another network or a
// restart of the networks counts afresh.

#include "dsp/ModelStageRuns.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace stagetest;

namespace
{
    bool sameState (const LstmModel<32>& a, const LstmModel<32>& b)
    {
        return std::memcmp (a.lstm.hidden, b.lstm.hidden, sizeof (a.lstm.hidden)) == 0
               && std::memcmp (a.lstm.cell, b.lstm.cell, sizeof (a.lstm.cell)) == 0;
    }

    // Feeds both channels of the hidden-32 tube set count steps of the samples left and right.
    struct Feeder
    {
        ModelEngines& models;
        modelstage::NetworkRest rest;
        modelstage::NetworkFeed feed;
        NetworkStep network = models.tubeNetwork (StageEngine::lstm32, false);

        explicit Feeder (ModelEngines& m) : models (m)
        {
            feed.runs[0] = feed.runs[1] = true;
            feed.rest = &rest;
            rest.follow (network, models.networkRestarts);
        }

        void step (float left, float right)
        {
            float l = left, r = right;
            float* channels[2] = { &l, &r };
            feed.step (network, channels, 0, 2, 1.0f, 0.5f);
        }
    };
}

TEST (NetworkRest, AfterRestStepsOnOneInputTheNetworkStandsStill)
{
    auto models = loadedEngines();
    ASSERT_TRUE (models->tubeLstm32Info.loaded);
    Feeder f (*models);

    // Loud input moves the state; then silence.
    for (int i = 0; i < 500; ++i)
        f.step (0.8f * std::sin (0.05f * (float) i), -0.3f);

    LstmModel<32> before = models->tubeLstm32[0];
    int changedAfter = 0;
    float lastOutput = 0.0f;
    for (int i = 0; i < 3 * modelstage::NetworkRest::restSteps; ++i)
    {
        f.step (0.0f, 0.0f);
        if (! sameState (models->tubeLstm32[0], before))
            changedAfter = i + 1;
        before = models->tubeLstm32[0];
        if (i >= modelstage::NetworkRest::restSteps)
        {
            EXPECT_EQ (f.feed.outputs[0], lastOutput) << "the last output stands, step " << i;
        }
        lastOutput = f.feed.outputs[0];
    }
    EXPECT_LE (changedAfter, modelstage::NetworkRest::restSteps);

    // Left to step, the same network on the same input does not stand still (it circles its rest).
    LstmModel<32> free = models->tubeLstm32[0];
    alignas (32) const float silence[8] { 0.0f, 0.5f };
    bool moved = false;
    for (int i = 0; i < 20000 && ! moved; ++i)
    {
        const LstmModel<32> previous = free;
        free.forward (silence);
        moved = ! sameState (free, previous);
    }
    EXPECT_TRUE (moved);

    // A new input steps it again, on the channel that moved only.
    const LstmModel<32> rightBefore = models->tubeLstm32[1];
    f.step (0.25f, 0.0f);
    EXPECT_FALSE (sameState (models->tubeLstm32[0], before));
    EXPECT_TRUE (sameState (models->tubeLstm32[1], rightBefore));
}

TEST (NetworkRest, AnotherNetworkOrARestartCountsAfresh)
{
    auto models = loadedEngines();
    Feeder f (*models);
    for (int i = 0; i <= modelstage::NetworkRest::restSteps; ++i)
        f.step (0.0f, 0.0f);
    ASSERT_EQ (f.rest.steadySteps[0], modelstage::NetworkRest::restSteps + 1);

    // The same network, nothing replaced: the counts stay.
    f.rest.follow (f.network, models->networkRestarts);
    EXPECT_EQ (f.rest.steadySteps[0], modelstage::NetworkRest::restSteps + 1);

    // The networks restarted: their states were replaced, so the counts go.
    models->restartFromRest (false);
    f.rest.follow (f.network, models->networkRestarts);
    EXPECT_EQ (f.rest.steadySteps[0], 0);
    EXPECT_EQ (f.rest.steadySteps[1], 0);

    for (int i = 0; i <= modelstage::NetworkRest::restSteps; ++i)
        f.step (0.0f, 0.0f);
    f.rest.follow (models->tubeNetwork (StageEngine::lstm64, false), models->networkRestarts);
    EXPECT_EQ (f.rest.steadySteps[0], 0) << "another network";
}
