#include "CurveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace
{
    using curvetest::curveFrom;
    using curvetest::tableOf;

    StaticCurve handCurve (float key, std::vector<float> values, std::vector<float> antiderivative)
    {
        StaticCurve c;
        c.gainNorm = key;
        c.curve = std::move (values);
        c.curveF1 = std::move (antiderivative);
        return c;
    }

    // Three curves on a 3-point grid (x = -1, 0, 1), antiderivatives over u = (x + 1) / 2 worked
    // out by hand (trapezoids of width 1/2):
    //   key 0     -1    0     1     (the identity)   0  -0.25   0
    //   key 0.5   -2    0.5   3                      0  -0.375  0.5
    //   key 1      0    1     9     (a kink at 0)    0   0.25   2.75
    StaticCurveTable threeCurves()
    {
        return tableOf ({ handCurve (0.0f, { -1.0f, 0.0f, 1.0f }, { 0.0f, -0.25f, 0.0f }),
                          handCurve (0.5f, { -2.0f, 0.5f, 3.0f }, { 0.0f, -0.375f, 0.5f }),
                          handCurve (1.0f, { 0.0f, 1.0f, 9.0f }, { 0.0f, 0.25f, 2.75f }) });
    }

    StaticCurveTable singleCurve()
    {
        return tableOf ({ handCurve (0.5f, { -2.0f, 0.5f, 3.0f }, { 0.0f, -0.375f, 0.5f }) });
    }

    // The identity at 0.5 and the kinked curve one float step or so above it.
    constexpr float closeUpperKey = 0.50000012f;
    StaticCurveTable closeKeys()
    {
        return tableOf ({ handCurve (0.5f, { -1.0f, 0.0f, 1.0f }, { 0.0f, -0.25f, 0.0f }),
                          handCurve (closeUpperKey, { 0.0f, 1.0f, 9.0f }, { 0.0f, 0.25f, 2.75f }) });
    }

    StaticCurveTable lastWithoutAntiderivative()
    {
        auto table = threeCurves();
        table.curves[2].curveF1.clear();
        table.hasAntiderivative = false;
        return table;
    }

    enum class Fixture { three, single, none, close, lastWithoutF1 };
    enum class Op { evaluate, antiderivative, antialiased, byGain, byGainWithoutValues };

    StaticCurveTable make (Fixture f)
    {
        switch (f)
        {
            case Fixture::three:          return threeCurves();
            case Fixture::single:         return singleCurve();
            case Fixture::none:           return StaticCurveTable {};
            case Fixture::close:          return closeKeys();
            case Fixture::lastWithoutF1:  return lastWithoutAntiderivative();
        }
        return {};
    }

    // Per-curve values for interpolateByGain: 2, 4, 8 on three curves, 5 on one.
    std::vector<float> valuesFor (Fixture f)
    {
        switch (f)
        {
            case Fixture::three:
            case Fixture::lastWithoutF1:  return { 2.0f, 4.0f, 8.0f };
            case Fixture::single:         return { 5.0f };
            case Fixture::none:           return { 2.0f };
            case Fixture::close:          return { 2.0f, 4.0f };
        }
        return {};
    }

    struct Case
    {
        const char* name;
        Fixture fixture;
        Op op;
        float x;        // input (unused by interpolateByGain)
        float previous; // previous input (anti-aliased cases only)
        float key;
        double expected;
        double tolerance = 1.0e-6;
    };

    std::ostream& operator<< (std::ostream& os, const Case& c) { return os << c.name; }

    const Case cases[] = {
        // evaluate: the curve pair by key, the point position by x.
        { "KeyOnFirstCurve",               Fixture::three, Op::evaluate,  0.5f, 0, 0.0f,   0.5 },
        { "KeyHalfwayFirstSegment",        Fixture::three, Op::evaluate,  0.5f, 0, 0.25f,  0.5 * 0.5 + 1.75 * 0.5 },
        { "InteriorKeyGivesItsCurve",      Fixture::three, Op::evaluate,  0.5f, 0, 0.5f,   1.75 },
        { "KeyHalfwaySecondSegment",       Fixture::three, Op::evaluate,  0.5f, 0, 0.75f,  (1.75 + 5.0) * 0.5 },
        { "XOneIsTheLastPoint",            Fixture::three, Op::evaluate,  1.0f, 0, 0.75f,  (3.0 + 9.0) * 0.5 },
        { "XAboveOneClampsToLastPoint",    Fixture::three, Op::evaluate,  2.5f, 0, 0.75f,  (3.0 + 9.0) * 0.5 },
        { "XBelowMinusOneClampsToFirst",   Fixture::three, Op::evaluate, -3.0f, 0, 0.25f,  (-1.0 - 2.0) * 0.5 },
        { "KeyAboveLastTakesLastCurve",    Fixture::three, Op::evaluate, -0.5f, 0, 1.5f,   0.5 },
        { "KeyBelowFirstExtrapolates",     Fixture::three, Op::evaluate,  0.5f, 0, -0.5f,  0.5 * 2.0 - 1.75 },
        { "KeyBelowFirstExtrapolatesToo",  Fixture::three, Op::evaluate, -0.5f, 0, -0.25f, -0.5 * 1.5 - 0.75 * -0.5 },
        { "SingleCurveIgnoresKey",         Fixture::single, Op::evaluate, -0.5f, 0, 0.9f,  -0.75 },
        { "SingleCurveIgnoresLowKey",      Fixture::single, Op::evaluate, -0.5f, 0, -3.0f, -0.75 },
        { "NoCurvesPassesInputThrough",    Fixture::none,  Op::evaluate,  0.3f, 0, 0.5f,   0.3f },
        { "KeysCloserThan1e6UseLower",     Fixture::close, Op::evaluate,  0.5f, 0, 0.50000006f, 0.5 },
        { "NanInputTakesFirstPoint",       Fixture::three, Op::evaluate, std::numeric_limits<float>::quiet_NaN(), 0, 0.75f, (-2.0 + 0.0) * 0.5 },
        { "NanKeyTakesFirstCurve",         Fixture::three, Op::evaluate,  0.5f, 0, std::numeric_limits<float>::quiet_NaN(), 0.5 },
        { "MinusInfiniteKeyTakesFirst",    Fixture::three, Op::evaluate,  0.5f, 0, -std::numeric_limits<float>::infinity(), 0.5 },

        // evaluateAntiderivative: the stored tables, continued beyond the grid with the end slope.
        { "AntiderivativeInside",          Fixture::three, Op::antiderivative, 0.5f, 0, 1.0f,  0.5 * 0.25 + 0.5 * 2.75 },
        { "AntiderivativeBetweenCurves",   Fixture::three, Op::antiderivative, 0.5f, 0, 0.25f, (-0.125 + 0.0625) * 0.5 },
        { "AntiderivativeAboveOne",        Fixture::three, Op::antiderivative, 3.0f, 0, 1.0f,  2.75 + 9.0 * (3.0 - 1.0) * 0.5 },
        { "AntiderivativeBelowMinusOne",   Fixture::three, Op::antiderivative, -2.0f, 0, 0.0f, 0.0 + -1.0 * (-2.0 + 1.0) * 0.5 },
        { "AntiderivativeWithoutCurves",   Fixture::none,  Op::antiderivative, 0.5f, 0, 0.5f,  0.0 },
        { "AntiderivativeMissingOnCurve",  Fixture::lastWithoutF1, Op::antiderivative, 0.5f, 0, 0.75f, 0.0 },

        // processAntialiased: the mean of the interpolated curve over the step.
        { "StepInsideCellIsMeanNotCellMean", Fixture::three, Op::antialiased, 0.5f, 0.0f, 0.0f, 0.25 },
        { "StepAcrossEndOfTable",          Fixture::three, Op::antialiased, 2.0f, 0.5f, 1.0f,  ((5.0 + 9.0) * 0.5 * 0.5 + 9.0) / 1.5 },
        { "StepBackwardsAcrossEnd",        Fixture::three, Op::antialiased, 0.5f, 2.0f, 1.0f,  ((5.0 + 9.0) * 0.5 * 0.5 + 9.0) / 1.5 },
        { "StepBeyondOneKeepsEndValue",    Fixture::three, Op::antialiased, 2.0f, 1.5f, 1.0f,  9.0 },
        { "StepBelowMinusOneKeepsEnd",     Fixture::three, Op::antialiased, -2.0f, -3.0f, 0.5f, -2.0 },
        { "StepOverWholeTable",            Fixture::three, Op::antialiased, 1.5f, -1.5f, 1.0f, (0.0 + 0.5 + 5.0 + 4.5) / 3.0 },
        { "StepOverWholeTableTwoCurves",   Fixture::three, Op::antialiased, 1.5f, -1.5f, 0.75f,
          0.5 * ((-1.0 - 0.75 + 1.75 + 1.5) / 3.0) + 0.5 * ((0.0 + 0.5 + 5.0 + 4.5) / 3.0) },
        // Straddling the kink at 0 of the key-1 curve (slope 1 below, 8 above): a step of 1.2e-5
        // takes the exact mean, (a - a^2/2 + b + 4 b^2) / (a + b) with a = 8e-6, b = 4e-6, while
        // one of 0.9e-5 takes the curve at its midpoint -1.5e-6.
        { "StepAtThresholdUsesQuotient",   Fixture::three, Op::antialiased, 4.0e-6f, -8.0e-6f, 1.0f,
          (8.0e-6 - 3.2e-11 + 4.0e-6 + 6.4e-11) / 1.2e-5, 2.0e-7 },
        { "StepBelowThresholdUsesMidpoint", Fixture::three, Op::antialiased, 3.0e-6f, -6.0e-6f, 1.0f, 1.0 - 1.5e-6, 2.0e-7 },
        { "NoStepIsTheCurve",              Fixture::three, Op::antialiased, 0.5f, 0.5f, 1.0f,   5.0 },
        { "WithoutAntiderivativeEvaluates", Fixture::lastWithoutF1, Op::antialiased, 0.5f, 0.0f, 0.0f, 0.5 },
        { "AntialiasedWithoutCurves",      Fixture::none,  Op::antialiased, 0.3f, 0.9f, 0.5f,  0.3f },
        { "AntialiasedSingleCurve",        Fixture::single, Op::antialiased, 0.5f, -0.5f, 0.0f, (0.5 * 0.5 * (-0.75 + 0.5) + 0.5 * 0.5 * (0.5 + 1.75)) / 1.0 },
        { "AntialiasedNanPreviousIsFinite", Fixture::three, Op::antialiased, 0.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 5.0 },

        // interpolateByGain over the values 2, 4, 8.
        { "ByGainOnFirstKey",              Fixture::three, Op::byGain, 0, 0, 0.0f,  2.0 },
        { "ByGainHalfway",                 Fixture::three, Op::byGain, 0, 0, 0.25f, 3.0 },
        { "ByGainInteriorKey",             Fixture::three, Op::byGain, 0, 0, 0.5f,  4.0 },
        { "ByGainSecondSegment",           Fixture::three, Op::byGain, 0, 0, 0.75f, 6.0 },
        { "ByGainAboveLast",               Fixture::three, Op::byGain, 0, 0, 1.5f,  8.0 },
        { "ByGainBelowFirstExtrapolates",  Fixture::three, Op::byGain, 0, 0, -0.5f, 2.0 * 2.0 - 4.0 },
        { "ByGainSingleCurve",             Fixture::single, Op::byGain, 0, 0, 0.9f, 5.0 },
        { "ByGainNoCurves",                Fixture::none,  Op::byGain, 0, 0, 0.5f,  1.0 },
        { "ByGainNoValues",                Fixture::three, Op::byGainWithoutValues, 0, 0, 0.75f, 1.0 },
        { "ByGainCloseKeysUseLower",       Fixture::close, Op::byGain, 0, 0, 0.50000006f, 2.0 },
        { "ByGainNanKeyTakesLast",         Fixture::three, Op::byGain, 0, 0, std::numeric_limits<float>::quiet_NaN(), 8.0 },
    };

    class StaticCurveCases : public ::testing::TestWithParam<Case> {};

    TEST_P (StaticCurveCases, MatchesHandComputedValue)
    {
        const Case& c = GetParam();
        const StaticCurveTable table = make (c.fixture);

        float actual = 0.0f;
        switch (c.op)
        {
            case Op::evaluate:             actual = StaticCurveTable::evaluate (table, c.x, c.key); break;
            case Op::antiderivative:       actual = StaticCurveTable::evaluateAntiderivative (table, c.x, c.key); break;
            case Op::antialiased:          actual = StaticCurveTable::processAntialiased (table, c.x, c.previous, c.key); break;
            case Op::byGain:               actual = StaticCurveTable::interpolateByGain (table, valuesFor (c.fixture), c.key); break;
            case Op::byGainWithoutValues:  actual = StaticCurveTable::interpolateByGain (table, {}, c.key); break;
        }

        EXPECT_NEAR (actual, c.expected, c.tolerance);
    }

    INSTANTIATE_TEST_SUITE_P (HandBuiltTables, StaticCurveCases, ::testing::ValuesIn (cases),
                              [] (const ::testing::TestParamInfo<Case>& param) { return std::string (param.param.name); });

    //==============================================================================================
    TEST (StaticCurveNormalisation, InverseSmallSignalGainPerCurve)
    {
        std::vector<float> gains { 7.0f };
        StaticCurveTable::computeNormalisation (threeCurves(), gains);

        // key 0: the identity. key 0.5: 0.814725 at +0.12589 and 0.185275 at -0.12589, mean 0.5.
        // key 1: 1 + 8 x 0.12589 and 1 - 0.12589.
        const double g2 = (2.00712 + 0.87411) * 0.5 / 0.12589;
        ASSERT_EQ (gains.size(), 3u);
        EXPECT_NEAR (gains[0], 1.0, 1.0e-6);
        EXPECT_NEAR (gains[1], 0.12589 / 0.5, 1.0e-6);
        EXPECT_NEAR (gains[2], 1.0 / g2, 1.0e-6);
    }

    TEST (StaticCurveNormalisation, SlopeTwoHalvesAndDeadCurveKeepsUnity)
    {
        const auto table = tableOf ({ curveFrom (0.0f, { -2.0f, 0.0f, 2.0f }),
                                      curveFrom (1.0f, { 0.0f, 0.0f, 0.0f }) });
        std::vector<float> gains;
        StaticCurveTable::computeNormalisation (table, gains);

        ASSERT_EQ (gains.size(), 2u);
        EXPECT_NEAR (gains[0], 0.5, 1.0e-6);
        EXPECT_EQ (gains[1], 1.0f);
    }

    TEST (StaticCurveNormalisation, InvalidOrEmptyTableGivesNoGains)
    {
        std::vector<float> gains { 1.0f, 2.0f };
        StaticCurveTable::computeNormalisation (StaticCurveTable {}, gains);
        EXPECT_TRUE (gains.empty());

        auto notValid = threeCurves();
        notValid.valid = false;
        gains = { 3.0f };
        StaticCurveTable::computeNormalisation (notValid, gains);
        EXPECT_TRUE (gains.empty());

        // And a missing list means no correction, whatever the key.
        for (float key : { -1.0f, 0.0f, 0.3f, 1.0f, 2.0f })
            EXPECT_EQ (StaticCurveTable::interpolateByGain (threeCurves(), gains, key), 1.0f);
    }

    //==============================================================================================
    // Malformed tables (the readers reject them, but the functions must stay inside the curves):
    // curves shorter than tableSize, antiderivatives of the wrong length, a table size of 0 or 1.
    TEST (StaticCurveRobustness, MalformedTablesStayInBoundsAndFinite)
    {
        std::vector<StaticCurveTable> tables;

        auto longerThanCurves = threeCurves();
        longerThanCurves.tableSize = 4096;
        tables.push_back (longerThanCurves);

        auto shortAntiderivative = threeCurves();
        shortAntiderivative.curves[1].curveF1.resize (1);
        tables.push_back (shortAntiderivative);

        auto zeroSize = threeCurves();
        zeroSize.tableSize = 0;
        tables.push_back (zeroSize);

        auto onePoint = tableOf ({ curveFrom (0.0f, { 0.25f }, false), curveFrom (1.0f, { 0.75f }, false) });
        onePoint.curves[0].curveF1 = { 0.0f };
        onePoint.curves[1].curveF1 = { 0.0f };
        onePoint.hasAntiderivative = true;
        tables.push_back (onePoint);

        const float inputs[] = { -5.0f, -1.0f, -0.3f, 0.0f, 0.7f, 1.0f, 3.0f };
        for (const auto& table : tables)
        {
            for (float key : { -0.5f, 0.0f, 0.6f, 1.0f, 2.0f })
            {
                for (float x : inputs)
                {
                    for (float previous : inputs)
                    {
                        EXPECT_TRUE (std::isfinite (StaticCurveTable::evaluate (table, x, key)));
                        EXPECT_TRUE (std::isfinite (StaticCurveTable::evaluateAntiderivative (table, x, key)));
                        EXPECT_TRUE (std::isfinite (StaticCurveTable::processAntialiased (table, x, previous, key)));
                    }
                }
            }
        }

        // A table whose curves do not cover tableSize is not used; a one-point table is flat.
        EXPECT_EQ (StaticCurveTable::evaluate (longerThanCurves, 0.4f, 0.5f), 0.4f);
        EXPECT_EQ (StaticCurveTable::evaluate (onePoint, 0.4f, 0.5f), 0.5f);
        EXPECT_EQ (StaticCurveTable::processAntialiased (onePoint, 0.4f, -0.6f, 0.5f), 0.5f);
    }

    TEST (StaticCurveRobustness, NonFiniteInputsNeverReachTheOutput)
    {
        const auto table = threeCurves();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const float specials[] = { nan, inf, -inf, 0.25f, 1.0e30f, -1.0e30f };

        for (float x : specials)
            for (float previous : specials)
                for (float key : { 0.3f, 1.0f })
                {
                    EXPECT_TRUE (std::isfinite (StaticCurveTable::evaluate (table, x, key)));
                    EXPECT_TRUE (std::isfinite (StaticCurveTable::processAntialiased (table, x, previous, key)))
                        << "x " << x << " previous " << previous << " key " << key;
                }
    }

    //==============================================================================================
    // The anti-aliased value is the mean of the interpolated curve over the step, however the step
    // lies: inside a cell, across a few grid points, across hundreds, partly or wholly beyond the
    // table; and between two curves.
    TEST (StaticCurveAntialiasing, EqualsExactMeanOfInterpolatedCurve)
    {
        const auto table = curvetest::tubeLikeTable();
        const double cell = 2.0 / (table.tableSize - 1);

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> centre (-1.6f, 1.6f);
        std::uniform_real_distribution<float> logStep (-4.5f, 0.5f);
        std::uniform_real_distribution<float> key (0.0f, 1.0f);

        for (int i = 0; i < 4000; ++i)
        {
            const float x0 = centre (rng);
            const float step = std::pow (10.0f, logStep (rng)) * (i % 2 == 0 ? 1.0f : -1.0f);
            const float x1 = x0 + step;
            const float k = (i % 5 == 0) ? 1.0f : key (rng);

            const float actual = StaticCurveTable::processAntialiased (table, x1, x0, k);
            const long double expected = std::abs (x1 - x0) < 1.0e-5f
                                             ? curvetest::exactValue (table, k, 0.5L * ((long double) x0 + x1))
                                             : curvetest::exactMean (table, k, x0, x1);

            // Steps over more than a few dozen cells take the whole cells from the stored float
            // antiderivative: its rounding, spread over the step, is the only error left.
            const double spanCells = std::abs ((double) x1 - x0) / cell;
            const double tolerance = 2.0e-7 + 1.5e-4 / std::max (33.0, spanCells);
            ASSERT_NEAR (actual, (double) expected, tolerance) << "x0 " << x0 << " x1 " << x1 << " key " << k;
        }
    }

    // The quotient has no jump where it hands over to the midpoint evaluation.
    TEST (StaticCurveAntialiasing, ContinuousAcrossTheSmallStepThreshold)
    {
        const auto table = curvetest::tubeLikeTable();
        for (float key : { 0.0f, 0.5f, 1.0f })
        {
            for (float x0 : { -0.9731f, -0.01f, 0.0f, 0.3377f, 0.999995f })
            {
                const float below = StaticCurveTable::processAntialiased (table, x0 + 0.99e-5f, x0, key);
                const float above = StaticCurveTable::processAntialiased (table, x0 + 1.01e-5f, x0, key);
                EXPECT_NEAR (below, above, 2.0e-6) << "x0 " << x0 << " key " << key;
            }
        }
    }

    // A constant input through the anti-aliased path is the plain curve.
    TEST (StaticCurveAntialiasing, ConstantInputIsThePlainCurve)
    {
        const auto table = curvetest::tubeLikeTable();
        for (float key : { 0.0f, 0.3f, 1.0f })
            for (float x = -1.5f; x <= 1.5f; x += 0.0625f)
                EXPECT_NEAR (StaticCurveTable::processAntialiased (table, x, x, key),
                             StaticCurveTable::evaluate (table, x, key), 1.0e-6)
                    << "x " << x << " key " << key;
    }
}
