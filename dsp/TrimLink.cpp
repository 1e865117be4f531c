#include "dsp/TrimLink.h"

#include <algorithm>
#include <cmath>

void TrimLink::prepare (double hostRate, int maxBlockSize, int longestLatency, const ChainSettings& settings,
                        double inputGain)
{
    maxBlock = std::max (1, maxBlockSize);
    const auto capacity = (std::size_t) juce::nextPowerOfTwo (maxBlock + std::max (0, longestLatency) + 2);
    mask = capacity - 1;

    const float outputTrim = juce::Decibels::decibelsToGain (settings.outputTrim, -100.0f);
    unityRule = settings.unityMode ? 1.0 : 0.0;

    inputGains.assign (capacity, inputGain);
    unityRules.assign (capacity, unityRule);
    unityOffsets.assign (capacity, 0.0);
    outputTrims.assign (capacity, outputTrim);
    drives.assign (capacity, settings.analogClipTone);
    written = (std::int64_t) capacity;
    lastInputChange = 0;
    lastUnityChange = 0;

    // As many steps as the input trim's own 5 ms ramp takes, so that a switch made with a move of
    // the trim fades on the very samples the trim ramps.
    fadeSteps = std::max (1, (int) std::floor (0.005 * hostRate));
    fadeLeft = 0;
    fadeFrom = 0.0;
    moving = false;

    outputTrimSmoother.reset (hostRate, 0.005);
    outputTrimSmoother.setCurrentAndTargetValue (outputTrim);
    driveSmoother.reset (hostRate, 0.005);
    driveSmoother.setCurrentAndTargetValue (settings.analogClipTone);

    pathScratch.assign ((std::size_t) maxBlock, 1.0);
    chainScratch.assign ((std::size_t) maxBlock * 4, 1.0);
    driveScratch.assign ((std::size_t) maxBlock, 0.0f);
}

void TrimLink::Move::at (double logGain, double& rule, double& offset) const noexcept
{
    // Each branch is a compensation of the form offset - rule * log g: a value held (rule 0), or
    // a net gain held (rule 1, the compensation following the trim step for step).
    rule = 0.0;
    offset = fromCompensation;
    if (toGain >= fromGain)
    {
        if (toCompensation < fromCompensation)
        {
            const double netHeld = fromGain + fromCompensation;
            if (netHeld - logGain > toCompensation)
            {
                rule = 1.0;
                offset = netHeld;
            }
            else
            {
                offset = toCompensation;
            }
        }
    }
    else if (toCompensation > fromCompensation)
    {
        const double netReached = toGain + toCompensation;
        if (netReached - logGain > fromCompensation)
        {
            rule = 1.0;
            offset = netReached;
        }
    }
}

void TrimLink::follow (const double* gains, double inputTarget, int n, const ChainSettings& settings,
                       float outputTrimGain) noexcept
{
    n = std::min (n, maxBlock);
    outputTrimSmoother.setTargetValue (outputTrimGain);
    driveSmoother.setTargetValue (settings.analogClipTone);

    double previousGain = inputGainAt (written - 1);
    double previousRule = unityRules[at (written - 1)];
    double previousOffset = unityOffsets[at (written - 1)];

    // A switch, or a new target for the trim while the compensation is still on its way, starts a
    // move from the compensation of the last sample, in whatever state it was.
    const double rule = settings.unityMode ? 1.0 : 0.0;
    if (rule != unityRule || ((moving || fadeLeft > 0) && inputTarget != move.target))
    {
        unityRule = rule;
        const double logGain = std::log (previousGain);
        move.fromGain = logGain;
        move.fromCompensation = previousOffset - previousRule * logGain;
        move.target = inputTarget;
        move.toGain = std::log (inputTarget);
        move.toCompensation = -rule * move.toGain;
        moving = true;
        fadeLeft = 0;
    }

    for (int i = 0; i < n; ++i, ++written)
    {
        const double gain = gains[i];
        double sampleRule = unityRule, offset = 0.0;
        if (moving)
        {
            const double logGain = std::log (gain);
            move.at (logGain, sampleRule, offset);

            // The trim has arrived: what is left of the way fades out.
            if (gain == move.target)
            {
                moving = false;
                fadeFrom = offset - sampleRule * logGain - move.toCompensation;
                fadeLeft = fadeFrom != 0.0 ? fadeSteps : 0;
            }
        }
        if (! moving)
        {
            sampleRule = unityRule;
            offset = 0.0;
            if (fadeLeft > 0)
            {
                --fadeLeft;
                offset = fadeFrom * fadeLeft / fadeSteps;
            }
        }

        if (gain != previousGain)
            lastInputChange = written;
        if (sampleRule != previousRule || offset != previousOffset)
            lastUnityChange = written;
        previousGain = gain;
        previousRule = sampleRule;
        previousOffset = offset;

        const auto k = at (written);
        inputGains[k] = gain;
        unityRules[k] = sampleRule;
        unityOffsets[k] = offset;
        outputTrims[k] = outputTrimSmoother.getNextValue();
        drives[k] = driveSmoother.getNextValue();
    }
}

double TrimLink::compensation (double inputGain, double rule, double offset) noexcept
{
    if (offset == 0.0)
    {
        if (rule >= 1.0)
            return 1.0 / inputGain;
        if (rule <= 0.0)
            return 1.0;
    }
    return std::exp (offset - rule * std::log (inputGain));
}

const double* TrimLink::pathGains (int n, int latency, int trimToOutput) noexcept
{
    n = std::min (n, maxBlock);
    const std::int64_t start = written - n;

    for (int i = 0; i < n; ++i)
    {
        const std::int64_t t = start + i;
        double gain = (double) outputTrims[at (t - trimToOutput)];
        const auto trimmed = at (t - latency);
        if (unityRules[trimmed] != 0.0 || unityOffsets[trimmed] != 0.0)
            gain *= compensationAt (t - latency);
        pathScratch[(std::size_t) i] = gain;
    }
    return pathScratch.data();
}

const float* TrimLink::clipDrives (int n, int driveToOutput) noexcept
{
    n = std::min (n, maxBlock);
    const std::int64_t start = written - n - driveToOutput;
    for (int i = 0; i < n; ++i)
        driveScratch[(std::size_t) i] = drives[at (start + i)];
    return driveScratch.data();
}

const double* TrimLink::chainCompensation (int numOversampled, int factor, double trimDelay) noexcept
{
    numOversampled = std::min (numOversampled, (int) chainScratch.size());
    factor = std::max (1, factor);
    const std::int64_t start = written - numOversampled / factor;

    // Settled over every sample the block reaches back to: nothing, or one value.
    const std::int64_t reachesBack = start - (std::int64_t) std::ceil (trimDelay / factor) - 1;
    if (lastUnityChange < reachesBack)
    {
        const auto newest = at (written - 1);
        if (unityRules[newest] == 0.0 && unityOffsets[newest] == 0.0)
            return nullptr;
        if (lastInputChange < reachesBack)
        {
            std::fill_n (chainScratch.begin(), numOversampled, compensationAt (written - 1));
            return chainScratch.data();
        }
    }

    for (int j = 0; j < numOversampled; ++j)
    {
        // The host-rate moment this oversampled sample was trimmed at, between two samples.
        const double moment = ((double) j - trimDelay) / factor;
        const double whole = std::floor (moment);
        const double fraction = moment - whole;
        const std::int64_t k = start + (std::int64_t) whole;
        double gain = inputGainAt (k);
        double rule = unityRules[at (k)];
        double offset = unityOffsets[at (k)];
        if (fraction > 0.0 && k + 1 < written)
        {
            const auto next = at (k + 1);
            gain += fraction * (inputGains[next] - gain);
            rule += fraction * (unityRules[next] - rule);
            offset += fraction * (unityOffsets[next] - offset);
        }
        chainScratch[(std::size_t) j] = compensation (gain, rule, offset);
    }
    return chainScratch.data();
}
