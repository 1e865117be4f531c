// With delta monitoring on, what the stages with memory still hold after a move of a trim shows in
// the delta as it is, while the delta itself may be very quiet: docs/control-moves.md gives, for
// each kind of move, how far the delta passes the louder of its own two held levels and how far
// its largest peak after the move stands above the tone's own level. Each bound is read from the
// page and held by the case the control sweep (bench/control_sweep.cpp, which measures the whole
// space) found nearest to it among those a test can afford.

#include "tests/ControlMoveCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The sweep measures 500 ms after each move of a trim with delta monitoring.
    constexpr double deltaWindowMs = 500.0;

    struct DeltaMove
    {
        const char* move;     // the table's row
        controlcases::MoveCase overHeld;    // nearest to the figure over the delta's own held levels
        controlcases::MoveCase loudest;     // nearest to the figure against the tone's level
    };

    const controlspace::Settings deltaOn { { "deltaMonitor", 1.0f } };

    const std::vector<DeltaMove>& deltaMoves()
    {
        static const std::vector<DeltaMove> list {
            { "the input trim, Unity Gain on",
              { "Standard", 1, 440, -30, "inputTrim", 24.0f, -24.0f, true, true, "clipper after the HPF", 4.0 / 6, 0.0, 0.0, deltaOn },
              { "Standard", 1, 20, -30, "inputTrim", 24.0f, -24.0f, true, true, "shelves +6 dB before the transformer", 0.0, 0.0, 0.0, deltaOn } },
            { "the input trim, Unity Gain off",
              { "Standard", 2, 440, -30, "inputTrim", -24.0f, 24.0f, false, false, "HPF resonance 100, Tight", 5.0 / 6, 0.0, 0.0, deltaOn },
              { "Hybrid-", 1, 20, -6, "inputTrim", -24.0f, 24.0f, false, false, "clip drive 24, character 10, ceiling -12 dBFS", 0.0, 0.0, 0.0, deltaOn } },
            { "the input trim, Unity Gain switched",
              { "Hybrid-", 1, 440, -30, "inputTrim", 24.0f, -24.0f, true, false, "shelves +6 dB after the transformer", 4.0 / 6, 0.0, 0.0, deltaOn },
              { "Standard", 1, 20, -30, "inputTrim", 24.0f, -24.0f, false, true, "shelves +6 dB before the transformer", 0.0, 0.0, 0.0, deltaOn } },
            { "the output trim",
              { "Standard", 2, 440, -6, "outputTrim", 24.0f, -24.0f, true, true, "HPF resonance 100, Tight", 5.0 / 6, 0.0, 0.0, deltaOn },
              { "Hybrid-", 1, 20, -6, "outputTrim", -24.0f, 24.0f, true, true, "clip drive 24, character 10, ceiling -12 dBFS", 0.0, 0.0, 0.0, deltaOn } },
        };
        return list;
    }
}

TEST (DeltaMoves, TheDeltaAfterAMoveOfATrimStaysWithinThePagesFigures)
{
    const auto table = tableIn (controlcases::page, "Delta after a move of");
    ASSERT_FALSE (table.empty()) << controlcases::page << " has no table for delta monitoring";

    for (const auto& m : deltaMoves())
    {
        SCOPED_TRACE (m.move);
        const auto overHeld = controlcases::tableCell (table, { m.move }, "Over its louder held level");
        const auto overTone = controlcases::tableCell (table, { m.move }, "Largest peak over the tone");
        ASSERT_TRUE (overHeld.has_value() && overTone.has_value()) << "no figures for a move of " << m.move;

        {
            SCOPED_TRACE (controlcases::describeCase (m.overHeld));
            const auto figure = trimfall::measure (controlcases::fallOf (m.overHeld, deltaWindowMs), { m.overHeld.moment });
            EXPECT_LE (figure.overDb, *overHeld) << "the delta held at " << figure.heldDb << " dBFS";
        }
        {
            // Made where the sweep's screen makes a move: at three moments of the tone's period.
            SCOPED_TRACE (controlcases::describeCase (m.loudest));
            const auto figure = trimfall::measure (controlcases::fallOf (m.loudest, deltaWindowMs), { 0.0, 1.0 / 3, 2.0 / 3 });
            EXPECT_LE (figure.heldDb + figure.overDb - m.loudest.levelDb, *overTone);
        }
    }
    EXPECT_EQ (table.size() - 1, deltaMoves().size()) << "a row of the page's table is held by no case";
}
