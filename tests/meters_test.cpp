/*
 * Tests the level meter and the editor's CPU bar by rendering them into images and probing pixel
 * colours and brightness. MeterOnScreen lets a test set the display density the meter sees.
 * onInFace repeats the meter's face geometry to find where a needle or arc point at a given level
 * lands, and inkNear counts bright pixels around that point. The tests cover the level-to-angle
 * mapping, needle smoothing across repaints, caching of the face image, the colour ramp on the
 * arc, and the CPU bar's ignoring of small changes and its fill.
 */
#include "WidgetTestSupport.h"
#include "editor/MeridaneEditor.h"
#include "widgets/LevelColours.h"
#include "widgets/Palette.h"
#include "widgets/RmsMeter.h"

namespace
{
    // A meter whose display density a test chooses, as if it were moved between screens.
    struct MeterOnScreen : RmsMeter
    {
        // The value findDisplayScale reports. The meter only picks up a change once it is resized,
        // as the face-cache test does before reading getDisplayScale.
        float density = 1.0f;
        float findDisplayScale() const override { return density; }
    };

    // The editor's meter proportions: only the top of the big arcs shows.
    constexpr int meterW = 755, meterH = 204;

    // A point on the IN face of such a meter (automatic gap) at this level and fraction of the
    // arc's radius.
    juce::Point<float> onInFace (float levelDb, float fractionOfRadius)
    {
        // Worked for 755 x 204: u = 1.8875, margin m = 7.55, gap g = 30.2, face width fw = 354.85,
        // fh = 188.9. The pivot py = 362.3 lies below the 204-pixel component, cx = 184.975, and
        // the full radius is 319.365.
        const float W = (float) meterW, H = (float) meterH;
        const float u = W * 0.0025f, m = 4.0f * u, g = 16.0f * u;
        const float fw = (W - 2.0f * m - g) / 2.0f, fh = H - 2.0f * m;
        const float py = m + 0.85f * H + fh - m, cx = m + fw / 2.0f, R = 0.9f * fw * fractionOfRadius;
        // The angle is in radians: 0 points straight up and positive angles lean right. At 0 dB
        // and 0.8 of the radius, angle 0.5 gives roughly (307, 138).
        const float angle = RmsMeter::levelDbToAngle (levelDb);
        return { cx + R * std::sin (angle), py - R * std::cos (angle) };
    }

    // Counts pixels brighter than 0.5 in the (2 * radius + 1)-pixel square around p, skipping any
    // outside the image. On a black backdrop these are needle or arc ink, at most 49 for radius 3.
    int inkNear (const juce::Image& image, juce::Point<float> p, int radius = 3)
    {
        int n = 0;
        for (int y = (int) p.y - radius; y <= (int) p.y + radius; ++y)
            for (int x = (int) p.x - radius; x <= (int) p.x + radius; ++x)
                if (image.getBounds().contains (x, y) && image.getPixelAt (x, y).getBrightness() > 0.5f)
                    ++n;
        return n;
    }
}

TEST (RmsMeter, LevelsMapOntoTheArc)
{
    // Amplitudes at or below 0.001 (-60 dB), including 0 and negatives, pin to -0.5. 0.125 (about
    // -18 dB) is the centre, 1.0 and louder pin to 0.5, and 0.5 (-6.02 dB) lands at 0.3326, two
    // thirds of the way from -18 to 0 dB.
    const struct { float amplitude; float angle; } cases[] = {
        { 0.0f, -0.5f }, { -1.0f, -0.5f }, { 1e-9f, -0.5f }, { 0.001f, -0.5f },
        { 0.125f, 0.0f }, { 0.5f, 0.3326f }, { 1.0f, 0.5f }, { 4.0f, 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (RmsMeter::levelDbToAngle (RmsMeter::amplitudeToNeedleDb (c.amplitude)), c.angle, 0.01f) << c.amplitude;

    // Silence and NaN both give the -60 dB floor rather than minus infinity or NaN. 0.1 gives
    // exactly 20 * log10 (0.1) = -20.
    EXPECT_EQ (RmsMeter::amplitudeToNeedleDb (0.0f), -60.0f);
    EXPECT_EQ (RmsMeter::amplitudeToNeedleDb (std::numeric_limits<float>::quiet_NaN()), -60.0f);
    EXPECT_NEAR (RmsMeter::amplitudeToNeedleDb (0.1f), -20.0f, 1e-4f);
}

TEST (RmsMeter, NeedlesMoveHalfWayOnTheNextRepaintAndArriveOnTheSecond)
{
    Backdrop parent (juce::Colours::black);
    MeterOnScreen meter;
    parent.addAndMakeVisible (meter);
    parent.setSize (meterW, meterH);
    meter.setBounds (0, 0, meterW, meterH);

    // The IN needles at 0 dBFS: half way is 0.5 linear (-6 dB), then 1.0. Probed inside the arc.
    meter.setLevels (1.0f, 1.0f, 0.0f, 0.0f);
    auto first = renderComponent (parent);
    auto second = renderComponent (parent);
    // 20 * log10 (0.5) is about -6.02 dB. At 0.8 of the radius the needle positions for -6 and 0
    // dB are about 43 pixels apart, so the two probes cannot overlap.
    const float minus6 = 20.0f * std::log10 (0.5f);

    // A needle must leave more than 3 bright pixels near where it is, and none within 2 pixels of
    // where it is not.
    EXPECT_GT (inkNear (first, onInFace (minus6, 0.8f)), 3);
    EXPECT_EQ (inkNear (first, onInFace (0.0f, 0.8f), 2), 0);
    EXPECT_GT (inkNear (second, onInFace (0.0f, 0.8f)), 3);
    EXPECT_EQ (inkNear (second, onInFace (minus6, 0.8f), 2), 0);

    // In the lightened light red of the right end.
    const auto p = onInFace (0.0f, 0.8f);
    const auto needle = second.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
    EXPECT_GT (needle.getRed(), needle.getBlue());

    // Silence: at the left end, in the lightened light blue.
    meter.setLevels (0.0f, 0.0f, 0.0f, 0.0f);
    // The first render moves the needles half way down, to 0.5 linear. The second brings them to
    // the floor, which is the frame probed.
    renderComponent (parent);
    const auto silent = renderComponent (parent);
    const auto q = onInFace (-60.0f, 0.8f);
    EXPECT_GT (inkNear (silent, q), 3);
    const auto left = silent.getPixelAt (juce::roundToInt (q.x), juce::roundToInt (q.y));
    EXPECT_GT (left.getBlue(), left.getRed());
}

TEST (RmsMeter, TheFaceIsRenderedOnlyWhenSizeDensityOrGapChange)
{
    Backdrop parent;
    MeterOnScreen meter;
    parent.addAndMakeVisible (meter);
    parent.setSize (meterW, meterH);
    meter.setBounds (0, 0, meterW, meterH);

    // Two renders at the same size draw the face only once; the second reuses the cached face.
    renderComponent (parent);
    renderComponent (parent);
    EXPECT_EQ (meter.getFaceRenderCount(), 1);

    meter.setGap (-0.7f);           // within half a pixel of the automatic -1
    renderComponent (parent);
    EXPECT_EQ (meter.getFaceRenderCount(), 1);

    // A change of more than half a pixel redraws the face. The step from 40 to 40.4 then stays
    // within that.
    meter.setGap (40.0f);
    renderComponent (parent);
    EXPECT_EQ (meter.getFaceRenderCount(), 2);

    meter.setGap (40.4f);
    renderComponent (parent);
    EXPECT_EQ (meter.getFaceRenderCount(), 2);

    // Moved to a denser screen and resized: the face is rendered again at the new density.
    meter.density = 2.0f;
    // The resize is what makes the meter pick up density 2, as the next check confirms.
    meter.setBounds (0, 0, meterW - 20, meterH);
    EXPECT_EQ (meter.getDisplayScale(), 2.0f);
    renderComponent (parent);
    EXPECT_EQ (meter.getFaceRenderCount(), 3);
}

TEST (RmsMeter, TheArcCarriesTheLevelRamp)
{
    Backdrop parent (juce::Colours::black);
    RmsMeter meter;
    parent.addAndMakeVisible (meter);
    parent.setSize (meterW, meterH);
    meter.setBounds (0, 0, meterW, meterH);
    const auto image = renderComponent (parent);

    // Probes at the full arc radius, where the ramp is drawn, rather than inside it where the
    // needles run.
    auto onArc = [&] (float db) { const auto p = onInFace (db, 1.0f);
                                  return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)); };

    const auto low = onArc (-35.0f), mid = onArc (-12.5f), high = onArc (-0.5f);
    EXPECT_GT (low.getBlue(), low.getRed());
    EXPECT_GT (mid.getGreen(), mid.getBlue()) << "yellow";
    EXPECT_GT (high.getRed(), high.getBlue());
    EXPECT_GT (high.getRed(), high.getGreen());
}

//==============================================================================
TEST (CpuBar, SmallChangesAreIgnored)
{
    MeridaneEditor::CpuBar bar;

    // 0.098 is far enough from 0 to be taken; the following 0.1 differs by only 0.002 and is
    // dropped.
    bar.setValue (0.098f);
    EXPECT_FLOAT_EQ (bar.getValue(), 0.098f);
    bar.setValue (0.1f);
    EXPECT_FLOAT_EQ (bar.getValue(), 0.098f);

    MeridaneEditor::CpuBar other;
    // A step of 0.006 from 0.094 is large enough, so the bar moves to 0.1.
    other.setValue (0.094f);
    other.setValue (0.1f);
    EXPECT_FLOAT_EQ (other.getValue(), 0.1f);

    MeridaneEditor::CpuBar fresh;
    // From a new bar's 0, a value of 0.004 is ignored and the bar keeps reading 0.
    fresh.setValue (0.004f);
    EXPECT_FLOAT_EQ (fresh.getValue(), 0.0f);
}

TEST (CpuBar, FillsFromTheBottomInTheRampColour)
{
    auto render = [] (float value)
    {
        Backdrop parent (juce::Colours::black);
        MeridaneEditor::CpuBar bar;
        parent.addAndMakeVisible (bar);
        parent.setSize (10, 100);
        bar.setBounds (0, 0, 10, 100);
        bar.setValue (0.5f);    // through a value far enough away to be taken
        bar.setValue (value);
        return renderComponent (parent);
    };

    // The colour of the bar's unfilled area: the hover tint over the black backdrop.
    const auto background = juce::Colours::black.overlaidWith (Palette::hoverTint);

    // 0.4 pixel of fill draws nothing; 1 pixel draws one row in light blue.
    auto tiny = render (0.004f);
    // 0.004 of 100 pixels is 0.4 pixel: nothing may differ from the background inside the border.
    EXPECT_EQ (countPixelsUnlike (tiny, { 2, 2, 6, 98 }, background, 2), 0);

    auto one = render (0.01f);
    // 0.01 fills one pixel: the bottom row (y 99) carries the ramp colour of 0.01, and rows 2 to
    // 97 stay background.
    EXPECT_GT (countPixelsLike (one, { 3, 99, 4, 1 }, normalisedLevelToColour (0.01f), 20), 0);
    EXPECT_EQ (countPixelsUnlike (one, { 2, 2, 6, 96 }, background, 2), 0);

    auto full = render (1.0f);
    // A full bar is the ramp's top red throughout the probed rows.
    EXPECT_EQ (countPixelsUnlike (full, { 2, 5, 6, 90 }, juce::Colour (0xffff4444), 2), 0);

    // 0.75 fills the bottom 75 rows. Probed rows 30 to 94 all carry the single colour of 0.75, not
    // a gradient, and rows 2 to 21 stay empty.
    auto half = render (0.75f);
    EXPECT_EQ (countPixelsUnlike (half, { 2, 30, 6, 65 }, normalisedLevelToColour (0.75f), 2), 0);
    EXPECT_EQ (countPixelsUnlike (half, { 2, 2, 6, 20 }, background, 2), 0);
}
