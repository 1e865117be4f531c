/*
 * Draws the combined magnitude response of the EQ's shelves, low-pass and high-pass as a tinted
 * curve over a logarithmic frequency axis. setParameters stores new settings only when one has
 * moved past its threshold. It then runs computeResponse, which evaluates each filter's biquad at
 * numPoints log-spaced frequencies and sums their dB levels. computePointColours then blends each
 * filter's colour by how strongly it shapes the level at each point. paint only reads these cached
 * arrays, so repainting without a parameter change does no filter maths.
 */
#include "widgets/EQResponseOverlay.h"

#include "widgets/LevelColours.h"

#include <cmath>
#include <complex>

namespace
{
    // Used for points where no filter moves the level enough to tint the curve.
    const juce::Colour neutralColour { 0x60ffffff };

    // A filter's colour from a 0..1 amount: the level ramp from its first to its last stop.
    juce::Colour amountColour (float amount)
    {
        // Amount 0..1 maps onto ramp inputs -36..0: an amount of 0 gives -36, 0.5 gives -18 and 1
        // gives 0.
        return levelToColour (juce::jlimit (0.0f, 1.0f, amount) * 36.0f - 36.0f);
    }

    // A move of exactly the threshold already counts as a change.
    bool movedBy (float a, float b, float threshold) noexcept { return std::abs (a - b) >= threshold; }

    struct GridLine
    {
        float frequency;
        const char* label;
    };
    // The lines must stay in ascending order, because the loops stop at the first one above the
    // cut-off.
    constexpr GridLine gridLines[] = { { 10.0f, "10" },       { 100.0f, "100" },    { 1000.0f, "1k" },
                                       { 10000.0f, "10k" }, { 20000.0f, "20k" }, { 40000.0f, "40k" } };
}

double EQResponseOverlay::Biquad::levelDbAt (double frequencyHz) const noexcept
{
    // w0 is the corner frequency in radians per sample, and alpha sets the bandwidth from q; both
    // are recomputed on every call.
    const double w0 = juce::MathConstants<double>::twoPi * cornerHz / sampleRate;
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    double b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0;

    switch (kind)
    {
        case Kind::lowPass:
            b0 = b2 = (1.0 - cosW0) * 0.5;
            b1 = 1.0 - cosW0;
            a0 = 1.0 + alpha; a1 = -2.0 * cosW0; a2 = 1.0 - alpha;
            break;
        case Kind::highPass:
            b0 = b2 = (1.0 + cosW0) * 0.5;
            b1 = -(1.0 + cosW0);
            a0 = 1.0 + alpha; a1 = -2.0 * cosW0; a2 = 1.0 - alpha;
            break;
        case Kind::lowShelf:
        case Kind::highShelf:
        {
            // A is the square root of the linear gain: +6 dB gives A ≈ 1.41. The sign s flips the
            // cosine terms, turning the low shelf into the high one.
            const double A = std::pow (10.0, gainDb / 40.0);
            const double s = kind == Kind::lowShelf ? 1.0 : -1.0;   // the high shelf mirrors the low
            const double twoRootAAlpha = 2.0 * std::sqrt (A) * alpha;
            b0 = A * ((A + 1.0) - s * (A - 1.0) * cosW0 + twoRootAAlpha);
            b1 = s * 2.0 * A * ((A - 1.0) - s * (A + 1.0) * cosW0);
            b2 = A * ((A + 1.0) - s * (A - 1.0) * cosW0 - twoRootAAlpha);
            a0 = (A + 1.0) + s * (A - 1.0) * cosW0 + twoRootAAlpha;
            a1 = -s * 2.0 * ((A - 1.0) + s * (A + 1.0) * cosW0);
            a2 = (A + 1.0) + s * (A - 1.0) * cosW0 - twoRootAAlpha;
            break;
        }
    }

    // The transfer function is evaluated at z⁻¹ = e^(−j2πf/fs). Squared magnitudes are divided and
    // taken as 10·log10, giving dB. Both floors stop a zero from producing infinity; the lowest
    // result is -400 dB.
    const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencyHz / sampleRate);
    const auto z2 = z1 * z1;
    const double numerator = std::norm (b0 + b1 * z1 + b2 * z2);
    const double denominator = std::norm (a0 + a1 * z1 + a2 * z2);
    return 10.0 * std::log10 (std::max (numerator / std::max (denominator, 1.0e-40), 1.0e-40));
}

double EQResponseOverlay::lowShelfCornerHz (float gainDb) noexcept
{
    const double g = std::abs ((double) gainDb);
    // The corner falls one octave for each 3 dB of boost or cut: ±3 dB gives 62.9 Hz and ±6 dB
    // gives 31.45 Hz. Below 0.05 dB it is exactly 125.8 Hz.
    return std::abs (gainDb) > 0.05f ? 125.8 * std::pow (2.0, -g / 3.0) : 125.8;
}

double EQResponseOverlay::highShelfCornerHz (float gainDb) noexcept
{
    const double g = std::abs ((double) gainDb);
    // Mirror of the low shelf: the corner rises one octave per 3 dB, so ±6 dB gives 8850 Hz.
    return std::abs (gainDb) > 0.05f ? 2212.5 * std::pow (2.0, g / 3.0) : 2212.5;
}

EQResponseOverlay::EQResponseOverlay()
{
    // The overlay lets clicks pass through to whatever lies beneath. All points stay neutral until
    // the first computation.
    setInterceptsMouseClicks (false, false);
    pointColours.fill (neutralColour);
}

void EQResponseOverlay::setParameters (float lowShelfGain, float highShelfGain, bool lowShelfBypassed, bool highShelfBypassed,
                                       bool lpfIsOn, float lpfCutoff, float lpfQValue, bool hpfIsOn, float hpfFrequency,
                                       float hpfQValue, float lpfResonanceValue, float hpfResonanceValue, float oversampledRateHz,
                                       float hostSampleRateHz)
{
    // A bypassed shelf counts as 0 dB, so bypassing registers as a change only when it moves the
    // effective gain by at least 0.05 dB.
    const float low = lowShelfBypassed ? 0.0f : lowShelfGain;
    const float high = highShelfBypassed ? 0.0f : highShelfGain;

    // Values are compared with the last stored ones, so steps too small to count on their own add
    // up until one crosses its threshold. With no change, nothing is recomputed or repainted.
    const bool changed = movedBy (low, lowShelfGainDb, 0.05f) || movedBy (high, highShelfGainDb, 0.05f)
                         || lpfIsOn != lpfOn || hpfIsOn != hpfOn
                         || movedBy (lpfCutoff, lpfCutoffHz, 0.1f) || movedBy (lpfQValue, lpfQ, 0.001f)
                         || movedBy (hpfFrequency, hpfFrequencyHz, 0.01f) || movedBy (hpfQValue, hpfQ, 0.001f)
                         || movedBy (lpfResonanceValue, lpfResonance, 0.1f) || movedBy (hpfResonanceValue, hpfResonance, 0.1f)
                         || movedBy (oversampledRateHz, oversampledRate, 1.0f) || movedBy (hostSampleRateHz, hostSampleRate, 1.0f);
    if (! changed)
        return;

    lowShelfGainDb = low;
    highShelfGainDb = high;
    lpfOn = lpfIsOn;
    hpfOn = hpfIsOn;
    lpfCutoffHz = lpfCutoff;
    lpfQ = lpfQValue;
    hpfFrequencyHz = hpfFrequency;
    hpfQ = hpfQValue;
    lpfResonance = lpfResonanceValue;
    hpfResonance = hpfResonanceValue;
    oversampledRate = oversampledRateHz;
    hostSampleRate = hostSampleRateHz;

    // A shelf's tint reaches the end of the ramp at 6 dB (3 dB gives 0.5). A filter's tint comes
    // from its resonance, where 50 gives 0.5.
    lowShelfColour = amountColour (std::abs (low) / 6.0f);
    highShelfColour = amountColour (std::abs (high) / 6.0f);
    lpfColour = amountColour (lpfResonance * 0.01f);
    hpfColour = amountColour (hpfResonance * 0.01f);

    computeResponse();
    repaint();
}

float EQResponseOverlay::topFrequencyHz() const noexcept
{
    // The host rate is floored at 44100 Hz, so an unknown rate still gives a top of 18375 Hz;
    // 96000 Hz gives 40000 Hz.
    return std::max (hostSampleRate, 44100.0f) / 2.4f;
}

float EQResponseOverlay::axisPosition (float f) const noexcept
{
    // ln (f / 3) / ln (top / 3): point i of the curve sits at i / 127.
    const double top = (double) topFrequencyHz();
    // The position is clamped to 0..1. At a top of 18375 Hz, 100 Hz sits at ln(33.3) / ln(6125) ≈
    // 0.40.
    return juce::jlimit (0.0f, 1.0f, (float) (std::log ((double) f / 3.0) / std::log (top / 3.0)));
}

juce::Array<float> EQResponseOverlay::gridFrequencies() const
{
    juce::Array<float> result;
    for (const auto& line : gridLines)
    {
        // The cut-off matches paint. At 44.1 kHz it is 17456 Hz, leaving 10 Hz to 10k; at 96 kHz,
        // 20k is kept and 40k is dropped.
        if (line.frequency > 0.95f * topFrequencyHz())
            break;
        result.add (line.frequency);
    }
    return result;
}

void EQResponseOverlay::computeResponse()
{
    ++computations;

    // The shelves and the high-pass run inside the oversampled chain; the low-pass after it, at
    // the host's rate.
    const double fs = oversampledRate > 0.0f ? (double) oversampledRate : 96000.0;
    // These fallbacks stand in while a rate is still zero or negative.
    const double lowPassRate = hostSampleRate > 0.0f ? (double) hostSampleRate : 44100.0;
    const double top = (double) topFrequencyHz();

    using Kind = Biquad::Kind;
    // The shelf Q values are fixed; only their corners follow the gain, through the corner
    // functions above.
    const Biquad lowShelf { Kind::lowShelf, lowShelfCornerHz (lowShelfGainDb), 0.603, (double) lowShelfGainDb, fs };
    const Biquad highShelf { Kind::highShelf, highShelfCornerHz (highShelfGainDb), 0.352, (double) highShelfGainDb, fs };
    const Biquad lowPass { Kind::lowPass, (double) lpfCutoffHz, (double) lpfQ, 0.0, lowPassRate };
    const Biquad highPass { Kind::highPass, (double) hpfFrequencyHz, (double) hpfQ, 0.0, fs };
    // The same 0.05-dB threshold as the corner functions; a shelf below it adds exactly 0 dB.
    const bool lowShelfOn = std::abs (lowShelfGainDb) > 0.05f, highShelfOn = std::abs (highShelfGainDb) > 0.05f;

    for (int i = 0; i < numPoints; ++i)
    {
        // f = 3 · (top/3)^(i/(N−1)): point 0 is 3 Hz and the last point is top. This is the
        // inverse of axisPosition, so point i sits at i/(N−1) of the axis.
        const double f = 3.0 * std::pow (top / 3.0, (double) i / (double) (numPoints - 1));
        const auto index = (size_t) i;
        frequencyHz[index] = (float) f;
        lowShelfDb[index] = lowShelfOn ? (float) lowShelf.levelDbAt (f) : 0.0f;
        highShelfDb[index] = highShelfOn ? (float) highShelf.levelDbAt (f) : 0.0f;
        lpfDb[index] = lpfOn ? (float) lowPass.levelDbAt (f) : 0.0f;
        hpfDb[index] = hpfOn ? (float) highPass.levelDbAt (f) : 0.0f;
        // The filters are cascaded, so their gains multiply and their dB levels add.
        totalDb[index] = (lowShelfDb[index] + highShelfDb[index]) + (lpfDb[index] + hpfDb[index]);
    }

    computePointColours();
}

void EQResponseOverlay::computePointColours()
{
    // Each filter weighs in where it moves the level by more than 0.3 dB, smoothed along the axis
    // so that the tint changes gradually where two filters meet.
    const Curve* levels[] = { &lowShelfDb, &highShelfDb, &lpfDb, &hpfDb };
    const juce::Colour colours[] = { lowShelfColour, highShelfColour, lpfColour, hpfColour };
    std::array<Curve, 4> smoothed {};

    for (size_t c = 0; c < 4; ++c)
    {
        Curve weight {};
        for (size_t i = 0; i < (size_t) numPoints; ++i)
        {
            // The weight is the square of the level beyond 0.3 dB, capped at 6: 0.3 dB gives 0,
            // 1.3 dB gives 1, and 6.3 dB or more gives 36.
            const float excess = std::min (std::max (std::abs ((*levels[c])[i]) - 0.3f, 0.0f), 6.0f);
            weight[i] = excess * excess;
        }
        for (int i = 0; i < numPoints; ++i)
        {
            float sum = 0.0f;
            int count = 0;
            // A moving average over five points, narrowing at the ends: point 0 averages points 0
            // to 2.
            for (int j = std::max (0, i - 2); j <= std::min (numPoints - 1, i + 2); ++j, ++count)
                sum += weight[(size_t) j];
            smoothed[c][(size_t) i] = sum / (float) count;
        }
    }

    for (size_t i = 0; i < (size_t) numPoints; ++i)
    {
        const float total = smoothed[0][i] + smoothed[1][i] + smoothed[2][i] + smoothed[3][i];
        // Where no filter weighs in, the point stays neutral. Elsewhere the colour is the
        // weight-proportional mix of the four filter colours, opaque; two equal weights give the
        // midpoint.
        if (total < 0.01f)
        {
            pointColours[i] = neutralColour;
            continue;
        }

        float r = 0.0f, g = 0.0f, b = 0.0f;
        for (size_t c = 0; c < 4; ++c)
        {
            const float share = smoothed[c][i] / total;
            r += share * (float) colours[c].getRed();
            g += share * (float) colours[c].getGreen();
            b += share * (float) colours[c].getBlue();
        }
        pointColours[i] = juce::Colour ((juce::uint8) juce::roundToInt (r), (juce::uint8) juce::roundToInt (g),
                                        (juce::uint8) juce::roundToInt (b));
    }
}

void EQResponseOverlay::paint (juce::Graphics& g)
{
    ++paints;
    const auto size = frame.paint (g, getWidth(), getHeight());
    const float w = size.x, h = size.y;

    // The plot area leaves 6 px left and right, 16 px at the top for the title and 6 px at the
    // bottom. y0 is the 0 dB midline.
    const float pw = w - 12.0f, ph = h - 22.0f;
    const float y0 = 16.0f + ph * 0.5f;
    // Levels are clamped to ±12 dB; with ph = 100, +6 dB lands at y 41.
    auto yOf = [&] (float level) { return 16.0f + ph - (juce::jlimit (-12.0f, 12.0f, level) + 12.0f) / 24.0f * ph; };
    auto xOf = [&] (float f) { return 6.0f + pw * axisPosition (f); };

    g.setColour (juce::Colour (0xaaddddee));
    g.setFont (juce::Font (9.0f, juce::Font::plain));
    g.drawText ("EQ Response", juce::Rectangle<int> (6, 6, (int) (w - 12.0f), 10), juce::Justification::centred, false);

    g.setColour (juce::Colour (0x40ffffff));
    g.drawLine (6.0f, y0, w - 6.0f, y0, 0.5f);

    g.setFont (juce::Font (7.0f, juce::Font::plain));
    for (const auto& line : gridLines)
    {
        if (line.frequency > 0.95f * topFrequencyHz())
            break;

        const float x = xOf (line.frequency);
        g.setColour (juce::Colour (0x20ffffff));
        g.drawLine (x, 16.0f, x, h - 6.0f, 0.5f);
        g.setColour (juce::Colour (0x40ffffff));
        g.drawText (line.label, juce::Rectangle<int> ((int) (x - 12.0f), (int) (h - 16.0f), 24, 10), juce::Justification::centred, false);
    }

    // Point i sits at i / 127 of the width: its frequency's place on the shared axis.
    curve.clear();
    // x comes from the index rather than from frequencyHz, which gives the same place because the
    // points were spaced with the axis formula.
    auto pointAt = [&] (int i) { return juce::Point<float> (6.0f + pw * (float) i / (float) (numPoints - 1), yOf (totalDb[(size_t) i])); };
    curve.startNewSubPath (pointAt (0));

    // Each segment gets a faint fill down to the 0 dB line and a 2-px line, both in the average
    // colour of its two end points.
    for (int i = 0; i < numPoints - 1; ++i)
    {
        const auto p = pointAt (i), q = pointAt (i + 1);
        curve.lineTo (q);

        const auto colour = pointColours[(size_t) i].interpolatedWith (pointColours[(size_t) i + 1], 0.5f);
        juce::Path area;
        area.startNewSubPath (p.x, y0);
        area.lineTo (p);
        area.lineTo (q);
        area.lineTo (q.x, y0);
        area.closeSubPath();
        g.setColour (colour.withAlpha ((juce::uint8) 20));
        g.fillPath (area);

        g.setColour (colour);
        g.drawLine ({ p, q }, 2.0f);
    }
}
