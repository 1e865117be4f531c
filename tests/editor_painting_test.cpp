// What the editor paints under and over its controls: the grain, the cached background and when
// it is rendered again, the header, footer and value bars, the icons, knob rings and peak
// meters, and that a small repaint draws only what lies in it.
#include "editor/EditorLayout.h"
#include "editor/OverlayGeometry.h"
#include "tests/EditorTestSupport.h"
#include "tests/PresetTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/WidgetTestSupport.h"
#include "widgets/LevelColours.h"

#include <gtest/gtest.h>

using namespace OverlayGeometry;

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // The editor's own painting under its children, at one pixel per unit.
    juce::Image paintUnder (MeridaneEditor& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    // What the editor draws over its children, on a transparent image, optionally clipped.
    juce::Image paintOver (MeridaneEditor& editor, juce::Rectangle<int> clip = {})
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        if (! clip.isEmpty())
            g.reduceClipRegion (clip);
        EditorTestAccess (editor).paintOver (g);
        return image;
    }

    juce::Point<int> onRing (const Knob& knob, float angle)
    {
        return { juce::roundToInt (knob.centre.x + knob.ringRadius * std::sin (angle)),
                 juce::roundToInt (knob.centre.y - knob.ringRadius * std::cos (angle)) };
    }

    float brightness (juce::Colour c) { return c.getFloatAlpha() * juce::jmax (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue()); }

    int maxAlphaIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        int alpha = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());
        return alpha;
    }

    juce::uint8 storedRed (const juce::Image& image, int x, int y)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getRed();
    }
}

//==================================================================================================
TEST (EditorPainting, GrainIsTheSameFixedPatternEveryTime)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    const auto& texture = EditorTestAccess (*editor).noiseTexture();

    ASSERT_EQ (texture.getWidth(), 256);
    ASSERT_EQ (texture.getHeight(), 256);

    // The first greys of the sequence are 0, 179 and 235, stored premultiplied by alpha 6.
    const juce::uint8 expected[] = { 0, 4, 6 };
    for (int x = 0; x < 3; ++x)
    {
        EXPECT_EQ (storedRed (texture, x, 0), expected[x]);
        EXPECT_EQ (texture.getPixelAt (x, 0).getAlpha(), 6);
    }

    auto other = openEditor (*processor);
    const auto& second = EditorTestAccess (*other).noiseTexture();
    for (int y = 0; y < 256; y += 17)
        for (int x = 0; x < 256; x += 13)
            ASSERT_EQ (texture.getPixelAt (x, y), second.getPixelAt (x, y));
}

TEST (EditorPainting, BackgroundIsRenderedOncePerSizeAndDensity)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    e.forcedDisplayScale() = 1.0f;

    paintUnder (*editor);
    paintUnder (*editor);
    EXPECT_EQ (e.backgroundRenderCount(), 1);
    EXPECT_EQ (e.backgroundImage().getWidth(), 1078);

    // The image is as tall as the window with its third row open, so opening the row (the same
    // width, taller) shows more of it without rendering it again.
    EXPECT_EQ (e.backgroundImage().getHeight(), 850);
    editor->setSize (1078, 720);
    paintUnder (*editor);
    editor->setSize (1078, 850);
    paintUnder (*editor);
    EXPECT_EQ (e.backgroundRenderCount(), 1);

    // Another width renders it once more.
    editor->setSize (1348, 738);
    paintUnder (*editor);
    paintUnder (*editor);
    EXPECT_EQ (e.backgroundRenderCount(), 2);
    EXPECT_EQ (e.backgroundImage().getWidth(), 1348);
    EXPECT_EQ (e.backgroundImage().getHeight(), 1063);

    // A display of twice the density gets twice the pixels; a window nowhere on a screen too.
    e.forcedDisplayScale() = 2.0f;
    paintUnder (*editor);
    EXPECT_EQ (e.backgroundRenderCount(), 3);
    EXPECT_EQ (e.backgroundImage().getWidth(), 2696);
    EXPECT_EQ (e.backgroundImage().getHeight(), 2126);
    EXPECT_EQ (e.backgroundImage().getFormat(), juce::Image::RGB);
}

TEST (EditorPainting, HeaderFooterAndValueBars)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    e.forcedDisplayScale() = 1.0f;

    auto image = paintUnder (*editor);
    const juce::Colour bar (0xff12122a);

    // The header and footer bands, here between the copy button and the model selector and in the
    // footer's empty right end.
    EXPECT_EQ (countPixelsUnlike (image, { 565, 10, 23, 20 }, bar, 0), 0);
    EXPECT_EQ (countPixelsUnlike (image, { 975, 560, 80, 20 }, bar, 0), 0);
    // The accent line under the header, above the footer.
    EXPECT_GT (image.getPixelAt (500, 40).getBlue(), image.getPixelAt (500, 38).getBlue());
    EXPECT_GT (image.getPixelAt (500, 550).getBlue(), image.getPixelAt (500, 552).getBlue());
    // Glows: the background is not one flat colour.
    EXPECT_NE (image.getPixelAt (200, 300), image.getPixelAt (900, 300));

    // The dry/wet bar is full, the ceiling bar empty: same place in each, different colours.
    const auto dryWet = e.dryWetBarBounds(), ceiling = e.ceilingBarBounds();
    const auto fullPixel = image.getPixelAt (dryWet.getX() + 4, dryWet.getCentreY());
    const auto emptyPixel = image.getPixelAt (ceiling.getX() + 4, ceiling.getCentreY());
    EXPECT_EQ (emptyPixel, juce::Colour (0xff121220));
    EXPECT_NE (fullPixel, emptyPixel);
    EXPECT_GT (fullPixel.getBlue(), emptyPixel.getBlue());

    // A fraction of 0.0005 fills nothing; a full bar reaches the right end inside the outline.
    e.ceilingBarFraction() = 0.0005f;
    e.ceilingBarFill() = juce::Colours::red;
    image = paintUnder (*editor);
    EXPECT_EQ (image.getPixelAt (ceiling.getX() + 4, ceiling.getCentreY()), juce::Colour (0xff121220));

    e.ceilingBarFraction() = 1.0f;
    image = paintUnder (*editor);
    EXPECT_EQ (image.getPixelAt (ceiling.getRight() - 4, ceiling.getCentreY()), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (ceiling.getX() + 4, ceiling.getCentreY()), juce::Colours::red);
}

//==================================================================================================
TEST (EditorPainting, KnobGeometryIconsAndPeakColumns)
{
    const auto tube = knobGeometry ({ 16, 314, 135, 82 }, 1.0f);
    EXPECT_FLOAT_EQ (tube.radius, 31.0f);
    EXPECT_FLOAT_EQ (tube.ringRadius, 39.0f);
    EXPECT_EQ (tube.centre, juce::Point<float> (83.5f, 355.0f));

    // The undo and redo arrows at every scale: an arc with the head at its end, pointing the way
    // the arc runs (counter-clockwise for undo), redo the mirror image of undo, centred on the
    // button.
    for (const float scale : { 0.75f, 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const juce::Rectangle<float> button (90.0f * scale, 6.0f * scale, 32.0f * scale, 28.0f * scale);
        const auto undo = turnArrow (Icon::undo, button, scale);
        const auto redo = turnArrow (Icon::redo, button, scale);

        EXPECT_LT (undo.headAngle, undo.tailAngle);   // angles run clockwise: falling is counter-clockwise
        EXPECT_GT (redo.headAngle, redo.tailAngle);
        EXPECT_NEAR (undo.radius, 5.6f * scale, 1e-4f);

        for (const auto* arrow : { &undo, &redo })
        {
            // The tip is the arc's end.
            const juce::Point<float> end (arrow->centre.x + arrow->radius * std::sin (arrow->headAngle),
                                          arrow->centre.y - arrow->radius * std::cos (arrow->headAngle));
            EXPECT_LT (arrow->tip.getDistanceFrom (end), 1e-3f);

            // The head points along the arc's direction of travel at its end.
            const float turn = arrow == &undo ? -1.0f : 1.0f;
            const juce::Point<float> travel (turn * std::cos (arrow->headAngle), turn * std::sin (arrow->headAngle));
            const auto pointing = arrow->tip - (arrow->barbs[0] + arrow->barbs[1]) * 0.5f;
            EXPECT_GT ((pointing.x * travel.x + pointing.y * travel.y) / pointing.getDistanceFromOrigin(), 0.999f);

            // The stroked path ends at the tip: its arc's last point and the head's middle point.
            const auto path = iconPath (arrow == &undo ? Icon::undo : Icon::redo, button, scale);
            std::vector<juce::Point<float>> points;
            int subPaths = 0;
            for (juce::Path::Iterator it (path); it.next();)
            {
                subPaths += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
                if (it.elementType == juce::Path::Iterator::cubicTo)
                    points.push_back ({ it.x3, it.y3 });
                else if (it.elementType != juce::Path::Iterator::closePath)
                    points.push_back ({ it.x1, it.y1 });
            }
            ASSERT_EQ (subPaths, 2);
            ASSERT_GE (points.size(), 4u);
            EXPECT_LT (points[points.size() - 4].getDistanceFrom (arrow->tip), 1e-3f);
            EXPECT_LT (points[points.size() - 2].getDistanceFrom (arrow->tip), 1e-3f);

            // The drawing is centred on the button.
            const auto bounds = path.getBounds();
            EXPECT_NEAR (bounds.getCentreX(), button.getCentreX(), 0.35f * scale);
            EXPECT_NEAR (bounds.getCentreY(), button.getCentreY(), 0.35f * scale);
        }

        // Redo mirrors undo about the button's vertical centre line.
        const float mirror = 2.0f * button.getCentreX();
        EXPECT_NEAR (redo.tip.x, mirror - undo.tip.x, 1e-3f);
        EXPECT_NEAR (redo.tip.y, undo.tip.y, 1e-3f);
        EXPECT_NEAR (redo.centre.x, mirror - undo.centre.x, 1e-3f);
        EXPECT_NEAR (redo.headAngle, -undo.headAngle, 1e-6f);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_NEAR (redo.barbs[(size_t) i].x, mirror - undo.barbs[(size_t) i].x, 1e-3f);
            EXPECT_NEAR (redo.barbs[(size_t) i].y, undo.barbs[(size_t) i].y, 1e-3f);
        }

        // Undo's head is on the left, pointing down; its tail on the right.
        EXPECT_LT (undo.tip.x, button.getCentreX());
        EXPECT_GT (undo.tip.y, undo.centre.y);
    }

    // The gear starts straight above its centre, at the teeth's root.
    const auto gearPath = buildGearPath (50.0f, 50.0f, 14.0f);
    juce::Path::Iterator gear (gearPath);
    ASSERT_TRUE (gear.next());
    EXPECT_NEAR (gear.x1, 50.0f, 1e-4f);
    EXPECT_NEAR (gear.y1, 50.0f - 0.65f * 0.48f * 14.0f, 1e-4f);

    for (auto icon : { Icon::masterBypass, Icon::polarity, Icon::undo, Icon::redo, Icon::presetSave, Icon::presetLoad,
                       Icon::home, Icon::settings })
    {
        const auto bounds = iconPath (icon, { 0.0f, 0.0f, 32.0f, 28.0f }, 1.0f).getBounds();
        // Every icon lies in its 14-unit box around the button's centre (the power stroke and the
        // arrow heads reach about a unit beyond it).
        EXPECT_TRUE (juce::Rectangle<float> (7.0f, 5.0f, 18.0f, 18.0f).contains (bounds)) << (int) icon;
        EXPECT_GT (bounds.getWidth(), 8.0f) << (int) icon;
    }

    const auto meters = peakMeterGeometry ({ 469, 76, 135, 178 }, 1.0f);
    EXPECT_EQ (meters.rows, 71);
    EXPECT_FLOAT_EQ (meters.columnWidth, 22.5f);
    EXPECT_FLOAT_EQ (meters.columnX[0], 487.5f);
    EXPECT_FLOAT_EQ (meters.columnX[1], 511.0f);
    EXPECT_FLOAT_EQ (meters.columnX[2], 539.5f);
    EXPECT_FLOAT_EQ (meters.columnX[3], 563.0f);
    EXPECT_FLOAT_EQ (meters.rowY (0), 251.5f);
    EXPECT_EQ (peakMeterGeometry ({ 0, 0, 100, 0 }, 1.0f).rows, 0);

    // At the smallest window the column holds 69 rows.
    EXPECT_EQ (peakMeterGeometry (computeEditorLayout (808, 442, 0.0f, false).peakArea, 808 * 0.0009276438f).rows, 69);

    EXPECT_EQ (litPeakRows (0.0f, 71), 0);
    EXPECT_EQ (litPeakRows (0.01f, 71), 0);     // -40 dB
    EXPECT_EQ (litPeakRows (1.0f, 71), 71);
    EXPECT_EQ (litPeakRows (4.0f, 71), 71);
    EXPECT_EQ (litPeakRows (0.5f, 71), (int) ((1.0f - 6.0206f / 36.0f) * 71.0f));
    EXPECT_EQ (peakRowColour (0, 71), levelToColour (-36.0f));
    EXPECT_EQ (peakRowColour (70, 71), levelToColour (0.0f));
}

TEST (EditorPainting, ValueArcsAreDrawnInRunsOfOneColour)
{
    // Half way: the ramp's colour changes 46 times on the way, so 47 runs, end to end.
    const auto runs = valueArcRuns (0.5f);
    ASSERT_EQ (runs.size(), 47u);
    EXPECT_EQ (runs.front().first, 0);
    EXPECT_EQ (runs.front().last, 22);
    EXPECT_EQ (runs.back().last, 128);
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ (runs[i].first, runs[i - 1].last);
    EXPECT_EQ (runs.front().colour, valueSegmentColour (0));

    // The first run of a tube-drive knob at half way ends at 4.2019 rad of its 3.7699..8.7965 sweep.
    const float a0 = 1.2f * pi, a1 = 2.8f * pi;
    EXPECT_NEAR (a0, 3.7699f, 1e-4f);
    EXPECT_NEAR (a1, 8.7965f, 1e-4f);
    EXPECT_NEAR (a0 + (a1 - a0) * 22.0f / 256.0f, 4.2019f, 1e-4f);

    EXPECT_TRUE (valueArcRuns (0.0f).empty());
    EXPECT_TRUE (valueArcRuns (0.003f).empty());
    const auto full = valueArcRuns (1.0f);
    EXPECT_EQ (full.back().last, 256);
    EXPECT_EQ (full.back().colour, valueSegmentColour (full.back().first));
    EXPECT_EQ (valueSegmentColour (256), levelToColour (0.0f));

    EXPECT_EQ (clipDriveRingColour (0.0f), juce::Colour (0xff4fc3f7));
    EXPECT_EQ (clipDriveRingColour (1.0f - 0.501187f), levelToColour (0.0f));   // 6 dB of reduction
    EXPECT_EQ (shelfRingColour (0.0f), juce::Colour (0xff4fc3f7));
    EXPECT_EQ (shelfRingColour (-3.0f), levelToColour (-18.0f));
    EXPECT_EQ (shelfRingColour (6.0f), levelToColour (0.0f));

    const auto tint = disabledTint (juce::Colour (0x804fc3f7));
    EXPECT_EQ (tint.getAlpha(), 0x80);
    EXPECT_LT (std::abs ((int) tint.getRed() - (int) tint.getBlue()), 12);   // nearly grey
    EXPECT_LT (tint.getGreen(), 0x80);                                       // and darker than mid grey
}

//==================================================================================================
TEST (EditorPainting, RingsShowValuesMarkersAndLevels)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    const float span = 1.6f * pi, a0 = 1.2f * pi;

    // A knob at its minimum shows the track and a cyan marker at the start, no arc.
    setPlainValue (*processor, "tubeDrive", 0.0f);
    auto image = paintOver (*editor);
    const auto tube = knobGeometry (e.tubeDriveKnob().getBounds(), 1.0f);
    const auto start = image.getPixelAt (onRing (tube, a0).x, onRing (tube, a0).y);
    EXPECT_GT (start.getGreen(), 150);
    EXPECT_GT (start.getBlue(), 150);
    const auto quarter = image.getPixelAt (onRing (tube, a0 + 0.25f * span).x, onRing (tube, a0 + 0.25f * span).y);
    EXPECT_LT (brightness (quarter), 0.1f);   // only the dark track

    // Turned up, the arc lights the way there.
    setPlainValue (*processor, "tubeDrive", 50.0f);
    image = paintOver (*editor);
    EXPECT_GT (brightness (image.getPixelAt (onRing (tube, a0 + 0.25f * span).x, onRing (tube, a0 + 0.25f * span).y)), 0.5f);
    EXPECT_LT (brightness (image.getPixelAt (onRing (tube, a0 + 0.75f * span).x, onRing (tube, a0 + 0.75f * span).y)), 0.1f);

    // A centred trim shows only a marker at 12 o'clock.
    const auto trim = knobGeometry (e.inputTrimKnob().getBounds(), 1.0f);
    EXPECT_GT (brightness (image.getPixelAt (onRing (trim, 0.0f).x, onRing (trim, 0.0f).y)), 0.5f);
    EXPECT_LT (brightness (image.getPixelAt (onRing (trim, -0.4f).x, onRing (trim, -0.4f).y)), 0.1f);
    EXPECT_LT (brightness (image.getPixelAt (onRing (trim, 0.4f).x, onRing (trim, 0.4f).y)), 0.1f);

    // A boosted shelf lights from 12 o'clock toward its value in its boost colour.
    setPlainValue (*processor, "lowShelfGain", 6.0f);
    image = paintOver (*editor);
    const auto shelf = knobGeometry (e.lowShelfGainKnob().getBounds(), 1.0f);
    const auto lit = image.getPixelAt (onRing (shelf, 0.4f).x, onRing (shelf, 0.4f).y);
    EXPECT_GT (lit.getRed(), lit.getBlue());
}

TEST (EditorPainting, PeakMetersLightByLevel)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);
    const auto meters = peakMeterGeometry (e.meterArea(), 1.0f);

    auto alphaAt = [&] (const juce::Image& image, int column, int row)
    {
        return (int) image.getPixelAt (juce::roundToInt (meters.columnX[(size_t) column] + meters.columnWidth / 2.0f),
                                       (int) (meters.rowY (row) + 0.5f)).getAlpha();
    };

    auto image = paintOver (*editor);
    EXPECT_LE (alphaAt (image, 0, 0), 40);
    EXPECT_LE (alphaAt (image, 3, meters.rows - 1), 40);

    e.peakHold() = { 1.0f, 1.0f, 0.0f, 0.5f };
    image = paintOver (*editor);
    EXPECT_GE (alphaAt (image, 0, 0), 200);
    EXPECT_GE (alphaAt (image, 1, meters.rows - 1), 200);
    EXPECT_LE (alphaAt (image, 2, 0), 40);
    EXPECT_GE (alphaAt (image, 3, 0), 200);
    EXPECT_LE (alphaAt (image, 3, meters.rows - 1), 40);
}

TEST (EditorPainting, IconsFollowTheirButtons)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    // A bypassed plug-in shows its power icon in the bypass red.
    setPlainValue (*processor, "bypass", 1.0f);
    auto image = paintOver (*editor);
    EXPECT_GT (countPixelsLike (image, e.masterBypassButton().getBounds(), juce::Colour (0xffff6060), 24), 3);

    // A disabled button's icon is faint.
    e.undoButton().setEnabled (false);
    image = paintOver (*editor);
    const int alpha = maxAlphaIn (image, e.undoButton().getBounds());
    EXPECT_GT (alpha, 0);
    EXPECT_LE (alpha, 76);
    EXPECT_GT (maxAlphaIn (image, e.redoButton().getBounds()), 200);
}

TEST (EditorPainting, ASmallRepaintDrawsOnlyWhatLiesInIt)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    // Everything: eight icons, the four visible stage rings, Clip Drive, two trims, two shelves,
    // the peak meters.
    paintOver (*editor);
    EXPECT_EQ (e.overlayItemsDrawn(), 18);

    // The peak meters alone, as the timer repaints them.
    paintOver (*editor, e.meterArea());
    EXPECT_EQ (e.overlayItemsDrawn(), 1);

    // One knob: its ring and the neighbour whose ring reaches into the area.
    paintOver (*editor, e.tubeDriveKnob().getBounds());
    EXPECT_EQ (e.overlayItemsDrawn(), 2);

    // The RMS meter's middle: nothing of this pass.
    paintOver (*editor, { 300, 150, 40, 40 });
    EXPECT_EQ (e.overlayItemsDrawn(), 0);
}

TEST (EditorPainting, NothingIsDrawnOverAnOpenDropDown)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess e (*editor);

    auto& panel = e.settingsPanel();
    for (int i = 0; i < 16; ++i)
    {
        OptionsPanel::Item item;
        item.text = "Row " + juce::String (i);
        panel.addItem (std::move (item));
    }
    panel.showAt (e.settingsButton().getRight(), e.settingsButton().getBottom() + 4, editor->getHeight());
    ASSERT_TRUE (panel.isVisible());
    // The panel hangs over the LPF and HPF rings.
    ASSERT_TRUE (panel.getBounds().intersects (e.lpfResonanceKnob().getBounds()));

    // The gear is lit while its drop-down is open, as the timer keeps it.
    e.settingsButton().setToggleState (true, juce::dontSendNotification);
    const auto image = paintOver (*editor);
    EXPECT_EQ (maxAlphaIn (image, panel.getBounds()), 0);
    // Elsewhere the overlay is drawn as usual.
    EXPECT_GT (maxAlphaIn (image, e.tubeDriveKnob().getBounds().expanded (10)), 200);

    // Over the gear only its own icon, in the button's on colour, the very pixels it has with the
    // drop-down closed: the lit button keeps its face.
    const auto gear = e.settingsButton().getBounds();
    EXPECT_GT (maxAlphaIn (image, gear), 200);
    panel.dismiss();
    const auto closed = paintOver (*editor);
    int differing = 0, onColour = 0;
    for (int y = gear.getY(); y < gear.getBottom(); ++y)
        for (int x = gear.getX(); x < gear.getRight(); ++x)
        {
            differing += image.getPixelAt (x, y) != closed.getPixelAt (x, y) ? 1 : 0;
            onColour += image.getPixelAt (x, y) == e.settingsButton().findColour (juce::TextButton::buttonOnColourId) ? 1 : 0;
        }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (onColour, 0);

    // A drop-down laid over the gear itself keeps even the icon off it.
    panel.showAt (e.settingsButton().getRight(), e.settingsButton().getY(), editor->getHeight());
    ASSERT_TRUE (panel.getBounds().intersects (gear));
    const auto covered = paintOver (*editor);
    EXPECT_EQ (maxAlphaIn (covered, panel.getBounds()), 0);
}
