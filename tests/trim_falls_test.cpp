// What the stages with memory still hold after the input trim falls with "Unity Gain" on, or with
// "Unity Gain" switched in the same block either way: docs/control-moves.md gives, for falls of up
// to 12, 24 and 48 dB, with the hysteresis and the bloom at most at their defaults or anywhere,
// and by the tone's band, how far the output passes the louder of the settings held, and how long
// it stays more than 1 dB above it. Each bound is read from the page and held here by the case the
// control sweep (bench/control_sweep.cpp, which measures the whole space) found nearest to it
// among those a test can afford: the Standard, Hybrid- or Professional mode at 1x or 2x and 48 kHz,
// at the moment of the tone's period where the fall did worst. So a page that understates what
// the product does fails here, and so does a product that comes to hold more than the page says.

#include "tests/ControlMoveCases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
    // The sweep measures 800 ms after each fall: the longest the output stays above is 410 ms.
    constexpr double fallWindowMs = 800.0;

    struct FallCell
    {
        int fallDb;
        bool gentle;          // the hysteresis and the bloom at most at their defaults (2.5 and 0)
        const char* band;     // the table's column
        controlcases::MoveCase fall;
    };

    const std::vector<FallCell>& fallCells()
    {
        static const std::vector<FallCell> list {
            { 12, true, "20 Hz", { "Hybrid-", 1, 20, -30, "inputTrim", 6.0f, -6.0f, true, true, "clipper after the HPF", 1.0 / 6 } },   // +5.08
            { 12, true, "30 Hz", { "Hybrid-", 1, 30, -30, "inputTrim", 6.0f, -6.0f, true, true, "shelves +6 dB before the transformer", 3.0 / 6 } },   // +4.02
            { 12, true, "40 Hz", { "Hybrid-", 1, 40, -30, "inputTrim", 6.0f, -6.0f, true, true, "clipper after the HPF", 2.0 / 6 } },   // +3.29
            { 12, true, "60 Hz", { "Hybrid-", 2, 60, -30, "inputTrim", 6.0f, -6.0f, true, true, "clipper after the HPF", 5.0 / 6 } },   // +2.71
            { 12, true, "100 Hz", { "Hybrid-", 2, 100, -30, "inputTrim", 6.0f, -6.0f, true, true, "clipper after the HPF", 4.0 / 6 } },   // +1.11
            { 12, true, "220 Hz", { "Hybrid-", 1, 220, +0, "inputTrim", 6.0f, -6.0f, true, true, "tube at 100", 2.0 / 6 } },   // +0.49
            { 12, true, "440 Hz", { "Hybrid-", 1, 440, +0, "inputTrim", 6.0f, -6.0f, true, true, "tube at 100", 2.0 / 6 } },   // +0.55
            { 12, true, "1 kHz", { "Hybrid-", 1, 1000, -6, "inputTrim", 6.0f, -6.0f, true, true, "clip drive 24, character 10, ceiling -12 dBFS", 1.0 / 6 } },   // +1.88
            { 12, true, "3 kHz", { "Hybrid-", 1, 3000, -12, "inputTrim", 6.0f, -6.0f, true, true, "clip drive 24, character 10, ceiling -12 dBFS", 0.0 } },   // +2.47
            { 12, false, "20 Hz", { "Standard", 1, 20, -6, "inputTrim", 6.0f, -6.0f, true, true, "bloom 10", 0.0 } },   // +9.64
            { 12, false, "30 Hz", { "Standard", 1, 30, -12, "inputTrim", 6.0f, -6.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 4.0 / 6 } },   // +9.38
            { 12, false, "40 Hz", { "Standard", 1, 40, -18, "inputTrim", 6.0f, -6.0f, true, true, "hysteresis 10, bloom 10", 4.0 / 6 } },   // +9.27
            { 12, false, "60 Hz", { "Hybrid-", 1, 60, -24, "inputTrim", 6.0f, -6.0f, true, true, "hysteresis 10, bloom 10", 0.0 } },   // +6.37
            { 12, false, "100 Hz", { "Standard", 1, 100, -6, "inputTrim", 6.0f, -6.0f, true, true, "hysteresis 10, bloom 10, sub-octave low-pass off", 0.0 } },   // +6.61
            { 12, false, "220 Hz", { "Standard", 1, 311, -6, "inputTrim", 6.0f, -6.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 3.0 / 6 } },   // +4.62
            { 12, false, "440 Hz", { "Standard", 1, 814, -6, "inputTrim", 6.0f, -6.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 2.0 / 6 } },   // +4.77
            { 12, false, "1 kHz", { "Standard", 1, 2280, -6, "inputTrim", 6.0f, -6.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 4.0 / 6 } },   // +4.77
            { 12, false, "3 kHz", { "Standard", 1, 10000, -6, "inputTrim", 6.0f, -6.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 5.0 / 6 } },   // +5.26
            { 24, true, "20 Hz", { "Standard", 1, 20, -12, "inputTrim", 12.0f, -12.0f, true, true, "shelves +6 dB after the transformer", 0.0 } },   // +14.27
            { 24, true, "30 Hz", { "Standard", 1, 35, -12, "inputTrim", 12.0f, -12.0f, true, true, "shelves +6 dB after the transformer", 5.0 / 6 } },   // +13.36
            { 24, true, "40 Hz", { "Standard", 1, 40, -12, "inputTrim", 12.0f, -12.0f, true, true, "shelves +6 dB after the transformer", 4.0 / 6 } },   // +13.37
            { 24, true, "60 Hz", { "Hybrid-", 2, 60, -30, "inputTrim", 12.0f, -12.0f, true, true, "clipper after the HPF", 5.0 / 6 } },   // +8.77
            { 24, true, "100 Hz", { "Standard", 1, 100, -12, "inputTrim", 12.0f, -12.0f, true, true, "shelves +6 dB after the transformer", 2.0 / 6 } },   // +4.99
            { 24, true, "220 Hz", { "Hybrid-", 1, 220, -30, "inputTrim", 12.0f, -12.0f, true, true, "pattern B, tolerance 100", 4.0 / 6 } },   // +2.19
            { 24, true, "440 Hz", { "Hybrid-", 1, 440, -6, "inputTrim", 12.0f, -12.0f, true, true, "tube at 100", 2.0 / 6 } },   // +1.79
            { 24, true, "1 kHz", { "Hybrid-", 1, 1000, +0, "inputTrim", 12.0f, -12.0f, true, true, "clip drive 24, character 10, ceiling -12 dBFS", 4.0 / 6 } },   // +2.12
            { 24, true, "3 kHz", { "Hybrid-", 1, 3000, +0, "inputTrim", 12.0f, -12.0f, true, true, "pattern B, tolerance 100", 2.0 / 6 } },   // +3.18
            { 24, false, "20 Hz", { "Standard", 1, 20, -12, "inputTrim", 12.0f, -12.0f, true, true, "bloom 10", 0.0 } },   // +21.27
            { 24, false, "30 Hz", { "Standard", 1, 30, -18, "inputTrim", 12.0f, -12.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 4.0 / 6 } },   // +20.71
            { 24, false, "40 Hz", { "Standard", 1, 40, -24, "inputTrim", 12.0f, -12.0f, true, true, "hysteresis 10, bloom 10", 4.0 / 6 } },   // +20.42
            { 24, false, "60 Hz", { "Professional", 1, 60, -24, "inputTrim", 12.0f, -12.0f, true, true, "hysteresis 10, bloom 10", 0.0 } },   // +17.99
            { 24, false, "100 Hz", { "Standard", 1, 100, -12, "inputTrim", 12.0f, -12.0f, true, true, "hysteresis 10, bloom 10, sub-octave low-pass off", 0.0 } },   // +16.32
            { 24, false, "220 Hz", { "Standard", 1, 311, -12, "inputTrim", 12.0f, -12.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 3.0 / 6 } },   // +13.64
            { 24, false, "440 Hz", { "Standard", 1, 440, -12, "inputTrim", 12.0f, -12.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 4.0 / 6 } },   // +13.63
            { 24, false, "1 kHz", { "Standard", 1, 1000, -12, "inputTrim", 12.0f, -12.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 4.0 / 6 } },   // +13.76
            { 24, false, "3 kHz", { "Standard", 1, 3000, -12, "inputTrim", 12.0f, -12.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 2.0 / 6 } },   // +13.87
            { 48, true, "20 Hz", { "Standard", 1, 20, -24, "inputTrim", 24.0f, -24.0f, true, true, "shelves +6 dB after the transformer", 0.0 } },   // +37.65
            { 48, true, "30 Hz", { "Standard", 1, 30, -30, "inputTrim", 24.0f, -24.0f, true, true, "shelves +6 dB after the transformer", 4.0 / 6 } },   // +38.07
            { 48, true, "40 Hz", { "Standard", 1, 40, -30, "inputTrim", 24.0f, -24.0f, true, true, "shelves +6 dB after the transformer", 4.0 / 6 } },   // +37.15
            { 48, true, "60 Hz", { "Standard", 1, 60, -30, "inputTrim", 24.0f, -24.0f, true, true, "shelves +6 dB after the transformer", 0.0 } },   // +35.09
            { 48, true, "100 Hz", { "Professional", 1, 100, -30, "inputTrim", 24.0f, -24.0f, true, true, "shelves +6 dB before the transformer", 2.0 / 6 } },   // +28.56
            { 48, true, "220 Hz", { "Hybrid-", 1, 220, -12, "inputTrim", 24.0f, -24.0f, true, true, "shelves +6 dB after the transformer", 4.0 / 6 } },   // +19.02
            { 48, true, "440 Hz", { "Hybrid-", 1, 814, -30, "inputTrim", 24.0f, -24.0f, true, true, "pattern B, tolerance 100", 4.0 / 6 } },   // +21.02
            { 48, true, "1 kHz", { "Hybrid-", 1, 1000, -12, "inputTrim", 24.0f, -24.0f, true, true, "pattern B, tolerance 100", 4.0 / 6 } },   // +19.37
            { 48, true, "3 kHz", { "Hybrid-", 1, 3000, -30, "inputTrim", 24.0f, -24.0f, true, true, "pattern B, tolerance 100", 1.0 / 6 } },   // +26.26
            { 48, false, "20 Hz", { "Standard", 1, 20, -24, "inputTrim", 24.0f, -24.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 0.0 } },   // +45.63
            { 48, false, "30 Hz", { "Standard", 1, 30, -30, "inputTrim", 24.0f, -24.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 4.0 / 6 } },   // +45.07
            { 48, false, "40 Hz", { "Professional", 1, 40, -30, "inputTrim", 24.0f, -24.0f, true, true, "hysteresis 10, bloom 10", 4.0 / 6 } },   // +43.88
            { 48, false, "60 Hz", { "Professional", 1, 60, -30, "inputTrim", 24.0f, -24.0f, true, true, "hysteresis 10, bloom 10", 0.0 } },   // +41.52
            { 48, false, "100 Hz", { "Professional", 1, 100, -30, "inputTrim", 24.0f, -24.0f, true, true, "hysteresis 10, bloom 10, sub-octave low-pass off", 1.0 / 6 } },   // +40.76
            { 48, false, "220 Hz", { "Standard", 1, 311, -24, "inputTrim", 24.0f, -24.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 4.0 / 6 } },   // +36.45
            { 48, false, "440 Hz", { "Standard", 1, 440, -24, "inputTrim", 24.0f, -24.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 4.0 / 6 } },   // +36.53
            { 48, false, "1 kHz", { "Standard", 1, 1000, -24, "inputTrim", 24.0f, -24.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 0.0 } },   // +36.58
            { 48, false, "3 kHz", { "Standard", 1, 3000, -24, "inputTrim", 24.0f, -24.0f, true, true, "tube at 100, hysteresis 10, bloom 10", 2.0 / 6 } },   // +36.61
        };
        return list;
    }

    // For each row of the table, the case that stayed above longest.
    const std::vector<FallCell>& longestFalls()
    {
        static const std::vector<FallCell> list {
            { 12, true, "20 Hz", { "Hybrid-", 1, 22, -30, "inputTrim", 6.0f, -6.0f, true, true, "clipper after the HPF", 0.0 } },   // 55.4 ms
            { 12, false, "30 Hz", { "Standard", 1, 30, -30, "inputTrim", 6.0f, -6.0f, true, true, "all heavy: tube at 100, hysteresis 10, bloom 10, HPF resonance 100, Tight, clip drive 24", 4.0 / 6 } },   // 144.6 ms
            { 24, true, "40 Hz", { "Standard", 1, 49, -12, "inputTrim", 12.0f, -12.0f, true, true, "shelves +6 dB after the transformer", 1.0 / 6 } },   // 141.1 ms
            { 24, false, "20 Hz", { "Standard", 1, 20, -30, "inputTrim", 12.0f, -12.0f, true, true, "bloom 5", 4.0 / 6 } },   // 208.4 ms
            { 48, true, "20 Hz", { "Standard", 1, 20, -24, "inputTrim", 24.0f, -24.0f, true, true, "clipper after the HPF", 4.0 / 6 } },   // 386.5 ms
            { 48, false, "20 Hz", { "Standard", 1, 20, -30, "inputTrim", 24.0f, -24.0f, true, true, "bloom 5", 4.0 / 6 } },   // 407.8 ms
        };
        return list;
    }

    std::vector<std::string> fallTableRow (const FallCell& cell)
    {
        return { std::to_string (cell.fallDb) + " dB", cell.gentle ? "at most 2.5 and 0" : "any" };
    }
}

class TrimFalls : public testing::TestWithParam<int> {};

TEST_P (TrimFalls, PassTheLouderSettingHeldByNoMoreThanThePageSays)
{
    const auto table = tableIn (controlcases::page, "Fall");
    ASSERT_FALSE (table.empty()) << controlcases::page << " has no table of what a fall leaves";

    int held = 0;
    for (const auto& c : fallCells())
    {
        if (c.fallDb != GetParam())
            continue;
        SCOPED_TRACE (controlcases::describeCase (c.fall));
        const auto bound = controlcases::tableCell (table, fallTableRow (c), c.band);
        ASSERT_TRUE (bound.has_value()) << "no figure for " << c.fallDb << " dB at " << c.band;
        const auto figure = trimfall::measure (controlcases::fallOf (c.fall, fallWindowMs), { c.fall.moment });
        EXPECT_LE (figure.overDb, *bound) << c.band;
        ++held;
    }
    // Every band of both rows.
    EXPECT_EQ (held, 2 * ((int) table.front().size() - 3));

    for (const auto& c : longestFalls())
    {
        if (c.fallDb != GetParam())
            continue;
        SCOPED_TRACE (controlcases::describeCase (c.fall));
        const auto bound = controlcases::tableCell (table, fallTableRow (c), "Above 1 dB");
        ASSERT_TRUE (bound.has_value()) << "no time above 1 dB for " << c.fallDb << " dB";
        const auto figure = trimfall::measure (controlcases::fallOf (c.fall, fallWindowMs), { c.fall.moment });
        EXPECT_LE (figure.aboveMs, *bound);
    }
}

INSTANTIATE_TEST_SUITE_P (Falls, TrimFalls, testing::Values (12, 24, 48),
                          [] (const testing::TestParamInfo<int>& info) { return std::to_string (info.param) + "dB"; });

//==================================================================================================
// The same figures from the defaults, in every mode family and at every factor, for a louder tone
// with the output raised, for an A/B switch or a preset that switches "Unity Gain" with the fall,
// for automation that moves the trim as a square wave while it toggles "Unity Gain", and with delta
// monitoring: each move against the page's figure for it, the fall made at three moments of the
// tone's period.
namespace
{
    std::optional<double> figureForFall (const trimfall::Fall& fall)
    {
        const bool delta = controlspace::valueIn (fall.settings, "deltaMonitor", 0.0f) > 0.5f;
        if (delta)
        {
            const char* unity = fall.unityBefore && fall.unityAfter ? "the input trim, Unity Gain on"
                              : ! fall.unityBefore && ! fall.unityAfter ? "the input trim, Unity Gain off"
                                                                        : "the input trim, Unity Gain switched";
            return controlcases::tableCell (tableIn (controlcases::page, "Delta after a move of"), { unity }, "Over its louder held level");
        }

        const double high = fall.centreDb + fall.fallDb / 2, low = fall.centreDb - fall.fallDb / 2;
        const double netBefore = fall.unityBefore ? 0.0 : high, netAfter = fall.unityAfter ? 0.0 : low;
        const bool gentle = controlspace::gentleMemory (fall.settings);
        if (fall.fallDb < 0.0)
            return controlcases::tableCell (tableIn (controlcases::page, "Move"), { "Unity Gain switched with a rise of the trim" },
                                            fall.frequency < 100.0 ? "20 to 100 Hz" : "100 Hz to 10 kHz");
        if (netAfter > netBefore)
            return figureIn (controlcases::page, gentle ? R"(by up to ([0-9.]+) dB with the hysteresis and bloom at most at their defaults)"
                                                        : R"(at most at their defaults, and ([0-9.]+) dB with any)");
        const int row = fall.fallDb <= 12.0 ? 12 : fall.fallDb <= 24.0 ? 24 : 48;
        return controlcases::tableCell (tableIn (controlcases::page, "Fall"),
                                        { std::to_string (row) + " dB", gentle ? "at most 2.5 and 0" : "any" },
                                        controlspace::bandName (controlspace::bandOf (fall.frequency)));
    }
}

TEST (TrimFalls, FromTheDefaultsAsPresetsAndAutomationMakeThemStayWithinThePagesFigures)
{
    // Modes by the index of "modelMode".
    const trimfall::Fall rows[] = {
        { 0, 0, 30.0, 12.0 }, { 0, 0, 30.0, 24.0 }, { 0, 1, 30.0, 48.0 },
        { 0, 0, 50.0, 12.0 }, { 0, 0, 50.0, 24.0 }, { 0, 0, 50.0, 48.0 },
        { 0, 0, 220.0, 12.0 }, { 0, 2, 220.0, 48.0, -12.0 }, { 0, 0, 1000.0, 48.0 },
        { 0, 0, 220.0, 48.0, -6.0, { { "outputTrim", 12.0f } } },
        { 1, 0, 40.0, 12.0 }, { 1, 0, 40.0, 24.0 }, { 1, 2, 50.0, 48.0 }, { 1, 0, 1000.0, 48.0 },
        { 6, 0, 150.0, 48.0 }, { 5, 0, 220.0, 48.0, -12.0 },
        { 2, 0, 40.0, 24.0 }, { 3, 0, 220.0, 48.0, -12.0 }, { 4, 0, 1000.0, 48.0, -12.0 },
        // An A/B switch or a preset that lowers the trim and switches "Unity Gain" either way:
        // (+24 dB, on) to (-24 dB, off), and (+24 dB, off) to (-24 dB, on); and one that raises it.
        { 0, 0, 40.0, 48.0, -6.0, {}, true, false }, { 1, 0, 40.0, 48.0, -6.0, {}, false, true },
        { 0, 0, 30.0, -48.0, -24.0, {}, true, false }, { 0, 0, 30.0, -48.0, -24.0, {}, false, true },
        // A switched fall of 12 dB where the net gain rises: from -12 dB, off, to -24 dB, on; also
        // with the clipper after the high-pass at 20 Hz, and from 0 dB with the tube at full drive
        // and the hysteresis and bloom at 10, the sweep's worst among the cases a test can afford.
        { 0, 0, 40.0, 12.0, -24.0, {}, false, true, 0.0, 0.0, -18.0 },
        { 6, 0, 20.0, 12.0, -24.0, controlspace::profile ("clipper after the HPF"), false, true, 0.0, 0.0, -18.0 },
        { 0, 0, 30.0, 12.0, -6.0, controlspace::profile ("tube at 100, hysteresis 10, bloom 10"), false, true, 0.0, 0.0, -6.0 },
        // Automation: the trim a square wave of +-24 dB at 5 Hz, "Unity Gain" toggled every 37 ms.
        { 0, 0, 40.0, 48.0, -6.0, {}, true, false, 100.0, 37.0 },
        // Delta monitoring: a Hybrid mode after 48 dB at 30 Hz; Hybrid+ at 2x, 440 Hz, where the
        // delta is quiet; a switch that lowers the trim by 12 dB from -12 dB and raises the
        // compensation by 24.
        { 1, 1, 30.0, 48.0, -24.0, { { "deltaMonitor", 1.0f } } },
        { 5, 1, 440.0, 12.0, -24.0, { { "deltaMonitor", 1.0f } } },
        { 1, 0, 220.0, 12.0, -24.0, { { "deltaMonitor", 1.0f } }, false, true, 0.0, 0.0, -18.0 },
    };

    for (const auto& fall : rows)
    {
        SCOPED_TRACE (std::string (trimfall::modeNames[fall.mode]) + ", " + std::to_string (1 << fall.factor) + "x, "
                      + std::to_string ((int) fall.frequency) + " Hz at " + std::to_string ((int) fall.levelDb) + " dBFS, the trim from "
                      + std::to_string (fall.centreDb + fall.fallDb / 2) + " to " + std::to_string (fall.centreDb - fall.fallDb / 2)
                      + " dB, Unity Gain " + (fall.unityBefore ? "on" : "off") + " -> " + (fall.unityAfter ? "on" : "off")
                      + (fall.everyMs > 0.0 ? ", back and forth every " + std::to_string ((int) fall.everyMs) + " ms" : "")
                      + (fall.unityEveryMs > 0.0 ? ", Unity Gain toggled every " + std::to_string ((int) fall.unityEveryMs) + " ms" : "")
                      + (fall.settings.empty() ? "" : ", " + fall.settings.front().first));
        const auto bound = figureForFall (fall);
        ASSERT_TRUE (bound.has_value()) << controlcases::page << " gives no figure for this";
        const auto figure = trimfall::measure (fall, { 0.0, 1.0 / 3.0, 2.0 / 3.0 });
        EXPECT_LE (figure.overDb, *bound) << "at " << figure.moment << " of the period";
    }
}
