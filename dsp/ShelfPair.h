#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/FilterPair.h"

// The low and high shelf of the oversampled chain. Each sits before or after the transformer
// stage, as its switch says; both channels share one design per shelf, redesigned only when its
// gain moves by more than 0.05 dB.
class ShelfPair
{
public:
    // Flat designs at the oversampled rate (allocates the coefficient objects); states cleared; the
    // next block designs both shelves from the controls.
    void prepare (double oversampledRate);

    // A new oversampled rate on the audio thread: the next block designs both shelves for it.
    void setRate (double oversampledRate) noexcept;

    void reset() noexcept;

    // Once per block, before either placement runs.
    void updateDesigns (const ChainSettings& settings) noexcept;

    // The shelves set before the transformer, in place.
    template <typename S>
    void processBeforeTransformer (S* const* channels, int numSamples, int numChannels, const ChainSettings& settings) noexcept;

    // The shelves set after the transformer, from the block into the chain's double-precision
    // work buffer, where the output section continues.
    template <typename S>
    void processAfterTransformer (const S* const* channels, double* const* work, int numSamples, int numChannels,
                                  const ChainSettings& settings) noexcept;

    static bool lowBeforeTransformer (const ChainSettings& s) noexcept { return s.lowShelfPreTrans && ! s.lowShelfBypass; }
    static bool highBeforeTransformer (const ChainSettings& s) noexcept { return s.highShelfPreTrans && ! s.highShelfBypass; }

    FilterPair lowShelfFilters, highShelfFilters;
    float lastLowShelfGain = -999.0f, lastHighShelfGain = -999.0f;

private:
    double rate = 44100.0;

    template <typename In, typename Out>
    void run (const In* const* in, Out* const* out, int numSamples, int numChannels, bool low, bool high) noexcept;
};
