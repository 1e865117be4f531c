#pragma once

#include "models/LstmModel.h"
#include "models/LstmSetLoading.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Shared by the LSTM model, reader and loading tests: hand-made LSTM weight documents in the
// trained networks' format (document gate order input, forget, candidate, output; PyTorch layout).
namespace lstmtest
{
    struct DocumentOptions
    {
        int hiddenSize = 32;
        int inputSize = 2;
        unsigned seed = 1;
        float scale = 0.3f;                 // weights uniform in +-scale / sqrt(H)
        bool withMetadata = true;
        nlohmann::json normFactor = 0.75;   // written as given (any JSON value)
        nlohmann::json residual = true;     // written as given
    };

    inline nlohmann::json makeLstmDocument (const DocumentOptions& o)
    {
        std::mt19937 rng (o.seed);
        const float limit = o.scale / std::sqrt ((float) o.hiddenSize);
        std::uniform_real_distribution<float> dist (-limit, limit);
        auto matrix = [&] (int rows, int columns)
        {
            std::vector<std::vector<float>> m ((size_t) rows, std::vector<float> ((size_t) columns));
            for (auto& row : m)
                for (auto& v : row)
                    v = dist (rng);
            return m;
        };
        auto vector = [&] (int n)
        {
            std::vector<float> v ((size_t) n);
            for (auto& x : v)
                x = dist (rng);
            return v;
        };

        const int h = o.hiddenSize;
        nlohmann::json document;
        document["lstm.weight_ih_l0"] = matrix (4 * h, o.inputSize);
        document["lstm.weight_hh_l0"] = matrix (4 * h, h);
        document["lstm.bias_ih_l0"] = vector (4 * h);
        document["lstm.bias_hh_l0"] = vector (4 * h);
        document["linear.weight"] = matrix (1, h);
        document["linear.bias"] = vector (1);

        if (o.withMetadata)
        {
            auto& metadata = document["__metadata__"];
            metadata["norm_factor"] = o.normFactor;
            metadata["residual"] = o.residual;
            metadata["input_size"] = o.inputSize;
            metadata["hidden_size"] = h;
            metadata["num_layers"] = 1;
            metadata["architecture"] = "LSTM";
        }
        return document;
    }

    // A pair of units on the heap (a hidden-96 unit is about 150 kB).
    template <int H>
    std::unique_ptr<LstmModel<H>[]> makePair()
    {
        return std::unique_ptr<LstmModel<H>[]> (new LstmModel<H>[2]);
    }

    template <int H>
    std::unique_ptr<LstmModel<H>> makeUnit()
    {
        return std::make_unique<LstmModel<H>>();
    }

    // Loads a document into one unit; fails the calling test's expectations through the result.
    template <int H>
    bool loadUnit (LstmModel<H>& unit, const nlohmann::json& document)
    {
        LstmWeights weights;
        LinearWeights linear;
        if (! readLstmWeightsFor (document, H, weights, linear))
            return false;
        applyLstmWeights (unit, weights, linear);
        return true;
    }

    // A chirp with a level ramp, and a conditioning ramp 0..1: the excitation the golden files use.
    struct Excitation
    {
        std::vector<float> input, condition;
    };

    inline Excitation chirp (int n)
    {
        Excitation e;
        const double fs = 96000.0, f0 = 40.0, f1 = 12000.0;
        const double k = std::log (f1 / f0) / (n / fs);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / fs;
            const double phase = 2.0 * M_PI * f0 * (std::exp (k * t) - 1.0) / k;
            const double level = 0.02 * std::pow (1.5 / 0.02, (double) i / (n - 1));
            e.input.push_back ((float) (level * std::sin (phase)));
            e.condition.push_back ((float) i / (float) (n - 1));
        }
        return e;
    }
}
