#pragma once

#include "widgets/AnalysisPanelFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The combined magnitude response of the tone filters ("EQ Response"): the low and high shelves,
// the resonant high-pass and the low-pass, from 3 Hz up to the top of the host's band, on a
// -12..+12 dB scale. Each filter's share of the curve is tinted by its own colour.
//
// It designs the filters itself, as the processor designs them, from the values the editor's
// timer hands it on every tick while it is visible (setParameters): the shelves and the high-pass
// at the oversampled rate, where they run, the low-pass at the host rate, where it runs. The
// response is computed only when an input has moved past its threshold, and only then does the
// panel repaint; painting reads the stored arrays. Fixed pixel sizes; clicks pass through.
class EQResponseOverlay : public juce::Component
{
public:
    static constexpr int numPoints = 128;
    using Curve = std::array<float, numPoints>;

    EQResponseOverlay();

    // The tone filters as the processor runs them: shelf gains in dB with their bypass states,
    // the low-pass in use with its corner (for the host rate) and Q, the high-pass in use with the
    // corner and Q of its present design, the two resonance controls (0..100, they tint the
    // filters' shares), the oversampled rate and the host rate in Hz.
    void setParameters (float lowShelfGain, float highShelfGain, bool lowShelfBypassed, bool highShelfBypassed,
                        bool lpfIsOn, float lpfCutoff, float lpfQValue, bool hpfIsOn, float hpfFrequency, float hpfQValue,
                        float lpfResonanceValue, float hpfResonanceValue, float oversampledRateHz, float hostSampleRateHz);

    // Fills the response arrays (and the colours of the curve's points) from the stored values.
    void computeResponse();

    void paint (juce::Graphics& g) override;

    // One filter of the audio EQ cookbook's family at a design rate, and its level in dB at a
    // frequency evaluated at the same rate.
    struct Biquad
    {
        enum class Kind { lowShelf, highShelf, lowPass, highPass };
        Kind kind;
        double cornerHz, q, gainDb, sampleRate;

        double levelDbAt (double frequencyHz) const noexcept;
    };

    // Corners of the shelves: they move outward as the gain grows either way.
    static double lowShelfCornerHz (float gainDb) noexcept;
    static double highShelfCornerHz (float gainDb) noexcept;

    // The frequency axis, shared by the curve and the grid: 3 Hz at the left edge, the top of the
    // host's band (max(host rate, 44100) / 2.4) at the right, logarithmic; as a 0..1 position.
    float axisPosition (float frequencyHz) const noexcept;
    float topFrequencyHz() const noexcept;

    // The grid lines drawn at the present host rate (10 Hz up to the top of the band).
    juce::Array<float> gridFrequencies() const;

    const Curve& getFrequencies() const noexcept { return frequencyHz; }
    const Curve& getTotalDb() const noexcept { return totalDb; }
    const Curve& getLowShelfDb() const noexcept { return lowShelfDb; }
    const Curve& getHighShelfDb() const noexcept { return highShelfDb; }
    const Curve& getLowPassDb() const noexcept { return lpfDb; }
    const Curve& getHighPassDb() const noexcept { return hpfDb; }
    juce::Colour getPointColour (int i) const noexcept { return pointColours[(size_t) i]; }

    // The curve the last paint drew, one vertex per point, in panel coordinates (the panel's top
    // left corner is 18 pixels in from the component's).
    const juce::Path& getDrawnCurve() const noexcept { return curve; }

    // How often the response was computed, the panel painted and its shadow blurred.
    int getComputeCount() const noexcept { return computations; }
    int getPaintCount() const noexcept { return paints; }
    int getShadowRenderCount() const noexcept { return frame.getShadowRenderCount(); }

private:
    float lowShelfGainDb = -999.0f, highShelfGainDb = -999.0f;   // -999, -1: the first call computes
    bool lpfOn = false, hpfOn = false;
    float lpfCutoffHz = 0.0f, lpfQ = 0.0f;
    float hpfFrequencyHz = 0.0f, hpfQ = 0.0f;
    float lpfResonance = -1.0f, hpfResonance = -1.0f;
    float oversampledRate = 0.0f;
    float hostSampleRate = 48000.0f;
    juce::Colour lowShelfColour { 0 }, highShelfColour { 0 }, lpfColour { 0 }, hpfColour { 0 };
    Curve lowShelfDb {}, highShelfDb {}, lpfDb {}, hpfDb {}, totalDb {}, frequencyHz {};
    std::array<juce::Colour, numPoints> pointColours;
    AnalysisPanelFrame frame;
    juce::Path curve;
    int computations = 0, paints = 0;

    void computePointColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQResponseOverlay)
};
