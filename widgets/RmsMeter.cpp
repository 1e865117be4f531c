/*
 * Draws the two needle meters. geometry() works out both faces' pivots and radii from the
 * component size and the gap. drawFace renders the coloured arc, ticks and numbers into a cached
 * image, which paint rebuilds only when resized() or setGap marks it stale or its pixel size
 * changes. drawNeedle strokes each channel's needle over that image on every repaint. setLevels
 * only sets the targets of the smoothed values; each paint takes the next value of all four, so
 * the needles move only as often as the meter repaints.
 */
#include "widgets/RmsMeter.h"

#include "widgets/LevelColours.h"

namespace
{
    // The point at this angle, clockwise from straight up, around the pivot (cx, py); with
    // levelDbToAngle's angles, 0 is the top of the arc.
    juce::Point<float> onArc (float cx, float py, float radius, float angle)
    {
        return { cx + radius * std::sin (angle), py - radius * std::cos (angle) };
    }
}

RmsMeter::RmsMeter()
{
    // Two smoothing steps: each paint advances every level by one step, so a new target is reached
    // on the second repaint after setLevels.
    for (auto* v : { &inLeft, &inRight, &outLeft, &outRight })
        v->reset (2);
}

void RmsMeter::setLevels (float inL, float inR, float outL, float outR)
{
    inLeft.setTargetValue (inL);
    inRight.setTargetValue (inR);
    outLeft.setTargetValue (outL);
    outRight.setTargetValue (outR);
}

void RmsMeter::setGap (float newGap)
{
    if (std::abs (newGap - gap) <= 0.5f)
        return;

    gap = newGap;
    faceDirty = true;
    repaint();
}

float RmsMeter::findDisplayScale() const
{
    const auto centre = getScreenBounds().getCentre();

    // The meter's screen centre picks the display when the meter spans two; with no display found,
    // 1 keeps the image at logical size.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centre))
        return (float) display->scale;

    return 1.0f;
}

void RmsMeter::resized()
{
    // Only a resize refreshes the pixel density and marks the faces stale.
    faceDirty = true;
    displayScale = findDisplayScale();
}

float RmsMeter::levelDbToAngle (float levelDb)
{
    return (juce::jlimit (-36.0f, 0.0f, levelDb) + 36.0f) / 36.0f - 0.5f;
}

float RmsMeter::amplitudeToNeedleDb (float amplitude)
{
    // The negated test also sends zero, negative amplitudes and NaN to -60. Example: 0.5 gives
    // about -6.02 dB; 0.0001 gives -80 and so -60.
    if (! (amplitude > 0.0f))
        return -60.0f;

    return juce::jmax (-60.0f, 20.0f * std::log10 (amplitude));
}

float RmsMeter::shownNeedleDb (float amplitude)
{
    return juce::jlimit (-36.0f, 0.0f, amplitudeToNeedleDb (amplitude));
}

RmsMeter::Geometry RmsMeter::geometry() const
{
    // The face rectangles reach far below the component and the pivots lie below its bottom
    // edge: the needles enter from below and only the top of the arcs shows.
    const float W = (float) getWidth(), H = (float) getHeight();
    // Example for 400 × 100: u = 1, m = 4, automatic g = 16, fw = 188, py = 177 (77 below the
    // bottom), radius 169.2, pivots at x 98 and 302; with angles of at most ±0.5 rad the visible
    // arc runs from y 7.8 to about 28.5.
    const float u = W * 0.0025f;
    const float m = 4.0f * u;
    const float g = gap < 0.0f ? 16.0f * u : gap;
    const float fw = (W - 2.0f * m - g) / 2.0f;
    const float fh = H - 2.0f * m;
    const float fy = m + 0.85f * H;
    const float py = fy + fh - m;

    return { u, { m + fw / 2.0f, py, 0.9f * fw }, { m + fw + g + fw / 2.0f, py, 0.9f * fw } };
}

void RmsMeter::drawFace (juce::Graphics& g, const Face& face, float u) const
{
    // Fifty arcs of 0.72 dB cover -36..0 exactly, each coloured by the ramp at its midpoint, so
    // the arc shows the ramp in small steps.
    for (int i = 0; i < 50; ++i)
    {
        const float from = -36.0f + 0.72f * (float) i, to = -36.0f + 0.72f * (float) (i + 1);
        juce::Path segment;
        segment.addCentredArc (face.cx, face.py, face.radius, face.radius, 0.0f,
                               levelDbToAngle (from), levelDbToAngle (to), true);
        g.setColour (levelToColour (-36.0f + 0.72f * ((float) i + 0.5f)).withAlpha (0.95f));
        g.strokePath (segment, juce::PathStrokeType (2.5f * u, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    for (int d = -36; d <= 0; ++d)
    {
        // A tick at each dB; every 3 dB (-36, -33, … 0) it is longer, thicker and more opaque.
        const bool major = d % 3 == 0;
        const float angle = levelDbToAngle ((float) d);
        const auto inner = onArc (face.cx, face.py, face.radius, angle);
        const auto outer = onArc (face.cx, face.py, face.radius + (major ? 10.0f : 4.0f) * u, angle);
        g.setColour (levelToColour ((float) d).withAlpha (major ? 0.95f : 0.7f));
        g.drawLine ({ inner, outer }, (major ? 0.8f : 0.4f) * u);
    }

    // A number every 6 dB, in a 32 × 16 unit box centred 18 units beyond the arc.
    for (int d = -36; d <= 0; d += 6)
    {
        const auto centre = onArc (face.cx, face.py, face.radius + 18.0f * u, levelDbToAngle ((float) d));
        const int bw = juce::roundToInt (32.0f * u), bh = juce::roundToInt (16.0f * u);
        const juce::Rectangle<int> box (juce::roundToInt (centre.x - (float) bw * 0.5f),
                                        juce::roundToInt (centre.y - (float) bh * 0.5f), bw, bh);
        g.setColour (levelToColour ((float) d));
        g.drawText (juce::String (d), box, juce::Justification::centred, false);
    }
}

void RmsMeter::drawNeedle (juce::Graphics& g, const Face& face, float u, float amplitude) const
{
    // The unclamped dB picks the needle's colour, while levelDbToAngle still pins the angle, so
    // below -36 dB the needle rests at the left end.
    const float db = amplitudeToNeedleDb (amplitude);
    const auto tip = onArc (face.cx, face.py, face.radius, levelDbToAngle (db));
    juce::Path needle;
    needle.startNewSubPath (face.cx, face.py);
    needle.lineTo (tip);

    const auto c = levelToColour (db);
    // A wider translucent stroke under a thinner, whiter one gives the needle a soft edge.
    g.setColour (c.interpolatedWith (juce::Colours::white, 0.2f).withAlpha (0.8f));
    g.strokePath (needle, juce::PathStrokeType (1.6f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (c.interpolatedWith (juce::Colours::white, 0.5f));
    g.strokePath (needle, juce::PathStrokeType (1.2f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void RmsMeter::paint (juce::Graphics& g)
{
    // The needles start at pivots below the component, so drawing is limited to its bounds.
    g.reduceClipRegion (getLocalBounds());
    const auto geo = geometry();

    // The cache is in physical pixels: 400 × 100 at density 2 gives an 800 × 200 image, drawn
    // scaled back into the logical bounds, so the faces stay sharp.
    const int iw = juce::jmax (1, juce::roundToInt ((float) getWidth() * displayScale));
    const int ih = juce::jmax (1, juce::roundToInt ((float) getHeight() * displayScale));

    // The first paint finds no image; after that only a stale flag or a changed pixel size renders
    // again, and getFaceRenderCount counts each render.
    if (faceDirty || ! faceImage.isValid() || faceImage.getWidth() != iw || faceImage.getHeight() != ih)
    {
        faceImage = juce::Image (juce::Image::ARGB, iw, ih, true);
        juce::Graphics fg (faceImage);
        // The transform lets drawFace work in logical coordinates.
        fg.addTransform (juce::AffineTransform::scale (displayScale));
        drawFace (fg, geo.in, geo.unit);
        drawFace (fg, geo.out, geo.unit);
        faceDirty = false;
        ++faceRenderCount;
    }

    g.drawImage (faceImage, getLocalBounds().toFloat());

    // Each getNextValue advances that channel's smoothing by one step.
    drawNeedle (g, geo.in, geo.unit, inLeft.getNextValue());
    drawNeedle (g, geo.in, geo.unit, inRight.getNextValue());
    drawNeedle (g, geo.out, geo.unit, outLeft.getNextValue());
    drawNeedle (g, geo.out, geo.unit, outRight.getNextValue());
}
