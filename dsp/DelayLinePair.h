#pragma once

#include <juce_dsp/juce_dsp.h>

#include <type_traits>

// Whole-sample delays of the frame: exact copies of the delayed samples, no interpolation.
template <typename T>
using ExactDelayLine = juce::dsp::DelayLine<T, juce::dsp::DelayLineInterpolationTypes::None>;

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

    void prepare (const juce::dsp::ProcessSpec& spec, int delay)
    {
        forFloat.prepare (spec);
        forFloat.setDelay ((float) delay);
        forDouble.prepare (spec);
        forDouble.setDelay ((double) delay);
    }

    void setDelay (int delay) noexcept
    {
        forFloat.setDelay ((float) delay);
        forDouble.setDelay ((double) delay);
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
            for (int i = 0; i < numSamples; ++i)
            {
                line.pushSample (c, x[c][i]);
                x[c][i] = line.popSample (c);
            }
    }

private:
    ExactDelayLine<float> forFloat;
    ExactDelayLine<double> forDouble;
};
