#include "dsp/RandomDriftDelay.h"

#include <algorithm>

RandomDriftDelay::RandomDriftDelay()
{
    for (auto& r : randoms)
        r.setSeedRandomly();
}

void RandomDriftDelay::prepare (double newSampleRate) noexcept
{
    // 0.8f widened: a new target every 1.25 s.
    targetInterval = std::max (1, (int) (newSampleRate / (double) 0.8f));
    depth = (float) newSampleRate * 1.2259190e-4f;
    sampleRate = newSampleRate;
    smoothingCoefficient = 1.0f - std::exp (-9.424778f / (float) newSampleRate);  // 2 pi x 1.5 Hz

    reset();
}

void RandomDriftDelay::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        delayLines[c].reset();
        current[c] = target[c] = 0.0f;
        countdown[c] = 0;
    }
}
