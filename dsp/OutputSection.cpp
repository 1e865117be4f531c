/*
 * The host-rate end of the chain, run per block in a fixed order: captureDry keeps the dry copy
 * and decides whether this block mixes, processIdle or followChain then keeps the idle path's
 * delay in step with the chain, and mix uses the mixing flag that captureDry left behind. Each
 * template works on the float or double buffer pair picked by its sample type. Any block that
 * mixes moves the dry/wet ramp on by that block's length, whether it mixes dry and wet or forms
 * the delta signal.
 */
#include "dsp/OutputSection.h"

void OutputSection::prepare (const juce::dsp::ProcessSpec& spec, int latency, const ChainSettings& settings,
                             int largestLatency)
{
    idleChainDelay.prepare (spec, latency, largestLatency);
    dryDelay.prepare (spec, latency, largestLatency);
    dryBuffer.setSize (2, (int) spec.maximumBlockSize);
    dryBufferDouble.setSize (2, (int) spec.maximumBlockSize);

    // A 5 ms ramp, for example 240 samples at 48 kHz; it starts settled at the current wet share
    // so nothing glides in after preparation.
    dryWetSmoother.reset (spec.sampleRate, 0.005);
    dryWetSmoother.setCurrentAndTargetValue (settings.wetShare());

    // Mask 0 with no fade running: if the first delta block's settings give a nonzero mask, it
    // fades in.
    deltaMask = 0;
    deltaFadeSamples = Transition::span;
    mixing = false;
    outputMeter.prepare (spec.sampleRate);
    reset();
}

void OutputSection::setLatency (int latency) noexcept
{
    idleChainDelay.setDelay (latency);
    dryDelay.setDelay (latency);
}

void OutputSection::reset() noexcept
{
    dryDelay.reset();
    idleChainDelay.reset();
}

template <typename S>
bool OutputSection::captureDry (const S* const* x, int P, int n, const ChainSettings& settings, bool oversampled) noexcept
{
    // The mix also runs while the dry/wet ramp is still on its way to 100 %.
    const float w = settings.wetShare();
    auto& copy = dry<S>();
    const bool fits = copy.getNumChannels() >= P && copy.getNumSamples() >= n;
    // A block with more channels or samples than the dry buffer holds skips the mix instead of
    // overrunning it. Example: a wet share of 1 without delta still mixes while the ramp sits at
    // 0.98.
    mixing = (w < 1.0f || settings.deltaMonitor || dryWetSmoother.getCurrentValue() < 1.0f) && fits;

    // For a mono buffer both pointers name channel 0, so out[1] stays in range.
    S* out[2] = { copy.getWritePointer (0), copy.getWritePointer (juce::jmin (1, copy.getNumChannels() - 1)) };

    if (oversampled)
    {
        auto& line = dryDelay.get<S>();
        for (int c = 0; c < P; ++c)
        {
            // When the block does not mix, push still feeds the delay so its history stays
            // current.
            if (mixing)
                line.process (c, x[c], out[c], n);
            else
                line.push (c, x[c], n);
        }
    }
    else if (mixing)
    {
        for (int c = 0; c < P; ++c)
            std::copy (x[c], x[c] + n, out[c]);
    }

    // The target is set after the decision, so a block that leaves 100 % starts its ramp from the
    // value the ramp currently holds.
    dryWetSmoother.setTargetValue (w);
    return mixing;
}

template <typename S>
void OutputSection::processIdle (S* const* x, int P, int n, const double* gains, bool oversampled) noexcept
{
    if (oversampled)
    {
        auto& line = idleChainDelay.get<S>();
        for (int c = 0; c < P; ++c)
            line.process (c, x[c], x[c], n);
    }

    // The gain comes after the delay; each channel gets the same gain at sample i.
    for (int i = 0; i < n; ++i)
    {
        const auto g = (S) gains[i];
        for (int c = 0; c < P; ++c)
            x[c][i] *= g;
    }
}

template <typename S>
void OutputSection::followChain (const S* const* x, int P, int n, bool oversampled) noexcept
{
    if (oversampled)
    {
        auto& line = idleChainDelay.get<S>();
        for (int c = 0; c < P; ++c)
            line.push (c, x[c], n);
    }
}

// A bypassed stage sets its bit, while the two filters set theirs when engaged; any change of mask
// restarts the delta fade.
uint32_t OutputSection::deltaMaskOf (const ChainSettings& s) noexcept
{
    uint32_t mask = 0;
    if (s.tubeBypass)       mask |= 0x1;
    if (s.transBypass)      mask |= 0x2;
    if (s.clipBypass)       mask |= 0x4;
    if (s.hysteresisBypass) mask |= 0x8;
    if (s.lowShelfBypass)   mask |= 0x10;
    if (s.highShelfBypass)  mask |= 0x20;
    if (! s.hpfBypass)      mask |= 0x40;
    if (! s.lpfBypass)      mask |= 0x80;
    return mask;
}

template <typename S>
void OutputSection::mix (S* const* x, int P, int n, const ChainSettings& settings, const double* dryGains,
                         const float* clipDrivesDb) noexcept
{
    if (! mixing)
        return;

    auto& copy = dry<S>();
    const S* dryData[2] = { copy.getReadPointer (0), copy.getReadPointer (juce::jmin (1, copy.getNumChannels() - 1)) };

    if (! settings.deltaMonitor)
    {
        // Example: wet 0.25, gOut 1, dry 0.4, wet input 0.8 gives 0.75 * 0.4 + 0.25 * 0.8 = 0.5.
        for (int i = 0; i < n; ++i)
        {
            const auto wet = (S) dryWetSmoother.getNextValue();
            const auto gOut = (S) dryGains[i];
            for (int c = 0; c < P; ++c)
                x[c][i] = gOut * dryData[c][i] * (S (1) - wet) + wet * x[c][i];
        }
        return;
    }

    // The clip drive is taken out of the wet signal, as each sample was driven.
    auto driveTakenOut = [&settings, clipDrivesDb, drive = std::numeric_limits<float>::quiet_NaN(), k = S (1)] (int i) mutable
    {
        if (settings.clipBypass)
            return S (1);
        if (clipDrivesDb[i] != drive)
        {
            drive = clipDrivesDb[i];
            k = S (1) / juce::Decibels::decibelsToGain ((S) drive, S (-100));
        }
        return k;
    };

    const auto mask = deltaMaskOf (settings);
    if (mask != deltaMask)
    {
        deltaMask = mask;
        deltaFadeSamples = 0;
    }

    constexpr int last = Transition::span - 1;
    for (int i = 0; i < n; ++i)
    {
        // Sample j of a fade is scaled by j / (span - 1): 0 at the first sample and 1 from the
        // last one on. The counter stops at span.
        const S fade = deltaFadeSamples < last ? (S) deltaFadeSamples / (S) last : S (1);
        deltaFadeSamples = std::min (deltaFadeSamples + 1, Transition::span);
        const auto gOut = (S) dryGains[i];
        const S k = driveTakenOut (i);
        for (int c = 0; c < P; ++c)
            x[c][i] = (k * x[c][i] - gOut * dryData[c][i]) * fade;
    }

    // The delta path reads no ramp values, so skipping n keeps the ramp in step with time.
    dryWetSmoother.skip (n);
}

// The templates are defined in this file, so both sample types are instantiated here.
template bool OutputSection::captureDry (const float* const*, int, int, const ChainSettings&, bool) noexcept;
template bool OutputSection::captureDry (const double* const*, int, int, const ChainSettings&, bool) noexcept;
template void OutputSection::processIdle (float* const*, int, int, const double*, bool) noexcept;
template void OutputSection::processIdle (double* const*, int, int, const double*, bool) noexcept;
template void OutputSection::followChain (const float* const*, int, int, bool) noexcept;
template void OutputSection::followChain (const double* const*, int, int, bool) noexcept;
template void OutputSection::mix (float* const*, int, int, const ChainSettings&, const double*, const float*) noexcept;
template void OutputSection::mix (double* const*, int, int, const ChainSettings&, const double*, const float*) noexcept;
