#pragma once

// Helpers for the tests that drive audio through the processor: setting parameters as the host
// does, test signals, and rendering a signal in blocks of chosen sizes.

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace audiotest
{
    inline void set (MeridaneProcessor& p, const juce::String& id, float value)
    {
        auto& prm = parameter (p, id);
        prm.setValueNotifyingHost (prm.convertTo0to1 (value));
    }

    // Every stage and both filters off, drift off: the wet path is the delayed input.
    inline void neutral (MeridaneProcessor& p)
    {
        for (const char* id : { "tubeBypass", "transBypass", "clipBypass", "hysteresisBypass", "lowShelfBypass",
                                "highShelfBypass", "hpfBypass", "lpfBypass" })
            set (p, id, 1.0f);
        set (p, "amplitudeLfo", 0.0f);
        set (p, "dryWet", 100.0f);
        set (p, "deltaMonitor", 0.0f);
        set (p, "inputTrim", 0.0f);
        set (p, "outputTrim", 0.0f);
    }

    // The model modes by their index in the "modelMode" choice, as the mode menu names them.
    inline const char* modeName (int mode)
    {
        static const char* names[] = { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" };
        return names[mode];
    }

    enum class Factor { x1 = 0, x2 = 1, x4 = 2 };

    inline void setFactor (MeridaneProcessor& p, int index)
    {
        set (p, "oversample", (float) index);
    }

    // Signals, one value per sample (both channels carry it unless said otherwise).
    inline std::vector<double> impulse (int length, int at, double level)
    {
        std::vector<double> s ((size_t) length, 0.0);
        s[(size_t) at] = level;
        return s;
    }

    inline std::vector<double> sine (int length, double frequency, double sampleRate, double level)
    {
        std::vector<double> s ((size_t) length);
        for (int i = 0; i < length; ++i)
            s[(size_t) i] = level * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
        return s;
    }

    inline std::vector<double> noise (int length, double level, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<double> s ((size_t) length);
        for (auto& v : s)
            v = level * (2.0 * random.nextDouble() - 1.0);
        return s;
    }

    template <typename S>
    juce::AudioBuffer<S> stereo (const std::vector<double>& left, const std::vector<double>& right)
    {
        juce::AudioBuffer<S> b (2, (int) left.size());
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            b.setSample (0, i, (S) left[(size_t) i]);
            b.setSample (1, i, (S) right[(size_t) i]);
        }
        return b;
    }

    template <typename S>
    juce::AudioBuffer<S> stereo (const std::vector<double>& both)
    {
        return stereo<S> (both, both);
    }

    // Renders the whole input through the processor in blocks whose sizes nextBlock chooses, as a
    // host does (one host buffer per block). beforeBlock runs before each block with its start.
    template <typename S>
    juce::AudioBuffer<S> render (MeridaneProcessor& p, const juce::AudioBuffer<S>& input,
                                 const std::function<int()>& nextBlock,
                                 const std::function<void (int)>& beforeBlock = {})
    {
        const int channels = input.getNumChannels();
        juce::AudioBuffer<S> output (channels, input.getNumSamples());
        juce::AudioBuffer<S> block (channels, 8192);
        juce::MidiBuffer midi;

        for (int position = 0; position < input.getNumSamples();)
        {
            const int n = juce::jmin (juce::jmax (1, nextBlock()), input.getNumSamples() - position);
            if (beforeBlock)
                beforeBlock (position);

            block.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, input, ch, position, n);

            p.processBlock (block, midi);

            for (int ch = 0; ch < channels; ++ch)
                output.copyFrom (ch, position, block, ch, 0, n);
            position += n;
        }
        return output;
    }

    template <typename S>
    juce::AudioBuffer<S> render (MeridaneProcessor& p, const juce::AudioBuffer<S>& input, int blockSize,
                                 const std::function<void (int)>& beforeBlock = {})
    {
        return render<S> (p, input, [blockSize] { return blockSize; }, beforeBlock);
    }

    // Index of the largest magnitude in a channel.
    template <typename S>
    int peakIndex (const juce::AudioBuffer<S>& b, int channel, int from = 0)
    {
        int best = -1;
        double largest = 0.0;
        for (int i = from; i < b.getNumSamples(); ++i)
        {
            const double v = std::abs ((double) b.getSample (channel, i));
            if (v > largest)
            {
                largest = v;
                best = i;
            }
        }
        return best;
    }

    // The louder channel's peak over a range of samples.
    template <typename S>
    double peakIn (const juce::AudioBuffer<S>& b, int from, int to)
    {
        double peak = 0.0;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = from; i < to; ++i)
                peak = juce::jmax (peak, std::abs ((double) b.getSample (ch, i)));
        return peak;
    }

    template <typename S>
    double maxAbsDifference (const juce::AudioBuffer<S>& a, const juce::AudioBuffer<S>& b, int from, int to)
    {
        double worst = 0.0;
        for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
            for (int i = from; i < to; ++i)
                worst = juce::jmax (worst, std::abs ((double) a.getSample (ch, i) - (double) b.getSample (ch, i)));
        return worst;
    }

    // The processor's own models that the stages need before they count as active. The loader
    // fills these flags from the embedded documents; tests that run before it exists set them.
    inline void markStageModelsLoaded (MeridaneProcessor& p)
    {
        p.models.tubeLstm32Info.loaded = true;
        p.models.transformerLstm32Info.loaded = true;
    }
}
