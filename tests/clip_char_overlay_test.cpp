// The clipper's character panel: its model of the clipper, the transfer curve it draws, the
// harmonic levels against a Fourier transform of the same curve driven by a sine, the bars as
// drawn, and repainting only when a value moved past its threshold (also in a real window).
#include "WidgetTestSupport.h"
#include "widgets/ClipCharOverlay.h"
#include "widgets/LevelColours.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
    struct Settings
    {
        float character, driveDb, ceiling, symmetry;
    };

    // The model, worked out here in double precision from its definition.
    double knee (double character)
    {
        if (character < 0.0)
            return std::pow (10.0, -0.3);
        return 0.6 * character > 5.99 ? 1.0 : std::pow (10.0, 0.03 * character - 0.3);
    }
    double drive (const Settings& s) { return std::pow (10.0, (s.driveDb + 12.0 * (1.0 - s.ceiling / 100.0)) / 20.0); }
    double asymmetry (const Settings& s) { return 1.0 + 0.0009433997 * s.symmetry; }

    double shaped (double x, double k)
    {
        const double a = std::abs (x);
        double y = a;
        if (a > k)
            y = 1.0 - k < 1e-6 ? 1.0 : k + (1.0 - k) * std::tanh ((a - k) / (1.0 - k));
        return x < 0.0 ? -y : y;
    }

    // The curve with its negative half lowered by the asymmetry.
    double transfer (double v, const Settings& s)
    {
        const double u = shaped (v, knee (s.character));
        return u < 0.0 && asymmetry (s) > 1.001 ? u / asymmetry (s) : u;
    }

    // H2..H5 relative to H1 of eight cycles of a sine at the drive (at most 4) through the curve,
    // by a 2048-point FFT.
    std::array<double, 4> harmonicsByFft (const Settings& s)
    {
        constexpr int order = 11, size = 1 << order, cycles = 8;
        const double g = std::min (drive (s), 4.0);
        std::vector<float> data (2 * size, 0.0f);
        for (int j = 0; j < size; ++j)
        {
            double y = shaped (g * std::sin (juce::MathConstants<double>::twoPi * cycles * j / size), knee (s.character));
            data[(size_t) j] = (float) (y < 0.0 ? y / asymmetry (s) : y);
        }
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());

        std::array<double, 4> levels {};
        for (int n = 2; n <= 5; ++n)
        {
            const double ratio = data[(size_t) (n * cycles)] / std::max ((double) data[(size_t) cycles], 1e-10);
            levels[(size_t) n - 2] = std::max (ratio > 1e-10 ? 20.0 * std::log10 (ratio) : -60.0, -60.0);
        }
        return levels;
    }

    bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    bool colourNear (const juce::Image& image, juce::Point<float> at, juce::Colour colour, int tolerance)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (nearColour (image.getPixelAt (juce::roundToInt (at.x) + dx, juce::roundToInt (at.y) + dy), colour, tolerance))
                    return true;
        return false;
    }

    void apply (ClipCharOverlay& overlay, const Settings& s, float reductionDb = 0.0f)
    {
        overlay.update (s.character, s.driveDb, s.ceiling, s.symmetry, reductionDb);
    }

    const Settings settingsTable[] = {
        { 0.0f, 0.0f, 100.0f, 0.0f },   { 0.0f, 12.0f, 100.0f, 0.0f }, { 5.0f, 6.0f, 100.0f, 50.0f },
        { 10.0f, 0.0f, 100.0f, 0.0f },  { 10.0f, 0.0f, 100.0f, 100.0f }, { 0.0f, 0.0f, 100.0f, 100.0f },
        { 0.0f, 24.0f, 100.0f, 100.0f }, { 3.3f, 4.5f, 37.5f, 80.0f },  { 7.0f, 0.0f, 0.0f, 20.0f },
    };
}

TEST (ClipCharOverlay, ModelFromTheControls)
{
    ClipCharOverlay overlay;
    for (const auto& s : settingsTable)
    {
        SCOPED_TRACE (testing::Message() << s.character << ", " << s.driveDb << ", " << s.ceiling << ", " << s.symmetry);
        apply (overlay, s);
        float k, g, a;
        overlay.computeClipperModel (k, g, a);
        EXPECT_NEAR (k, knee (s.character), 1e-5);
        EXPECT_NEAR (g, drive (s), 1e-5 * drive (s));
        EXPECT_NEAR (a, asymmetry (s), 1e-6);
    }

    // The edges: the ceiling at 0 adds 12 dB of drive, character 10 is a hard clip, symmetry 100
    // divides the negative half by about 1.094.
    float k, g, a;
    apply (overlay, { 10.0f, 0.0f, 0.0f, 100.0f });
    overlay.computeClipperModel (k, g, a);
    EXPECT_FLOAT_EQ (k, 1.0f);
    EXPECT_NEAR (g, 3.98107f, 1e-4f);
    EXPECT_NEAR (a, 1.0943400f, 1e-6f);
    EXPECT_FLOAT_EQ (ClipCharOverlay::shape (1.7f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (ClipCharOverlay::shape (-0.4f, 0.5f), -0.4f);
}

TEST (ClipCharOverlay, HarmonicsMatchAFourierTransformOfTheCurveDrivenByASine)
{
    // Levels worked out by hand for the first rows; every row also against the FFT.
    struct Case { Settings s; std::array<float, 4> levels; };
    const Case known[] = {
        { { 0, 0, 100, 0 }, { -60.0f, -27.15f, -60.0f, -39.07f } },
        { { 0, 12, 100, 0 }, { -60.0f, -10.54f, -60.0f, -17.01f } },
        { { 0, 0, 0, 0 }, { -60.0f, -10.54f, -60.0f, -17.01f } },
        { { 5, 6, 100, 50 }, { -44.78f, -13.26f, -47.66f, -27.44f } },
        { { 10, 0, 100, 0 }, { -60.0f, -60.0f, -60.0f, -60.0f } },
        { { 10, 0, 100, 100 }, { -34.37f, -60.0f, -48.34f, -60.0f } },
        { { 0, 0, 100, 100 }, { -35.01f, -27.15f, -45.56f, -39.07f } },
        { { 0, 24, 100, 100 }, { -44.29f, -10.53f, -45.19f, -16.98f } },
    };

    for (const auto& c : known)
    {
        SCOPED_TRACE (testing::Message() << c.s.character << ", " << c.s.driveDb << ", " << c.s.ceiling << ", " << c.s.symmetry);
        ClipCharOverlay overlay;
        apply (overlay, c.s);
        const auto fft = harmonicsByFft (c.s);
        for (size_t n = 0; n < 4; ++n)
        {
            EXPECT_NEAR (overlay.getHarmonicsDb()[n], c.levels[n], 0.1f) << "H" << n + 2;
            EXPECT_NEAR (overlay.getHarmonicsDb()[n], fft[n], 0.1) << "H" << n + 2;
        }
    }

    for (const auto& s : settingsTable)
    {
        ClipCharOverlay overlay;
        apply (overlay, s);
        const auto fft = harmonicsByFft (s);
        for (size_t n = 0; n < 4; ++n)
            EXPECT_NEAR (overlay.getHarmonicsDb()[n], fft[n], 0.1) << s.character << " " << s.driveDb << " " << s.ceiling
                                                                    << " " << s.symmetry << " H" << n + 2;
    }

    // A drive below 0.01 (-40 dB) leaves nothing to measure.
    ClipCharOverlay quiet;
    quiet.update (0.0f, -60.0f, 100.0f, 0.0f, 0.0f);
    for (float level : quiet.getHarmonicsDb())
        EXPECT_FLOAT_EQ (level, -60.0f);
}

TEST (ClipCharOverlay, DrawnCurveIsTheTransferAtEveryPoint)
{
    for (const auto& [w, h] : { std::pair { 322, 258 }, std::pair { 483, 387 } })
        for (const auto& s : settingsTable)
        {
            SCOPED_TRACE (testing::Message() << w << "x" << h << ": " << s.character << ", " << s.driveDb << ", " << s.ceiling
                                             << ", " << s.symmetry);
            Backdrop backdrop;
            backdrop.setSize (w, h);
            ClipCharOverlay overlay;
            backdrop.addAndMakeVisible (overlay);
            overlay.setBounds (backdrop.getLocalBounds());
            apply (overlay, s);
            const auto image = renderComponent (backdrop);

            // Panel coordinates: the plot spans the left part, both axes from -2 to +2.
            const double pw = (double) (w - 36 - 18) * 0.58 - 4.0, ph = (double) (h - 36) - 22.0;
            const auto points = pathVertices (overlay.getDrawnCurve());
            ASSERT_EQ (points.size(), 129u);

            for (int i = 0; i <= 128; ++i)
            {
                const double v = -2.0 + i / 32.0;
                const double x = 8.0 + pw * (0.5 + 0.25 * v);
                const double y = 16.0 + ph / 2.0 - 0.25 * transfer (v, s) * ph;
                EXPECT_NEAR (points[(size_t) i].x, x, 2e-3) << "v = " << v;
                EXPECT_NEAR (points[(size_t) i].y, y, 2e-3) << "v = " << v;
            }

            // And the pixels are there: the curve's colour at a spread of its points.
            for (int i = 0; i <= 128; i += 16)
                EXPECT_TRUE (colourNear (image, points[(size_t) i] + juce::Point<float> (18.0f, 18.0f), levelToColour (-36.0f), 60))
                    << "point " << i;
        }
}

TEST (ClipCharOverlay, BarsAreDrawnToTheirLevels)
{
    // Rows of a column that differ from the same panel with every bar empty.
    auto render = [] (const Settings& s, float reduction) {
        Backdrop backdrop;
        backdrop.setSize (322, 258);
        ClipCharOverlay overlay;
        backdrop.addAndMakeVisible (overlay);
        overlay.setBounds (backdrop.getLocalBounds());
        apply (overlay, s, reduction);
        return std::pair { renderComponent (backdrop), overlay.getHarmonicsDb() };
    };
    const auto empty = render ({ 0.0f, -60.0f, 100.0f, 0.0f }, 0.0f).first;

    const float w = 322.0f - 36.0f, h = 258.0f - 36.0f;
    const float a = (w - 18.0f) * 0.42f, b = (w - 18.0f) - a, gw = 0.2f * (a - 8.0f), bh = h - 34.0f;

    for (const auto& s : { settingsTable[0], settingsTable[2], settingsTable[5], settingsTable[6] })
        for (float reduction : { 0.0f, 3.0f, 6.0f, 12.0f, 20.0f })
        {
            SCOPED_TRACE (testing::Message() << s.character << ", " << s.driveDb << ", " << s.ceiling << ", " << s.symmetry
                                             << ", reduction " << reduction);
            const auto [image, harmonics] = render (s, reduction);

            auto filledRows = [&, &image = image] (float columnX) {
                const int x = 18 + juce::roundToInt (columnX + gw * 0.5f);
                int rows = 0;
                for (int y = 18 + 16; y < 18 + 16 + juce::roundToInt (bh); ++y)
                    rows += nearColour (image.getPixelAt (x, y), empty.getPixelAt (x, y), 6) ? 0 : 1;
                return (float) rows;
            };

            const float grFill = reduction > 0.01f ? juce::jlimit (0.0f, 1.0f, reduction / 12.0f) * bh : 0.0f;
            EXPECT_NEAR (filledRows (b + 12.0f), grFill, 1.5f) << "GR";

            for (int n = 0; n < 4; ++n)
            {
                const float fill = juce::jlimit (0.0f, 1.0f, (harmonics[(size_t) n] + 60.0f) / 60.0f) * bh;
                EXPECT_NEAR (filledRows (b + 14.0f + gw + (float) n * (gw + 2.0f)), fill, 1.5f) << "H" << n + 2;
            }
        }
}

TEST (ClipCharOverlay, TakesValuesOnlyPastTheirThresholds)
{
    ClipCharOverlay overlay;
    EXPECT_FLOAT_EQ (overlay.getCharacter(), -1.0f);
    EXPECT_TRUE (overlay.update (0.0f, 0.0f, 100.0f, 0.0f, 0.0f));   // the first update always counts

    struct Step { Settings s; float reduction; bool taken; bool harmonicsMove; };
    const Step steps[] = {
        { { 0.0f, 0.0f, 100.0f, 0.0f }, 0.0f, false, false },
        { { 0.0009f, 0.009f, 99.991f, 0.009f }, 0.09f, false, false },
        { { 0.001f, 0.0f, 100.0f, 0.0f }, 0.0f, true, true },
        { { 0.001f, 0.0f, 100.0f, 0.0f }, 0.1f, true, false },   // the reduction alone: no new analysis
        { { 0.001f, 0.01f, 100.0f, 0.0f }, 0.1f, true, true },
        { { 0.001f, 0.01f, 99.99f, 0.0f }, 0.1f, true, true },
        { { 0.001f, 0.01f, 99.99f, 30.0f }, 0.1f, true, true },
    };

    for (const auto& step : steps)
    {
        const auto before = overlay.getHarmonicsDb();
        const float characterBefore = overlay.getCharacter();
        EXPECT_EQ (overlay.update (step.s.character, step.s.driveDb, step.s.ceiling, step.s.symmetry, step.reduction), step.taken)
            << step.s.character << " " << step.s.driveDb << " " << step.s.ceiling << " " << step.s.symmetry << " " << step.reduction;
        if (step.taken)
        {
            EXPECT_FLOAT_EQ (overlay.getGainReductionDb(), step.reduction);
        }
        else
        {
            EXPECT_FLOAT_EQ (overlay.getCharacter(), characterBefore);
        }
        if (! step.harmonicsMove)
        {
            EXPECT_EQ (overlay.getHarmonicsDb(), before);
        }
    }

    // Every control change brings new harmonics at once: no throttling behind the curve.
    overlay.update (10.0f, 0.0f, 100.0f, 100.0f, 0.0f);
    EXPECT_NEAR (overlay.getHarmonicsDb()[0], -34.37f, 0.1f);
    overlay.update (0.0f, 24.0f, 100.0f, 100.0f, 0.0f);
    EXPECT_NEAR (overlay.getHarmonicsDb()[1], -10.53f, 0.1f);
}

TEST (ClipCharOverlay, ShadowIsBlurredOncePerSize)
{
    Backdrop backdrop;
    backdrop.setSize (400, 300);
    ClipCharOverlay overlay;
    backdrop.addAndMakeVisible (overlay);
    overlay.setBounds (0, 0, 322, 258);
    apply (overlay, settingsTable[2]);

    renderComponent (backdrop);
    renderComponent (backdrop);
    EXPECT_EQ (overlay.getShadowRenderCount(), 1);
    overlay.setBounds (0, 0, 380, 290);
    renderComponent (backdrop);
    renderComponent (backdrop);
    EXPECT_EQ (overlay.getShadowRenderCount(), 2);
    bool clicks = true, childClicks = true;
    overlay.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
}

TEST (ClipCharOverlayOnScreen, RepaintsOnlyWhenAValueMoves)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";

    ClipCharOverlay overlay;
    DesktopWindow window (overlay, { 40, 40, 322, 258 });

    apply (overlay, settingsTable[0]);
    ASSERT_TRUE (pumpUntil ([&] { return overlay.getPaintCount() > 0; }));
    pumpUntilQuiet ([&] { return overlay.getPaintCount(); });

    // A timer's worth of ticks with nothing moving, or moving below the thresholds: the widget
    // asks for no paint.
    const int settled = overlay.getPaintCount();
    constexpr int ticks = 10;
    for (int tick = 0; tick < ticks; ++tick)
    {
        EXPECT_FALSE (overlay.update (0.0f + 0.0005f * (tick % 2), 0.0f, 100.0f, 0.0f, 0.05f * (tick % 2))) << tick;
        pumpMessages (33);
    }
    // Repainting for such ticks would paint on every one of them. A loaded X server may still send
    // the new window a few late exposes, which are not the widget's doing (four were seen).
    EXPECT_LT (overlay.getPaintCount() - settled, ticks);

    // A moved control paints again.
    overlay.update (4.0f, 0.0f, 100.0f, 0.0f, 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return overlay.getPaintCount() > settled; }));
}
