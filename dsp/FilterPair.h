#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// The chain's IIR filters come in pairs, one per channel, that share one coefficient object.
using FilterPair = juce::dsp::IIR::Filter<double>[2];

// Gives both filters of a pair one fresh coefficient object, so later redesigns can write into it
// in place without allocating on the audio thread, and clears their states. Allocates.
template <typename Filter, size_t Num>
void shareCoefficients (Filter (&filters)[2], const std::array<double, Num>& values)
{
    juce::dsp::IIR::Coefficients<double>::Ptr coefficients = new juce::dsp::IIR::Coefficients<double> (values);
    for (auto& f : filters)
    {
        f.coefficients = coefficients;
        f.reset();
    }
}

// Redesigns a pair in place: the coefficient object made by shareCoefficients already has room for
// the values, so nothing is allocated.
template <typename Filter, size_t Num>
inline void assignCoefficients (Filter (&filters)[2], const std::array<double, Num>& values) noexcept
{
    *filters[0].coefficients = values;
    if (filters[1].coefficients != filters[0].coefficients)
        *filters[1].coefficients = values;
}

template <typename Filter>
inline void resetStates (Filter (&filters)[2]) noexcept
{
    for (auto& f : filters)
        f.reset();
}
