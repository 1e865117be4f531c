#include "dsp/HalfBandOversampler.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace
{
    // One AVX register of samples. Only separate multiplies and adds: a fused multiply-add would
    // round differently from the scalar sums these must reproduce.
    template <typename S>
    struct Lanes;

    template <>
    struct Lanes<float>
    {
        using V = __m256;
        static constexpr int width = 8;
        static V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
        static void store (float* p, V v) noexcept { _mm256_storeu_ps (p, v); }
        static V broadcast (float v) noexcept { return _mm256_set1_ps (v); }
        static V zero() noexcept { return _mm256_setzero_ps(); }
        static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
        static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }

        // p[2i] = even[i], p[2i + 1] = odd[i]
        static void storeInterleaved (float* p, V even, V odd) noexcept
        {
            const V lo = _mm256_unpacklo_ps (even, odd), hi = _mm256_unpackhi_ps (even, odd);
            _mm256_storeu_ps (p, _mm256_permute2f128_ps (lo, hi, 0x20));
            _mm256_storeu_ps (p + width, _mm256_permute2f128_ps (lo, hi, 0x31));
        }

        // even[i] = p[2i], odd[i] = p[2i + 1]
        static void loadDeinterleaved (const float* p, V& even, V& odd) noexcept
        {
            const V a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + width);
            auto inOrder = [] (V v) { return _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (v), 0xD8)); };
            even = inOrder (_mm256_shuffle_ps (a, b, 0x88));
            odd = inOrder (_mm256_shuffle_ps (a, b, 0xDD));
        }
    };

    template <>
    struct Lanes<double>
    {
        using V = __m256d;
        static constexpr int width = 4;
        static V load (const double* p) noexcept { return _mm256_loadu_pd (p); }
        static void store (double* p, V v) noexcept { _mm256_storeu_pd (p, v); }
        static V broadcast (double v) noexcept { return _mm256_set1_pd (v); }
        static V zero() noexcept { return _mm256_setzero_pd(); }
        static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
        static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }

        static void storeInterleaved (double* p, V even, V odd) noexcept
        {
            const V lo = _mm256_unpacklo_pd (even, odd), hi = _mm256_unpackhi_pd (even, odd);
            _mm256_storeu_pd (p, _mm256_permute2f128_pd (lo, hi, 0x20));
            _mm256_storeu_pd (p + width, _mm256_permute2f128_pd (lo, hi, 0x31));
        }

        static void loadDeinterleaved (const double* p, V& even, V& odd) noexcept
        {
            const V a = _mm256_loadu_pd (p), b = _mm256_loadu_pd (p + width);
            even = _mm256_permute4x64_pd (_mm256_unpacklo_pd (a, b), 0xD8);
            odd = _mm256_permute4x64_pd (_mm256_unpackhi_pd (a, b), 0xD8);
        }
    };

    // A half-band filter of 4 * half - 1 taps: every second tap is zero except the centre one,
    // and the rest are symmetric, so the taps that matter are the first of each equal pair (taps)
    // and the centre.
    template <typename S>
    struct HalfBandFilter
    {
        std::vector<S> taps;
        S centre {};
        int half = 0;
        size_t order = 0;

        // How many earlier inputs (of those the taps weigh) each output reaches back.
        int span() const noexcept { return 2 * half - 1; }

        static HalfBandFilter design (S transitionWidth, S stopbandDb)
        {
            const auto coefficients = *juce::dsp::FilterDesign<S>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
            const S* fir = coefficients.getRawCoefficients();

            HalfBandFilter f;
            f.order = coefficients.getFilterOrder();
            const size_t length = f.order + 1;
            jassert (length % 4 == 3);
            for (size_t k = 0; k < length / 2; k += 2)
                f.taps.push_back (fir[k]);
            f.centre = fir[length / 2];
            f.half = (int) f.taps.size();
            return f;
        }
    };

    // For each of U * width consecutive outputs i (h relative to the first of them):
    // sum over j, in order of j and starting from zero, of (h[i + j] + h[i + span - j]) * taps[j].
    template <typename S, size_t U>
    inline void pairSums (const S* h, int span, const S* taps, int numTaps, typename Lanes<S>::V (&acc)[U]) noexcept
    {
        using L = Lanes<S>;
        for (auto& a : acc)
            a = L::zero();

        for (int j = 0; j < numTaps; ++j)
        {
            const auto c = L::broadcast (taps[j]);
            for (size_t u = 0; u < U; ++u)
            {
                const S* hu = h + u * (size_t) L::width;
                acc[u] = L::add (acc[u], L::mul (L::add (L::load (hu + j), L::load (hu + span - j)), c));
            }
        }
    }

    template <typename S>
    inline S pairSum (const S* h, int span, const S* taps, int numTaps) noexcept
    {
        S out = 0;
        for (int j = 0; j < numTaps; ++j)
            out += (h[j] + h[span - j]) * taps[j];
        return out;
    }

    // n inputs to 2n outputs. history holds the filter's span of earlier inputs (doubled, so that
    // the zero-stuffed signal keeps its level), then room for the block.
    template <typename S>
    void upsample (const HalfBandFilter<S>& f, S* history, const S* input, S* output, int n) noexcept
    {
        using L = Lanes<S>;
        constexpr int W = L::width;
        const int span = f.span(), numTaps = f.half;
        const S* taps = f.taps.data();

        S* block = history + span;
        for (int i = 0; i < n; ++i)
            block[i] = 2 * input[i];

        // Even outputs are the filter's sums; odd ones the centre tap alone, half a filter back.
        const S* h = history;
        const auto centre = L::broadcast (f.centre);
        int i = 0;
        for (; i + 4 * W <= n; i += 4 * W)
        {
            typename L::V acc[4];
            pairSums<S, 4> (h + i, span, taps, numTaps, acc);
            for (int u = 0; u < 4; ++u)
                L::storeInterleaved (output + 2 * (i + u * W), acc[u], L::mul (L::load (h + i + u * W + numTaps), centre));
        }
        for (; i + W <= n; i += W)
        {
            typename L::V acc[1];
            pairSums<S, 1> (h + i, span, taps, numTaps, acc);
            L::storeInterleaved (output + 2 * i, acc[0], L::mul (L::load (h + i + numTaps), centre));
        }
        for (; i < n; ++i)
        {
            output[2 * i] = pairSum (h + i, span, taps, numTaps);
            output[2 * i + 1] = h[i + numTaps] * f.centre;
        }

        std::memmove (history, history + n, (size_t) span * sizeof (S));
    }

    // 2n inputs to n outputs. evenHistory holds the filter's span of earlier even inputs,
    // oddHistory the last half of the odd ones, each followed by room for the block.
    template <typename S>
    void downsample (const HalfBandFilter<S>& f, S* evenHistory, S* oddHistory, const S* input, S* output, int n) noexcept
    {
        using L = Lanes<S>;
        constexpr int W = L::width;
        const int span = f.span(), numTaps = f.half;
        const S* taps = f.taps.data();

        S* evens = evenHistory + span;
        S* odds = oddHistory + numTaps;
        int i = 0;
        for (; i + W <= n; i += W)
        {
            typename L::V even, odd;
            L::loadDeinterleaved (input + 2 * i, even, odd);
            L::store (evens + i, even);
            L::store (odds + i, odd);
        }
        for (; i < n; ++i)
        {
            evens[i] = input[2 * i];
            odds[i] = input[2 * i + 1];
        }

        // The filter's sums over the even inputs, then the centre tap on the odd input half a
        // filter back.
        const S* h = evenHistory;
        const auto centre = L::broadcast (f.centre);
        i = 0;
        for (; i + 4 * W <= n; i += 4 * W)
        {
            typename L::V acc[4];
            pairSums<S, 4> (h + i, span, taps, numTaps, acc);
            for (int u = 0; u < 4; ++u)
                L::store (output + i + u * W, L::add (acc[u], L::mul (L::load (oddHistory + i + u * W), centre)));
        }
        for (; i + W <= n; i += W)
        {
            typename L::V acc[1];
            pairSums<S, 1> (h + i, span, taps, numTaps, acc);
            L::store (output + i, L::add (acc[0], L::mul (L::load (oddHistory + i), centre)));
        }
        for (; i < n; ++i)
        {
            S out = pairSum (h + i, span, taps, numTaps);
            out += oddHistory[i] * f.centre;
            output[i] = out;
        }

        std::memmove (evenHistory, evenHistory + n, (size_t) span * sizeof (S));
        std::memmove (oddHistory, oddHistory + n, (size_t) numTaps * sizeof (S));
    }
}

//==================================================================================================
// One 2x stage (or, alone at 1x, a plain copy), with its oversampled block and each channel's
// histories.
template <typename SampleType>
struct HalfBandOversampler<SampleType>::Stage
{
    using S = SampleType;

    bool twice = false;
    HalfBandFilter<S> up, down;
    juce::AudioBuffer<S> buffer;
    std::vector<std::vector<S>> upHistory, evenHistory, oddHistory;

    size_t factor() const noexcept { return twice ? 2 : 1; }

    S latency() const noexcept
    {
        return twice ? static_cast<S> (up.order + down.order) * 0.5f : S (0);
    }

    void allocate (size_t numChannels, size_t maxInputSamples)
    {
        buffer.setSize ((int) numChannels, (int) (maxInputSamples * factor()), false, false, true);
        if (! twice)
            return;

        auto sized = [numChannels] (size_t length) { return std::vector<std::vector<S>> (numChannels, std::vector<S> (length)); };
        upHistory = sized ((size_t) up.span() + maxInputSamples);
        evenHistory = sized ((size_t) down.span() + maxInputSamples);
        oddHistory = sized ((size_t) down.half + maxInputSamples);
    }

    void reset() noexcept
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c), buffer.getNumSamples());
        for (auto* lines : { &upHistory, &evenHistory, &oddHistory })
            for (auto& line : *lines)
                std::fill (line.begin(), line.end(), S (0));
    }

    // One channel of n samples into this stage's block.
    void processUp (size_t c, const S* input, int n) noexcept
    {
        S* out = buffer.getWritePointer ((int) c);
        if (twice)
            upsample (up, upHistory[c].data(), input, out, n);
        else
            std::copy (input, input + n, out);
    }

    // One channel of this stage's block, n samples at the lower rate, into output.
    void processDown (size_t c, S* output, int n) noexcept
    {
        const S* in = buffer.getReadPointer ((int) c);
        if (twice)
            downsample (down, evenHistory[c].data(), oddHistory[c].data(), in, output, n);
        else
            std::copy (in, in + n, output);
    }
};

//==================================================================================================
template <typename SampleType>
HalfBandOversampler<SampleType>::HalfBandOversampler (size_t channels, size_t factorIndex)
    : numChannels (channels)
{
    jassert (factorIndex <= 2 && numChannels > 0);

    // The cascade juce::dsp::Oversampling builds at maximum quality: the first stage, at the
    // lowest rate, has the narrowest transition bands; each later one asks 10 dB less.
    stages.resize (juce::jmax ((size_t) 1, factorIndex));
    for (size_t n = 0; n < factorIndex; ++n)
    {
        const float widthUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const float widthDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const float stopbandUp = -90.0f + 10.0f * (float) n;
        const float stopbandDown = -75.0f + 10.0f * (float) n;

        auto& stage = stages[n];
        stage.twice = true;
        stage.up = HalfBandFilter<SampleType>::design ((SampleType) widthUp, (SampleType) stopbandUp);
        stage.down = HalfBandFilter<SampleType>::design ((SampleType) widthDown, (SampleType) stopbandDown);
    }

    size_t order = 1;
    for (const auto& stage : stages)
    {
        order *= stage.factor();
        latency += stage.latency() / static_cast<SampleType> (order);
        if (stage.twice)
            upsamplingLatency += (double) stage.up.order * 0.5 / (double) order;
    }
    factor = order;
}

template <typename SampleType>
HalfBandOversampler<SampleType>::~HalfBandOversampler() = default;

template <typename SampleType>
void HalfBandOversampler<SampleType>::initProcessing (size_t maxBlockSize)
{
    maxSamples = maxBlockSize;
    size_t samples = maxBlockSize;
    for (auto& stage : stages)
    {
        stage.allocate (numChannels, samples);
        samples *= stage.factor();
    }

    isReady = true;
    reset();
}

template <typename SampleType>
void HalfBandOversampler<SampleType>::reset() noexcept
{
    if (isReady)
        for (auto& stage : stages)
            stage.reset();
}

// The first stage takes the caller's channels; later stages, as juce::dsp::Oversampling's do,
// run every channel of the block before them.
template <typename SampleType>
juce::dsp::AudioBlock<SampleType> HalfBandOversampler<SampleType>::processSamplesUp (
    const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    if (! isReady)
        return {};

    jassert (input.getNumChannels() <= numChannels && input.getNumSamples() <= maxSamples);
    const size_t channels = juce::jmin (input.getNumChannels(), numChannels);
    int n = (int) juce::jmin (input.getNumSamples(), maxSamples);

    for (size_t c = 0; c < channels; ++c)
        stages.front().processUp (c, input.getChannelPointer (c), n);
    n *= (int) stages.front().factor();

    for (size_t s = 1; s < stages.size(); ++s)
    {
        for (size_t c = 0; c < numChannels; ++c)
            stages[s].processUp (c, stages[s - 1].buffer.getReadPointer ((int) c), n);
        n *= (int) stages[s].factor();
    }

    return juce::dsp::AudioBlock<SampleType> (stages.back().buffer).getSubBlock (0, (size_t) n);
}

template <typename SampleType>
void HalfBandOversampler<SampleType>::processSamplesDown (juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    if (! isReady)
        return;

    jassert (output.getNumChannels() <= numChannels && output.getNumSamples() <= maxSamples);
    const size_t channels = juce::jmin (output.getNumChannels(), numChannels);
    const int n = (int) juce::jmin (output.getNumSamples(), maxSamples);

    // Each later stage writes its downsampled block into the block of the stage before it.
    int m = n * (int) (factor / stages.back().factor());
    for (size_t s = stages.size() - 1; s > 0; --s)
    {
        for (size_t c = 0; c < numChannels; ++c)
            stages[s].processDown (c, stages[s - 1].buffer.getWritePointer ((int) c), m);
        m /= (int) stages[s - 1].factor();
    }

    for (size_t c = 0; c < channels; ++c)
        stages.front().processDown (c, output.getChannelPointer (c), n);
}

template class HalfBandOversampler<float>;
template class HalfBandOversampler<double>;
