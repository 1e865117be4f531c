/*
 * Prepares and releases the processor's signal path and passes latency changes on to the host.
 * prepareToPlay picks the oversampling factor, builds every oversampler and designs the
 * compensation for 2x and 4x. It also reports the latency, sizes the delay lines and buffers,
 * settles smoothers and filters, and warms the recurrent models on silence before storing their
 * states. isPreparedToPlay is set only once all of this is done. captureWarmedLstmStates and
 * restoreWarmedLstmStates copy the warmed unit states out and back in, and pollHandOffs hands a
 * latency left by the audio thread to the host.
 */
#include "plugin/MeridaneProcessor.h"

#include <cmath>

namespace
{
    template <typename T>
    std::unique_ptr<juce::dsp::Oversampling<T>> makeOversampler (int factorIndex, int maxBlockSize)
    {
        // Two channels, ratio 2^factorIndex, half-band equiripple FIR at maximum quality and
        // without integer latency, so getLatencyInSamples may be fractional.
        auto oversampler = std::make_unique<juce::dsp::Oversampling<T>> (
            2, (size_t) factorIndex, juce::dsp::Oversampling<T>::filterHalfBandFIREquiripple, true, false);
        oversampler->initProcessing ((size_t) juce::jmax (1, maxBlockSize));
        return oversampler;
    }

    using DoubleCoefficients = juce::dsp::IIR::Coefficients<double>;
    using DoubleArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<double>;

    // Gives both channels' filters one fresh coefficient object (so later redesigns can write
    // into it in place, without allocating on the audio thread) and clears their states.
    template <size_t Num>
    void shareCoefficients (juce::dsp::IIR::Filter<double> (&filters)[2], const std::array<double, Num>& values)
    {
        // One reference-counted object serves both channels, so writing its coefficients changes
        // both filters at once; the reset clears state computed with the old design.
        DoubleCoefficients::Ptr coefficients = new DoubleCoefficients (values);
        for (auto& f : filters)
        {
            f.coefficients = coefficients;
            f.reset();
        }
    }

    // Eight zero samples, the silent input the recurrent units are warmed up on.
    alignas (32) constexpr float zeroBatch[8] {};
}

//==================================================================================================
int computeOversamplingCompensation (int factorIndex, int maxBlockSize, int* alignment, int* tapCount,
                                     double* coefficients, int extraDelay)
{
    // Without oversampling the design needs no oversampler latency.
    if (factorIndex <= 0)
        return designOversamplingCompensation (0, 0.0f, extraDelay, alignment, tapCount, coefficients);

    // A temporary oversampler is built only to read its latency; building it allocates.
    const auto latency = makeOversampler<float> (factorIndex, maxBlockSize)->getLatencyInSamples();
    return designOversamplingCompensation (factorIndex, latency, extraDelay, alignment, tapCount, coefficients);
}

double MeridaneProcessor::getLpfCutoffHz (double sampleRate) const
{
    // Cutoffs per scale index, used as they stand; which ones can be reached depends on
    // maxLpfScaleIndex, set from the sample rate in prepareToPlay.
    static constexpr double table[] = { 18975.78, 37951.57, 75903.14 };

    const float raw = lpfScaleParam != nullptr ? lpfScaleParam->load (std::memory_order_relaxed) : 0.0f;
    const int maxIndex = juce::jlimit (0, 2, maxLpfScaleIndex.load (std::memory_order_relaxed));
    // A non-finite parameter falls back to index 0; otherwise the truncated value is clamped to
    // 0..maxIndex, e.g. 2.0 at 96 kHz (maxIndex 1) gives index 1.
    const int index = std::isfinite (raw) ? juce::jlimit (0, maxIndex, (int) raw) : 0;

    const double limit = 0.45 * sampleRate;
    // The cutoff never exceeds 0.45 of the sample rate: at 44.1 kHz the limit is 19845 Hz, above
    // index 0's cutoff; index 2 at 176.4 kHz gives 75903.14, under its limit of 79380.
    return table[index] <= limit ? table[index] : limit;
}

//==================================================================================================
void MeridaneProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A zero block size is treated as 1 so every buffer gets a size.
    const int preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    const int outputChannels = juce::jmax (1, getTotalNumOutputChannels());

    maxChunkSize = preparedBlockSize;
    maxOversamplingIndex = 2;

    // The factor parameter is rounded and clamped to 0..2; a missing parameter counts as 1 (2x),
    // and bounceAutoOS forces 4x.
    int k = juce::jlimit (0, 2, juce::roundToInt (oversampleParam != nullptr ? oversampleParam->load() : 1.0f));
    if (bounceAutoOS.load())
        k = 2;
    oversamplingIndex = k;
    const double osRate = sampleRate * (double) (1 << k);
    oversampledRate = osRate;

    randomDriftDelay.prepare (sampleRate);

    // Highest scale index: 0 below 88.2 kHz, 1 from 88.2 kHz, 2 from 176.4 kHz.
    maxLpfScaleIndex = sampleRate >= 176400.0 ? 2 : (sampleRate >= 88200.0 ? 1 : 0);

    // Every factor, both sample types: a factor change on the audio thread only swaps them in.
    for (int i = 0; i < 3; ++i)
    {
        spareOversamplersFloat[i] = makeOversampler<float> (i, preparedBlockSize);
        spareOversamplersDouble[i] = makeOversampler<double> (i, preparedBlockSize);
    }
    // Moving out leaves the active factor's spare slot empty.
    oversamplerFloat = std::move (spareOversamplersFloat[k]);
    oversamplerDouble = std::move (spareOversamplersDouble[k]);

    // The chain's compensation for each factor; the 2x and 4x latencies agree after alignment.
    compensationDesigns[0] = {};
    for (int i = 1; i < 3; ++i)
    {
        auto& design = compensationDesigns[i];
        // Extra delay of 64 oversampled samples at 2x and 32 at 4x.
        design.latency = computeOversamplingCompensation (i, preparedBlockSize, &design.alignment, &design.tapCount,
                                                          design.coefficients, i == 1 ? 64 : 32);
    }
    // Both oversampled factors report this latency; wetAlignSamples makes up each factor's
    // shortfall.
    maxOversamplingLatency = juce::jmax (compensationDesigns[1].latency, compensationDesigns[2].latency);

    // Sets wetAlignSamples, so it must come before the wet delays below are set.
    applyCompensationDesign (k);

    const int latency = k > 0 ? maxOversamplingLatency : 0;
    requestedLatencySamples = latency;
    // -1 means no latency is waiting for pollHandOffs, so one left from before this preparation is
    // dropped.
    pendingLatencySamples = -1;
    setLatencySamples (latency);
    // The active oversampler was moved in above, so it is not null here.
    tailLatencySamples.store ((double) oversamplerFloat->getLatencyInSamples(), std::memory_order_relaxed);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) preparedBlockSize, (juce::uint32) outputChannels };
    // The bypass, idle and dry paths are delayed by the whole reported latency so they line up
    // with the oversampled chain's output.
    for (auto* line : { &bypassDelay, &idleChainDelay, &dryDelay })
    {
        line->prepare (spec);
        line->setDelay ((float) latency);
    }
    wetAlignDelay.prepare (spec);
    wetAlignDelay.setDelay ((float) wetAlignSamples);
    for (auto* line : { &bypassDelayDouble, &idleChainDelayDouble, &dryDelayDouble })
    {
        line->prepare (spec);
        line->setDelay ((double) latency);
    }
    wetAlignDelayDouble.prepare (spec);
    wetAlignDelayDouble.setDelay ((double) wetAlignSamples);

    dryBuffer.setSize (2, preparedBlockSize);
    dryBufferDouble.setSize (2, preparedBlockSize);

    // With configMask all ones the first chunk only records the configuration; counting down from
    // 3, the wet signal of the first two chunks is silenced and the third fades in.
    transitionBlocks = 3;
    configMask = 0xFFFFFFFFu;

    // Smoothers: 5 ms ramps, settled.
    inputGainSmoother.reset (sampleRate, 0.005);
    inputGainSmoother.setCurrentAndTargetValue (1.0);
    for (auto* s : { &tubeMixSmoother, &transformerMixSmoother, &expansionSmoother, &hysteresisSmoother })
    {
        // The chain's smoothers advance once per oversampled sample, so they use the oversampled
        // rate; the input, dry/wet and output smoothers use the host rate.
        s->reset (osRate, 0.005);
        s->setCurrentAndTargetValue (0.0f);
    }
    chainOutputGainSmoother.reset (osRate, 0.005);
    chainOutputGainSmoother.setCurrentAndTargetValue (1.0f);
    for (auto* s : { &clipPreGainSmoother, &clipPositiveGainSmoother, &clipNegativeGainSmoother, &clipNegativeCeilingSmoother })
    {
        s->reset (osRate, 0.005);
        s->setCurrentAndTargetValue (1.0);
    }
    for (auto* s : { &clipPositiveKneeSmoother, &clipNegativeKneeSmoother })
    {
        s->reset (osRate, 0.005);
        s->setCurrentAndTargetValue (0.501);
    }
    for (auto* s : { &dryWetSmoother, &outputGainSmoother })
    {
        s->reset (sampleRate, 0.005);
        s->setCurrentAndTargetValue (1.0f);
    }

    // Filters. Each pair shares one coefficient object that later redesigns overwrite in place.
    shareCoefficients (lpfFilters, DoubleArrayCoefficients::makeLowPass (sampleRate, getLpfCutoffHz (sampleRate),
                                                                        (double) tubeLpfSpec.q));
    // -1 differs from any non-negative scale index, so the first chunk redesigns the low-pass from
    // the current parameters.
    lastLpfScaleIndex = -1;

    // The high-pass keeps the tight setting of its last design; both rates get the same cutoff and
    // Q.
    const auto& hpfSpec = lastHpfTight ? tubeHpfSpec : xfmrHpfSpec;
    shareCoefficients (hpfFiltersOversampled, DoubleArrayCoefficients::makeHighPass (osRate, (double) hpfSpec.fc, (double) hpfSpec.q));
    shareCoefficients (hpfFiltersHostRate, DoubleArrayCoefficients::makeHighPass (sampleRate, (double) hpfSpec.fc, (double) hpfSpec.q));

    shareCoefficients (lowShelfFilters, DoubleArrayCoefficients::makeLowShelf (osRate, 125.8, 0.603, 1.0));
    shareCoefficients (highShelfFilters, DoubleArrayCoefficients::makeHighShelf (osRate, 2212.5, 0.352, 1.0));
    lastLowShelfGain = lastHighShelfGain = -999.0f;

    // Level tools' weighting: both sides share the two designs.
    {
        // Input and output measurements share the same two designs, a high shelf of +4 dB (10^0.2
        // ≈ 1.585) at 1500 Hz and a 60 Hz high-pass, so both sides are weighted alike.
        DoubleCoefficients::Ptr shelf = new DoubleCoefficients (
            DoubleArrayCoefficients::makeHighShelf (sampleRate, 1500.0, 0.707107, std::pow (10.0, 0.2)));
        DoubleCoefficients::Ptr highPass = new DoubleCoefficients (
            DoubleArrayCoefficients::makeHighPass (sampleRate, 60.0, 0.5));
        for (int ch = 0; ch < 2; ++ch)
        {
            for (auto* f : { &loudnessShelfIn[ch], &loudnessShelfOut[ch] })
            {
                f->coefficients = shelf;
                f->reset();
            }
            for (auto* f : { &loudnessHighPassIn[ch], &loudnessHighPassOut[ch] })
            {
                f->coefficients = highPass;
                f->reset();
            }
        }
    }

    // A one-pole coefficient with a 300 ms time constant; at 48 kHz it is 1 − e^(−1/14400) ≈
    // 6.94e-5.
    meterCoeff = 1.0 - std::exp (-1.0 / (sampleRate * 0.3));
    for (int ch = 0; ch < 2; ++ch)
        inputMeanSquare[ch] = outputMeanSquare[ch] = 0.0;

    loudnessMatchState = 0;
    loudnessSamplesLeft = 0;
    loudnessInputEnergy = loudnessOutputEnergy = 0.0;
    loudnessSampleCount = 0;
    loudnessMatchResultDb = 0.0f;
    compensateGainState = 0;
    compensateSamplesLeft = 0;
    compensateSum = 0.0;
    compensateChunkCount = 0;

    // Recurrent models: from rest, warmed up on silence, and remembered in that state.
    auto resetAndWarm = [] (auto& unit)
    {
        // Each loaded unit starts from rest and then runs 512 samples of silence, so playback
        // begins from its idle state.
        unit.reset();
        unit.warmUp (512, zeroBatch);
    };
    auto warmTube = [&] (auto& units, const TubeLstmRecord& record)
    {
        if (record.loaded)
            for (auto& u : units)
                resetAndWarm (u);
    };
    auto warmTransformer = [&] (auto& unitsA, auto& unitsB, const TransformerLstmRecord& record)
    {
        if (record.loaded)
        {
            for (auto& u : unitsA)
                resetAndWarm (u);
            for (auto& u : unitsB)
                resetAndWarm (u);
        }
    };
    warmTube (tubeLstm32, tubeLstm32Info);
    warmTube (tubeLstm64, tubeLstm64Info);
    warmTube (tubeLstm96, tubeLstm96Info);
    warmTransformer (transformerALstm32, transformerBLstm32, transformerLstm32Info);
    warmTransformer (transformerALstm64, transformerBLstm64, transformerLstm64Info);
    warmTransformer (transformerALstm96, transformerBLstm96, transformerLstm96Info);
    // The warmed states are kept for restoreWarmedLstmStates.
    captureWarmedLstmStates();

    // Four times the block, the sample count of one full chunk at 4x.
    const int filmBlock = 4 * preparedBlockSize;
    prepareFiLMBuffers (filmSet16x10, filmBlock);
    prepareFiLMBuffers (filmSet24x20, filmBlock);
    prepareFiLMBuffers (filmSet8x10, filmBlock);

    for (int ch = 0; ch < 2; ++ch)
    {
        tubePreviousInput[ch] = transformerPreviousInput[ch] = 0.0f;
        clipPreviousInput[ch] = clipPostOutputPreviousInput[ch] = 0.0;
    }
    deltaMask = 0;
    deltaFade = 1.0f;
    tubeStageInMidSide = false;
    chainWasActive = false;
    needsStateRecovery = false;

    hysteresisBloomUnit.prepare (osRate, getTotalNumInputChannels());

    // Both are non-null here, since the factor's pair was moved in above.
    oversamplerFloat->reset();
    oversamplerDouble->reset();

    for (auto* line : { &bypassDelay, &idleChainDelay, &dryDelay, &wetAlignDelay })
        line->reset();
    for (auto* line : { &bypassDelayDouble, &idleChainDelayDouble, &dryDelayDouble, &wetAlignDelayDouble })
        line->reset();

    hysteresisBloomUnit.reset();
    randomDriftDelay.reset();

    // The bank's FiLM buffers are prepared only when a bank is loaded and compatible mode is off.
    if (! compatibleMode.load() && bankInstance != nullptr && bankTable.prepareFiLM != nullptr)
        bankTable.prepareFiLM (bankInstance, maxChunkSize);

    // Set last, so processBlockInChunks outputs silence until everything above exists.
    isPreparedToPlay = true;
}

void MeridaneProcessor::releaseResources()
{
    oversamplerFloat.reset();
    oversamplerDouble.reset();
    for (int i = 0; i < 3; ++i)
    {
        spareOversamplersFloat[i].reset();
        spareOversamplersDouble[i].reset();
    }
    // With no oversampler left, the tail latency reads 0.
    tailLatencySamples.store (0.0, std::memory_order_relaxed);

    bypassDelay.reset();
    bypassDelayDouble.reset();
    idleChainDelay.reset();
    idleChainDelayDouble.reset();
    wetAlignDelay.reset();
    wetAlignDelayDouble.reset();
}

//==================================================================================================
void MeridaneProcessor::captureWarmedLstmStates()
{
    // Allocates on the first call only; later calls overwrite the same storage.
    if (warmedLstmStates == nullptr)
        warmedLstmStates = std::make_unique<WarmedLstmStates>();

    auto& w = *warmedLstmStates;
    for (int ch = 0; ch < 2; ++ch)
    {
        w.tube32[ch] = tubeLstm32[ch];
        w.tube64[ch] = tubeLstm64[ch];
        w.tube96[ch] = tubeLstm96[ch];
        w.transformerA32[ch] = transformerALstm32[ch];
        w.transformerB32[ch] = transformerBLstm32[ch];
        w.transformerA64[ch] = transformerALstm64[ch];
        w.transformerB64[ch] = transformerBLstm64[ch];
        w.transformerA96[ch] = transformerALstm96[ch];
        w.transformerB96[ch] = transformerBLstm96[ch];
    }
}

void MeridaneProcessor::restoreWarmedLstmStates()
{
    // Nothing has been captured yet, so there is nothing to restore.
    if (warmedLstmStates == nullptr)
        return;

    const auto& w = *warmedLstmStates;
    for (int ch = 0; ch < 2; ++ch)
    {
        // Only units with a loaded record are restored, the same ones that were warmed.
        if (tubeLstm32Info.loaded)
            tubeLstm32[ch] = w.tube32[ch];
        if (tubeLstm64Info.loaded)
            tubeLstm64[ch] = w.tube64[ch];
        if (tubeLstm96Info.loaded)
            tubeLstm96[ch] = w.tube96[ch];
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        if (transformerLstm32Info.loaded)
        {
            transformerALstm32[ch] = w.transformerA32[ch];
            transformerBLstm32[ch] = w.transformerB32[ch];
        }
        if (transformerLstm64Info.loaded)
        {
            transformerALstm64[ch] = w.transformerA64[ch];
            transformerBLstm64[ch] = w.transformerB64[ch];
        }
        if (transformerLstm96Info.loaded)
        {
            transformerALstm96[ch] = w.transformerA96[ch];
            transformerBLstm96[ch] = w.transformerB96[ch];
        }
    }
}

void MeridaneProcessor::pollHandOffs()
{
    // exchange takes the pending value and marks it consumed in one step, so each latency is
    // passed on at most once; -1 means none is waiting, and an unchanged value is not sent again.
    const int latency = pendingLatencySamples.exchange (-1);
    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);
}
