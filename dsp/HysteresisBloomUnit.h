#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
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
// The divider is a counter of zero crossings, so the copy's polarity is the parity of every
// crossing since the divider started: left to run freely, it would carry the history of the
// instance (the ring-down of the last phrase, crossings of rounding noise far below hearing, how
// long the host idled) into every later phrase, and two bounces of one project could sound with
// opposite copies. So the divider counts only what is heard, phrase by phrase:
// - Once the gate has been closed for restHoldSeconds (longer than the half period of the lowest
//   band, so the short closings around the crossings of a quiet low note do not count), the
//   phrase is over: the divider returns to its start and stays there while the gate stays closed.
//   A ring-down to silence cannot move it, however long the silence lasts.
// - The next phrase starts from that state as a prepared unit does: the first downward crossing
//   flips the polarity whatever the phase the band starts at; a band already below zero when the
//   gate opens counts as having crossed from rest.
// - Within a phrase a downward crossing counts only once the band has risen above
//   polarityArmingLevel since its last counted crossing, so wiggles of a few ulps around zero
//   cannot flip it an extra time.
// - The gate itself has two thresholds (opens above 0.001, closes below 0.0005), so a band near
//   one of them does not chatter.
// The smoothed polarity is set to the held polarity at rest: a one-pole smoother stops short of
// its target at a distance that depends on how it approached it, which is again history.
//
// In stereo both channels share one polarity, so a bass that moves between them keeps one
// sub-octave. It follows the downward crossings of the lead: the channel whose band is louder. A
// channel that copied the other's polarity whatever they played would get, for a bass panned to
// its side over a quiet or silent other side, a polarity that never flips: its band rectified, an
// octave up instead of down.
// - A phrase lasts while either channel's gate is open and ends once both have been closed for
//   restHoldSeconds. Channel 0 leads at its start, as in mono; its first flip is at the lead's
//   first downward crossing.
// - The lead changes hands only to a channel whose level (the gate's envelope held over the dips
//   between the band's peaks, nothing while the gate is closed) is more than leadMargin above the
//   lead's: levels that differ by less never move it, so it cannot chatter, and equal channels
//   sound exactly as channel 0 sounds alone. A side whose gate is closed counts as silent, so a
//   bass on the right over silence or spill on the left takes the lead at its first downward
//   crossing (spill that crosses zero first may have made the phrase's first flip, up to a period
//   early; the bass's crossing then counts it as its own).
// - The hand-over happens at a downward crossing of the new lead; divide() says why it can
//   neither add nor drop a flip.
// Channel 0 runs first within a sample, so while channel 1 leads, channel 0 takes a flip one
// sample late: a shift of a few microseconds in a polarity that glides over half a millisecond.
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
    // channels the chain's channel count (1 or 2). bloomPath 0..1: the share of the output taken
    // through the bloom's all-pass (1 while the bloom is heard; between 0 and 1 while it fades in
    // or out, the all-pass then running on with its corner going where the bloom sends it). In
    // stereo the channels share their polarity and their phrases, so call channel 0 first within
    // a sample, then channel 1.
    float processSample (int channel, float x, float amount, float bloom, int subLpfMode, int channels,
                         float bloomPath = 1.0f) noexcept
    {
        const int c = channel;
        const bool stereo = channels != 1;

        if (c == 0)
            followPhrase (stereo);

        // At rest nothing moves while the input stays where it came to rest.
        if (quietSamples[c] >= restHoldSamples && x == restInput[c])
            return x;

        const float input = x;
        const double* hp = highPassCoefficients->getRawCoefficients();
        const double* lp = lowPassCoefficients->getRawCoefficients();
        const float b = (float) lowPass2[c].process (lp, lowPass1[c].process (lp, highPass2[c].process (hp, highPass1[c].process (hp, (double) x))));

        // Both channels' levels as the previous sample left them, whichever runs first.
        bandLevel[c] = gateOpen[c] ? std::max (envelope[c], bandLevel[c] * bandLevelHold) : 0.0f;

        if (! phraseAtRest)
            divide (c, b, stereo);

        // At rest the band counts as zero, so a band below zero when the phrase starts crosses at once.
        previousBand[c] = phraseAtRest ? 0.0f : b;

        if (phraseAtRest)
            smoothedSign[c] = sign[c];
        else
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

        gateClosedSamples[c] = gateOpen[c] ? 0 : std::min (gateClosedSamples[c] + 1, restHoldSamples);

        x = x + (gateOpen[c] ? 1.0f : 0.0f) * v * amount * 0.5f;

        if (bloomPath > 0.0f && (bloom > 0.0f || bloomPath < 1.0f))
        {
            auto& corner = bloomCornerSmoothers[c];
            corner.setTargetValue ((double) (bloom * envelope[c] * 115.0f) + 5.0);
            const double fc = corner.getNextValue();

            // Once the corner has settled the coefficient is its own, not that of wherever the
            // corner last moved by more than 0.01 Hz: the phase of the rest does not remember
            // the last phrase's envelope.
            if (std::abs (fc - lastBloomCorner[c]) > 0.01 || (fc != lastBloomCorner[c] && ! corner.isSmoothing()))
            {
                lastBloomCorner[c] = fc;
                const double k = std::tan (fc * juce::MathConstants<double>::pi * inverseSampleRate);
                bloomCoefficient[c] = (k - 1.0) / (k + 1.0);
            }

            const double a = bloomCoefficient[c];
            const double y = a * (double) x + bloomPreviousInput[c] - a * bloomPreviousOutput[c];
            bloomPreviousOutput[c] = y;
            bloomPreviousInput[c] = (double) x;
            x = bloomPath >= 1.0f ? (float) y : (float) ((double) x + (y - (double) x) * (double) bloomPath);
        }

        noteQuiet (c, input, b);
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
    // operations in the same order as juce::dsp::IIR::Filter<double>, so the same results), kept
    // inline because the call per filter and sample cost more than the filter itself. They run in
    // double precision: poles this close to 1 (31.5 Hz at hundreds of kHz) make a single-precision
    // section's rounding noise a thousand times its input's last bit, so two renderings whose
    // inputs differed by 1e-8 gave bands 3 % apart, enough to move the gate and the divider.
    struct BandFilter
    {
        double s0 = 0.0, s1 = 0.0;

        // c: b0, b1, b2, a1, a2, normalised by a0.
        double process (const double* c, double x) noexcept
        {
            const double y = (c[0] * x) + s0;
            s0 = (c[1] * x) - (c[3] * y) + s1;
            s1 = (c[2] * x) - (c[4] * y);
            return y;
        }

        void reset() noexcept { s0 = s1 = 0.0; }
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
    bool polarityArmed[2] { true, true };  // the band has been above polarityArmingLevel since its last crossing
    int gateClosedSamples[2] {};           // samples since the gate closed, up to restHoldSamples
    int restHoldSamples = 0;               // restHoldSeconds at the unit's rate
    bool phraseAtRest = true;              // every channel's gate has been closed for restHoldSamples

    // The lead: the channel whose downward crossings flip the shared polarity (always 0 in mono).
    int lead = 0;
    // The polarity has flipped since the channel's band last rose above polarityArmingLevel,
    // that is within the last half of the band's period on that channel.
    bool flippedSinceArmed[2] {};
    // The gate's envelope held over the dips between the band's peaks, 0 while the gate is closed.
    float bandLevel[2] {};
    float bandLevelHold = 0.0f;            // per-sample factor of the held level's fall (levelHoldSeconds)

    // -100 dB: far below any band that opens the gate, far above rounding differences.
    static constexpr float polarityArmingLevel = 1.0e-5f;

    // How much louder than the lead a channel must be to take the lead over: 6 dB. Levels held
    // over levelHoldSeconds dip by less than 1.5 dB between the band's peaks even at 31.5 Hz,
    // wherever the two channels' peaks fall, so the lead cannot move back and forth on one steady
    // sound.
    static constexpr float leadMargin = 2.0f;
    static constexpr float levelHoldSeconds = 0.1f;

    // Rest: the input has stayed at restInput, and the band below bandRestLevel, for
    // restHoldSamples (quietSamples counts them).
    float restInput[2] {};
    int quietSamples[2] {};
    static constexpr float bandRestLevel = 1.0e-12f;

    // How long the gate stays closed before a phrase counts as over: the half period of the band's
    // lowest frequency (31.5 Hz) and some margin.
    static constexpr double restHoldSeconds = 0.02;

private:
    bool gateRests (int c) const noexcept { return ! gateOpen[c] && gateClosedSamples[c] >= restHoldSamples; }

    // Once per sample, before either channel runs: the gates of the previous sample decide whether
    // the phrase is over (the sample on which one opens is still at rest). At rest the divider
    // waits at its start, led by channel 0.
    void followPhrase (bool stereo) noexcept
    {
        phraseAtRest = gateRests (0) && (! stereo || gateRests (1));
        if (! phraseAtRest)
            return;

        lead = 0;
        for (int k = 0; k < 2; ++k)
        {
            sign[k] = 1.0f;
            polarityArmed[k] = true;
            flippedSinceArmed[k] = false;
        }
    }

    // The divider, within a phrase: every channel's band counts its own downward crossings (each
    // armed by a rise above polarityArmingLevel, so wiggles around zero do not count); the lead's
    // crossings flip the shared polarity.
    //
    // The lead changes hands only at a crossing of the channel that takes it, and that crossing
    // flips the polarity unless the polarity has flipped since this channel's band last rose, so
    // the flip count goes on as one per period. Both channels carry the band's period; the old
    // lead crossed either less than half a period before this crossing (while this band was
    // rising: its flip was this period's, and one more would add a flip) or less than half a
    // period after it (its flip is still to come and will not, so this crossing makes it, or one
    // would be dropped). Either way the flip moves by less than half a period of the band and the
    // sub-octave keeps its polarity. A lead that has fallen silent has not flipped, and the new
    // lead's crossing makes the flip.
    void divide (int c, float b, bool stereo) noexcept
    {
        if (b > polarityArmingLevel && ! polarityArmed[c])
        {
            polarityArmed[c] = true;
            flippedSinceArmed[c] = false;
        }

        if (! (polarityArmed[c] && b < 0.0f && previousBand[c] >= 0.0f))
            return;

        polarityArmed[c] = false;

        if (c == lead)
        {
            flipPolarity (stereo);
        }
        else if (bandLevel[c] > leadMargin * bandLevel[lead])
        {
            lead = c;
            if (! flippedSinceArmed[c])
                flipPolarity (stereo);
        }
    }

    void flipPolarity (bool stereo) noexcept
    {
        sign[0] = -sign[0];
        if (stereo)
            sign[1] = sign[0];

        for (int k = 0; k < 2; ++k)
            flippedSinceArmed[k] = flippedSinceArmed[k] || polarityArmed[k];
    }

    // Counts the samples the unit has been quiet on one input. When they reach restHoldSamples
    // the band has died away (the hold is longer than half a period of the band's lowest
    // frequency, so a ring-down cannot pass for silence at a zero crossing), and everything that
    // was still creeping towards it is put on its fixed point for that input: the envelope on the
    // band, the sub low-pass on the copy, the bloom all-pass on the input. A recursion in floating
    // point stops short of its fixed point at a distance that depends on how it got there, and
    // the band filters go on rounding for ever; at rest they all stand still instead, so a unit
    // that rested for a second and one that rested for a minute are the same, bit for bit.
    void noteQuiet (int c, float x, float b) noexcept
    {
        if (! (std::abs (b) < bandRestLevel))
        {
            quietSamples[c] = 0;
            return;
        }

        if (quietSamples[c] > 0 && x == restInput[c])
            ++quietSamples[c];
        else
            quietSamples[c] = 1;
        restInput[c] = x;

        if (quietSamples[c] < restHoldSamples)
            return;

        smoothedSign[c] = sign[c];
        envelope[c] = std::abs (b);
        for (auto& stage : subLowPassState)
            stage[c] = std::abs (b) * smoothedSign[c];
        bloomPreviousInput[c] = bloomPreviousOutput[c] = (double) x;
    }

    // One coefficient set for the four high-passes and one for the four low-passes; every design
    // is written into them in place.
    juce::dsp::IIR::Coefficients<double>::Ptr highPassCoefficients, lowPassCoefficients;
};
