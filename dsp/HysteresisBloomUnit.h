#pragma once

// Hysteresis with its bloom amount and switchable sub low-pass, run at the oversampled rate
// after the transformer stage.
//
// The processing itself is not built yet: the unit keeps its interface and its rate bookkeeping
// and passes the signal through unchanged.
//
// prepare() also runs on the audio thread when the oversampling factor changes, so its
// coefficient designs must write into storage that already exists (never allocate there).
class HysteresisBloomUnit
{
public:
    HysteresisBloomUnit() = default;

    void prepare (double newSampleRate, int newNumChannels) noexcept
    {
        sampleRate = newSampleRate;
        inverseSampleRate = newSampleRate > 0.0 ? 1.0 / newSampleRate : 0.0;
        numChannels = newNumChannels;
        lastLowPassCutoff = -1.0f;
        reset();
    }

    // Clears the signal state of both channels.
    void reset() noexcept {}

    // Moves the band's low-pass corner; ignores moves below 0.1 Hz.
    void setLowPassCutoff (float hz) noexcept
    {
        if (lastLowPassCutoff >= 0.0f && (hz - lastLowPassCutoff < 0.1f && lastLowPassCutoff - hz < 0.1f))
            return;
        lastLowPassCutoff = hz;
    }

    // Clears the bloom all-pass of both channels.
    void resetBloomAllPass() noexcept {}

    float processSample (int channel, float x, float amount, float bloom, int subLpfMode, int channels) noexcept
    {
        (void) channel;
        (void) amount;
        (void) bloom;
        (void) subLpfMode;
        (void) channels;
        return x;
    }

    double sampleRate = 44100.0;
    double inverseSampleRate = 1.0 / 44100.0;
    int numChannels = 2;
    float lastLowPassCutoff = -1.0f;
};
