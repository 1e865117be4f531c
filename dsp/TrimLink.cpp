#include "dsp/TrimLink.h"

#include <algorithm>
#include <cmath>

void TrimLink::prepare (double hostRate, double oversampledRate, int maxBlockSize, int longestLatency,
                        const ChainSettings& settings, double inputGain)
{
    maxBlock = std::max (1, maxBlockSize);
    const auto capacity = (std::size_t) juce::nextPowerOfTwo (maxBlock + std::max (0, longestLatency) + 2);
    mask = capacity - 1;

    const float outputTrim = juce::Decibels::decibelsToGain (settings.outputTrim, -100.0f);
    unityTarget = settings.unityMode ? 1.0f : 0.0f;

    inputGains.assign (capacity, inputGain);
    outputTrims.assign (capacity, outputTrim);
    unityWeights.assign (capacity, unityTarget);
    drives.assign (capacity, settings.analogClipTone);
    written = (std::int64_t) capacity;
    lastInputChange = 0;

    outputTrimSmoother.reset (hostRate, 0.005);
    outputTrimSmoother.setCurrentAndTargetValue (outputTrim);
    unitySmoother.reset (hostRate, 0.005);
    unitySmoother.setCurrentAndTargetValue (unityTarget);
    chainUnitySmoother.reset (oversampledRate, 0.005);
    chainUnitySmoother.setCurrentAndTargetValue (unityTarget);
    driveSmoother.reset (hostRate, 0.005);
    driveSmoother.setCurrentAndTargetValue (settings.analogClipTone);

    pathScratch.assign ((std::size_t) maxBlock, 1.0);
    chainScratch.assign ((std::size_t) maxBlock * 4, 1.0);
    driveScratch.assign ((std::size_t) maxBlock, 0.0f);
}

void TrimLink::setOversampledRate (double oversampledRate) noexcept
{
    const float value = chainUnitySmoother.getCurrentValue();
    chainUnitySmoother.reset (oversampledRate, 0.005);
    chainUnitySmoother.setCurrentAndTargetValue (value);
}

void TrimLink::settleChain() noexcept
{
    chainUnitySmoother.setCurrentAndTargetValue (unityTarget);
}

void TrimLink::follow (const double* gains, int n, const ChainSettings& settings, float outputTrimGain) noexcept
{
    n = std::min (n, maxBlock);
    unityTarget = settings.unityMode ? 1.0f : 0.0f;
    outputTrimSmoother.setTargetValue (outputTrimGain);
    unitySmoother.setTargetValue (unityTarget);
    driveSmoother.setTargetValue (settings.analogClipTone);

    double previous = inputGainAt (written - 1);
    for (int i = 0; i < n; ++i, ++written)
    {
        const auto at = (std::size_t) written & mask;
        if (gains[i] != previous)
            lastInputChange = written;
        previous = gains[i];
        inputGains[at] = gains[i];
        outputTrims[at] = outputTrimSmoother.getNextValue();
        unityWeights[at] = unitySmoother.getNextValue();
        drives[at] = driveSmoother.getNextValue();
    }
}

double TrimLink::compensation (double inputGain, float unityWeight) noexcept
{
    if (unityWeight >= 1.0f)
        return 1.0 / inputGain;
    return std::exp (-(double) unityWeight * std::log (inputGain));
}

const double* TrimLink::pathGains (int n, int latency, int trimToOutput) noexcept
{
    n = std::min (n, maxBlock);
    const std::int64_t start = written - n;

    for (int i = 0; i < n; ++i)
    {
        const std::int64_t t = start + i;
        const auto trimAt = (std::size_t) (t - trimToOutput) & mask;
        const float weight = unityWeights[trimAt];
        double gain = (double) outputTrims[trimAt];
        if (weight > 0.0f)
            gain *= compensation (inputGainAt (t - latency), weight);
        pathScratch[(std::size_t) i] = gain;
    }
    return pathScratch.data();
}

const float* TrimLink::clipDrives (int n, int driveToOutput) noexcept
{
    n = std::min (n, maxBlock);
    const std::int64_t start = written - n - driveToOutput;
    for (int i = 0; i < n; ++i)
        driveScratch[(std::size_t) i] = drives[(std::size_t) (start + i) & mask];
    return driveScratch.data();
}

const double* TrimLink::chainCompensation (int numOversampled, int factor, double trimDelay) noexcept
{
    chainUnitySmoother.setTargetValue (unityTarget);
    if (! chainUnitySmoother.isSmoothing() && unityTarget <= 0.0f)
        return nullptr;

    numOversampled = std::min (numOversampled, (int) chainScratch.size());
    factor = std::max (1, factor);
    const std::int64_t start = written - numOversampled / factor;

    // Settled, with one input gain over every sample the block reaches back to: one value.
    const std::int64_t reachesBack = start - (std::int64_t) std::ceil (trimDelay / factor) - 1;
    if (! chainUnitySmoother.isSmoothing() && lastInputChange < reachesBack)
    {
        std::fill_n (chainScratch.begin(), numOversampled, compensation (inputGainAt (written - 1), unityTarget));
        return chainScratch.data();
    }

    for (int j = 0; j < numOversampled; ++j)
    {
        // The host-rate moment this oversampled sample was trimmed at, between two samples.
        const double at = ((double) j - trimDelay) / factor;
        const double whole = std::floor (at);
        const double fraction = at - whole;
        const std::int64_t k = start + (std::int64_t) whole;
        double gain = inputGainAt (k);
        if (fraction > 0.0 && k + 1 < written)
            gain += fraction * (inputGainAt (k + 1) - gain);
        chainScratch[(std::size_t) j] = compensation (gain, chainUnitySmoother.getNextValue());
    }
    return chainScratch.data();
}
