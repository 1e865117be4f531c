#pragma once

#include "plugin/MeridaneProcessor.h"

#include <cmath>

// The level in dB at a frequency of the tone filters the processor runs (those switched in), each
// evaluated at the rate it runs at: the shelves and the high-pass at the oversampled rate, the
// low-pass at the host rate.
inline double processorFilterLevelDb (MeridaneProcessor& p, double f)
{
    auto raw = [&p] (const char* id) { return p.getValueTreeState().getRawParameterValue (id)->load(); };
    auto levelDb = [f] (const juce::dsp::IIR::Coefficients<double>& c, double rate)
    {
        return 20.0 * std::log10 (c.getMagnitudeForFrequency (f, rate));
    };

    const double os = p.oversampledRate.load(), host = p.hostSampleRate.load();
    double total = 0.0;
    if (raw ("lowShelfBypass") < 0.5f)
        total += levelDb (*p.shelves.lowShelfFilters[0].coefficients, os);
    if (raw ("highShelfBypass") < 0.5f)
        total += levelDb (*p.shelves.highShelfFilters[0].coefficients, os);
    if (raw ("hpfBypass") < 0.5f)
        total += levelDb (*p.filters.hpfFiltersOversampled[0].coefficients, os);
    if (raw ("lpfBypass") < 0.5f)
        total += levelDb (*p.filters.lpfFilters[0].coefficients, host);
    return total;
}
