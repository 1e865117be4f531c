#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>

// A mono fractional delay of at most maximumDelay samples, read with third-order Lagrange
// interpolation: the samples juce::dsp::DelayLine<float, Lagrange3rd> gives for the same pushes
// and delays, with the same clamping, the same split of the delay into whole and fractional parts
// and the same order of operations, so that it can stand in for it bit for bit. It lives inline
// and in a fixed array, where JUCE's line is called out of line and divides twice per sample to
// move round its buffer.
template <int maximumDelay>
class LagrangeDelayLine
{
public:
    void reset() noexcept
    {
        std::fill (std::begin (samples), std::end (samples), 0.0f);
        position = 0;
    }

    // Pushes x and reads delayInSamples behind it (at most maximumDelay; a negative delay reads
    // as far back as the last one).
    float process (float x, float delayInSamples) noexcept
    {
        samples[(size_t) position] = x;
        const float y = read (delayInSamples);
        moveOn();
        return y;
    }

    // Pushes x without reading: the line stays current for a later process().
    void push (float x) noexcept
    {
        samples[(size_t) position] = x;
        moveOn();
    }

private:
    // The line holds one sample more than its longest delay; the interpolator's four taps reach up
    // to three beyond, wrapping round the buffer as JUCE's do.
    static constexpr int size = std::max (4, maximumDelay + 1);

    float read (float delayInSamples) noexcept
    {
        // A negative (or NaN) delay keeps the one read last.
        if (delayInSamples >= 0)
        {
            const float upperLimit = (float) (size - 1);
            const float delay = upperLimit < delayInSamples ? upperLimit : delayInSamples;
            delayInt = static_cast<int> (std::floor (delay));
            delayFrac = delay - (float) delayInt;

            // The taps sit either side of the point read.
            if (delayInt >= 1)
            {
                delayFrac++;
                delayInt--;
            }
        }

        int index1 = position + delayInt;
        int index2 = index1 + 1;
        int index3 = index2 + 1;
        int index4 = index3 + 1;

        if (index4 >= size)
        {
            index1 %= size;
            index2 %= size;
            index3 %= size;
            index4 %= size;
        }

        const float value1 = samples[(size_t) index1];
        const float value2 = samples[(size_t) index2];
        const float value3 = samples[(size_t) index3];
        const float value4 = samples[(size_t) index4];

        const float d1 = delayFrac - 1.f;
        const float d2 = delayFrac - 2.f;
        const float d3 = delayFrac - 3.f;

        const float c1 = -d1 * d2 * d3 / 6.f;
        const float c2 = d2 * d3 * 0.5f;
        const float c3 = -d1 * d3 * 0.5f;
        const float c4 = d1 * d2 / 6.f;

        return value1 * c1 + delayFrac * (value2 * c2 + value3 * c3 + value4 * c4);
    }

    // The write position moves backwards, so the sample k pushes ago sits k places after it.
    void moveOn() noexcept { position = position == 0 ? size - 1 : position - 1; }

    float samples[(size_t) size] {};
    int position = 0;

    // The last delay read, split as the interpolator uses it.
    int delayInt = 0;
    float delayFrac = 0.0f;
};
