#include "dsp/ShelfPair.h"

#include "dsp/ChainPrimitives.h"

#include <cmath>

namespace
{
    using DoubleArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<double>;

    double shelfGainFactor (float db) noexcept
    {
        return db > -100.0f ? std::pow (10.0, 0.05 * (double) db) : 0.0;
    }
}

void ShelfPair::prepare (double oversampledRate)
{
    rate = oversampledRate;
    shareCoefficients (lowShelfFilters, DoubleArrayCoefficients::makeLowShelf (rate, 125.8, 0.603, 1.0));
    shareCoefficients (highShelfFilters, DoubleArrayCoefficients::makeHighShelf (rate, 2212.5, 0.352, 1.0));
    lastLowShelfGain = lastHighShelfGain = -999.0f;
}

void ShelfPair::setRate (double oversampledRate) noexcept
{
    rate = oversampledRate;
    lastLowShelfGain = lastHighShelfGain = -999.0f;
}

void ShelfPair::reset() noexcept
{
    resetStates (lowShelfFilters);
    resetStates (highShelfFilters);
}

void ShelfPair::updateDesigns (const ChainSettings& settings) noexcept
{
    // The low shelf's corner falls and the high shelf's rises as their gains grow either way.
    if (const float g = settings.lowShelfGain; std::abs (g - lastLowShelfGain) > 0.05f)
    {
        lastLowShelfGain = g;
        const double corner = 125.8 * std::pow (2.0, -std::abs ((double) g) / 3.0);
        assignCoefficients (lowShelfFilters, DoubleArrayCoefficients::makeLowShelf (rate, corner, 0.603, shelfGainFactor (g)));
    }
    if (const float g = settings.highShelfGain; std::abs (g - lastHighShelfGain) > 0.05f)
    {
        lastHighShelfGain = g;
        const double corner = 2212.5 * std::pow (2.0, std::abs ((double) g) / 3.0);
        assignCoefficients (highShelfFilters, DoubleArrayCoefficients::makeHighShelf (rate, corner, 0.352, shelfGainFactor (g)));
    }
}

template <typename In, typename Out>
MERIDANE_BLOCK_LOOP void ShelfPair::run (const In* const* in, Out* const* out, int n, int C, bool low, bool high) noexcept
{
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
        {
            double v = (double) in[c][i];
            if (low)
                v = lowShelfFilters[c].processSample (v);
            if (high)
                v = highShelfFilters[c].processSample (v);
            out[c][i] = (Out) v;
        }
}

template <typename S>
void ShelfPair::processBeforeTransformer (S* const* ch, int n, int C, const ChainSettings& settings) noexcept
{
    const bool low = lowBeforeTransformer (settings);
    const bool high = highBeforeTransformer (settings);
    if (low || high)
        run (ch, ch, n, C, low, high);
}

template <typename S>
void ShelfPair::processAfterTransformer (const S* const* ch, double* const* work, int n, int C,
                                         const ChainSettings& settings) noexcept
{
    run (ch, work, n, C, ! settings.lowShelfBypass && ! lowBeforeTransformer (settings),
         ! settings.highShelfBypass && ! highBeforeTransformer (settings));
}

template void ShelfPair::processBeforeTransformer (float* const*, int, int, const ChainSettings&) noexcept;
template void ShelfPair::processBeforeTransformer (double* const*, int, int, const ChainSettings&) noexcept;
template void ShelfPair::processAfterTransformer (const float* const*, double* const*, int, int, const ChainSettings&) noexcept;
template void ShelfPair::processAfterTransformer (const double* const*, double* const*, int, int, const ChainSettings&) noexcept;
