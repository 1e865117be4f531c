/*
 * Synthesises test input into a double buffer by kind name: silence, an impulse, a sine, a
 * logarithmic sweep, white noise or a demo phrase. generate sizes the buffer from seconds times
 * sampleRate, with at least one channel, clears it and turns levelDb into linear gain before
 * choosing the kind. An unknown kind leaves the buffer silent and returns false. Noise and the
 * demo phrase draw from a Random seeded by spec.seed, so they repeat for the same seed.
 */
#include "Signals.h"

#include <cmath>

namespace Signals
{
    namespace
    {
        constexpr double twoPi = 6.283185307179586476925286766559;

        // A short musical phrase: decaying plucked tones over a soft noise bed, with a low note,
        // so that every stage of a line amplifier has something to act on.
        void demo (const Spec& spec, juce::AudioBuffer<double>& out, double gain)
        {
            juce::Random random (spec.seed);
            const double notes[] = { 110.0, 164.81, 220.0, 277.18, 329.63, 440.0 };
            const auto n = out.getNumSamples();

            for (int i = 0; i < n; ++i)
            {
                const double t = i / spec.sampleRate;
                // A new note starts every quarter second, cycling through the six pitches; local
                // is the time since that note began.
                const int step = static_cast<int> (t * 4.0);
                const double local = t - step * 0.25;
                const double f = notes[step % 6];
                // Each note decays from 1 to about 0.105 by its end, since exp(-0.25 × 9) is about
                // 0.105.
                const double env = std::exp (-local * 9.0);
                const double tone = env * (std::sin (twoPi * f * t) + 0.35 * std::sin (twoPi * 2.0 * f * t));
                const double bass = 0.5 * std::sin (twoPi * 55.0 * t);

                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                {
                    // The noise is drawn separately for each channel and each sample. Channels
                    // after the first get 0.9 of the level.
                    const double noise = 0.05 * (random.nextDouble() * 2.0 - 1.0);
                    out.setSample (ch, i, gain * 0.55 * (tone + bass + noise) * (ch == 0 ? 1.0 : 0.9));
                }
            }
        }
    }

    bool generate (const Spec& spec, juce::AudioBuffer<double>& out)
    {
        // For example, 1.5 s at 48000 Hz gives 72000 samples; a negative result is clamped to an
        // empty buffer.
        const auto numSamples = static_cast<int> (std::llround (spec.seconds * spec.sampleRate));
        out.setSize (juce::jmax (1, spec.channels), juce::jmax (0, numSamples));
        out.clear();

        // For example, -6 dB gives a gain of about 0.501.
        const double gain = std::pow (10.0, spec.levelDb / 20.0);

        if (spec.kind == "silence")
            return true;

        if (spec.kind == "impulse")
        {
            // An offset at or past the end leaves silence.
            if (spec.impulseOffset < out.getNumSamples())
                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    out.setSample (ch, spec.impulseOffset, gain);
            return true;
        }

        if (spec.kind == "sine")
        {
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const double v = gain * std::sin (twoPi * spec.frequency * i / spec.sampleRate);
                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    out.setSample (ch, i, v);
            }
            return true;
        }

        if (spec.kind == "sweep")
        {
            // Logarithmic sweep from 20 Hz to the given frequency (or 20 kHz) over the length.
            const double f0 = 20.0;
            // The end frequency is used only when it is above 40 Hz, and 20 kHz otherwise. It is
            // then held between 40 Hz and 0.45 × sampleRate, for example 19845 Hz at 44100 Hz.
            const double f1 = juce::jlimit (f0 * 2.0, spec.sampleRate * 0.45, spec.frequency > f0 * 2.0 ? spec.frequency : 20000.0);
            const double duration = juce::jmax (1.0 / spec.sampleRate, spec.seconds);
            const double k = std::log (f1 / f0);

            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const double t = i / spec.sampleRate;
                // This phase is the integral of f0 × exp(k × t / duration), so the frequency
                // starts at f0 and reaches f1 at t = duration.
                const double phase = twoPi * f0 * duration / k * (std::exp (t / duration * k) - 1.0);
                const double v = gain * std::sin (phase);
                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    out.setSample (ch, i, v);
            }
            return true;
        }

        if (spec.kind == "noise")
        {
            // Uniform white noise scaled to the requested RMS level.
            juce::Random random (spec.seed);
            // Uniform noise in [-1, 1) has an RMS of 1/√3, so scaling by √3 makes the RMS equal
            // the gain.
            const double scale = gain * std::sqrt (3.0);
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    out.setSample (ch, i, scale * (random.nextDouble() * 2.0 - 1.0));
            return true;
        }

        if (spec.kind == "demo")
        {
            demo (spec, out, gain);
            return true;
        }

        return false;
    }
}
