#pragma once

// Latency bookkeeping and the compensation filter of the oversampled chain.
//
// With oversampling on, the curve stages and the clipper run first-order antiderivative
// anti-aliasing, whose two-point average droops towards the host's Nyquist frequency. A short
// symmetric FIR after each of them undoes that droop; together they delay by exactly N/2
// oversampled samples, which is also the delay every other path through those stages gets.

// One factor's design: what the chain needs to run it, and the factor's own latency.
struct CompensationDesign
{
    int latency = 0;       // host samples: oversamplers + chain + alignment
    int alignment = 0;     // oversampled samples added at the end of the chain (0 .. R - 1)
    int tapCount = 0;      // N: 64 at 2x, 32 at 4x, 0 at 1x
    double coefficients[32] {};
};

// Fills the outputs for factor index factorIndex (0 = 1x, 1 = 2x, 2 = 4x) given the oversamplers'
// own latency in host samples (possibly fractional) and the chain's delay beyond its first
// compensated position (extraDelay, oversampled samples). Returns the factor's latency in host
// samples. coefficients points to 32 doubles; any output pointer may be null.
int designOversamplingCompensation (int factorIndex, float oversamplerLatency, int extraDelay,
                                    int* alignment, int* tapCount, double* coefficients);

// The weighted least-squares design of the symmetric N-tap compensation filter at ratio R:
// writes the first N/2 coefficients (outermost first, centre pair last).
void designCompensationFilter (int ratio, int tapCount, double* coefficients);

// The same as designOversamplingCompensation, but reads the latency from a freshly built
// oversampler of that factor (half-band equiripple FIR, maximum quality) prepared for
// maxBlockSize samples. Allocates; never called on the audio thread.
int computeOversamplingCompensation (int factorIndex, int maxBlockSize, int* alignment, int* tapCount,
                                     double* coefficients, int extraDelay);

// What the chain's stages need of the compensation in use: the FIR (tapCount taps, the first
// tapCount / 2 coefficients), the delay N/2 that every other path through a compensated stage
// takes, and whether the chain runs oversampled at all (the curve stages then anti-alias).
struct ChainCompensation
{
    const double* coefficients = nullptr;
    int tapCount = 0;
    int delay = 0;
    bool oversampled = false;

    // The paths that do not run the FIR are delayed by the same amount.
    bool delaysOtherPaths() const noexcept { return oversampled && delay > 0; }
};
