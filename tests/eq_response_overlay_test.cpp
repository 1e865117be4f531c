// The EQ response panel: its curve against the magnitude of the filters the processor really
// runs (the shelves and the high-pass at the oversampled rate, the low-pass at the host rate), fed
// from the processor's own display fields as the editor feeds it; the shelf corners, the axis and
// its grid, the drawn geometry and colours, and recomputing and repainting only past the
// thresholds (also in a real window).
#include "tests/AudioPathSupport.h"
#include "FilterResponseSupport.h"
#include "tests/PresetTestSupport.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "widgets/EQResponseOverlay.h"
#include "widgets/LevelColours.h"

#include <cmath>

namespace
{
    using audiotest::set;

    // What the editor's timer hands the panel on a tick.
    void feedFromProcessor (EQResponseOverlay& overlay, MeridaneProcessor& p)
    {
        const double host = p.hostSampleRate.load();
        const auto highPass = p.hpfSettings.inUse();
        overlay.setParameters (rawValue (p, "lowShelfGain"), rawValue (p, "highShelfGain"), rawValue (p, "lowShelfBypass") > 0.5f,
                               rawValue (p, "highShelfBypass") > 0.5f, rawValue (p, "lpfBypass") < 0.5f, (float) p.getLpfCutoffHz (host),
                               p.lpfQ.load(), rawValue (p, "hpfBypass") < 0.5f, highPass.fc, highPass.q, rawValue (p, "lpfResonance"),
                               rawValue (p, "hpfResonance"), (float) p.oversampledRate.load(), (float) host);
    }

    void flat (EQResponseOverlay& overlay, float host = 48000.0f, float oversampled = 48000.0f)
    {
        overlay.setParameters (0.0f, 0.0f, false, false, false, 18975.78f, 0.707f, false, 5.0f, 0.707f, 50.0f, 50.0f, oversampled, host);
    }
}

TEST (EQResponseOverlay, CurveIsTheMagnitudeOfTheFiltersTheProcessorRuns)
{
    struct Case
    {
        double rate;
        int oversample;
        float lowGain, highGain;
        bool lowBypass, highBypass, lpfBypass, hpfBypass, tight;
        float lpfResonance, hpfResonance, lpfScale;
    };
    const Case cases[] = {
        { 44100.0, 0, 6.0f, -4.0f, false, false, false, false, false, 50.0f, 50.0f, 0.0f },
        { 44100.0, 1, -6.0f, 6.0f, false, false, false, false, true, 0.0f, 100.0f, 0.0f },
        { 48000.0, 2, 2.5f, 1.0f, true, false, false, false, false, 100.0f, 0.0f, 2.0f },
        { 96000.0, 1, 0.0f, 3.0f, false, false, false, false, true, 75.0f, 25.0f, 2.0f },
        { 96000.0, 2, -3.0f, -6.0f, false, true, true, false, false, 50.0f, 100.0f, 1.0f },
        { 192000.0, 0, 4.0f, 4.0f, false, false, false, true, false, 100.0f, 50.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, oversample " << c.oversample << ", shelves " << c.lowGain << "/"
                                         << c.highGain << ", resonances " << c.lpfResonance << "/" << c.hpfResonance);
        auto p = makeProcessor();
        set (*p, "oversample", (float) c.oversample);
        set (*p, "lowShelfGain", c.lowGain);
        set (*p, "highShelfGain", c.highGain);
        set (*p, "lowShelfBypass", c.lowBypass ? 1.0f : 0.0f);
        set (*p, "highShelfBypass", c.highBypass ? 1.0f : 0.0f);
        set (*p, "lpfBypass", c.lpfBypass ? 1.0f : 0.0f);
        set (*p, "hpfBypass", c.hpfBypass ? 1.0f : 0.0f);
        set (*p, "hpfTight", c.tight ? 1.0f : 0.0f);
        set (*p, "lpfResonance", c.lpfResonance);
        set (*p, "hpfResonance", c.hpfResonance);
        set (*p, "lpfScale", c.lpfScale);
        prepare (*p, c.rate, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);

        EQResponseOverlay overlay;
        feedFromProcessor (overlay, *p);

        // 128 points from 3 Hz to the top of the host's band, each within 0.01 dB of the filters.
        const double top = std::max (c.rate, 44100.0) / 2.4;
        const auto& total = overlay.getTotalDb();
        for (int i = 0; i < EQResponseOverlay::numPoints; ++i)
        {
            const double f = 3.0 * std::pow (top / 3.0, i / 127.0);
            EXPECT_NEAR (overlay.getFrequencies()[(size_t) i], f, f * 1e-5) << i;
            EXPECT_NEAR (total[(size_t) i], processorFilterLevelDb (*p, f), 0.01) << "at " << f << " Hz";
        }
    }
}

TEST (EQResponseOverlay, LowPassIsDrawnAtTheHostRateWhereItRuns)
{
    // At 44.1 kHz with 2x oversampling the low-pass (18.98 kHz corner) runs at 44.1 kHz: at 15 kHz
    // it is down 0.12 dB with the resonance at 0 and up 0.56 dB at 50 %, where a design at the
    // oversampled rate would say -1.13 and +0.93.
    using Kind = EQResponseOverlay::Biquad::Kind;
    const struct { float q; double host, oversampled; } cases[] = { { 0.707f, -0.12, -1.13 }, { 0.707f + (1.1986277f - 0.707f) * 0.5f, 0.56, 0.93 } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR ((EQResponseOverlay::Biquad { Kind::lowPass, 18975.78, c.q, 0.0, 44100.0 }.levelDbAt (15000.0)), c.host, 0.01);
        EXPECT_NEAR ((EQResponseOverlay::Biquad { Kind::lowPass, 18975.78, c.q, 0.0, 88200.0 }.levelDbAt (15000.0)), c.oversampled, 0.01);

        EQResponseOverlay overlay;
        overlay.setParameters (0.0f, 0.0f, false, false, true, 18975.78f, c.q, false, 5.0f, 0.707f, 0.0f, 0.0f, 88200.0f, 44100.0f);
        for (int i = 100; i < EQResponseOverlay::numPoints; ++i)
        {
            const double f = overlay.getFrequencies()[(size_t) i];
            EXPECT_NEAR (overlay.getLowPassDb()[(size_t) i], (EQResponseOverlay::Biquad { Kind::lowPass, 18975.78f, c.q, 0.0, 44100.0 }.levelDbAt (f)), 1e-3);
        }
    }
}

TEST (EQResponseOverlay, ShelfCornersMoveOutwardWithTheGain)
{
    EXPECT_NEAR (EQResponseOverlay::lowShelfCornerHz (6.0f), 31.45, 1e-9);
    EXPECT_NEAR (EQResponseOverlay::lowShelfCornerHz (-6.0f), 31.45, 1e-9);
    EXPECT_NEAR (EQResponseOverlay::highShelfCornerHz (6.0f), 8850.0, 1e-9);
    EXPECT_NEAR (EQResponseOverlay::highShelfCornerHz (-6.0f), 8850.0, 1e-9);
    EXPECT_DOUBLE_EQ (EQResponseOverlay::lowShelfCornerHz (0.05f), 125.8);
    EXPECT_DOUBLE_EQ (EQResponseOverlay::highShelfCornerHz (-0.04f), 2212.5);

    // Half the gain at the corner; the whole gain far below (low) or above (high) it.
    using Kind = EQResponseOverlay::Biquad::Kind;
    EXPECT_NEAR ((EQResponseOverlay::Biquad { Kind::lowShelf, 31.45, 0.603, 6.0, 96000.0 }.levelDbAt (31.45)), 3.0, 0.005);
    EXPECT_NEAR ((EQResponseOverlay::Biquad { Kind::highShelf, 8850.0, 0.352, 6.0, 96000.0 }.levelDbAt (8850.0)), 3.0, 0.005);

    // Within 0.05 dB, or bypassed, a shelf adds exactly nothing.
    EQResponseOverlay overlay;
    overlay.setParameters (0.05f, -0.05f, false, false, false, 18975.78f, 0.707f, false, 5.0f, 0.707f, 0.0f, 0.0f, 96000.0f, 48000.0f);
    for (float level : overlay.getTotalDb())
        EXPECT_EQ (level, 0.0f);
    overlay.setParameters (6.0f, -6.0f, true, true, false, 18975.78f, 0.707f, false, 5.0f, 0.707f, 0.0f, 0.0f, 96000.0f, 48000.0f);
    for (float level : overlay.getTotalDb())
        EXPECT_EQ (level, 0.0f);
}

TEST (EQResponseOverlay, WithoutAnOversampledRateTheFiltersAreEvaluatedAt96kHz)
{
    using Kind = EQResponseOverlay::Biquad::Kind;
    EQResponseOverlay overlay;
    overlay.setParameters (0.0f, 6.0f, false, false, false, 18975.78f, 0.707f, true, 5.0f, 1.2f, 0.0f, 0.0f, 0.0f, 48000.0f);
    for (int i = 0; i < EQResponseOverlay::numPoints; i += 9)
    {
        const double f = overlay.getFrequencies()[(size_t) i];
        EXPECT_NEAR (overlay.getHighShelfDb()[(size_t) i], (EQResponseOverlay::Biquad { Kind::highShelf, 8850.0, 0.352, 6.0, 96000.0 }.levelDbAt (f)), 1e-4);
        EXPECT_NEAR (overlay.getHighPassDb()[(size_t) i], (EQResponseOverlay::Biquad { Kind::highPass, 5.0, 1.2f, 0.0, 96000.0 }.levelDbAt (f)), 1e-4);
    }
}

TEST (EQResponseOverlay, AxisEndsAtTheTopOfTheHostsBandAndTheGridStopsBelowIt)
{
    const struct { float host; float top; std::vector<float> grid; } cases[] = {
        { 32000.0f, 18375.0f, { 10, 100, 1000, 10000 } },
        { 44100.0f, 18375.0f, { 10, 100, 1000, 10000 } },
        { 48000.0f, 20000.0f, { 10, 100, 1000, 10000 } },
        { 96000.0f, 40000.0f, { 10, 100, 1000, 10000, 20000 } },
        { 192000.0f, 80000.0f, { 10, 100, 1000, 10000, 20000, 40000 } },
    };
    for (const auto& c : cases)
    {
        EQResponseOverlay overlay;
        flat (overlay, c.host);
        EXPECT_NEAR (overlay.topFrequencyHz(), c.top, 0.01f) << c.host;
        EXPECT_NEAR (overlay.getFrequencies().front(), 3.0f, 1e-5f);
        EXPECT_NEAR (overlay.getFrequencies().back(), c.top, c.top * 1e-5f);
        const auto grid = overlay.gridFrequencies();
        EXPECT_EQ (std::vector<float> (grid.begin(), grid.end()), c.grid) << c.host;

        // One mapping for the grid and the curve: each point lies at its own frequency's place.
        for (int i = 0; i < EQResponseOverlay::numPoints; ++i)
            EXPECT_NEAR (overlay.axisPosition (overlay.getFrequencies()[(size_t) i]), i / 127.0f, 1e-4f);
    }
}

TEST (EQResponseOverlay, DrawnCurveFollowsTheResponseClampedToTwelveDecibels)
{
    for (const auto& [w, h] : { std::pair { 322, 258 }, std::pair { 483, 387 } })
    {
        Backdrop backdrop;
        backdrop.setSize (w, h);
        EQResponseOverlay overlay;
        backdrop.addAndMakeVisible (overlay);
        overlay.setBounds (backdrop.getLocalBounds());
        // A deep low shelf on a resonant high-pass: below -12 dB at the bottom of the axis.
        overlay.setParameters (-6.0f, 6.0f, false, false, true, 18975.78f, 1.1f, true, 5.46875f, 1.22f, 60.0f, 100.0f, 96000.0f, 48000.0f);
        const auto image = renderComponent (backdrop);

        const float pw = (float) (w - 36) - 12.0f, ph = (float) (h - 36) - 22.0f;
        const auto points = pathVertices (overlay.getDrawnCurve());
        ASSERT_EQ (points.size(), 128u);
        EXPECT_LT (overlay.getTotalDb()[0], -12.0f);

        for (int i = 0; i < 128; ++i)
        {
            const float level = juce::jlimit (-12.0f, 12.0f, overlay.getTotalDb()[(size_t) i]);
            EXPECT_NEAR (points[(size_t) i].x, 6.0f + pw * (float) i / 127.0f, 1e-3f);
            EXPECT_NEAR (points[(size_t) i].y, 16.0f + ph - (level + 12.0f) / 24.0f * ph, 1e-3f);
        }
        EXPECT_FLOAT_EQ (points[0].y, 16.0f + ph);

        // The curve's pixels: where only the high shelf bends it, in the high shelf's colour.
        const auto highShelf = levelToColour (0.0f);
        EXPECT_EQ (overlay.getPointColour (110).getARGB(), highShelf.getARGB());
        const auto at = (points[110] + juce::Point<float> (18.0f, 18.0f)).roundToInt();
        int closest = 255 * 3;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto pixel = image.getPixelAt (at.x + dx, at.y + dy);
                closest = std::min (closest, std::abs (pixel.getRed() - highShelf.getRed()) + std::abs (pixel.getGreen() - highShelf.getGreen())
                                                 + std::abs (pixel.getBlue() - highShelf.getBlue()));
            }
        EXPECT_LT (closest, 60);
    }
}

TEST (EQResponseOverlay, PointColoursMixTheFiltersThatMoveTheLevel)
{
    EQResponseOverlay overlay;
    EXPECT_EQ (overlay.getPointColour (0).getARGB(), 0x60ffffffu);   // before any values: a flat neutral line

    flat (overlay);
    for (int i = 0; i < EQResponseOverlay::numPoints; ++i)
        EXPECT_EQ (overlay.getPointColour (i).getARGB(), 0x60ffffffu);

    // A low shelf of 3 dB alone: its colour where it acts, neutral where nothing does.
    overlay.setParameters (3.0f, 0.0f, false, false, false, 18975.78f, 0.707f, false, 5.0f, 0.707f, 0.0f, 0.0f, 48000.0f, 48000.0f);
    EXPECT_EQ (overlay.getPointColour (0).getARGB(), levelToColour (-18.0f).getARGB());
    EXPECT_EQ (overlay.getPointColour (127).getARGB(), 0x60ffffffu);

    // Two filters at once: a blend, opaque, between the two colours.
    overlay.setParameters (6.0f, 0.0f, false, false, false, 18975.78f, 0.707f, true, 5.0f, 1.25f, 0.0f, 0.0f, 48000.0f, 48000.0f);
    const auto shelf = levelToColour (0.0f), highPass = levelToColour (-36.0f), mixed = overlay.getPointColour (0);
    EXPECT_EQ (mixed.getAlpha(), 255);
    EXPECT_GT (mixed.getRed(), juce::jmin (shelf.getRed(), highPass.getRed()));
    EXPECT_LT (mixed.getRed(), juce::jmax (shelf.getRed(), highPass.getRed()));
}

TEST (EQResponseOverlay, RecomputesOnlyPastTheThresholds)
{
    EQResponseOverlay overlay;
    flat (overlay, 48000.0f, 96000.0f);
    ASSERT_EQ (overlay.getComputeCount(), 1);

    struct Step { const char* what; float lowGain, highGain; bool lowBypass, lpfOn; float lpfHz, lpfQ, hpfHz, hpfQ, lpfRes, hpfRes, os, host; bool recomputes; };
    const Step base { "", 0.0f, 0.0f, false, false, 18975.78f, 0.707f, 5.0f, 0.707f, 50.0f, 50.0f, 96000.0f, 48000.0f, false };
    auto with = [&] (const char* what, auto change, bool recomputes) { Step s = base; s.what = what; change (s); s.recomputes = recomputes; return s; };
    const Step steps[] = {
        with ("nothing", [] (Step&) {}, false),
        with ("low gain 0.04", [] (Step& s) { s.lowGain = 0.04f; }, false),
        with ("low gain 0.05", [] (Step& s) { s.lowGain = 0.05f; }, true),
        with ("bypassed shelf", [] (Step& s) { s.lowGain = 3.0f; s.lowBypass = true; }, false),
        with ("high gain -0.06", [] (Step& s) { s.highGain = -0.06f; }, true),
        with ("low-pass on", [] (Step& s) { s.lpfOn = true; }, true),
        with ("corner 0.09 Hz", [] (Step& s) { s.lpfHz += 0.09f; }, false),
        with ("corner 0.2 Hz", [] (Step& s) { s.lpfHz += 0.2f; }, true),
        with ("low-pass Q 0.0005", [] (Step& s) { s.lpfQ += 0.0005f; }, false),
        with ("low-pass Q 0.002", [] (Step& s) { s.lpfQ += 0.002f; }, true),
        with ("high-pass 0.005 Hz", [] (Step& s) { s.hpfHz += 0.005f; }, false),
        with ("high-pass 0.02 Hz", [] (Step& s) { s.hpfHz += 0.02f; }, true),
        with ("high-pass Q 0.002", [] (Step& s) { s.hpfQ += 0.002f; }, true),
        with ("resonance 0.05", [] (Step& s) { s.lpfRes += 0.05f; }, false),
        with ("resonance 0.2", [] (Step& s) { s.hpfRes += 0.2f; }, true),
        with ("rate 0.5 Hz", [] (Step& s) { s.os += 0.5f; s.host -= 0.5f; }, false),
        with ("host rate", [] (Step& s) { s.host = 96000.0f; }, true),
        with ("oversampled rate", [] (Step& s) { s.os = 192000.0f; }, true),
    };

    for (const auto& s : steps)
    {
        // Each step from the base values, so each threshold is measured from the same place.
        flat (overlay, 48000.0f, 96000.0f);
        overlay.setParameters (base.lowGain, base.highGain, base.lowBypass, false, base.lpfOn, base.lpfHz, base.lpfQ, false,
                               base.hpfHz, base.hpfQ, base.lpfRes, base.hpfRes, base.os, base.host);
        const int before = overlay.getComputeCount();
        overlay.setParameters (s.lowGain, s.highGain, s.lowBypass, false, s.lpfOn, s.lpfHz, s.lpfQ, false, s.hpfHz, s.hpfQ,
                               s.lpfRes, s.hpfRes, s.os, s.host);
        EXPECT_EQ (overlay.getComputeCount() - before, s.recomputes ? 1 : 0) << s.what;
    }
}

TEST (EQResponseOverlayOnScreen, RepaintsOnlyWhenAnInputMoves)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";

    EQResponseOverlay overlay;
    DesktopWindow window (overlay, { 40, 40, 322, 258 });

    flat (overlay);
    ASSERT_TRUE (pumpUntil ([&] { return overlay.getPaintCount() > 0; }));
    pumpUntilQuiet ([&] { return overlay.getPaintCount(); });

    const int settled = overlay.getPaintCount();
    for (int tick = 0; tick < 10; ++tick)
    {
        overlay.setParameters (0.02f * (tick % 2), 0.0f, false, false, false, 18975.78f, 0.707f, false, 5.0f, 0.707f, 50.0f, 50.0f,
                               48000.0f, 48000.0f);
        pumpMessages (33);
    }
    // A widget that repainted for inputs that leave the curve where it is would paint on every
    // tick (10 times); on a loaded machine the X server may still deliver one late expose of the
    // new window, which is not the widget's doing.
    EXPECT_LE (overlay.getPaintCount() - settled, 1);
    EXPECT_EQ (overlay.getComputeCount(), 1);

    overlay.setParameters (4.0f, 0.0f, false, false, false, 18975.78f, 0.707f, false, 5.0f, 0.707f, 50.0f, 50.0f, 48000.0f, 48000.0f);
    EXPECT_TRUE (pumpUntil ([&] { return overlay.getPaintCount() > settled; }));
}
