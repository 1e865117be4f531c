#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

// Hysteresis with its bloom amount and switchable sub low-pass, run at the oversampled rate after
// the transformer stage, once per sample and channel.
//
// The lowest band of the signal (two high-passes at 31.5 Hz, two low-passes at the corner the
// chain sets) is rectified and its polarity flipped at every downward zero crossing, so the copy
// carries the band's magnitude at half the band's frequency: a sub-octave. That copy, optionally
// smoothed by two or four one-pole stages, is added to the signal while an envelope gate on the
// band is open. The bloom then runs the signal through a first-order all-pass whose corner rises
// from 5 Hz with the band's envelope: the level stays, the phase of the low end moves.
//
// prepare() also runs on the audio thread when the oversampling factor changes: every design
// writes into coefficient objects and filter states that the constructor allocated, so neither
// prepare() nor reset() nor setLowPassCutoff() allocates or locks.
class HysteresisBloomUnit
{
public:
    HysteresisBloomUnit();

    HysteresisBloomUnit (const HysteresisBloomUnit&) = delete;
    HysteresisBloomUnit& operator= (const HysteresisBloomUnit&) = delete;

    // Coefficients for the rate, band filters designed (low-pass at 63.2 Hz), bloom smoothers
    // settled at 5 Hz, then reset().
    void prepare (double newSampleRate, int newNumChannels) noexcept;

    // Clears the signal state of both channels. Coefficients, smoothers, the sub low-pass
    // coefficient and the low-pass cache keep their values.
    void reset() noexcept;

    // Moves the band's low-pass corner (and the sub low-pass with it); ignores moves below 0.1 Hz.
    void setLowPassCutoff (float hz) noexcept;

    // Clears the bloom all-pass of both channels, so a bloom turned up again starts from rest.
    void resetBloomAllPass() noexcept;

    // amount 0..1 (the hysteresis smoother's value), bloom 0..1, subLpfMode 0 Off, 1 2P, 2 4P,
    // channels the chain's channel count (1 or 2). In stereo channel 1 follows channel 0's
    // polarity, so call channel 0 first within a sample.
    float processSample (int channel, float x, float amount, float bloom, int subLpfMode, int channels) noexcept
    {
        const int c = channel;

        const float* hp = highPassCoefficients->getRawCoefficients();
        const float* lp = lowPassCoefficients->getRawCoefficients();
        const float b = lowPass2[c].process (lp, lowPass1[c].process (lp, highPass2[c].process (hp, highPass1[c].process (hp, x))));

        if (c != 0 && channels != 1)
        {
            sign[1] = sign[0];
        }
        else
        {
            // A downward zero crossing flips the polarity only once the band has risen clear of
            // zero since the last flip: wiggles of a few ulps around zero (a filter ringing down
            // to silence, or two renderings that differ in the last bit) cannot flip it an extra
            // time and leave the copy inverted for good.
            if (b > polarityArmingLevel)
                polarityArmed[c] = true;

            if (polarityArmed[c] && b < 0.0f && previousBand[c] >= 0.0f)
            {
                sign[c] = -sign[c];
                polarityArmed[c] = false;
            }
        }

        previousBand[c] = b;
        smoothedSign[c] = smoothedSign[c] + (sign[c] - smoothedSign[c]) * (1.0f - signPole);

        const float magnitude = std::abs (b);
        float v = magnitude * smoothedSign[c];

        const int subStages = subLpfMode == 2 ? 4 : (subLpfMode > 0 ? 2 : 0);
        for (int k = 0; k < subStages; ++k)
        {
            float& state = subLowPassState[k][c];
            state = state + (v - state) * onePoleCoefficient;
            v = state;
        }

        const float e = envelope[c];
        const float coefficient = magnitude > e ? attackCoefficient : releaseCoefficient;
        envelope[c] = e + (magnitude - e) * coefficient;

        if (envelope[c] > 0.001f)
            gateOpen[c] = true;
        else if (envelope[c] < 0.0005f)
            gateOpen[c] = false;

        x = x + (gateOpen[c] ? 1.0f : 0.0f) * v * amount * 0.5f;

        if (bloom > 0.0f)
        {
            auto& corner = bloomCornerSmoothers[c];
            corner.setTargetValue ((double) (bloom * envelope[c] * 115.0f) + 5.0);
            const double fc = corner.getNextValue();

            if (std::abs (fc - lastBloomCorner[c]) > 0.01)
            {
                lastBloomCorner[c] = fc;
                const double k = std::tan (fc * juce::MathConstants<double>::pi * inverseSampleRate);
                bloomCoefficient[c] = (k - 1.0) / (k + 1.0);
            }

            const double a = bloomCoefficient[c];
            const double y = a * (double) x + bloomPreviousInput[c] - a * bloomPreviousOutput[c];
            bloomPreviousOutput[c] = y;
            bloomPreviousInput[c] = (double) x;
            x = (float) y;
        }

        return x;
    }

    // State, named as the chain's documentation names it; per-channel arrays hold channel 0 and 1.
    double sampleRate = 44100.0;
    double inverseSampleRate = 1.0 / 44100.0;
    int numChannels = 2;
    float smoothedSign[2] { 1.0f, 1.0f };
    float sign[2] { 1.0f, 1.0f };
    float previousBand[2] {};
    float envelope[2] {};
    bool gateOpen[2] {};
    float attackCoefficient = 0.1f;     // 0.2 ms
    float releaseCoefficient = 0.01f;   // 2 ms
    float signPole = 0.995f;            // 0.5 ms
    // The band filters: second-order sections in JUCE's transposed direct form II (the same
    // operations in the same order as juce::dsp::IIR::Filter, so the same results), kept inline
    // because the call per filter and sample cost more than the filter itself.
    struct BandFilter
    {
        float s0 = 0.0f, s1 = 0.0f;

        // c: b0, b1, b2, a1, a2, normalised by a0.
        float process (const float* c, float x) noexcept
        {
            const float y = (c[0] * x) + s0;
            s0 = (c[1] * x) - (c[3] * y) + s1;
            s1 = (c[2] * x) - (c[4] * y);
            return y;
        }

        void reset() noexcept { s0 = s1 = 0.0f; }
    };

    BandFilter highPass1[2], highPass2[2];
    BandFilter lowPass1[2], lowPass2[2];
    float lastLowPassCutoff = -1.0f;
    float subLowPassState[4][2] {};
    float onePoleCoefficient = 0.0f;
    juce::SmoothedValue<double> bloomCornerSmoothers[2];
    double lastBloomCorner[2] { -1.0, -1.0 };
    double bloomCoefficient[2] {};
    double bloomPreviousInput[2] {};
    double bloomPreviousOutput[2] {};
    bool polarityArmed[2] {};  // the band has been above polarityArmingLevel since the last flip

    // -100 dB: far below any band that opens the gate, far above rounding differences.
    static constexpr float polarityArmingLevel = 1.0e-5f;

private:
    // One coefficient set for the four high-passes and one for the four low-passes; every design
    // is written into them in place.
    juce::dsp::IIR::Coefficients<float>::Ptr highPassCoefficients, lowPassCoefficients;
};
