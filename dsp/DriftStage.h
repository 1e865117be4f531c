#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/RandomDriftDelay.h"

// The slow random drift of a short delay (the amplitude-LFO control), at the host rate after the
// low-pass. It is heard only on a fully wet signal with the tube stage switched on, the delta
// monitor off and the control above 0.01, unless its mute is set.
//
// While it is not heard it still listens: its delay line takes in the signal and its random walk
// goes on, and the output is left alone. So when it is heard again it plays the signal of a few
// samples ago, not whatever its line held when it was last heard, which could be seconds old.
// Its own added delay of one to a few samples comes and goes with it: that is the effect.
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
        const float amount = settings.amplitudeLfo * 0.1f;

        if (runs (settings))
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    x[c][i] = (S) randomDriftDelay.processSample (c, (float) x[c][i], amount);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    randomDriftDelay.listen (c, (float) x[c][i], amount);
        }
    }

    RandomDriftDelay randomDriftDelay;
};
