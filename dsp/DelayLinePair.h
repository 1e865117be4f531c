#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

// Whole-sample delays of the frame: exact copies of the delayed samples, no interpolation. A ring
// of a power-of-two length per channel, so moving on is a mask, not a division; the delay reaches
// back as far as JUCE's line of the same maximum would (at least 3 samples) and is clamped the same
// way, so the samples that come out are the ones juce::dsp::DelayLine would give.
//
// A line whose owner knows the longest delay it will set before the next preparation says so at
// preparation, and its rings are only that long: the frame's lines delay by the oversamplers'
// latency, some hundred samples, where their maximum is thousands. A delay set beyond what the
// line was prepared for is clamped to that.
template <typename T>
class ExactDelayLine
{
public:
    explicit ExactDelayLine (int maximumDelay) : longest (std::max (3, maximumDelay)), reach (longest)
    {
        length = ringLengthFor (reach);
    }

    // Sizes the channels' rings (not on the audio thread) for delays up to largestDelay (the
    // line's maximum at most, and by default) and clears them.
    void prepare (const juce::dsp::ProcessSpec& spec, int largestDelay = std::numeric_limits<int>::max())
    {
        reach = std::clamp (largestDelay, 3, longest);
        length = ringLengthFor (reach);
        delay = std::min (delay, reach);
        samples.assign ((size_t) spec.numChannels * (size_t) length, T (0));
        writePositions.assign ((size_t) spec.numChannels, 0);
    }

    void setDelay (int newDelay) noexcept { delay = std::clamp (newDelay, 0, reach); }
    int getDelay() const noexcept { return delay; }
    int getMaximumDelayInSamples() const noexcept { return longest; }

    void reset() noexcept
    {
        std::fill (samples.begin(), samples.end(), T (0));
        std::fill (writePositions.begin(), writePositions.end(), 0);
    }

    // in[i] goes in, out[i] is the sample of delay samples before it; in and out may be the same.
    void process (int channel, const T* in, T* out, int numSamples) noexcept
    {
        T* ring = samples.data() + (size_t) channel * (size_t) length;
        const int mask = length - 1;
        int w = writePositions[(size_t) channel];
        for (int i = 0; i < numSamples; ++i)
        {
            ring[w] = in[i];
            out[i] = ring[(w - delay) & mask];
            w = (w + 1) & mask;
        }
        writePositions[(size_t) channel] = w;
    }

    // The samples go in and nothing is read: the line stays current for a later process().
    void push (int channel, const T* in, int numSamples) noexcept
    {
        T* ring = samples.data() + (size_t) channel * (size_t) length;
        const int mask = length - 1;
        int w = writePositions[(size_t) channel];
        for (int i = 0; i < numSamples; ++i)
        {
            ring[w] = in[i];
            w = (w + 1) & mask;
        }
        writePositions[(size_t) channel] = w;
    }

private:
    static int ringLengthFor (int largestDelay) noexcept
    {
        int n = 1;
        while (n <= largestDelay)
            n *= 2;
        return n;
    }

    int longest = 3, reach = 3, length = 4, delay = 0;
    std::vector<T> samples;
    std::vector<int> writePositions;
};

// One exact delay line for each sample type; a stage written once over the sample type picks the
// line of its own.
class DelayLinePair
{
public:
    explicit DelayLinePair (int maximumDelay) : forFloat (maximumDelay), forDouble (maximumDelay) {}

    template <typename S>
    ExactDelayLine<S>& get() noexcept
    {
        if constexpr (std::is_same_v<S, float>)
            return forFloat;
        else
            return forDouble;
    }

    // Both lines sized for delays up to largestDelay (see ExactDelayLine::prepare), set to delay.
    void prepare (const juce::dsp::ProcessSpec& spec, int delay, int largestDelay = std::numeric_limits<int>::max())
    {
        forFloat.prepare (spec, largestDelay);
        forFloat.setDelay (delay);
        forDouble.prepare (spec, largestDelay);
        forDouble.setDelay (delay);
    }

    void setDelay (int delay) noexcept
    {
        forFloat.setDelay (delay);
        forDouble.setDelay (delay);
    }

    void reset() noexcept
    {
        forFloat.reset();
        forDouble.reset();
    }

    // Delays channels 0 .. numChannels - 1 in place.
    template <typename S>
    void process (S* const* x, int numChannels, int numSamples) noexcept
    {
        auto& line = get<S>();
        for (int c = 0; c < numChannels; ++c)
            line.process (c, x[c], x[c], numSamples);
    }

private:
    ExactDelayLine<float> forFloat;
    ExactDelayLine<double> forDouble;
};
