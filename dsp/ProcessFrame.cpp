/*
 * Runs the audio path for both sample types. processBlockInChunks splits host blocks into chunks
 * no longer than the prepared size and measures the load. processChunk handles one chunk in a
 * fixed order: non-finite input, state recovery, master bypass, factor change, configuration
 * transition, trim and meters, and the dry copy. It continues with filter redesign, the
 * oversampled chain or the idle path, wet alignment, host-rate filters, drift, the dry/wet or
 * delta mix and the output meters. transitionBlocks and configMask carry the silence-then-fade
 * state from chunk to chunk, and the restart helpers share the clearing work.
 */
#include "dsp/FrameMembers.h"

#include <chrono>
#include <cmath>

namespace
{
    // A missing parameter reads as 0, so a missing switch reads as off.
    inline float rawValue (const std::atomic<float>* p) noexcept
    {
        return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
    }

    inline bool isOn (const std::atomic<float>* p) noexcept
    {
        return rawValue (p) > 0.5f;
    }

    template <typename T>
    inline T decibelsToGain (T db) noexcept
    {
        // Levels at or below -100 dB give a gain of 0.
        return juce::Decibels::decibelsToGain (db, T (-100));
    }

    template <typename T>
    inline void raiseTo (std::atomic<float>& field, T value) noexcept
    {
        // Keeps the largest value since the field was last cleared; the field only grows here.
        const auto v = (float) value;
        if (v > field.load (std::memory_order_relaxed))
            field.store (v, std::memory_order_relaxed);
    }

    // Replaces non-finite samples by 0; returns whether there were any.
    template <typename SampleType>
    bool silenceNonFinite (juce::AudioBuffer<SampleType>& buffer, int numSamples) noexcept
    {
        bool found = false;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                if (! std::isfinite (x[i]))
                {
                    x[i] = SampleType (0);
                    found = true;
                }
            }
        }
        return found;
    }

    // One meter pair: the smoothed mean square per channel (its RMS scaled so a full-scale sine
    // reads 1) and the peak since the editor last read and cleared it.
    template <typename SampleType>
    void updateMeters (SampleType* const* x, int numChannels, int n, double coeff, double (&meanSquares)[2],
                       std::atomic<float> (&peaks)[2], std::atomic<float> (&rms)[2]) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            SampleType peak = 0;
            double meanSquare = meanSquares[c];
            for (int i = 0; i < n; ++i)
            {
                const SampleType v = x[c][i];
                peak = juce::jmax (peak, std::abs (v));
                // One-pole average of the squared sample, computed in double whatever the sample
                // type.
                meanSquare = coeff * ((double) v * (double) v) + (1.0 - coeff) * meanSquare;
            }
            meanSquares[c] = meanSquare;
            raiseTo (peaks[c], peak);
        }
        // Both channels are stored even when fewer were processed; √2 scales a full-scale sine's
        // RMS of √0.5 to 1.
        for (int c = 0; c < 2; ++c)
            rms[c].store ((float) (std::sqrt (meanSquares[c]) * std::sqrt (2.0)), std::memory_order_relaxed);
    }
}

//==================================================================================================
void MeridaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockInChunks (buffer, midi);
}

void MeridaneProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processBlockInChunks (buffer, midi);
}

template <typename SampleType>
void MeridaneProcessor::processBlockInChunks (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi)
{
    const auto start = std::chrono::steady_clock::now();
    const int numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
        return;

    // Nothing is sized for processing before the host has prepared the processor.
    if (! isPreparedToPlay || getSampleRate() <= 0.0)
    {
        buffer.clear();
        return;
    }

    // Chunks never exceed maxChunkSize, the size every buffer was prepared for; e.g. 1000 samples
    // with a chunk size of 512 run as 512 and then 488.
    const int chunkSize = juce::jmax (1, maxChunkSize);

    if (numSamples <= chunkSize)
    {
        processChunk (buffer, midi);
    }
    else
    {
        // Slices refer to the host's memory; the channel pointers live on the stack.
        constexpr int maxChannels = 16;
        // At most 16 channels are passed on when a block is split.
        SampleType* channels[maxChannels] {};
        const int numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);
        // Only an unsplit block passes the host's MIDI on; slices get an empty buffer.
        juce::MidiBuffer noMidi;

        for (int offset = 0; offset < numSamples; offset += chunkSize)
        {
            const int length = juce::jmin (numSamples - offset, chunkSize);
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch] = buffer.getWritePointer (ch, offset);

            juce::AudioBuffer<SampleType> slice (channels, numChannels, length);
            processChunk (slice, noMidi);
        }
    }

    if (! isNonRealtime())
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds> (
                                 std::chrono::steady_clock::now() - start).count() / 1.0e9;
        const double duration = numSamples / getSampleRate();
        const double load = duration > 0.0 ? elapsed / duration : 0.0;
        // Load is processing time over the block's duration, averaged with weight 0.1 per block;
        // offline rendering leaves it unchanged.
        cpuLoad.store (cpuLoad.load (std::memory_order_relaxed) * 0.9f + (float) load * 0.1f, std::memory_order_relaxed);
    }
}

//==================================================================================================
void MeridaneProcessor::clearChainHistories()
{
    // Zeros the per-channel memories of the compensated stages: previous inputs, FIR histories,
    // the delays of their other paths and the final alignment; oversampler and filters keep their
    // state.
    for (int ch = 0; ch < 2; ++ch)
    {
        clipPreviousInput[ch] = clipPostOutputPreviousInput[ch] = 0.0;
        tubePreviousInput[ch] = transformerPreviousInput[ch] = 0.0f;
        std::fill (std::begin (clipFirHistory[ch]), std::end (clipFirHistory[ch]), 0.0);
        std::fill (std::begin (clipPostOutputFirHistory[ch]), std::end (clipPostOutputFirHistory[ch]), 0.0);
        std::fill (std::begin (tubeFirHistory[ch]), std::end (tubeFirHistory[ch]), 0.0);
        std::fill (std::begin (transformerFirHistory[ch]), std::end (transformerFirHistory[ch]), 0.0);
        std::fill (std::begin (clipBypassDelay[ch]), std::end (clipBypassDelay[ch]), 0.0);
        std::fill (std::begin (tubeDryDelay[ch]), std::end (tubeDryDelay[ch]), 0.0);
        std::fill (std::begin (transformerDryDelay[ch]), std::end (transformerDryDelay[ch]), 0.0);
        std::fill (std::begin (alignmentDelayLine[ch]), std::end (alignmentDelayLine[ch]), 0.0);
    }
    tubeStageInMidSide = false;
}

// What a restart of the signal path clears: after the master bypass is released, after an
// oversampling change and after a non-finite value escaped a stage.
void MeridaneProcessor::resetModelsForRestart()
{
    // With a bank in use, its own reset clears the model states; otherwise only the 32-size units
    // and the FiLM buffers are reset.
    if (! compatibleMode.load (std::memory_order_relaxed) && bankInstance != nullptr)
    {
        if (bankTable.resetStates != nullptr)
            bankTable.resetStates (bankInstance);
    }
    else
    {
        if (tubeLstm32Info.loaded)
            for (auto& unit : tubeLstm32)
                unit.reset();

        if (transformerLstm32Info.loaded)
        {
            for (auto& unit : transformerALstm32)
                unit.reset();
            for (auto& unit : transformerBLstm32)
                unit.reset();
        }

        resetFiLMBuffers (filmSet16x10);
        resetFiLMBuffers (filmSet24x20);
        resetFiLMBuffers (filmSet8x10);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        // The low-pass is not reset here; state recovery in processChunk resets it on its own.
        hpfFiltersOversampled[ch].reset();
        hpfFiltersHostRate[ch].reset();
        lowShelfFilters[ch].reset();
        highShelfFilters[ch].reset();
    }

    clearChainHistories();

    // The delay lines that are not fed while the path is silent would otherwise replay audio
    // from before the restart.
    dryDelay.reset();
    dryDelayDouble.reset();
    idleChainDelay.reset();
    idleChainDelayDouble.reset();
    wetAlignDelay.reset();
    wetAlignDelayDouble.reset();
}

// The chain's compensation filter and alignment for an oversampling factor, from the designs
// computed at preparation; the chain's histories start from rest.
void MeridaneProcessor::applyCompensationDesign (int index) noexcept
{
    // At 1x the copy is skipped; the tap count of 0 leaves the filter without taps.
    const auto& design = compensationDesigns[index];
    alignmentDelay = design.alignment;
    compensationTapCount = design.tapCount;
    compensationDelay = design.tapCount / 2;
    if (index > 0)
        std::copy (std::begin (design.coefficients), std::end (design.coefficients), compensationCoefficients);

    clearChainHistories();
    // The factor with the smaller latency is delayed up to the maximum; e.g. 2x at 11 and 4x at 13
    // host samples give 2x a wet delay of 2.
    wetAlignSamples = index > 0 ? maxOversamplingLatency - design.latency : 0;
}

//==================================================================================================
template <typename SampleType>
void MeridaneProcessor::changeOversamplingFactor (juce::AudioBuffer<SampleType>& buffer, int newIndex)
{
    const int oldIndex = oversamplingIndex;
    oversamplingIndex = newIndex;

    // The prepared oversamplers change places; nothing is built here.
    auto swapIn = [&] (auto& active, auto (&spares)[3])
    {
        // Swapping active with the new spare, then the new slot with the old slot, leaves the old
        // oversampler in its own slot and the new slot empty; the reset drops the history it kept.
        if (spares[newIndex] != nullptr)
        {
            std::swap (active, spares[newIndex]);
            std::swap (spares[newIndex], spares[oldIndex]);
            active->reset();
        }
        else if (active != nullptr)
        {
            spares[oldIndex] = std::move (active);
        }
    };
    swapIn (oversamplerFloat, spareOversamplersFloat);
    swapIn (oversamplerDouble, spareOversamplersDouble);

    // The host rate is unchanged; only the oversampled rate and what depends on it are redone.
    const double sampleRate = getSampleRate();
    const double osRate = sampleRate * (double) (1 << newIndex);
    oversampledRate = osRate;

    applyCompensationDesign (newIndex);
    wetAlignDelay.setDelay ((float) wetAlignSamples);
    wetAlignDelayDouble.setDelay ((double) wetAlignSamples);

    // The host hears of a changed latency from the message thread.
    const int latency = newIndex > 0 ? maxOversamplingLatency : 0;
    // The audio thread only stores the value for pollHandOffs; a 2x to 4x change keeps the same
    // latency and posts nothing.
    if (latency != requestedLatencySamples)
    {
        requestedLatencySamples = latency;
        pendingLatencySamples.store (latency);
    }
    // The bypass, idle and dry delays follow the new reported latency: 0 at 1x, the maximum
    // otherwise.
    for (auto* line : { &bypassDelay, &idleChainDelay, &dryDelay })
        line->setDelay ((float) latency);
    for (auto* line : { &bypassDelayDouble, &idleChainDelayDouble, &dryDelayDouble })
        line->setDelay ((double) latency);

    tailLatencySamples.store (oversamplerFloat != nullptr ? (double) oversamplerFloat->getLatencyInSamples() : 0.0,
                              std::memory_order_relaxed);

    const auto& hpfSpec = lastHpfTight ? tubeHpfSpec : xfmrHpfSpec;
    // Only the oversampled high-pass depends on the rate that changed.
    assignCoefficients (hpfFiltersOversampled,
                        juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (osRate, (double) hpfSpec.fc, (double) hpfSpec.q));

    lastLowShelfGain = lastHighShelfGain = -999.0f;

    hysteresisBloomUnit.prepare (osRate, hysteresisBloomUnit.numChannels);

    for (auto* s : { &tubeMixSmoother, &transformerMixSmoother, &expansionSmoother, &hysteresisSmoother, &chainOutputGainSmoother })
        s->reset (osRate, 0.005);
    for (auto* s : { &clipPreGainSmoother, &clipPositiveGainSmoother, &clipNegativeGainSmoother, &clipNegativeCeilingSmoother,
                     &clipPositiveKneeSmoother, &clipNegativeKneeSmoother })
        s->reset (osRate, 0.005);

    // This chunk is cleared below; counting from 4, the next three chunks' wet signal is silenced
    // and the one after fades in, while configMask all ones makes the next chunk take the current
    // configuration as its starting point.
    transitionBlocks = 4;
    configMask = 0xFFFFFFFFu;

    resetModelsForRestart();
    chainWasActive = false;

    // The whole chunk, dry signal included, is silent while the factor changes.
    buffer.clear();
}

//==================================================================================================
template <typename SampleType>
void MeridaneProcessor::processChunk (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer&)
{
    using S = SampleType;
    using Members = FrameMembers<S>;
    using DoubleArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<double>;

    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // A NaN or infinity from the host is silence for every stage that keeps state.
    silenceNonFinite (buffer, n);

    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    // A mono input on a stereo output is copied to the second channel first.
    if (totalIn == 1 && totalOut == 2 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    // At most two channels are processed.
    const int P = juce::jmin (2, totalOut, buffer.getNumChannels());
    if (P <= 0)
        return;

    S* x[2] = { buffer.getWritePointer (0), P > 1 ? buffer.getWritePointer (1) : nullptr };

    // A non-finite value escaped a stage in the previous chunk: start the path again from rest.
    if (needsStateRecovery)
    {
        // Clears the chain, the low-pass, the oversampler in use, the hysteresis unit and the
        // drift delay; transitionBlocks of 1 fades this chunk in with no silent chunk.
        needsStateRecovery = false;
        resetModelsForRestart();
        for (int ch = 0; ch < 2; ++ch)
            lpfFilters[ch].reset();
        if (auto& os = Members::oversampler (*this))
            os->reset();
        hysteresisBloomUnit.reset();
        randomDriftDelay.reset();
        transitionBlocks = 1;
        configMask = 0xFFFFFFFFu;
    }

    // Master bypass.
    const bool bypassed = isOn (bypassParam);
    if (bypassed != wasBypassed)
    {
        wasBypassed = bypassed;

        // Entering bypass empties the bypass delay so it does not play audio from its last use;
        // leaving restarts the path and fades the next chunk in; either way this chunk is silent.
        if (bypassed)
        {
            bypassDelay.reset();
            bypassDelayDouble.reset();
        }
        else
        {
            resetModelsForRestart();
            transitionBlocks = 1;
        }

        configMask = 0xFFFFFFFFu;
        buffer.clear();
        return;
    }

    if (bypassed)
    {
        // When oversampled, the bypassed signal is delayed by the reported latency so it stays in
        // time with what the host expects; at 1x it passes unchanged.
        if (oversamplingIndex > 0)
        {
            auto& line = Members::bypassDelay (*this);
            for (int c = 0; c < P; ++c)
                for (int i = 0; i < n; ++i)
                {
                    line.pushSample (c, x[c][i]);
                    x[c][i] = line.popSample (c);
                }
        }

        for (int c = 0; c < 2; ++c)
        {
            inputRms[c].store (0.0f, std::memory_order_relaxed);
            outputRms[c].store (0.0f, std::memory_order_relaxed);
        }
        return;
    }

    // Oversampling factor.
    int index = juce::jlimit (0, maxOversamplingIndex.load(), juce::roundToInt (rawValue (oversampleParam)));
    // Forced to the largest factor only when rendering offline.
    if (bounceAutoOS.load (std::memory_order_relaxed) && isNonRealtime())
        index = maxOversamplingIndex.load();

    if (index != oversamplingIndex)
    {
        // The change silences this chunk and ends it.
        changeOversamplingFactor (buffer, index);
        return;
    }

    // Values of the chunk.
    const float inputDb = rawValue (inputTrimParam);
    // In unity mode the input trim is taken back out at the output.
    const float outputDb = rawValue (outputTrimParam) - (isOn (unityModeParam) ? inputDb : 0.0f);
    const float drive = rawValue (tubeDriveParam) / 100.0f;
    const float tolerance = rawValue (transToleranceParam) / 100.0f;
    const float w = dryWetDisabled.load (std::memory_order_relaxed) ? 1.0f : rawValue (dryWetParam) / 100.0f;
    const double polarity = isOn (invertPolarityParam) ? -1.0 : 1.0;
    const bool tubeActive = tubeLstm32Info.loaded && ! isOn (tubeBypassParam);
    const bool transActive = transformerLstm32Info.loaded && ! isOn (transBypassParam);
    // Mix grows with the square of drive: 0 gives 0.01, 0.5 gives 0.01 + 0.99 × 0.25 = 0.2575, 1
    // gives 1; a bypassed or unloaded stage gets 0.
    const S tubeMix = tubeActive ? S (0.01) + S (0.99) * S (drive) * S (drive) : S (0);
    const S transformerMix = transActive ? S (0.01) + S (0.99) * S (tolerance) * S (tolerance) : S (0);
    const bool delta = isOn (deltaMonitorParam);
    const bool lpfOn = ! isOn (lpfBypassParam);
    const bool hpfOn = ! isOn (hpfBypassParam);

    // Stage configuration: a change silences this chunk's wet signal and fades the next one in.
    {
        const int mode = (int) (rawValue (modelModeParam) + 0.5f);
        uint32_t mask = 0;
        if (isOn (tubeBypassParam))         mask |= 0x1;
        if (isOn (transBypassParam))        mask |= 0x2;
        if (isOn (clipBypassParam))         mask |= 0x4;
        if (isOn (hysteresisBypassParam))   mask |= 0x8;
        if (isOn (lowShelfBypassParam))     mask |= 0x10;
        if (isOn (highShelfBypassParam))    mask |= 0x20;
        if (lpfOn)                          mask |= 0x40;
        if (hpfOn)                          mask |= 0x80;
        if (isOn (hpfTightParam))           mask |= 0x100;
        if (isOn (clipperPosParam))         mask |= 0x200;
        if (isOn (transPatternParam))       mask |= 0x400;
        if (mode == 0)                      mask |= 0x800;
        if (isOn (analogExpansionMSParam))  mask |= 0x1000;
        if (isOn (clipPostOutputParam))     mask |= 0x4000;
        if (isOn (invertPolarityParam))     mask |= 0x8000;
        if (delta)                          mask |= 0x10000;
        // Bits 17 to 19 hold the model mode, masked to 0..7.
        mask |= ((uint32_t) mode & 7u) << 17;
        if (isOn (lowShelfPreTransParam))   mask |= 0x100000;
        if (isOn (highShelfPreTransParam))  mask |= 0x200000;

        // After configMask was set to all ones, this only records the mask, and a change during a
        // running transition starts no new one; otherwise this chunk's wet signal is silenced and
        // the next fades in.
        if (configMask != 0xFFFFFFFFu && mask != configMask && transitionBlocks == 0)
        {
            transitionBlocks = 2;

            // A change of the clipper bypass or post-output setting zeros the clipper's previous
            // inputs and bypass delay, so the path now in use starts from rest.
            if (((mask ^ configMask) & (0x4u | 0x4000u)) != 0)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    clipPreviousInput[ch] = clipPostOutputPreviousInput[ch] = 0.0;
                    std::fill (std::begin (clipBypassDelay[ch]), std::end (clipBypassDelay[ch]), 0.0);
                }
            }
        }
        configMask = mask;
    }

    inputGainSmoother.setTargetValue (decibelsToGain ((double) inputDb));

    // Level tools see the untrimmed input.
    updateLevelToolStates();
    // Measured before the trim below.
    measureLevelToolInput (buffer, P, n);

    // Input trim and polarity: one gain sequence for all channels.
    for (int i = 0; i < n; ++i)
    {
        // The smoother advances once per sample, so every channel gets the same gain; polarity is
        // folded into it.
        const auto gain = (S) (inputGainSmoother.getNextValue() * polarity);
        for (int c = 0; c < P; ++c)
            x[c][i] *= gain;
    }

    // Input meters.
    updateMeters (x, P, n, meterCoeff, inputMeanSquare, inputPeak, inputRms);

    // Dry copy. The mix also runs while the dry/wet ramp is still on its way to 100 %, and the dry
    // delay is fed in every chunk, so leaving 100 % never replays old audio.
    const bool mixDry = w < 1.0f || delta || dryWetSmoother.getCurrentValue() < 1.0f;
    auto& dry = Members::dryBuffer (*this);
    // With a one-channel dry buffer both pointers name channel 0.
    S* dryData[2] = { dry.getWritePointer (0), dry.getWritePointer (juce::jmin (1, dry.getNumChannels() - 1)) };
    // A dry buffer smaller than the chunk means no dry signal is written or mixed.
    const bool dryFits = dry.getNumChannels() >= P && dry.getNumSamples() >= n;

    if (oversamplingIndex > 0)
    {
        auto& line = Members::dryDelay (*this);
        // The dry delay is fed even when mixDry is false, so it always holds the latest audio.
        for (int c = 0; c < P; ++c)
            for (int i = 0; i < n; ++i)
            {
                line.pushSample (c, x[c][i]);
                const S delayed = line.popSample (c);
                if (mixDry && dryFits)
                    dryData[c][i] = delayed;
            }
    }
    else if (mixDry && dryFits)
    {
        for (int c = 0; c < P; ++c)
            std::copy (x[c], x[c] + n, dryData[c]);
    }

    const double sampleRate = getSampleRate();

    // Low-pass design.
    {
        const float resonance = rawValue (lpfResonanceParam);
        const float scaleRaw = rawValue (lpfScaleParam);
        // The truncated index is compared as it is; getLpfCutoffHz clamps it when designing.
        const int scaleIndex = std::isfinite (scaleRaw) ? (int) scaleRaw : 0;

        // Redesigns only when resonance moves by more than 0.01 or the scale changes; Q runs from
        // 0.707 at 0 % to the fitted Q at 100 %.
        if (std::abs (resonance - lastLpfResonance) > 0.01f || scaleIndex != lastLpfScaleIndex)
        {
            lastLpfResonance = resonance;
            lastLpfScaleIndex = scaleIndex;
            const float r = juce::jlimit (0.0f, 1.0f, resonance / 100.0f);
            tubeLpfSpec.q = 0.707f + (tubeLpfFittedQ - 0.707f) * r;
            assignCoefficients (lpfFilters, DoubleArrayCoefficients::makeLowPass (sampleRate, getLpfCutoffHz (sampleRate),
                                                                                 (double) tubeLpfSpec.q));
        }
    }

    // High-pass design, for both rates.
    {
        const float resonance = rawValue (hpfResonanceParam);
        const bool tight = isOn (hpfTightParam);

        // Both high-passes are redesigned together, so the host-rate one and the oversampled one
        // keep the same cutoff and Q.
        if (std::abs (resonance - lastHpfResonance) > 0.01f || tight != lastHpfTight)
        {
            lastHpfResonance = resonance;
            lastHpfTight = tight;
            const float r = juce::jlimit (0.0f, 1.0f, resonance / 100.0f);
            auto& spec = tight ? tubeHpfSpec : xfmrHpfSpec;
            const float fittedQ = tight ? tubeHpfFittedQ : xfmrHpfFittedQ;
            spec.q = 0.707f + (fittedQ - 0.707f) * r;
            assignCoefficients (hpfFiltersOversampled, DoubleArrayCoefficients::makeHighPass (oversampledRate.load(),
                                                                                              (double) spec.fc, (double) spec.q));
            assignCoefficients (hpfFiltersHostRate, DoubleArrayCoefficients::makeHighPass (sampleRate, (double) spec.fc,
                                                                                          (double) spec.q));
        }
    }

    // Hysteresis alone does not make the chain active.
    const bool chainActive = tubeActive || transActive || ! isOn (clipBypassParam)
                             || ! isOn (lowShelfBypassParam) || ! isOn (highShelfBypassParam);
    const float outputGain = decibelsToGain (outputDb);
    dryWetSmoother.setTargetValue (w);
    outputGainSmoother.setTargetValue (outputGain);

    if (! chainActive)
    {
        // The chain's smoothers are held at their resting values so a later start of the chain
        // ramps from these; its output gain is held at the current gain.
        tubeMixSmoother.setCurrentAndTargetValue (0.0f);
        transformerMixSmoother.setCurrentAndTargetValue (0.0f);
        expansionSmoother.setCurrentAndTargetValue (0.0f);
        hysteresisSmoother.setCurrentAndTargetValue (0.0f);
        chainOutputGainSmoother.setCurrentAndTargetValue (outputGain);
        for (auto* s : { &clipPreGainSmoother, &clipPositiveGainSmoother, &clipNegativeGainSmoother, &clipNegativeCeilingSmoother })
            s->setCurrentAndTargetValue (1.0);
        clipPositiveKneeSmoother.setCurrentAndTargetValue (0.501);
        clipNegativeKneeSmoother.setCurrentAndTargetValue (0.501);

        auto& line = Members::idleChainDelay (*this);
        for (int i = 0; i < n; ++i)
        {
            const auto g = (S) outputGainSmoother.getNextValue();
            for (int c = 0; c < P; ++c)
            {
                S v = x[c][i];
                // When oversampled the idle path is delayed by the reported latency, like the
                // bypass and dry paths.
                if (oversamplingIndex > 0)
                {
                    line.pushSample (c, v);
                    v = line.popSample (c);
                }
                x[c][i] = v * g;
            }
        }
    }
    else
    {
        // The chain receives outputGain itself, so the host-rate output smoother is just kept at
        // the target.
        outputGainSmoother.setCurrentAndTargetValue (outputGain);

        // Keep the idle path's delay current, so that switching every stage off later continues
        // with this audio rather than with whatever the line held when it was last used.
        if (oversamplingIndex > 0)
        {
            auto& line = Members::idleChainDelay (*this);
            for (int c = 0; c < P; ++c)
                for (int i = 0; i < n; ++i)
                {
                    line.pushSample (c, x[c][i]);
                    line.popSample (c);
                }
        }

        auto& oversampler = Members::oversampler (*this);

        // Coming back from the idle path: the oversampled path starts from rest instead of
        // replaying what it held when it was last used.
        if (! chainWasActive)
        {
            // Oversampler, chain memories, filters and wet delay all start from rest.
            if (oversampler != nullptr)
                oversampler->reset();
            clearChainHistories();
            for (int ch = 0; ch < 2; ++ch)
            {
                hpfFiltersOversampled[ch].reset();
                lowShelfFilters[ch].reset();
                highShelfFilters[ch].reset();
            }
            Members::wetAlignDelay (*this).reset();
        }

        if (oversampler != nullptr)
        {
            // The block covers the first P host channels; the chain works on the upsampled copy,
            // and the downsampler writes back into the same host channels.
            juce::dsp::AudioBlock<S> block (buffer.getArrayOfWritePointers(), (size_t) P, (size_t) n);
            auto up = oversampler->processSamplesUp (block);
            auto chainBlock = up.getSubsetChannelBlock (0, (size_t) P);
            processOversampledChain (chainBlock, (S) outputGain, tubeMix, transformerMix);
            oversampler->processSamplesDown (block);
        }

        // Only a factor whose latency is below the reported one is delayed here.
        if (wetAlignSamples > 0)
        {
            auto& line = Members::wetAlignDelay (*this);
            for (int c = 0; c < P; ++c)
                for (int i = 0; i < n; ++i)
                {
                    line.pushSample (c, x[c][i]);
                    x[c][i] = line.popSample (c);
                }
        }
    }
    chainWasActive = chainActive;

    // Transition: whole chunks of the wet signal silenced, then one fade-in.
    if (transitionBlocks > 0)
    {
        --transitionBlocks;
        if (transitionBlocks > 0)
        {
            // Clears the wet signal; the dry copy, kept apart, is still mixed in below.
            buffer.clear();
        }
        else
        {
            // Linear fade from 1/n at the first sample to 1 at the last.
            for (int c = 0; c < P; ++c)
                for (int i = 0; i < n; ++i)
                    x[c][i] *= (S) (i + 1) / (S) n;
        }
    }

    // The host-rate high-pass runs only when the chain is idle.
    if (hpfOn && ! chainActive)
        for (int c = 0; c < P; ++c)
            for (int i = 0; i < n; ++i)
                x[c][i] = (S) hpfFiltersHostRate[c].processSample ((double) x[c][i]);

    // The low-pass runs at the host rate after downsampling, on either path.
    if (lpfOn)
        for (int c = 0; c < P; ++c)
            for (int i = 0; i < n; ++i)
                x[c][i] = (S) lpfFilters[c].processSample ((double) x[c][i]);

    const float lfo = rawValue (amplitudeLfoParam);
    // Drift runs only at full wet, outside delta monitoring, with the tube stage on and the LFO
    // above 0.01; its amount is a tenth of the parameter.
    if (! muteLfo.load (std::memory_order_relaxed) && ! delta && w >= 1.0f && lfo > 0.01f && ! isOn (tubeBypassParam))
    {
        const float amount = lfo * 0.1f;
        for (int c = 0; c < P; ++c)
            for (int i = 0; i < n; ++i)
                x[c][i] = (S) randomDriftDelay.processSample (c, (float) x[c][i], amount);
    }

    // Dry and wet, or the delta signal.
    if (mixDry && dryFits)
    {
        // The dry signal gets the output gain in the mix because the wet signal already carries
        // it.
        const S gOut = (S) outputGain;

        if (! delta)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto wet = (S) dryWetSmoother.getNextValue();
                for (int c = 0; c < P; ++c)
                    x[c][i] = gOut * dryData[c][i] * (S (1) - wet) + wet * x[c][i];
            }
        }
        else
        {
            // With the clipper on, k divides the wet signal by the clip tone's gain before the dry
            // signal is subtracted.
            const S k = isOn (clipBypassParam) ? S (1) : S (1) / decibelsToGain ((S) rawValue (analogClipToneParam));

            uint32_t mask = 0;
            if (isOn (tubeBypassParam))       mask |= 0x1;
            if (isOn (transBypassParam))      mask |= 0x2;
            if (isOn (clipBypassParam))       mask |= 0x4;
            if (isOn (hysteresisBypassParam)) mask |= 0x8;
            if (isOn (lowShelfBypassParam))   mask |= 0x10;
            if (isOn (highShelfBypassParam))  mask |= 0x20;
            if (hpfOn)                        mask |= 0x40;
            if (lpfOn)                        mask |= 0x80;

            // A change of routing restarts the delta at zero so it ramps back in within this
            // chunk.
            if (mask != deltaMask)
            {
                deltaMask = mask;
                deltaFade = 0.0f;
            }

            // The factor deltaFade + i × step runs from deltaFade at the first sample to 1 at the
            // last; with n = 1 the only sample gets deltaFade.
            const float step = n > 1 ? (1.0f - deltaFade) / (float) (n - 1) : 0.0f;
            for (int c = 0; c < P; ++c)
                for (int i = 0; i < n; ++i)
                    x[c][i] = (k * x[c][i] - gOut * dryData[c][i]) * (S) (deltaFade + (float) i * step);

            deltaFade = 1.0f;
            // The dry/wet ramp still advances so its value is current when delta monitoring ends.
            dryWetSmoother.skip (n);
        }
    }

    measureLevelToolOutput (buffer, P, n);

    // A stage that produced a non-finite value must not pass it on, nor keep it in its memory.
    if (silenceNonFinite (buffer, n))
        needsStateRecovery = true;

    // Output meters.
    updateMeters (x, P, n, meterCoeff, outputMeanSquare, outputPeak, outputRms);
}

// Both sample types are instantiated here for the two processBlock overloads.
template void MeridaneProcessor::processBlockInChunks (juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void MeridaneProcessor::processBlockInChunks (juce::AudioBuffer<double>&, juce::MidiBuffer&);
template void MeridaneProcessor::processChunk (juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void MeridaneProcessor::processChunk (juce::AudioBuffer<double>&, juce::MidiBuffer&);
