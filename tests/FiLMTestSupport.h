/*
 * Builds FiLMHybrid weights for tests and checks the model against an independent double-precision
 * evaluation. Weights::random fills every tensor from a seeded generator, document() serialises
 * them into the JSON layout the model reads, and applyTo writes the convolution, residual and FiLM
 * rows straight into a constructed model. referenceFeatures runs a whole sequence from silence
 * layer by layer, and referenceOutput applies the linear head to its skip sum, so a test can
 * compare either stage with the model. chirp supplies input, while rms and maxAbsDifference
 * summarise the comparison.
 */
#pragma once

#include "models/FiLMHybridModel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// Test helpers for the FiLMHybrid networks: weights in the document's own layout, the document
// built from them, and a plain double-precision reference of the network written from the
// document's definition (a causal dilated convolution whose stored tap k weighs the row
// (2 - k) x dilation earlier), independent of the model's window and sub-block machinery.
namespace filmtest
{
    using Tensor3 = std::vector<std::vector<std::vector<float>>>;

    // Bundles a channel and layer count with the matching model type, so typed tests can read both
    // from one parameter.
    template <int C, int L>
    struct Size
    {
        static constexpr int channels = C;
        static constexpr int layers = L;
        using Model = FiLMHybridModel<C, L>;
    };

    // Plain nested vectors in the document's layout; channels and layers must match the tensor
    // sizes for the methods below to index correctly.
    struct Weights
    {
        int channels = 0, layers = 0;
        std::vector<Tensor3> conv;              // [layer][output][input][tap]
        std::vector<std::vector<float>> bias;   // [layer][output]
        Tensor3 resProj;                        // [channel][input][0]
        std::vector<float> resBias;
        // Rows run in blocks of 2 x channels per layer, first the gamma rows and then the beta
        // rows.
        std::vector<float> filmWeight, filmBias; // 2 x layers x channels
        std::vector<float> linearWeight;
        float linearBias = 0.0f;

        // Dilations double per layer and restart every ten layers: layers 0 to 9 get 1 to 512, and
        // layer 10 gets 1 again.
        int dilation (int layer) const { return 1 << (layer % 10); }
        // Layer 0 sees two inputs, the signal and the conditioning value; every later layer sees
        // the previous layer's channels.
        int inputs (int layer) const { return layer == 0 ? 2 : channels; }

        // Weights of the size a trained network has: default-initialised convolutions, FiLM
        // scales around 1 and shifts around 0, each with a slope over the conditioning value.
        static Weights random (int channels, int layers, unsigned seed)
        {
            Weights w;
            w.channels = channels;
            w.layers = layers;
            // A fixed seed gives the same weights on every run, so failures reproduce.
            std::mt19937 rng (seed);
            auto uniform = [&rng] (float bound) { return std::uniform_real_distribution<float> (-bound, bound) (rng); };

            for (int l = 0; l < layers; ++l)
            {
                const int cin = w.inputs (l);
                // The spread narrows as inputs grow; with cin = 2 the bound is 1/sqrt(6), about
                // 0.41.
                const float bound = 1.0f / std::sqrt (3.0f * (float) cin);
                Tensor3 layer ((size_t) channels, std::vector<std::vector<float>> ((size_t) cin, std::vector<float> (3)));

                for (auto& o : layer)
                    for (auto& i : o)
                        for (auto& k : i)
                            k = uniform (bound);

                std::vector<float> b ((size_t) channels);
                for (auto& v : b)
                    v = uniform (bound);

                w.conv.push_back (layer);
                w.bias.push_back (b);
            }

            w.resProj.assign ((size_t) channels, std::vector<std::vector<float>> (2, std::vector<float> (1)));
            for (auto& c : w.resProj)
                for (auto& i : c)
                    i[0] = uniform (0.7f);

            w.resBias.resize ((size_t) channels);
            for (auto& v : w.resBias)
                v = uniform (0.7f);

            const int film = 2 * layers * channels;
            w.filmWeight.resize ((size_t) film);
            w.filmBias.resize ((size_t) film);

            for (int r = 0; r < film; ++r)
            {
                // Within each layer's block of 2 x channels rows, the first channels rows are
                // gamma. With channels = 4, rows 0 to 3 are gamma, 4 to 7 are beta, and 8 to 11
                // are layer 1's gamma.
                const bool isGamma = (r % (2 * channels)) < channels;
                w.filmWeight[(size_t) r] = uniform (0.5f);
                // A gamma bias near 1 and a beta bias near 0 keep each layer close to an
                // unmodulated convolution.
                w.filmBias[(size_t) r] = isGamma ? 1.0f + uniform (0.2f) : uniform (0.1f);
            }

            w.linearWeight.resize ((size_t) channels);
            for (auto& v : w.linearWeight)
                v = uniform (1.0f / std::sqrt ((float) channels));

            w.linearBias = uniform (0.1f);
            return w;
        }

        // Passing withNumLayers = false leaves num_layers out of the metadata, so the reader's
        // handling of a document without it can be tested.
        nlohmann::json document (bool withNumLayers = true, float normFactor = 0.7943282127380371f) const
        {
            nlohmann::json doc = nlohmann::json::object();
            doc["__metadata__"] = { { "architecture", "FiLMHybrid" }, { "conv_channels", channels },
                                    { "kernel_size", 3 }, { "norm_factor", normFactor }, { "residual", true } };

            if (withNumLayers)
                doc["__metadata__"]["num_layers"] = layers;

            for (int l = 0; l < layers; ++l)
            {
                // Each convolution goes out as nested arrays shaped [output][input][tap], exactly
                // as stored.
                doc["conv" + std::to_string (l) + ".weight"] = conv[(size_t) l];
                doc["conv" + std::to_string (l) + ".bias"] = bias[(size_t) l];
            }

            doc["res_proj.weight"] = resProj;
            doc["res_proj.bias"] = resBias;

            // film.weight is written as a column: one single-element array per row, shape [2 x
            // layers x channels][1].
            nlohmann::json rows = nlohmann::json::array();
            for (float v : filmWeight)
                rows.push_back ({ v });

            doc["film.weight"] = rows;
            doc["film.bias"] = filmBias;
            // The outer braces give linear.weight the shape [1][channels] and make linear.bias a
            // one-element array.
            doc["linear.weight"] = { linearWeight };
            doc["linear.bias"] = { linearBias };
            return doc;
        }

        // The loop bound comes from the model's template sizes, so these weights must have been
        // built with the same channels and layers.
        template <int C, int L>
        void applyTo (FiLMHybridModel<C, L>& model) const
        {
            for (int l = 0; l < layers; ++l)
                model.setConvLayer (l, conv[(size_t) l], bias[(size_t) l]);

            model.setResidualProjection (resProj, resBias);

            auto& stored = model.editWeights();
            for (int r = 0; r < 2 * L * C; ++r)
            {
                stored.filmWeight[r] = filmWeight[(size_t) r];
                stored.filmBias[r] = filmBias[(size_t) r];
            }
        }

        // Features (the skip sum, channels per step) of the network over a whole sequence from
        // silence, with the conditioning value of each step for its FiLM parameters and as the
        // second input.
        std::vector<double> referenceFeatures (const std::vector<float>& x, const std::vector<float>& c) const
        {
            const size_t steps = x.size();
            const auto C = (size_t) channels;
            std::vector<std::vector<double>> layerInputs ((size_t) layers);
            // The first layer's input is interleaved per step as signal, conditioning.
            layerInputs[0].resize (steps * 2);

            for (size_t t = 0; t < steps; ++t)
            {
                layerInputs[0][2 * t] = x[t];
                layerInputs[0][2 * t + 1] = c[t];
            }

            // Every layer adds its activation here, so the result is the sum over layers, not the
            // last layer alone.
            std::vector<double> skip (steps * C, 0.0);

            for (int l = 0; l < layers; ++l)
            {
                const auto cin = (size_t) inputs (l);
                const auto d = (size_t) dilation (l);
                const auto& in = layerInputs[(size_t) l];
                std::vector<double> out (steps * C);

                for (size_t t = 0; t < steps; ++t)
                {
                    const double cond = c[t];

                    for (size_t o = 0; o < C; ++o)
                    {
                        double acc = bias[(size_t) l][o];

                        for (size_t k = 0; k < 3; ++k)
                        {
                            // Stored tap 2 reads the current row and tap 0 the row 2 x d earlier;
                            // with d = 4 the taps reach back 8, 4 and 0 rows.
                            const size_t back = (2 - k) * d;
                            // Rows before the start of the sequence count as zero, which models
                            // starting from silence.
                            if (t < back)
                                continue;

                            for (size_t i = 0; i < cin; ++i)
                                acc += (double) conv[(size_t) l][o][i][k] * in[(t - back) * cin + i];
                        }

                        // This is the gamma row for layer l and channel o; the matching beta row
                        // lies channels rows further on.
                        const size_t g = 2 * C * (size_t) l + o;
                        const double gamma = cond * filmWeight[g] + filmBias[g];
                        const double beta = cond * filmWeight[g + C] + filmBias[g + C];
                        const double a = std::tanh (acc * gamma + beta);
                        skip[t * C + o] += a;

                        // Layer 0 builds its residual from a one-by-one projection of both inputs
                        // plus a bias, while later layers add their input channel unchanged.
                        if (l == 0)
                            out[t * C + o] = a + resProj[o][0][0] * in[2 * t] + resProj[o][1][0] * in[2 * t + 1] + resBias[o];
                        else
                            out[t * C + o] = a + in[t * C + o];
                    }
                }

                // The last layer's out is dropped, since only the skip sum leaves this method.
                if (l + 1 < layers)
                    layerInputs[(size_t) l + 1] = std::move (out);
            }

            return skip;
        }

        std::vector<double> referenceOutput (const std::vector<float>& x, const std::vector<float>& c) const
        {
            const auto features = referenceFeatures (x, c);
            // Each output starts at the linear bias, and the loop adds the weighted skip features.
            std::vector<double> y (x.size(), linearBias);

            for (size_t t = 0; t < x.size(); ++t)
                for (size_t o = 0; o < (size_t) channels; ++o)
                    y[t] += features[t * (size_t) channels + o] * linearWeight[o];

            return y;
        }
    };

    // A test signal in the network's normalised units: a rising chirp under a level ramp that
    // reaches past full scale, with a little noise.
    inline std::vector<float> chirp (size_t n, unsigned seed = 1)
    {
        std::vector<float> x (n);
        std::mt19937 rng (seed);
        std::normal_distribution<float> noise (0.0f, 0.01f);

        for (size_t t = 0; t < n; ++t)
        {
            const double u = (double) t / (double) n;
            // The per-sample frequency is (40 + 6000u) / 96000 cycles, which at 96 kHz rises from
            // 40 Hz to 6040 Hz over the signal.
            const double phase = 2.0 * M_PI * (40.0 * u + 3000.0 * u * u) * (double) n / 96000.0;
            // The amplitude ramps from 0.05 to 1.45, so the later part exceeds 1.
            x[t] = (float) ((0.05 + 1.4 * u) * std::sin (phase)) + noise (rng);
        }

        return x;
    }

    inline double rms (const std::vector<double>& v)
    {
        double sum = 0.0;
        for (double s : v)
            sum += s * s;
        // An empty vector gives 0 rather than dividing by zero.
        return v.empty() ? 0.0 : std::sqrt (sum / (double) v.size());
    }

    template <typename A, typename B>
    double maxAbsDifference (const A& a, const B& b)
    {
        double worst = 0.0;
        // Only the common prefix is compared, so a length mismatch goes unreported here.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            worst = std::max (worst, std::abs ((double) a[i] - (double) b[i]));
        return worst;
    }
}
