/*
 * Draws the decorations painted over the editor's child components: button icons, knob value arcs
 * and zero markers, the clip-drive, trim and shelf rings, the peak meter bars and the help bubble.
 * paintOverChildren builds one OverlayContext per pass and hands it to every painter. The context
 * holds the graphics, stroke widths sized from the editor's width and the clip. Knob rings whose
 * bounds miss that clip are skipped. Open drop-downs and their anchors are first cut out of the
 * clip, and that cut is lifted before the settings gear and help bubble are drawn.
 * overlayItemsDrawn restarts at zero each pass and several painters count into it.
 */
#include "editor/HelpBubble.h"
#include "editor/MeridaneEditor.h"
#include "editor/OverlayGeometry.h"
#include "widgets/LevelColours.h"
#include "widgets/Palette.h"

using namespace OverlayGeometry;

namespace
{
    // Colour of the unlit background ring that drawKnobTrack strokes under every knob's arc.
    const juce::Colour trackColour { 0xff0a0a14 };
    // Colour of the zero marker drawn at the start of a knob sitting at its minimum.
    const juce::Colour markerColour { 0xff00e5ff };

    // Alpha of the wide halo under lit arcs and markers, also used for unlit peak-meter rows.
    constexpr juce::uint8 glowAlpha = 31;     // 0.12
    // Alpha of the thick body stroke of lit arcs and of lit peak-meter rows.
    constexpr juce::uint8 strokeAlpha = 230;  // 0.9
    // A marker tick spans twice this, 0.036 rad, centred on its angle.
    constexpr float markerHalfWidth = 0.018f; // radians

    // Builds an open arc, with no spoke to the centre, from one angle to another in radians as
    // addCentredArc takes them: clockwise from 12 o'clock.
    juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
    {
        juce::Path p;
        p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        return p;
    }

    // Maps the value linearly onto 0..1 of the range, e.g. value 3 on 0..12 gives 0.25; a zero or
    // inverted range returns 0 instead of dividing by it.
    float proportionOf (const juce::Slider& knob)
    {
        const double range = knob.getMaximum() - knob.getMinimum();
        return range > 0.0 ? (float) ((knob.getValue() - knob.getMinimum()) / range) : 0.0f;
    }
}

// What every painter of this pass needs: the graphics, the strokes at the current scale and the
// clip to cull against.
struct MeridaneEditor::OverlayContext
{
    juce::Graphics& g;
    float scale;
    // Captured once at construction: later reduceClipRegion calls on g do not update it.
    juce::Rectangle<int> clip;
    // Slack around a knob's bounds, 30 px at scale 1, so a ring or glow reaching past the knob
    // still counts as visible.
    int cullMargin;
    juce::PathStrokeType thin, thick, glowButt, glowRound;

    // Every width scales with s; at s = 0.5 the glow strokes are 5 px and the cull margin 15 px.
    OverlayContext (juce::Graphics& graphics, float s)
        : g (graphics),
          scale (s),
          clip (graphics.getClipBounds()),
          cullMargin (juce::roundToInt (30.0f * s)),
          thin (1.8f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
          thick (4.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
          glowButt (10.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::butt),
          glowRound (10.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
    {
    }

    // The two strokes of every lit arc: a thin bright core under a thick body.
    void strokeLit (const juce::Path& path, juce::Colour colour) const
    {
        // The core is three quarters of the way from the colour to white.
        g.setColour (colour.interpolatedWith (juce::Colours::white, 0.75f));
        g.strokePath (path, thin);
        g.setColour (colour.withAlpha (strokeAlpha));
        g.strokePath (path, thick);
    }
};

bool MeridaneEditor::isVisuallyDisabled (const juce::Component& component)
{
    return CustomLookAndFeel::isVisuallyDisabled (component);
}

juce::Rectangle<int> MeridaneEditor::boundsInEditor (const juce::Component& component) const
{
    // Maps the component's own bounds into editor coordinates, so components nested in panels land
    // where the overlay paints.
    return getLocalArea (&component, component.getLocalBounds());
}

bool MeridaneEditor::knobIsCulled (const OverlayContext& context, const juce::Slider& knob) const
{
    // Culled means the bounds, grown by cullMargin on every side, miss the clip entirely.
    return ! boundsInEditor (knob).expanded (context.cullMargin).intersects (context.clip);
}

//==================================================================================================
void MeridaneEditor::paintOverChildren (juce::Graphics& g)
{
    // The overlay scale follows the editor's width only; height has no effect on stroke sizes.
    const float s = (float) getWidth() * 0.0009276438f;
    overlayItemsDrawn = 0;

    // Nothing of this pass may draw over an open drop-down or the control it hangs from.
    std::optional<juce::Graphics::ScopedSaveState> dropDownClip;
    {
        // Starts as the whole editor; each visible drop-down, its submenu and its anchor are
        // subtracted.
        juce::RectangleList<int> region (getLocalBounds());
        bool excluded = false;

        for (auto [panel, anchor] : { std::pair<OptionsPanel*, juce::Component*> { &settingsPanel, &settingsButton },
                                      std::pair<OptionsPanel*, juce::Component*> { &presetPanel, &presetBox },
                                      std::pair<OptionsPanel*, juce::Component*> { &lpfScalePanel, &lpfScaleBox } })
        {
            if (! panel->isVisible())
                continue;

            excluded = true;
            region.subtract (panel->getBounds());

            if (auto* child = panel->getChildPanel(); child != nullptr && child->isVisible())
                region.subtract (child->getBounds());

            if (anchor->isVisible() && ! anchor->getBounds().isEmpty())
                region.subtract (anchor->getBounds());
        }

        // The clip is saved and reduced only when some drop-down is open; otherwise the pass runs
        // on the unchanged clip.
        if (excluded)
        {
            dropDownClip.emplace (g);
            g.reduceClipRegion (region);
        }
    }

    // Built after the reduction, so context.clip already excludes the drop-downs and items hidden
    // under them are culled.
    const OverlayContext context (g, s);

    // When the whole repaint area lies inside an open drop-down, every overlay painter is skipped.
    if (! context.clip.isEmpty())
    {
        drawIcons (context);

        // The clip tone, trim and shelf knobs are left out here because their rings are drawn by
        // their own painters below.
        for (auto* knob : { &tubeDriveKnob, &analogExpansionKnob, &hysteresisKnob, &hysteresisBloomKnob, &amplitudeLfoKnob,
                            &transToleranceKnob, &analogClipCharKnob, &clipSymmetryKnob, &lpfResonanceKnob, &hpfResonanceKnob })
        {
            if (! knob->isVisible() || knobIsCulled (context, *knob))
                continue;

            const float p = proportionOf (*knob);
            drawKnobValueArc (context, *knob, p);

            // A value within 0.4% of the start gets a marker, so a knob at its minimum still shows
            // where its arc begins.
            if (p < 0.004f)
                drawZeroMarker (context, *knob);
        }

        drawClipDriveRing (context);

        drawTrimRing (context, inputTrimKnob, lastInputLevelDb);
        {
            // The output trim ring is kept out of a top strip 40 px high at scale 1; restoring the
            // state gives the shelf rings the full clip again.
            const juce::Graphics::ScopedSaveState state (g);
            const int hb = juce::roundToInt (40.0f * s);
            g.reduceClipRegion (0, hb, getWidth(), getHeight() - hb);
            drawTrimRing (context, outputTrimKnob, lastOutputLevelDb);
        }

        drawShelfRing (context, lowShelfGainKnob);
        drawShelfRing (context, highShelfGainKnob);

        if (meterArea.intersects (context.clip))
            drawPeakMeters (context);
    }

    // Lifts the drop-down exclusion, even when the overlay was skipped, so the help bubble can
    // draw over an open drop-down and the gear applies its own narrower cut.
    dropDownClip.reset();

    drawOpenSettingsGear (g, s);

    if (helpBubbleLabel.isVisible())
        drawHelpBubble (g);
}

// The open settings drop-down keeps every decoration off the gear that opened it, but the gear's
// face is its icon: without it the lit button would read as a bare square. It is drawn on its own,
// still kept off the drop-down and its submenu.
void MeridaneEditor::drawOpenSettingsGear (juce::Graphics& g, float s)
{
    if (! settingsPanel.isVisible() || ! settingsButton.isVisible())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // Only the gear's own bounds may be painted, minus the drop-down and any visible submenu
    // covering it.
    juce::RectangleList<int> region (boundsInEditor (settingsButton));
    region.subtract (settingsPanel.getBounds());

    if (auto* child = settingsPanel.getChildPanel(); child != nullptr && child->isVisible())
        region.subtract (child->getBounds());

    // reduceClipRegion reports false when nothing is left, e.g. a submenu covering the whole gear.
    if (! g.reduceClipRegion (region))
        return;

    // A fresh context is built from g, so its clip is the gear's reduced region.
    drawIcon (OverlayContext (g, s), Icon::settings, settingsButton);
}

//==================================================================================================
void MeridaneEditor::drawIcons (const OverlayContext& context)
{
    const std::pair<Icon, juce::TextButton*> icons[] = {
        { Icon::masterBypass, &masterBypassButton }, { Icon::polarity, &invertPolarityButton },
        { Icon::undo, &undoButton }, { Icon::redo, &redoButton },
        { Icon::presetSave, &saveButton }, { Icon::presetLoad, &loadButton },
        { Icon::home, &homeButton }, { Icon::settings, &settingsButton },
    };

    for (const auto& [icon, button] : icons)
        drawIcon (context, icon, *button);
}

void MeridaneEditor::drawIcon (const OverlayContext& context, Icon icon, const juce::TextButton& button)
{
    const auto bounds = boundsInEditor (button);

    if (! button.isVisible() || ! bounds.intersects (context.clip))
        return;

    // Toggled buttons use their on colour, others the palette text; a visually disabled icon is
    // drawn at alpha 76 of 255.
    auto colour = button.getToggleState() ? button.findColour (juce::TextButton::buttonOnColourId) : Palette::text;
    if (isVisuallyDisabled (button))
        colour = colour.withAlpha ((juce::uint8) 76);

    const auto path = iconPath (icon, bounds.toFloat(), context.scale);
    // An icon with no path is neither drawn nor counted.
    if (path.isEmpty())
        return;

    context.g.setColour (colour);
    context.g.strokePath (path, juce::PathStrokeType (1.5f * context.scale, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
    ++overlayItemsDrawn;
}

void MeridaneEditor::drawKnobTrack (const OverlayContext& context, const juce::Slider& knob)
{
    const auto geometry = knobGeometry (boundsInEditor (knob), context.scale);
    const auto rotary = knob.getRotaryParameters();

    context.g.setColour (trackColour);
    // The track spans the knob's whole rotary sweep, start to end angle, in the thick stroke.
    context.g.strokePath (arc (geometry.centre, geometry.ringRadius, rotary.startAngleRadians, rotary.endAngleRadians), context.thick);
    ++overlayItemsDrawn;
}

// Draws the track, then the value as runs from valueArcRuns, each in its own colour; an empty run
// list leaves only the track.
void MeridaneEditor::drawKnobValueArc (const OverlayContext& context, const juce::Slider& knob, float proportion)
{
    const auto geometry = knobGeometry (boundsInEditor (knob), context.scale);
    const auto rotary = knob.getRotaryParameters();
    const float a0 = rotary.startAngleRadians;
    const float span = rotary.endAngleRadians - a0;
    const bool disabled = isVisuallyDisabled (knob);

    drawKnobTrack (context, knob);

    const auto runs = valueArcRuns (proportion);
    if (runs.empty())
        return;

    // Run ends are segment indices in 256ths of the sweep, so segment 128 lands halfway between
    // the start and end angles.
    auto angleOf = [a0, span] (int segment) { return a0 + span * (float) segment / 256.0f; };
    const int first = runs.front().first, last = runs.back().last;

    if (! disabled)
    {
        // The halo's colour comes from the midpoint of the lit span mapped to a level from -36 to
        // 0, e.g. first 0 and last 128 give 0.25 and so -27.
        const auto glow = levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, (float) (first + last) / 512.0f) - 36.0f);
        context.g.setColour (glow.withAlpha (glowAlpha));
        // One halo covers the whole lit span with butt caps; visually disabled knobs get no halo
        // and tinted runs.
        context.g.strokePath (arc (geometry.centre, geometry.ringRadius, angleOf (first), angleOf (last)), context.glowButt);
    }

    for (const auto& run : runs)
    {
        const auto colour = disabled ? disabledTint (run.colour) : run.colour;
        context.strokeLit (arc (geometry.centre, geometry.ringRadius, angleOf (run.first), angleOf (run.last)), colour);
    }
}

void MeridaneEditor::drawZeroMarker (const OverlayContext& context, const juce::Slider& knob)
{
    const auto geometry = knobGeometry (boundsInEditor (knob), context.scale);
    const float a0 = knob.getRotaryParameters().startAngleRadians;
    const auto marker = arc (geometry.centre, geometry.ringRadius, a0 - markerHalfWidth, a0 + markerHalfWidth);

    // A disabled marker has no halo: its tinted core and body are drawn at alphas 128 and 76.
    if (isVisuallyDisabled (knob))
    {
        const auto tint = disabledTint (markerColour);
        context.g.setColour (tint.withAlpha ((juce::uint8) 128));
        context.g.strokePath (marker, context.thin);
        context.g.setColour (tint.withAlpha ((juce::uint8) 76));
        context.g.strokePath (marker, context.thick);
    }
    else
    {
        context.g.setColour (markerColour.withAlpha (glowAlpha));
        context.g.strokePath (marker, context.glowRound);
        context.strokeLit (marker, markerColour);
    }
}

void MeridaneEditor::drawRingMarker (const OverlayContext& context, juce::Point<float> centre, float radius, float angle,
                                     juce::Colour colour)
{
    // Halo first, then the lit core and body, so the halo sits under the tick.
    const auto marker = arc (centre, radius, angle - markerHalfWidth, angle + markerHalfWidth);
    context.g.setColour (colour.withAlpha (glowAlpha));
    context.g.strokePath (marker, context.glowRound);
    context.strokeLit (marker, colour);
}

void MeridaneEditor::drawClipDriveRing (const OverlayContext& context)
{
    // Unlike the other value arcs, this ring's length follows the knob position while its colour
    // follows clipReduction.
    const auto& knob = analogClipToneKnob;

    if (! knob.isVisible() || knobIsCulled (context, knob))
        return;

    const auto geometry = knobGeometry (boundsInEditor (knob), context.scale);
    const auto rotary = knob.getRotaryParameters();
    const float a0 = rotary.startAngleRadians, span = rotary.endAngleRadians - a0;
    const float p = proportionOf (knob);
    const bool disabled = isVisuallyDisabled (knob);

    drawKnobTrack (context, knob);

    // The ring shows the clipper's gain reduction, whatever the drive.
    auto colour = clipDriveRingColour (clipReduction);
    if (disabled)
        colour = disabledTint (colour);

    // Near the minimum only a tick at the start angle is drawn, in the same reduction colour.
    if (p < 0.004f)
    {
        drawRingMarker (context, geometry.centre, geometry.ringRadius, a0, colour);
        return;
    }

    const auto value = arc (geometry.centre, geometry.ringRadius, a0, a0 + span * p);

    if (! disabled)
    {
        context.g.setColour (colour.withAlpha (glowAlpha));
        context.g.strokePath (value, context.glowRound);
    }

    context.strokeLit (value, colour);
}

void MeridaneEditor::drawTrimRing (const OverlayContext& context, const juce::Slider& knob, float levelDb)
{
    // The ring is coloured by the last measured level handed in, not by the knob's own value.
    drawBipolarRing (context, knob, levelToColour (levelDb));
}

void MeridaneEditor::drawShelfRing (const OverlayContext& context, const juce::Slider& knob)
{
    // A shelf's colour tells how far it boosts or cuts.
    drawBipolarRing (context, knob, shelfRingColour ((float) knob.getValue()));
}

void MeridaneEditor::drawBipolarRing (const OverlayContext& context, const juce::Slider& knob, juce::Colour colour)
{
    if (! knob.isVisible() || knobIsCulled (context, knob))
        return;

    // The tint is applied once here, so the arc, halo and marker below all share it.
    if (isVisuallyDisabled (knob))
        colour = disabledTint (colour);

    const auto geometry = knobGeometry (boundsInEditor (knob), context.scale);
    const auto rotary = knob.getRotaryParameters();
    const float a0 = rotary.startAngleRadians, span = rotary.endAngleRadians - a0;
    // The middle of the sweep is the neutral point, e.g. a sweep from -2.5 to 2.5 rad puts it at
    // 0, straight up.
    const float centreAngle = a0 + span / 2.0f;
    const float valueAngle = a0 + span * proportionOf (knob);

    drawKnobTrack (context, knob);

    // The arc runs from 12 o'clock to the value; a centred knob shows only the marker.
    if (std::abs (valueAngle - centreAngle) >= 0.001f)
    {
        // Ordered so the arc's start angle is never past its end, whichever side of the centre the
        // value lies.
        const auto value = arc (geometry.centre, geometry.ringRadius, juce::jmin (centreAngle, valueAngle),
                                juce::jmax (centreAngle, valueAngle));
        context.g.setColour (colour.withAlpha (glowAlpha));
        context.g.strokePath (value, context.glowRound);
        context.strokeLit (value, colour);
    }

    // The marker at the value is drawn in every case, including a centred knob.
    drawRingMarker (context, geometry.centre, geometry.ringRadius, valueAngle, colour);
}

void MeridaneEditor::drawPeakMeters (const OverlayContext& context)
{
    const auto meters = peakMeterGeometry (meterArea, context.scale);
    // When the geometry yields no rows, nothing is drawn or counted.
    if (meters.rows == 0)
        return;

    std::array<int, 4> lit {};
    for (size_t i = 0; i < lit.size(); ++i)
        lit[i] = litPeakRows (peakHold[i], meters.rows);

    for (int row = 0; row < meters.rows; ++row)
    {
        const auto colour = peakRowColour (row, meters.rows);
        const float y = meters.rowY (row);

        for (size_t column = 0; column < 4; ++column)
        {
            // Rows below a column's lit count take the strong alpha; the rest take the faint halo
            // alpha, so the unlit bar outline stays visible.
            context.g.setColour (colour.withAlpha (row < lit[column] ? strokeAlpha : glowAlpha));
            context.g.fillRect (juce::Rectangle<float> (meters.columnX[column], y, meters.columnWidth, meters.barHeight));
        }
    }

    // All four meters together count as one drawn item.
    ++overlayItemsDrawn;
}

void MeridaneEditor::drawHelpBubble (juce::Graphics& g)
{
    // Uses the same width-derived scale as paintOverChildren, so the bubble matches the rest of
    // the overlay.
    HelpBubble::paint (g, helpBubbleLabel.getBounds().toFloat(), helpBubbleLabel.getText(), helpBubbleAlpha,
                       lookAndFeel.getTextFaces(), (float) getWidth() * 0.0009276438f, helpBubbleShadow);
    ++overlayItemsDrawn;
}
