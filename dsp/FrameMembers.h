#pragma once

#include "plugin/MeridaneProcessor.h"

// The processor keeps one oversampler, four delay lines and one dry buffer per sample type; the
// frame and the chain are written once over the sample type and reach them through here.
template <typename SampleType>
struct FrameMembers;

template <>
struct FrameMembers<float>
{
    static auto& oversampler (MeridaneProcessor& p) noexcept { return p.oversamplerFloat; }
    static auto& bypassDelay (MeridaneProcessor& p) noexcept { return p.bypassDelay; }
    static auto& idleChainDelay (MeridaneProcessor& p) noexcept { return p.idleChainDelay; }
    static auto& dryDelay (MeridaneProcessor& p) noexcept { return p.dryDelay; }
    static auto& wetAlignDelay (MeridaneProcessor& p) noexcept { return p.wetAlignDelay; }
    static auto& dryBuffer (MeridaneProcessor& p) noexcept { return p.dryBuffer; }
};

template <>
struct FrameMembers<double>
{
    static auto& oversampler (MeridaneProcessor& p) noexcept { return p.oversamplerDouble; }
    static auto& bypassDelay (MeridaneProcessor& p) noexcept { return p.bypassDelayDouble; }
    static auto& idleChainDelay (MeridaneProcessor& p) noexcept { return p.idleChainDelayDouble; }
    static auto& dryDelay (MeridaneProcessor& p) noexcept { return p.dryDelayDouble; }
    static auto& wetAlignDelay (MeridaneProcessor& p) noexcept { return p.wetAlignDelayDouble; }
    static auto& dryBuffer (MeridaneProcessor& p) noexcept { return p.dryBufferDouble; }
};

// Redesigns a filter pair in place: the pair shares one coefficient object, which was created at
// preparation with room for the values, so nothing is allocated.
template <size_t Num>
inline void assignCoefficients (juce::dsp::IIR::Filter<double> (&filters)[2], const std::array<double, Num>& values) noexcept
{
    *filters[0].coefficients = values;
    if (filters[1].coefficients != filters[0].coefficients)
        *filters[1].coefficients = values;
}
