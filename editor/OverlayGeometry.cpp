/*
 * Computes the geometry and colours the editor's overlay draws: knob circles, vector icons for the
 * toolbar buttons, the coloured runs of a value arc, ring colours for clip drive and shelf gain, a
 * dimmed tint for disabled controls and the layout of four peak-meter columns. Each function keeps
 * no state. Each takes editor-space rectangles, a UI scale or a value and returns a value or a
 * juce::Path, with sizes written as multiples of scale or of a 14-pixel icon box. Level colours go
 * through levelToColour over a -36 to 0 dB span, so each value is first mapped to a position t in
 * 0–1 and passed on as 36t - 36. iconPath builds on buildGearPath and turnArrow, and valueArcRuns
 * samples valueSegmentColour.
 */
#include "editor/OverlayGeometry.h"

#include "widgets/LevelColours.h"

namespace OverlayGeometry
{
    // The knob fits a circle inside the bounds less 10·scale on each side, centred on the full
    // bounds. For example, 100x80 at scale 1 leaves 80x60, which gives radius 30 and ring radius
    // 38. Bounds smaller than the insets give radius 0.
    Knob knobGeometry (juce::Rectangle<int> boundsInEditor, float scale)
    {
        const auto bounds = boundsInEditor.toFloat();
        const float inset = 10.0f * scale;
        const float w = juce::jmax (0.0f, bounds.getWidth() - 2.0f * inset);
        const float h = juce::jmax (0.0f, bounds.getHeight() - 2.0f * inset);

        Knob knob;
        knob.centre = bounds.getCentre();
        knob.radius = juce::jmin (w, h) * 0.5f;
        knob.ringRadius = knob.radius + 8.0f * scale;
        return knob;
    }

    //==============================================================================================
    juce::Path buildGearPath (float cx, float cy, float boxSide)
    {
        // The gear has six teeth, one per 60° sector, starting at the top (-π/2, since y grows
        // downwards). Each sector runs root, outer at +18°, outer at +30°, root at +42°, root at
        // +60°. A tooth is therefore 12° across its tip and 42° across its base, with 18° of root
        // between teeth. For boxSide 14, outer is 6.72 and root 4.368.
        constexpr float pi = juce::MathConstants<float>::pi;
        const float outer = 0.48f * boxSide;
        const float root = 0.65f * outer;
        auto at = [cx, cy] (float radius, float angle)
        {
            return juce::Point<float> (cx + radius * std::cos (angle), cy + radius * std::sin (angle));
        };

        juce::Path gear;

        for (int i = 0; i < 6; ++i)
        {
            const float a = (float) i * pi / 3.0f - pi / 2.0f;

            if (i == 0)
                gear.startNewSubPath (at (root, a));
            else
                gear.lineTo (at (root, a));

            gear.lineTo (at (outer, a + pi / 10.0f));
            gear.lineTo (at (outer, a + pi / 6.0f));
            gear.lineTo (at (root, a + 7.0f * pi / 30.0f));
            gear.lineTo (at (root, a + pi / 3.0f));
        }

        // The last segment ends back on the start point, a full 2π later, and closeSubPath joins
        // the two.
        gear.closeSubPath();
        return gear;
    }

    TurnArrow turnArrow (Icon icon, juce::Rectangle<float> buttonBounds, float scale)
    {
        // An arc over the top, open below, its ends a little under its centre; the head at the end
        // the arc runs to, its barbs 0.3 of the box long at 0.6 rad either side of the shaft.
        constexpr float halfSweep = 1.8325957f;   // 105 degrees
        // At scale 1 the box side b is 14, the arc radius q is 5.6 and each barb is 4.2 long.
        constexpr float spread = 0.6f;
        const float b = 14.0f * scale;
        const float q = 0.4f * b, barb = 0.3f * b;
        const bool undo = icon == Icon::undo;

        TurnArrow arrow;
        arrow.radius = q;
        arrow.tailAngle = undo ? halfSweep : -halfSweep;
        // onArc measures angles clockwise from 12 o'clock, as addCentredArc does. For undo, the
        // tail at +105° therefore sits right of and below the centre, and the head at -105° sits
        // on the left.
        arrow.headAngle = -arrow.tailAngle;

        // Built around (0, 0) first, then moved so that the whole drawing is centred on the button.
        auto onArc = [q] (float angle) { return juce::Point<float> (q * std::sin (angle), -q * std::cos (angle)); };
        arrow.tip = onArc (arrow.headAngle);

        // The way the arc runs at its head: angles fall for undo (counter-clockwise), rise for redo.
        const float turn = undo ? -1.0f : 1.0f;
        // back is the unit tangent at the head, pointing against the arc's direction of travel.
        // Each barb is this vector rotated by +0.6 or -0.6 rad, scaled to the barb length and
        // anchored at the tip.
        const juce::Point<float> back (-turn * std::cos (arrow.headAngle), -turn * std::sin (arrow.headAngle));
        for (int i = 0; i < 2; ++i)
        {
            const float r = (i == 0 ? turn : -turn) * spread;
            arrow.barbs[(size_t) i] = arrow.tip + juce::Point<float> (back.x * std::cos (r) - back.y * std::sin (r),
                                                             back.x * std::sin (r) + back.y * std::cos (r)) * barb;
        }

        // The arc reaches its left, top and right extremes (its sweep passes 9, 12 and 3 o'clock);
        // its ends lie lower, and the head may reach beyond its side.
        float left = -q, top = -q, right = q, bottom = onArc (halfSweep).y;
        // The arc's ends lie q·cos 75°, about 0.26q (1.45 at scale 1), below the centre. The tip
        // and barbs may lie outside the arc's box and widen it, and the centre of this box, not
        // the arc's centre, is then placed on the button's centre.
        for (auto point : { arrow.tip, arrow.barbs[0], arrow.barbs[1] })
        {
            left = juce::jmin (left, point.x);
            right = juce::jmax (right, point.x);
            top = juce::jmin (top, point.y);
            bottom = juce::jmax (bottom, point.y);
        }

        const auto shift = buttonBounds.getCentre() - juce::Point<float> (0.5f * (left + right), 0.5f * (top + bottom));
        // The arc was built about the origin, so the shift is also where its centre lands.
        arrow.centre = shift;
        arrow.tip += shift;
        for (auto& point : arrow.barbs)
            point += shift;
        return arrow;
    }

    juce::Path iconPath (Icon icon, juce::Rectangle<float> buttonBounds, float scale)
    {
        // b is the icon box side, 14 pixels at scale 1; x0 and y0 are the top-left corner of that
        // box centred on the button.
        const float b = 14.0f * scale;
        const float cx = buttonBounds.getCentreX(), cy = buttonBounds.getCentreY();
        const float x0 = cx - 0.5f * b, y0 = cy - 0.5f * b;

        juce::Path p;
        auto line = [&p] (float xa, float ya, float xb, float yb)
        {
            p.startNewSubPath (xa, ya);
            p.lineTo (xb, yb);
        };
        auto polyline = [&p] (std::initializer_list<juce::Point<float>> points)
        {
            bool first = true;
            for (auto point : points)
            {
                if (first)
                    p.startNewSubPath (point);
                else
                    p.lineTo (point);
                first = false;
            }
        };
        // An open-topped tray across the lower part of the box, shared by the save and load icons.
        auto tray = [&]
        {
            polyline ({ { x0 + 0.15f * b, y0 + 0.7f * b }, { x0 + 0.15f * b, y0 + 0.95f * b },
                        { x0 + 0.85f * b, y0 + 0.95f * b }, { x0 + 0.85f * b, y0 + 0.7f * b } });
        };

        switch (icon)
        {
            case Icon::masterBypass:
            {
                const float q = 0.45f * b;
                // The arc of radius 0.45b runs clockwise from 0.35π to 1.65π and leaves a 0.7π gap
                // at the top. The vertical stroke passes through that gap, from 1.15q above the
                // centre down to 0.2q above it.
                p.addCentredArc (cx, cy, q, q, 0.0f, 1.0995574f, 5.1836276f, true);
                line (cx, cy - 1.15f * q, cx, cy - 0.2f * q);
                break;
            }

            case Icon::polarity:
                p.addEllipse (cx - 0.42f * b, cy - 0.42f * b, 0.84f * b, 0.84f * b);
                // 0.29694b·√2 is about 0.42b, so the diagonal's ends lie on the circle at 45°.
                line (cx - 0.29694f * b, cy + 0.29694f * b, cx + 0.29694f * b, cy - 0.29694f * b);
                break;

            case Icon::undo:
            case Icon::redo:
            {
                const auto arrow = turnArrow (icon, buttonBounds, scale);
                p.addCentredArc (arrow.centre.x, arrow.centre.y, arrow.radius, arrow.radius, 0.0f, arrow.tailAngle,
                                 arrow.headAngle, true);
                // The head is a single polyline from one barb through the tip to the other.
                polyline ({ arrow.barbs[0], arrow.tip, arrow.barbs[1] });
                break;
            }

            case Icon::presetSave:
                // The shaft runs down from 0.1b to 0.6b with the chevron's point at its bottom,
                // making an arrow into the tray; the load icon reverses both.
                line (cx, y0 + 0.1f * b, cx, y0 + 0.6f * b);
                polyline ({ { cx - 0.3f * b, y0 + 0.3f * b }, { cx, y0 + 0.6f * b }, { cx + 0.3f * b, y0 + 0.3f * b } });
                tray();
                break;

            case Icon::presetLoad:
                line (cx, y0 + 0.6f * b, cx, y0 + 0.1f * b);
                polyline ({ { cx - 0.3f * b, y0 + 0.4f * b }, { cx, y0 + 0.1f * b }, { cx + 0.3f * b, y0 + 0.4f * b } });
                tray();
                break;

            case Icon::home:
                // A roof triangle from the apex at the top centre to the eave line at 0.45b,
                // closed, over a body rectangle that starts on the same line.
                polyline ({ { cx, y0 + 0.1f * b }, { x0 + 0.8f * b, y0 + 0.45f * b }, { x0 + 0.2f * b, y0 + 0.45f * b } });
                p.closeSubPath();
                p.addRectangle (juce::Rectangle<float>::leftTopRightBottom (x0 + 0.28f * b, y0 + 0.45f * b, x0 + 0.72f * b, y0 + 0.9f * b));
                break;

            case Icon::settings:
                // The gear's outer radius is 0.48b and its root 0.312b, so the 0.1536b hole sits
                // inside the root circle.
                p = buildGearPath (cx, cy, b);
                p.addEllipse (cx - 0.1536f * b, cy - 0.1536f * b, 0.3072f * b, 0.3072f * b);
                break;
        }

        return p;
    }

    //==============================================================================================
    juce::Colour valueSegmentColour (int segment)
    {
        // Each of the 256 segments is coloured at its midpoint: segment 128 gives 0.5 + 1/512,
        // about 0.502, or about -17.9 dB. Negative segments clamp to 0 and all take the -36 dB
        // colour.
        const float position = juce::jlimit (0.0f, 1.0f, (float) segment / 256.0f + 1.0f / 512.0f);
        return levelToColour (36.0f * position - 36.0f);
    }

    namespace
    {
        bool sameRun (juce::Colour a, juce::Colour b)
        {
            // Two colours belong to one run while every channel stays within 1.5/255 of the other.
            constexpr float threshold = 0.005882353f; // 1.5 / 255
            return std::abs (a.getFloatRed() - b.getFloatRed()) <= threshold
                && std::abs (a.getFloatGreen() - b.getFloatGreen()) <= threshold
                && std::abs (a.getFloatBlue() - b.getFloatBlue()) <= threshold;
        }
    }

    std::vector<ArcRun> valueArcRuns (float proportion)
    {
        // n is truncated towards zero, so 0.5 gives 128 and -0.5 gives -128. The span first..last
        // always includes 0, and a proportion smaller than 1/256 in size gives no runs.
        const int n = (int) (256.0f * proportion);
        const int first = juce::jmin (n, 0), last = juce::jmax (n, 0);

        std::vector<ArcRun> runs;
        if (first == last)
            return runs;

        ArcRun run { first, first, valueSegmentColour (first) };

        for (int k = first + 1; k <= last; ++k)
        {
            const auto colour = valueSegmentColour (k);

            // Each colour is compared with the run's first colour rather than the previous
            // segment's, so a slow gradient still splits once it has drifted past the threshold.
            if (! sameRun (colour, run.colour))
            {
                // A closing run ends on the index where the next one begins, so adjacent runs
                // share a boundary and together cover first..last without gaps.
                run.last = k;
                runs.push_back (run);
                run = { k, k, colour };
            }
        }

        run.last = last;
        runs.push_back (run);
        return runs;
    }

    juce::Colour clipDriveRingColour (float gainReduction)
    {
        float t = 0.0f;

        // gainReduction is the fraction of gain removed, and t is the reduction in decades divided
        // by 0.3. For example, 0.2 gives -log10(0.8)/0.3, about 0.32, which is about the -24.4 dB
        // colour, while 0.5 already reaches 1. The 0.001 floor keeps the log finite when the
        // reduction reaches or passes 1.
        if (gainReduction > 1e-6f)
            t = juce::jlimit (0.0f, 1.0f, -std::log10 (juce::jmax (1.0f - gainReduction, 0.001f)) / 0.3f);

        return levelToColour (36.0f * t - 36.0f);
    }

    juce::Colour shelfRingColour (float gainDb)
    {
        // Only the size of the shelf gain counts: ±3 dB gives 0.5 and the -18 dB colour, and 6 dB
        // or more gives the 0 dB colour.
        return levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, std::abs (gainDb) / 6.0f) - 36.0f);
    }

    juce::Colour disabledTint (juce::Colour colour)
    {
        // The colour moves 90% of the way to mid grey and then has its channels scaled by 5/6,
        // keeping the original alpha. White becomes about 0.55 grey and then about 0.46.
        const auto grey = colour.interpolatedWith (juce::Colour (0xff808080), 0.9f);
        constexpr float darker = 0.8333333f;
        return juce::Colour::fromFloatRGBA (grey.getFloatRed() * darker, grey.getFloatGreen() * darker,
                                            grey.getFloatBlue() * darker, colour.getFloatAlpha());
    }

    //==============================================================================================
    PeakMeters peakMeterGeometry (juce::Rectangle<int> area, float scale)
    {
        PeakMeters meters;
        const float h = (float) area.getHeight();

        // An area under one pixel high returns a default-constructed PeakMeters.
        if (h < 1.0f)
            return meters;

        // Bars 1.5·scale tall every 2.5·scale leave a gap of 1·scale; rows is how many pitches
        // fit, at least one.
        meters.pitch = 2.5f * scale;
        meters.barHeight = 1.5f * scale;
        meters.rows = juce::jmax (1, (int) (h / meters.pitch));
        meters.columnWidth = juce::jmin (22.5f * scale, 0.18f * (float) area.getWidth());
        meters.bottom = (float) area.getBottom();

        const float cx = (float) area.getX() + (float) area.getWidth() / 2.0f;
        const float w = meters.columnWidth;
        // The columns form two pairs about the centre, 6·scale apart in the middle and 1·scale
        // apart within a pair. At scale 1 in an area 200 wide, w = min(22.5, 36) = 22.5, and the
        // columns start 51, 74.5, 103 and 126.5 from the area's left.
        meters.columnX = { cx - 3.0f * scale - 2.0f * w - scale,
                           cx - 3.0f * scale - w,
                           cx + 3.0f * scale,
                           cx + 3.0f * scale + w + scale };
        return meters;
    }

    int litPeakRows (float level, int rows)
    {
        // level is a linear amplitude, floored at -36 dB (zero and negative levels included), then
        // mapped linearly onto the rows and truncated. For example, 0.5 is -6.02 dB, so 40 rows
        // light 33.
        const float db = level > 0.0f ? juce::jmax (-36.0f, 20.0f * std::log10 (level)) : -36.0f;
        return (int) (juce::jlimit (0.0f, 1.0f, db / 36.0f + 1.0f) * (float) rows);
    }

    juce::Colour peakRowColour (int row, int rows)
    {
        // Row 0 takes the -36 dB colour and the top row, rows - 1, the 0 dB colour; with a single
        // row the divisor is held at 1.
        return levelToColour (36.0f * (float) row / (float) juce::jmax (rows - 1, 1) - 36.0f);
    }
}
