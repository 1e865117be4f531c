// The drift stage alone: when the slow random delay runs at all.

#include "dsp/DriftStage.h"

#include <gtest/gtest.h>

TEST (DriftStage, RunsOnlyOnAFullyWetSignalWithTheTubeStageOn)
{
    struct Case { const char* name; void (*edit) (ChainSettings&); bool runs; };
    const Case cases[] = {
        { "default control, tube on", [] (ChainSettings&) {}, true },
        { "tube bypassed", [] (ChainSettings& s) { s.tubeBypass = true; }, false },
        { "muted", [] (ChainSettings& s) { s.muteLfo = true; }, false },
        { "delta monitor", [] (ChainSettings& s) { s.deltaMonitor = true; }, false },
        { "dry/wet 99 %", [] (ChainSettings& s) { s.dryWet = 99.0f; }, false },
        { "dry/wet 99 %, control switched off", [] (ChainSettings& s) { s.dryWet = 99.0f; s.dryWetDisabled = true; }, true },
        { "amount 0.01", [] (ChainSettings& s) { s.amplitudeLfo = 0.01f; }, false },
        { "amount 0.011", [] (ChainSettings& s) { s.amplitudeLfo = 0.011f; }, true },
    };

    for (const auto& c : cases)
    {
        ChainSettings s;
        s.tubeBypass = false;
        c.edit (s);
        EXPECT_EQ (DriftStage::runs (s), c.runs) << c.name;
    }
}
