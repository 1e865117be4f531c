/*
 * Block keeps each channel's samples in its own vector, plus an array of raw pointers to them that
 * a stage can take as S* const*. sines fills a Block with test tones. The measurement helpers read
 * one channel's vector over a window of samples. Compensation designs its filter once, in its
 * constructor, and view() lends that filter out without copying it. loadedEngines fills a fresh
 * ModelEngines from the embedded resources and hands ownership to the caller.
 */
#pragma once

// Helpers for the tests that run one stage of the chain alone: signals as per-channel vectors,
// their level at one frequency, the compensation of an oversampling factor, and model engines
// loaded from the embedded documents.

#include "dsp/ChainSettings.h"
#include "dsp/OversamplingCompensation.h"
#include "models/JsonResource.h"
#include "models/LstmSetLoading.h"
#include "models/ModelDocuments.h"
#include "models/ModelEngines.h"

#include <cmath>
#include <memory>
#include <vector>

namespace stagetest
{
    constexpr double pi = 3.14159265358979323846;

    // A stereo block of samples, channel by channel.
    template <typename S>
    struct Block
    {
        std::vector<std::vector<S>> channels;
        // Each entry points into the matching vector of channels, so it must be rebuilt whenever
        // those vectors are replaced.
        std::vector<S*> pointers;

        Block (int numChannels, int numSamples) : channels ((size_t) numChannels, std::vector<S> ((size_t) numSamples, S (0)))
        {
            point();
        }

        // A default copy would copy the other block's pointers, so writes through data() would
        // reach that block; point() aims them at this block's own vectors.
        Block (const Block& other) : channels (other.channels) { point(); }
        Block& operator= (const Block& other)
        {
            channels = other.channels;
            point();
            return *this;
        }

        S* const* data() noexcept { return pointers.data(); }
        // Every channel gets the same length in the constructor, so channel 0 stands for all of
        // them.
        int size() const noexcept { return (int) channels[0].size(); }
        S& at (int channel, int i) noexcept { return channels[(size_t) channel][(size_t) i]; }

    private:
        void point()
        {
            pointers.clear();
            for (auto& c : channels)
                pointers.push_back (c.data());
        }
    };

    template <typename S>
    Block<S> sines (int numSamples, double rate, std::vector<double> frequencies, std::vector<double> levels)
    {
        // There is one channel per frequency, and levels needs at least as many entries. For
        // example, frequencies {1000, 2000} at rate 48000 give two channels.
        Block<S> b ((int) frequencies.size(), numSamples);
        for (size_t c = 0; c < frequencies.size(); ++c)
            for (int i = 0; i < numSamples; ++i)
                b.at ((int) c, i) = (S) (levels[c] * std::sin (2.0 * pi * frequencies[c] * i / rate));
        return b;
    }

    // Amplitude of the component at frequency over samples [from, from + count) (a whole number of
    // periods gives the exact amplitude of a pure sine).
    template <typename S>
    double amplitudeAt (const std::vector<S>& x, double frequency, double rate, int from, int count)
    {
        // The method correlates x with a cosine and a sine at the same frequency. Phase comes from
        // the absolute index i, so windows starting at different places still line up.
        double re = 0.0, im = 0.0;
        for (int i = from; i < from + count; ++i)
        {
            re += (double) x[(size_t) i] * std::cos (2.0 * pi * frequency * i / rate);
            im += (double) x[(size_t) i] * std::sin (2.0 * pi * frequency * i / rate);
        }
        // Worked example: a sine of amplitude 0.5 at 1 kHz, sampled at 48 kHz over 48 samples,
        // gives re ≈ 0 and im = 0.5 × 48 / 2 = 12. That returns 2 × 12 / 48 = 0.5.
        return 2.0 * std::sqrt (re * re + im * im) / count;
    }

    template <typename S>
    double rms (const std::vector<S>& x, int from, int count)
    {
        double sum = 0.0;
        for (int i = from; i < from + count; ++i)
            sum += (double) x[(size_t) i] * (double) x[(size_t) i];
        // With count 0 this divides 0 by 0 and returns NaN.
        return std::sqrt (sum / count);
    }

    template <typename S>
    double peak (const std::vector<S>& x, int from, int count)
    {
        double p = 0.0;
        for (int i = from; i < from + count; ++i)
            p = std::max (p, std::abs ((double) x[(size_t) i]));
        return p;
    }

    // A ratio of 0 gives minus infinity.
    inline double db (double ratio) { return 20.0 * std::log10 (ratio); }

    // The compensation of a factor (1: 2x, 2: 4x, 0: none) as the chain's stages see it, with the
    // oversamplers' latencies of the framework (49 and 59.5 host samples).
    struct Compensation
    {
        double coefficients[32] {};
        int tapCount = 0;
        int alignment = 0;
        int latency = 0;
        int factor = 0;

        explicit Compensation (int factorIndex) : factor (factorIndex)
        {
            // Factor index 0 passes a lambda of 0 in the call below instead of this value.
            const float lambda = factorIndex == 1 ? 49.0f : 59.5f;
            // The call returns the latency and writes alignment and tapCount through the pointers.
            latency = designOversamplingCompensation (factorIndex, factorIndex > 0 ? lambda : 0.0f,
                                                      factorIndex == 1 ? 64 : 32, &alignment, &tapCount, coefficients);
        }

        // The view points into this object's coefficients, so it is valid only while this
        // Compensation lives. Its third value is half the tap count, rounded down, so 31 taps give
        // 15. Its last value is true only when a factor is set.
        ChainCompensation view() const noexcept { return { coefficients, tapCount, tapCount / 2, factor > 0 }; }
    };

    // Settings with the stage of interest on and everything else as the parameters' defaults.
    inline ChainSettings settingsWith (void (*edit) (ChainSettings&) = nullptr)
    {
        ChainSettings s;
        s.tubeStageOn = true;
        s.transformerStageOn = true;
        s.tubeBypass = false;
        if (edit != nullptr)
            edit (s);
        return s;
    }

    // Every network, table and reference of the embedded documents, as the processor loads them
    // (the FiLM sets apart: loadFiLM adds them, they take a while).
    inline std::unique_ptr<ModelEngines> loadedEngines (bool withFiLM = false)
    {
        // nf and residual are shared by every loadTube call. Each load overwrites them, and a
        // record is written only when its own load succeeds. If a load fails, that record keeps
        // its default.
        auto m = std::make_unique<ModelEngines>();
        float nf = 1.0f;
        bool residual = false;

        auto loadTube = [&] (auto* pair, TubeLstmRecord& record, const char* name)
        {
            // The hidden size comes from the pair's own type, so the resource is read against that
            // size.
            if (loadLstmModelFromResource<std::remove_pointer_t<decltype (pair)>::hiddenSize> (name, pair, nf, residual))
                record = { residual, true, nf };
        };
        auto loadTransformer = [&] (auto* pairA, auto* pairB, TransformerLstmRecord& record, const char* a, const char* b)
        {
            constexpr int H = std::remove_pointer_t<decltype (pairA)>::hiddenSize;
            float nfA = 1.0f, nfB = 1.0f;
            bool residualA = false, residualB = false;
            // Because of &&, B is not loaded when A fails. The record needs both loads to succeed,
            // and it keeps only A's residual flag.
            if (loadLstmModelFromResource<H> (a, pairA, nfA, residualA) && loadLstmModelFromResource<H> (b, pairB, nfB, residualB))
                record = { residualA, true, nfA, nfB };
        };

        loadTube (m->tubeLstm32, m->tubeLstm32Info, "model_tube_R_lstm_sd_json");
        loadTube (m->tubeLstm64, m->tubeLstm64Info, "model_tube_R_lstm_sd_64_json");
        loadTube (m->tubeLstm96, m->tubeLstm96Info, "model_tube_R_lstm_sd_96_json");
        loadTransformer (m->transformerALstm32, m->transformerBLstm32, m->transformerLstm32Info,
                         "model_trans_A_lstm_sd_json", "model_trans_B_lstm_sd_json");
        loadTransformer (m->transformerALstm64, m->transformerBLstm64, m->transformerLstm64Info,
                         "model_trans_A_lstm_sd_64_json", "model_trans_B_lstm_sd_64_json");
        loadTransformer (m->transformerALstm96, m->transformerBLstm96, m->transformerLstm96Info,
                         "model_trans_A_lstm_sd_96_json", "model_trans_B_lstm_sd_96_json");

        readStaticCurveTable (loadJsonResource ("static_curves_tube_R_json"), m->tubeCurveTable);
        readStaticCurveTable (loadJsonResource ("static_curves_trans_A_json"), m->transformerACurveTable);
        readStaticCurveTable (loadJsonResource ("static_curves_trans_B_json"), m->transformerBCurveTable);
        // Each normalisation is computed from a table read just above, so these lines must run
        // after the reads.
        StaticCurveTable::computeNormalisation (m->tubeCurveTable, m->tubeCurveNormalisation);
        StaticCurveTable::computeNormalisation (m->transformerACurveTable, m->transformerACurveNormalisation);
        StaticCurveTable::computeNormalisation (m->transformerBCurveTable, m->transformerBCurveNormalisation);
        readExpansionDiffCurve (loadJsonResource ("expansion_diff_hardware_json"), m->expansionDiffCurve);

        // The 8x10 set takes the resources named 10L8ch, and the 16x10 set takes the unsuffixed
        // ones.
        if (withFiLM)
        {
            m->loadTubeFiLM (m->filmSet8x10, loadJsonResource ("film_tube_R_10L8ch_json"));
            m->loadTransformerFiLM (m->filmSet8x10, loadJsonResource ("film_trans_A_10L8ch_json"),
                                    loadJsonResource ("film_trans_B_10L8ch_json"));
            m->loadTubeFiLM (m->filmSet16x10, loadJsonResource ("film_tube_R_json"));
            m->loadTransformerFiLM (m->filmSet16x10, loadJsonResource ("film_trans_A_json"), loadJsonResource ("film_trans_B_json"));
        }
        return m;
    }
}
