#include "models/StaticCurveTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

namespace
{
    // Level at which the small-signal gain of a curve is measured: -18 dBFS.
    constexpr float normalisationLevel = 0.12589f;

    // Below this step the anti-aliased path evaluates the curve at the step's midpoint.
    constexpr float antialiasingMinimumStep = 1.0e-5f;

    // Up to this many whole cells under one step are integrated from the curve itself. Longer
    // steps use the stored antiderivative: its float rounding (up to 3e-8 per entry near 0.5),
    // spread over more than 32 of 2047 cells, stays below 4e-6 (-108 dBFS), and only steps wider
    // than 3 % of the table's range, which loud bright signals make, take that path.
    constexpr int maxCellsSummedDirectly = 32;

    // The two curves around a drive key and the weight of the upper one. A key below the first
    // curve extrapolates along the first two curves; a key above the last takes the last alone.
    struct CurvePair
    {
        const StaticCurve* lower;
        const StaticCurve* upper;
        float t;
    };

    CurvePair chooseCurves (const std::vector<StaticCurve>& curves, float key) noexcept
    {
        const std::size_t n = curves.size();
        CurvePair pair { &curves[0], &curves[0], 0.0f };

        if (n > 1)
        {
            for (std::size_t k = 0; k + 1 < n; ++k)
            {
                if (curves[k + 1].gainNorm >= key)
                {
                    pair.lower = &curves[k];
                    pair.upper = &curves[k + 1];
                    const float d = curves[k + 1].gainNorm - curves[k].gainNorm;
                    pair.t = d > 1.0e-6f ? (key - curves[k].gainNorm) / d : 0.0f;
                    break;
                }
            }

            if (key > curves[n - 1].gainNorm)
                pair = { &curves[n - 1], &curves[n - 1], 0.0f };
        }

        // A key of minus infinity has no finite weight; it takes the lower curve alone. (A NaN key
        // matches no segment and already ends on the first curve.)
        if (! (std::abs (pair.t) <= FLT_MAX))
            pair.t = 0.0f;

        return pair;
    }

    // Table position of x on a grid of `size` points, clamped to the table. A NaN input lands on
    // position 0, so the integer conversion below always sees a value inside the table.
    struct Position
    {
        int i0;
        int i1;
        float f;
    };

    Position positionOf (float x, int size) noexcept
    {
        const float last = (float) (size - 1);
        float p = (x + 1.0f) * 0.5f * last;

        if (! (p > 0.0f))
            p = 0.0f;
        else if (p > last)
            p = last;

        const int i0 = (int) p;
        return { i0, std::min (size - 1, i0 + 1), p - (float) i0 };
    }

    bool holdsTable (const std::vector<float>& values, int size) noexcept
    {
        return values.size() >= (std::size_t) size;
    }

    //==============================================================================================
    // The anti-aliased path works on N curves at a time (one, or the two around the key), in
    // double precision, on the exact table position of the float input. Every curve goes through
    // the same operations in the same order as it would alone; the curves only share the
    // decisions, which depend on the positions alone. The curve between grid points is the
    // straight line the plain evaluation uses, and beyond the table it holds its end values.
    template <std::size_t N>
    class CurveIntegrator
    {
    public:
        CurveIntegrator (const StaticCurve* const (&curves)[N], int size) noexcept : last (size - 1)
        {
            for (std::size_t n = 0; n < N; ++n)
            {
                curve[n] = curves[n]->curve.data();
                antiderivative[n] = curves[n]->curveF1.data();
            }
        }

        double position (float x) const noexcept
        {
            return ((double) x + 1.0) * 0.5 * (double) last;
        }

        void valueAt (double p, double (&out)[N]) const noexcept
        {
            if (p <= 0.0)
            {
                for (std::size_t n = 0; n < N; ++n)
                    out[n] = curve[n][0];
                return;
            }
            if (p >= (double) last)
            {
                for (std::size_t n = 0; n < N; ++n)
                    out[n] = curve[n][last];
                return;
            }

            const int i = (int) p;
            const double f = p - (double) i;
            for (std::size_t n = 0; n < N; ++n)
                out[n] = (1.0 - f) * (double) curve[n][i] + f * (double) curve[n][i + 1];
        }

        // Mean of each curve over the positions between pA and pB (in either order): the exact
        // integral of the interpolated curve divided by the step. Inside one cell this is the
        // trapezoid of the two end values, so small steps suffer no cancellation at all.
        void meanBetween (double pA, double pB, double (&out)[N]) const noexcept
        {
            const double a = std::min (pA, pB);
            const double b = std::max (pA, pB);
            const int cellA = cellOf (a);
            const int cellB = cellOf (b);

            if (cellA == cellB)
            {
                for (std::size_t n = 0; n < N; ++n)
                {
                    if (cellA < 0)
                        out[n] = curve[n][0];
                    else if (cellA == last)
                        out[n] = curve[n][last];
                    else
                        out[n] = 0.5 * (inCell (n, cellA, a) + inCell (n, cellA, b));
                }
                return;
            }

            // Partial cell (or the flat continuation) from a up to the first grid point.
            double integral[N];
            int firstNode;
            if (cellA < 0)
            {
                firstNode = 0;
                for (std::size_t n = 0; n < N; ++n)
                    integral[n] = (double) curve[n][0] * (0.0 - a);
            }
            else
            {
                firstNode = cellA + 1;
                for (std::size_t n = 0; n < N; ++n)
                    integral[n] = ((double) firstNode - a) * 0.5 * (inCell (n, cellA, a) + (double) curve[n][firstNode]);
            }

            // From the last grid point up to b.
            int lastNode;
            if (cellB == last)
            {
                lastNode = last;
                for (std::size_t n = 0; n < N; ++n)
                    integral[n] += (double) curve[n][last] * (b - (double) last);
            }
            else
            {
                lastNode = cellB;
                for (std::size_t n = 0; n < N; ++n)
                    integral[n] += (b - (double) lastNode) * 0.5 * ((double) curve[n][lastNode] + inCell (n, cellB, b));
            }

            double cells[N];
            wholeCells (firstNode, lastNode, cells);
            for (std::size_t n = 0; n < N; ++n)
                integral[n] += cells[n];

            const double width = b - a;
            if (! (width > 0.0))
                return valueAt (a, out);
            for (std::size_t n = 0; n < N; ++n)
                out[n] = integral[n] / width;
        }

    private:
        // The straight line of cell i of curve n at position p.
        double inCell (std::size_t n, int i, double p) const noexcept
        {
            const double f = p - (double) i;
            return (1.0 - f) * (double) curve[n][i] + f * (double) curve[n][i + 1];
        }

        // -1 below the table, `last` above it, else the cell that starts at the grid point below.
        int cellOf (double p) const noexcept
        {
            if (p <= 0.0)
                return -1;
            if (p >= (double) last)
                return last;
            return (int) p;
        }

        // Integral over the whole cells from grid point k0 to grid point k1 (k0 <= k1), in
        // position units (one cell is 1 wide).
        void wholeCells (int k0, int k1, double (&out)[N]) const noexcept
        {
            if (k1 <= k0)
            {
                for (std::size_t n = 0; n < N; ++n)
                    out[n] = 0.0;
                return;
            }

            if (k1 - k0 <= maxCellsSummedDirectly)
            {
                // Four running sums per curve keep the additions independent of each other.
                double sums[N][4];
                for (std::size_t n = 0; n < N; ++n)
                {
                    sums[n][0] = 0.5 * ((double) curve[n][k0] + (double) curve[n][k1]);
                    sums[n][1] = sums[n][2] = sums[n][3] = 0.0;
                }
                int k = k0 + 1;
                for (; k + 3 < k1; k += 4)
                    for (std::size_t n = 0; n < N; ++n)
                        for (int j = 0; j < 4; ++j)
                            sums[n][j] += (double) curve[n][k + j];
                for (; k < k1; ++k)
                    for (std::size_t n = 0; n < N; ++n)
                        sums[n][0] += (double) curve[n][k];
                for (std::size_t n = 0; n < N; ++n)
                    out[n] = (sums[n][0] + sums[n][1]) + (sums[n][2] + sums[n][3]);
                return;
            }

            // The stored antiderivative runs over (x + 1) / 2, one cell being 1 / last wide.
            for (std::size_t n = 0; n < N; ++n)
                out[n] = ((double) antiderivative[n][k1] - (double) antiderivative[n][k0]) * (double) last;
        }

        const float* curve[N];
        const float* antiderivative[N];
        int last;
    };
}

//==================================================================================================
float StaticCurveTable::evaluate (const StaticCurveTable& table, float x, float gain) noexcept
{
    if (table.curves.empty())
        return x;

    const CurvePair pair = chooseCurves (table.curves, gain);
    const int size = table.tableSize;

    // A table whose curves do not hold tableSize points is not usable: pass the input through.
    if (size < 1 || ! holdsTable (pair.lower->curve, size) || ! holdsTable (pair.upper->curve, size))
        return x;

    const Position pos = positionOf (x, size);
    const float* lower = pair.lower->curve.data();
    const float* upper = pair.upper->curve.data();

    const float a = (1.0f - pos.f) * lower[pos.i0] + pos.f * lower[pos.i1];
    const float b = (1.0f - pos.f) * upper[pos.i0] + pos.f * upper[pos.i1];
    return a * (1.0f - pair.t) + b * pair.t;
}

float StaticCurveTable::evaluateAntiderivative (const StaticCurveTable& table, float x, float gain) noexcept
{
    if (table.curves.empty())
        return 0.0f;

    const CurvePair pair = chooseCurves (table.curves, gain);
    const auto& lowerF1 = pair.lower->curveF1;
    const auto& upperF1 = pair.upper->curveF1;
    const int size = table.tableSize;

    if (lowerF1.empty() || upperF1.empty() || size < 1
        || ! holdsTable (pair.lower->curve, size) || ! holdsTable (pair.upper->curve, size))
        return 0.0f;

    Position pos = positionOf (x, size);
    const int shorter = (int) std::min ({ lowerF1.size(), upperF1.size(), (std::size_t) size });
    pos.i0 = std::min (pos.i0, shorter - 1);
    pos.i1 = std::min (pos.i1, shorter - 1);

    float a = (1.0f - pos.f) * lowerF1[(std::size_t) pos.i0] + pos.f * lowerF1[(std::size_t) pos.i1];
    float b = (1.0f - pos.f) * upperF1[(std::size_t) pos.i0] + pos.f * upperF1[(std::size_t) pos.i1];

    // Beyond the table the curve holds its end value, so its antiderivative keeps rising with
    // that slope (half the value over the normalised coordinate) instead of stopping: two loud
    // samples in a row must give the end value, not a zero difference.
    if (x > 1.0f)
    {
        const float run = (x - 1.0f) * 0.5f;
        a = a + pair.lower->curve[(std::size_t) size - 1] * run;
        b = b + pair.upper->curve[(std::size_t) size - 1] * run;
    }
    else if (x < -1.0f)
    {
        const float run = (x + 1.0f) * 0.5f;
        a = a + pair.lower->curve[0] * run;
        b = b + pair.upper->curve[0] * run;
    }

    return a * (1.0f - pair.t) + b * pair.t;
}

namespace
{
    // The stand-in for a table without curves (set up at load time, not on the audio thread).
    const StaticCurve noCurve {};

    // The anti-aliased evaluation at one drive key: the curves are chosen, checked and made ready
    // for integration once, so a run of samples at that key pays only for the integration.
    class AntialiasedEvaluation
    {
    public:
        AntialiasedEvaluation (const StaticCurveTable& t, float key) noexcept
            : table (t), gain (key), pair (usableCurves (t, key)),
              single ({ pair.lower }, t.tableSize), both ({ pair.lower, pair.upper }, t.tableSize)
        {
        }

        float operator() (float x, float previousX) const noexcept
        {
            // A non-finite step has no meaningful mean; the plain evaluation stays finite.
            if (! usable || ! (std::isfinite (x) && std::isfinite (previousX)))
                return StaticCurveTable::evaluate (table, x, gain);

            // The quotient (F(x) - F(x0)) / (x - x0) of float antiderivatives near 0.25 loses
            // everything below about -63 dBFS to cancellation, and interpolating F linearly turns
            // it into the cell mean. Instead each curve's mean over the step is integrated
            // exactly, in double.
            const bool bothCurves = pair.t != 0.0f;
            double values[2] {}, value[1] {};

            const double p0 = single.position (previousX);
            const double p1 = single.position (x);
            if (std::abs (x - previousX) < antialiasingMinimumStep)
            {
                const double midpoint = p1 * 0.5 + p0 * 0.5;
                if (bothCurves)
                    both.valueAt (midpoint, values);
                else
                    single.valueAt (midpoint, value);
            }
            else
            {
                if (bothCurves)
                    both.meanBetween (p0, p1, values);
                else
                    single.meanBetween (p0, p1, value);
            }

            if (! bothCurves)
                return (float) value[0];

            const double t = (double) pair.t;
            return (float) (values[0] * (1.0 - t) + values[1] * t);
        }

    private:
        // The pair around the key when the table can be integrated at it; otherwise a stand-in
        // that is never read (every step then takes the plain evaluation).
        CurvePair usableCurves (const StaticCurveTable& t, float key) noexcept
        {
            usable = false;

            if (! t.hasAntiderivative || t.curves.empty())
                return { &noCurve, &noCurve, 0.0f };

            const CurvePair chosen = chooseCurves (t.curves, key);
            const int size = t.tableSize;
            usable = size >= 2
                  && holdsTable (chosen.lower->curve, size) && holdsTable (chosen.upper->curve, size)
                  && holdsTable (chosen.lower->curveF1, size) && holdsTable (chosen.upper->curveF1, size);
            return chosen;
        }

        const StaticCurveTable& table;
        const float gain;
        bool usable = false; // set while pair is initialised, so declared before it
        const CurvePair pair;
        const CurveIntegrator<1> single;
        const CurveIntegrator<2> both;
    };
}

float StaticCurveTable::processAntialiased (const StaticCurveTable& table, float x, float previousX, float gain) noexcept
{
    return AntialiasedEvaluation (table, gain) (x, previousX);
}

void StaticCurveTable::processAntialiased (const StaticCurveTable& table, const float* x, float* out, int count,
                                           float previousX, float gain) noexcept
{
    const AntialiasedEvaluation evaluation (table, gain);
    for (int i = 0; i < count; ++i)
    {
        const float current = x[i];
        out[i] = evaluation (current, previousX);
        previousX = current;
    }
}

float StaticCurveTable::interpolateByGain (const StaticCurveTable& table, const std::vector<float>& values, float gain) noexcept
{
    const auto& curves = table.curves;
    const std::size_t n = curves.size();

    // A missing (or short) list of per-curve values means no correction.
    if (values.empty() || n == 0 || values.size() < n)
        return 1.0f;

    if (n == 1)
        return values[0];

    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        if (curves[k + 1].gainNorm >= gain)
        {
            const float d = curves[k + 1].gainNorm - curves[k].gainNorm;
            if (d <= 1.0e-6f)
                return values[k];

            const float t = (gain - curves[k].gainNorm) / d;
            if (! (std::abs (t) <= FLT_MAX))
                return values[k];

            return (1.0f - t) * values[k] + t * values[k + 1];
        }
    }

    return values[n - 1];
}

void StaticCurveTable::computeNormalisation (const StaticCurveTable& table, std::vector<float>& values)
{
    values.clear();

    if (! table.valid || table.curves.empty())
        return;

    values.reserve (table.curves.size());

    for (const auto& curve : table.curves)
    {
        const float a = evaluate (table, normalisationLevel, curve.gainNorm);
        const float b = evaluate (table, -normalisationLevel, curve.gainNorm);
        const float g = (std::abs (a) + std::abs (b)) * 0.5f / normalisationLevel;
        values.push_back (g > 1.0e-6f ? 1.0f / g : 1.0f);
    }
}
