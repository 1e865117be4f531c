#include "dsp/RandomDriftDelay.h"

#include <algorithm>

namespace
{
    // The lines are mono; the block size only matters to JUCE's bookkeeping, not to per-sample use.
    juce::dsp::ProcessSpec lineSpec (double sampleRate) noexcept
    {
        return { sampleRate, 512, 1 };
    }
}

RandomDriftDelay::RandomDriftDelay()
{
    for (auto& r : randoms)
        r.setSeedRandomly();

    // The lines' memory is sized here once; prepare() asks for the same size again and so
    // allocates nothing, also when it runs on the audio thread.
    for (auto& line : delayLines)
    {
        line.prepare (lineSpec (sampleRate));
        line.setMaximumDelayInSamples (maximumDelaySamples);
    }
}

void RandomDriftDelay::prepare (double newSampleRate) noexcept
{
    // 0.8f widened: a new target every 1.25 s.
    targetInterval = std::max (1, (int) (newSampleRate / (double) 0.8f));
    depth = (float) newSampleRate * 1.2259190e-4f;
    sampleRate = newSampleRate;
    smoothingCoefficient = 1.0f - std::exp (-9.424778f / (float) newSampleRate);  // 2 pi x 1.5 Hz

    for (auto& line : delayLines)
    {
        line.prepare (lineSpec (newSampleRate));
        line.setMaximumDelayInSamples (maximumDelaySamples);
    }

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
