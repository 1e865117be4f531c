#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/RandomDriftDelay.h"

// The slow random drift of a short delay (the amplitude-LFO control), at the host rate after the
// low-pass. It runs only on a fully wet signal with the tube stage switched on, the delta monitor
// off and the control above 0.01, unless its mute is set.
class DriftStage
{
public:
    void prepare (double hostRate) noexcept
    {
        randomDriftDelay.prepare (hostRate);
        randomDriftDelay.reset();
    }

    void reset() noexcept { randomDriftDelay.reset(); }

    static bool runs (const ChainSettings& s) noexcept
    {
        return ! s.muteLfo && ! s.deltaMonitor && s.wetShare() >= 1.0f && s.amplitudeLfo > 0.01f && ! s.tubeBypass;
    }

    template <typename S>
    void process (S* const* x, int numChannels, int numSamples, const ChainSettings& settings) noexcept
    {
        if (! runs (settings))
            return;

        const float amount = settings.amplitudeLfo * 0.1f;
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                x[c][i] = (S) randomDriftDelay.processSample (c, (float) x[c][i], amount);
    }

    RandomDriftDelay randomDriftDelay;
};
