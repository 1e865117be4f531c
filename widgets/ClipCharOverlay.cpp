/*
 * Implements the clipper panel. update drops inputs that moved less than their thresholds,
 * refreshes the harmonic levels only after a control change, and asks for a repaint.
 * computeClipperModel turns the stored controls into knee, drive and asymmetry, and both
 * updateHarmonics and paint use it, so the bars and the curve come from the same model. paint
 * draws the frame first and then everything else in panel coordinates: the curve, the GR bar and
 * four harmonic columns.
 */
#include "widgets/ClipCharOverlay.h"

#include "widgets/LevelColours.h"

#include <cmath>

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    const juce::Colour titleColour { 0xaaddddee };
    const juce::Colour smallTextColour { 0x90ddddee };
    const juce::Colour trackColour { 0x20ffffff };

    // The colour of a gain reduction: the level ramp from silence at 0 dB to full at 6 dB.
    juce::Colour reductionColour (float reductionDb)
    {
        // Maps 0..6 dB of reduction onto −36..0 for levelToColour. For example, 3 dB gives 0.5 ×
        // 36 − 36 = −18, and any reduction from 6 dB up gives 0.
        return levelToColour (juce::jlimit (0.0f, 1.0f, reductionDb / 6.0f) * 36.0f - 36.0f);
    }

    juce::Rectangle<int> truncatedBox (float x, float y, float w, float h)
    {
        // The casts truncate towards zero, so fractional boxes shift and shrink by up to a pixel.
        return { (int) x, (int) y, (int) w, (int) h };
    }
}

ClipCharOverlay::ClipCharOverlay()
{
    setInterceptsMouseClicks (false, false);
}

bool ClipCharOverlay::update (float newCharacter, float newDriveDb, float newCeiling, float newSymmetry, float newGainReductionDb)
{
    // Every time update takes values, it stores all five together, so a small change that falls
    // below its own threshold is picked up whenever another value passes its threshold.
    const bool controlChanged = std::abs (newCharacter - character) >= 0.001f
                                || std::abs (newDriveDb - driveDb) >= 0.01f
                                || std::abs (newCeiling - ceiling) >= 0.01f
                                || std::abs (newSymmetry - symmetry) >= 0.01f;
    const bool reductionChanged = std::abs (newGainReductionDb - gainReductionDb) >= 0.1f;

    if (! controlChanged && ! reductionChanged)
        return false;

    character = newCharacter;
    driveDb = newDriveDb;
    ceiling = newCeiling;
    symmetry = newSymmetry;
    gainReductionDb = newGainReductionDb;

    // About a thousand multiply-adds: cheap enough to follow every change, so the bars never lag
    // behind the curve.
    if (controlChanged)
        updateHarmonics();

    repaint();
    return true;
}

void ClipCharOverlay::computeClipperModel (float& knee, float& drive, float& asymmetry) const noexcept
{
    // Character 5 gives a knee of 10^(0.15 − 0.3) ≈ 0.708. The initial −1 takes the same knee as 0
    // (≈ 0.501). Values just under 10 and above are pinned to exactly 1.
    if (character < 0.0f)
        knee = std::pow (10.0f, -0.3f);
    else if (0.6f * character > 5.99f)
        knee = 1.0f;
    else
        knee = std::pow (10.0f, 0.03f * character - 0.3f);

    // The ceiling lowers the output, which the curve shows as more drive into a fixed ceiling.
    drive = std::pow (10.0f, 0.05f * driveDb - 0.006f * ceiling + 0.6f);
    // A symmetry of 100 gives a factor of about 1.094, and 0 leaves the negative half unchanged.
    asymmetry = 1.0f + 0.0009433997f * symmetry;
}

float ClipCharOverlay::shape (float x, float knee) noexcept
{
    const float a = std::abs (x);
    float y = a;

    if (a > knee)
    {
        const float r = 1.0f - knee;
        // With knee 0.5, an input of 1 gives 0.5 + 0.5 × tanh(1) ≈ 0.881. A knee of 1 leaves r at
        // 0, and everything above 1 is then held at exactly 1.
        y = r < 1.0e-6f ? 1.0f : knee + r * std::tanh ((a - knee) / r);
    }

    // Mirrors the magnitude, so the curve is odd-symmetric before any asymmetry is applied.
    return x >= 0.0f ? y : -y;
}

void ClipCharOverlay::updateHarmonics()
{
    float knee, drive, asymmetry;
    computeClipperModel (knee, drive, asymmetry);
    // A drive of 24 dB at ceiling 0 gives 10^1.8 ≈ 63, which is capped here at 4.
    drive = std::min (drive, 4.0f);

    if (drive < 0.01f)
    {
        harmonicsDb.fill (-60.0f);
        return;
    }

    constexpr int n = 256;
    std::array<float, n> y {};
    for (int j = 0; j < n; ++j)
    {
        const float v = shape (std::sin ((float) j * twoPi / (float) n) * drive, knee);
        // Dividing only the negative half breaks the curve's odd symmetry. Without this step the
        // even harmonics H2 and H4 would stay near zero.
        y[(size_t) j] = v < 0.0f ? v / asymmetry : v;
    }

    std::array<float, 6> magnitude {};
    // The 256 samples span exactly one sine cycle, so DFT bin k holds the k-th harmonic.
    for (int bin = 1; bin <= 5; ++bin)
    {
        float re = 0.0f, im = 0.0f;
        for (int j = 0; j < n; ++j)
        {
            const float angle = (float) bin * (float) j * twoPi / (float) n;
            re += y[(size_t) j] * std::cos (angle);
            im -= y[(size_t) j] * std::sin (angle);
        }
        magnitude[(size_t) bin] = std::sqrt (re * re + im * im);
    }

    // The floor on the fundamental keeps the division finite.
    const float reference = std::max (magnitude[1], 1.0e-10f);
    for (int bin = 2; bin <= 5; ++bin)
    {
        const float ratio = magnitude[(size_t) bin] / reference;
        // A ratio of 0.1 becomes −20 dB. Anything at or below 1e-10 drops straight to the −60
        // floor.
        const float level = ratio > 1.0e-10f ? 20.0f * std::log10 (ratio) : -60.0f;
        harmonicsDb[(size_t) bin - 2] = std::max (level, -60.0f);
    }
}

void ClipCharOverlay::paint (juce::Graphics& g)
{
    // Counts every paint, so tests can check that update's thresholds hold back repaints.
    ++paints;
    const auto size = frame.paint (g, getWidth(), getHeight());
    const float w = size.x, h = size.y;

    float knee, drive, asymmetry;
    computeClipperModel (knee, drive, asymmetry);

    // Layout: the plot takes the left part, the GR bar and four harmonic columns the right.
    const float a = (w - 18.0f) * 0.42f;
    // For a 300-pixel panel: a ≈ 118.4 and b ≈ 163.6, which gives gw ≈ 22.1. The GR bar and four
    // columns with 2-pixel gaps end at b + 20 + 5·gw = w − 6.
    const float b = (w - 18.0f) - a;
    const float pw = b - 4.0f, ph = h - 22.0f;
    const float left = 8.0f, right = b + 4.0f, top = 16.0f, bottom = 16.0f + ph;
    const float cy = 16.0f + ph * 0.5f;
    const float gw = 0.2f * (a - 8.0f);
    const float bh = h - 34.0f;
    // Maps −2..+2 onto the plot: xOf runs from left to right, and yOf runs from bottom to top.
    auto xOf = [&] (float v) { return left + pw * (0.5f + 0.25f * v); };
    auto yOf = [&] (float u) { return cy - 0.25f * u * ph; };

    g.setFont (juce::Font (9.0f, juce::Font::plain));
    g.setColour (titleColour);
    g.drawText ("Transfer", truncatedBox (6.0f, 6.0f, b, 10.0f), juce::Justification::centred, false);
    g.drawText ("GR", truncatedBox (b + 12.0f, 6.0f, gw, 10.0f), juce::Justification::centred, false);
    g.drawText ("Harmonics", truncatedBox (b + 14.0f + gw, 6.0f, 4.0f * gw + 6.0f, 10.0f), juce::Justification::centred, false);

    // Axes, the unity line and the ceilings.
    g.setColour (juce::Colour (0x20ffffff));
    g.drawLine (left, cy, right, cy, 0.5f);
    g.drawLine (xOf (0.0f), top, xOf (0.0f), bottom, 0.5f);
    g.setColour (juce::Colour (0x18ffffff));
    // The diagonal is the unclipped output, y = x.
    g.drawLine (left, bottom, right, top, 0.5f);
    g.setColour (juce::Colour (0x30ff6060));
    g.drawLine (left, yOf (1.0f), right, yOf (1.0f), 0.5f);
    if (asymmetry > 1.001f)
    {
        const float dashes[] = { 3.0f, 3.0f };
        g.drawDashedLine ({ left, yOf (-1.0f / asymmetry), right, yOf (-1.0f / asymmetry) }, dashes, 2, 0.5f);
    }

    // Where the knee bends the curve, on both sides.
    g.setColour (juce::Colour (0x10ffcc00));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (xOf (knee), top, xOf (std::min (2.0f - knee, 2.0f)), bottom));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (xOf (std::max (knee - 2.0f, -2.0f)), top, xOf (-knee), bottom));

    // The curve, coloured by the present gain reduction.
    curve.clear();
    for (int i = 0; i <= 128; ++i)
    {
        const float v = -2.0f + (float) i / 32.0f;
        float u = shape (v, knee);
        // Uses the same 1.001 threshold as the dashed lower ceiling, so the curve and that line
        // always appear together.
        if (u < 0.0f && asymmetry > 1.001f)
            u /= asymmetry;

        if (i == 0)
            curve.startNewSubPath (xOf (v), yOf (u));
        else
            curve.lineTo (xOf (v), yOf (u));
    }
    g.setColour (reductionColour (gainReductionDb));
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Dotted lines where a full-scale input lands after the drive, while it lies on the plot.
    if (drive > 0.01f && drive < 4.0f)
    {
        // Unlike updateHarmonics, this drive is not capped. Beyond ±2 the lines are pinned to the
        // plot's edges. They are drawn as 2-pixel dashes every 4 pixels.
        g.setColour (juce::Colour (0x60ffffff));
        for (const float v : { std::min (drive, 2.0f), std::max (-drive, -2.0f) })
            for (float y = top; y < bottom; y += 4.0f)
                g.drawLine (xOf (v), y, xOf (v), std::min (y + 2.0f, bottom), 0.5f);
    }

    // Gain-reduction bar: full at 12 dB.
    const float barX = b + 12.0f;
    g.setColour (trackColour);
    g.fillRect (barX, 16.0f, gw, bh);
    if (gainReductionDb > 0.01f)
    {
        // A reduction of 6 dB fills half the bar, and 12 dB or more fills it completely.
        const float fh = juce::jlimit (0.0f, 1.0f, gainReductionDb / 12.0f) * bh;
        g.setColour (reductionColour (gainReductionDb).withAlpha (0.85f));
        g.fillRect (barX, 16.0f + bh - fh, gw, fh);
    }

    const auto smallFont = juce::Font (7.5f, juce::Font::plain);
    g.setFont (smallFont);
    // The number is printed with one decimal, and only above 0.1 dB.
    if (gainReductionDb > 0.1f)
    {
        g.setColour (smallTextColour);
        g.drawText (juce::String (gainReductionDb, 1), truncatedBox (b + 10.0f, h - 17.0f, gw + 4.0f, 10.0f),
                    juce::Justification::centred, false);
    }

    // Harmonic columns, H2 to H5, full at 0 dB relative to the fundamental, empty at -60 dB.
    for (int n = 0; n < 4; ++n)
    {
        const float x = b + 14.0f + gw + (float) n * (gw + 2.0f);
        const float level = harmonicsDb[(size_t) n];
        g.setColour (trackColour);
        g.fillRect (x, 16.0f, gw, bh);

        // A level of −30 dB fills half the column, and −60 dB leaves it empty.
        const float fh = juce::jlimit (0.0f, 1.0f, (level + 60.0f) / 60.0f) * bh;
        g.setColour (levelToColour (level).withAlpha (0.85f));
        g.fillRect (x, 16.0f + bh - fh, gw, fh);

        g.setColour (smallTextColour);
        g.drawText ("H" + juce::String (n + 2), truncatedBox (x, h - 17.0f, gw, 10.0f), juce::Justification::centred, false);
    }
}
