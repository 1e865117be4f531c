#pragma once

// Helpers for the curve-table tests: tables built from a function the way the model generator
// builds the embedded ones, an exact (long double) reference of the interpolated curve and of its
// mean over a step, and the Standard path of the oversampled chain for one stage.

#include "models/JsonResource.h"
#include "models/ModelDocuments.h"
#include "models/StaticCurveTable.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace curvetest
{
    // The chain's reference factor when -18 dBFS is +4 dBu.
    constexpr float stageGain = 1.2589254f;

    // The antiderivative over u = (x + 1) / 2, trapezoidal, accumulated in double from the float
    // curve and rounded once per entry.
    inline std::vector<float> antiderivativeOf (const std::vector<float>& curve)
    {
        std::vector<float> f1 (curve.size(), 0.0f);
        const double cell = 1.0 / (double) (curve.size() - 1);
        double sum = 0.0;
        for (std::size_t k = 1; k < curve.size(); ++k)
        {
            sum += 0.5 * ((double) curve[k - 1] + (double) curve[k]) * cell;
            f1[k] = (float) sum;
        }
        return f1;
    }

    inline StaticCurve curveFrom (float gainNorm, std::vector<float> values, bool withAntiderivative = true)
    {
        StaticCurve c;
        c.gainNorm = gainNorm;
        c.curve = std::move (values);
        if (withAntiderivative)
            c.curveF1 = antiderivativeOf (c.curve);
        return c;
    }

    inline StaticCurveTable tableOf (std::vector<StaticCurve> curves)
    {
        StaticCurveTable t;
        t.tableSize = curves.empty() ? 2048 : (int) curves.front().curve.size();
        t.valid = ! curves.empty();
        t.hasAntiderivative = ! curves.empty()
                              && std::all_of (curves.begin(), curves.end(), [] (const StaticCurve& c) { return ! c.curveF1.empty(); });
        t.curves = std::move (curves);
        return t;
    }

    // A family of `count` curves over N points, key k / (count - 1), from shape (x, key).
    inline StaticCurveTable sampledTable (int count, int size, const std::function<double (double, double)>& shape)
    {
        std::vector<StaticCurve> curves;
        for (int k = 0; k < count; ++k)
        {
            const double key = count > 1 ? (double) k / (count - 1) : 0.0;
            std::vector<float> values ((std::size_t) size);
            for (int i = 0; i < size; ++i)
                values[(std::size_t) i] = (float) shape (-1.0 + 2.0 * i / (size - 1), key);
            curves.push_back (curveFrom ((float) key, std::move (values)));
        }
        return tableOf (std::move (curves));
    }

    // A triode-like family in the spirit of the embedded tube table: asymmetric saturation of a
    // biased operating point, from -22 dB to +22 dB of drive, made up to unit gain at -18 dBFS.
    inline StaticCurveTable tubeLikeTable (int size = 2048)
    {
        auto raw = [] (double x, double key)
        {
            const double gain = std::pow (10.0, (-22.0 + 44.0 * key) / 20.0);
            const double bias = 0.2 + 0.15 * key;
            auto t = [] (double z) { return z >= 0.0 ? std::tanh (1.6 * z) / 1.6 : std::tanh (0.7 * z) / 0.7; };
            return t (gain * x + bias) - t (bias);
        };
        return sampledTable (9, size, [raw] (double x, double key)
        {
            const double level = 0.12589;
            const double smallSignal = (std::abs (raw (level, key)) + std::abs (raw (-level, key))) * 0.5 / level;
            return raw (x, key) / smallSignal;
        });
    }

    // The embedded table as the model loading reads it.
    inline StaticCurveTable embeddedTable (const char* resourceName)
    {
        StaticCurveTable table;
        readStaticCurveTable (loadJsonResource (resourceName), table);
        return table;
    }

    //==============================================================================================
    // The interpolated curve of one table curve, exactly, with its end values held beyond +-1.
    inline long double exactCurveValue (const StaticCurve& c, int size, long double x)
    {
        const long double p = (x + 1.0L) * 0.5L * (long double) (size - 1);
        if (p <= 0.0L)
            return c.curve[0];
        if (p >= (long double) (size - 1))
            return c.curve[(std::size_t) size - 1];
        const auto i = (std::size_t) p;
        const long double f = p - (long double) i;
        return (1.0L - f) * c.curve[i] + f * c.curve[i + 1];
    }

    // Its mean over [x0, x1], integrated cell by cell straight from the curve points.
    inline long double exactCurveMean (const StaticCurve& c, int size, long double x0, long double x1)
    {
        const long double a = std::min (x0, x1), b = std::max (x0, x1);
        if (b - a <= 0.0L)
            return exactCurveValue (c, size, a);

        const long double h = 2.0L / (long double) (size - 1);
        std::vector<long double> breaks { a };
        const long double firstNode = std::max (0.0L, std::floor ((a + 1.0L) / h));
        for (auto k = (long) firstNode; k < size; ++k)
        {
            const long double node = -1.0L + h * (long double) k;
            if (node >= b)
                break;
            if (node > a)
                breaks.push_back (node);
        }
        breaks.push_back (b);

        long double integral = 0.0L;
        for (std::size_t i = 1; i < breaks.size(); ++i)
            integral += (breaks[i] - breaks[i - 1]) * 0.5L
                        * (exactCurveValue (c, size, breaks[i - 1]) + exactCurveValue (c, size, breaks[i]));
        return integral / (b - a);
    }

    // The same between the two curves that a key selects (the key rule of the table).
    template <typename PerCurve>
    long double byKey (const StaticCurveTable& table, float key, PerCurve perCurve)
    {
        const auto& cs = table.curves;
        const std::size_t n = cs.size();
        std::size_t lower = 0, upper = 0;
        long double t = 0.0L;
        for (std::size_t k = 0; n > 1 && k + 1 < n; ++k)
        {
            if (cs[k + 1].gainNorm >= key)
            {
                lower = k;
                upper = k + 1;
                const float d = cs[k + 1].gainNorm - cs[k].gainNorm;
                t = d > 1.0e-6f ? ((long double) key - cs[k].gainNorm) / (long double) d : 0.0L;
                break;
            }
        }
        if (n > 1 && key > cs[n - 1].gainNorm)
        {
            lower = upper = n - 1;
            t = 0.0L;
        }
        return perCurve (cs[lower]) * (1.0L - t) + perCurve (cs[upper]) * t;
    }

    inline long double exactValue (const StaticCurveTable& table, float key, long double x)
    {
        return byKey (table, key, [&] (const StaticCurve& c) { return exactCurveValue (c, table.tableSize, x); });
    }

    inline long double exactMean (const StaticCurveTable& table, float key, long double x0, long double x1)
    {
        return byKey (table, key, [&] (const StaticCurve& c) { return exactCurveMean (c, table.tableSize, x0, x1); });
    }

    //==============================================================================================
    // One channel of a curve stage in the Standard mode of the chain: the table runs at x / r and
    // its output is scaled by r; oversampled, it runs anti-aliased from the previous table input,
    // which it then replaces; at 1x it evaluates the curve and leaves the previous input alone.
    struct StandardStage
    {
        const StaticCurveTable& table;
        float key;
        bool oversampled;
        float r = stageGain;
        float previousInput = 0.0f;

        float process (float x)
        {
            const float u = x * (1.0f / r);
            float y;
            if (oversampled)
            {
                y = StaticCurveTable::processAntialiased (table, u, previousInput, key);
                previousInput = u;
            }
            else
            {
                y = StaticCurveTable::evaluate (table, u, key);
            }
            return y * r;
        }
    };

    // Ideal output of that stage: the curve, exactly, at the table input; oversampled at the
    // midpoint of the step (first-order anti-aliasing delays by half a sample, which the chain's
    // compensation filter accounts for).
    inline std::vector<long double> idealStandardOutput (const StaticCurveTable& table, float key, bool oversampled,
                                                         const std::vector<float>& input, float r = stageGain)
    {
        std::vector<long double> out (input.size());
        long double previous = 0.0L; // the chain's previous input starts at 0
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            const long double u = (long double) input[n] / r;
            const long double at = oversampled ? 0.5L * (u + previous) : u;
            out[n] = exactValue (table, key, at) * r;
            previous = u;
        }
        return out;
    }

    inline double snrDb (const std::vector<float>& actual, const std::vector<long double>& ideal, std::size_t skip = 0)
    {
        long double signal = 0.0L, noise = 0.0L;
        for (std::size_t n = skip; n < actual.size(); ++n)
        {
            signal += ideal[n] * ideal[n];
            const long double e = (long double) actual[n] - ideal[n];
            noise += e * e;
        }
        if (noise <= 0.0L)
            return 400.0;
        return (double) (10.0L * std::log10 (signal / noise));
    }
}
