#include "plugin/MeridaneProcessor.h"

namespace
{
    inline float rawValue (const std::atomic<float>* p) noexcept
    {
        return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
    }

    inline bool isSwitchedOn (const std::atomic<float>* p) noexcept
    {
        return rawValue (p) > 0.5f;
    }

    inline int choice (const std::atomic<float>* p) noexcept
    {
        return (int) (rawValue (p) + 0.5f);
    }

    inline bool flag (const std::atomic<bool>& b) noexcept
    {
        return b.load (std::memory_order_relaxed);
    }
}

// One load of each raw parameter value and option; nothing else on the audio thread reads them.
ChainSettings MeridaneProcessor::readChainSettings() const noexcept
{
    ChainSettings s;

    s.inputTrim = rawValue (inputTrimParam);
    s.invertPolarity = isSwitchedOn (invertPolarityParam);

    s.tubeBypass = isSwitchedOn (tubeBypassParam);
    s.tubeStageOn = models.tubeLstm32Info.loaded && ! s.tubeBypass;
    s.tubeDrive = rawValue (tubeDriveParam);
    s.analogExpansion = rawValue (analogExpansionParam);
    s.analogExpansionMS = isSwitchedOn (analogExpansionMSParam);
    s.muteExpansion = flag (muteExpansion);

    s.transBypass = isSwitchedOn (transBypassParam);
    s.transformerStageOn = models.transformerLstm32Info.loaded && ! s.transBypass;
    s.transTolerance = rawValue (transToleranceParam);
    s.transPattern = isSwitchedOn (transPatternParam);

    s.modelMode = choice (modelModeParam);
    s.bounceModel = bounceModel.load (std::memory_order_relaxed);
    s.offline = isNonRealtime();
    s.useBank = models.bankInstance != nullptr && ! flag (compatibleMode);
    s.refLevel = refLevel.load (std::memory_order_relaxed);
    s.stageGain = s.refLevel == 1 ? 1.2589254f : 1.0f;

    s.hysteresis = rawValue (hysteresisParam);
    s.hysteresisBloom = rawValue (hysteresisBloomParam);
    s.hystSubLPF = choice (hystSubLPFParam);
    s.hysteresisBypass = isSwitchedOn (hysteresisBypassParam);
    s.muteHyst = flag (muteHyst);
    s.muteBloom = flag (muteBloom);

    s.lowShelfGain = rawValue (lowShelfGainParam);
    s.highShelfGain = rawValue (highShelfGainParam);
    s.lowShelfBypass = isSwitchedOn (lowShelfBypassParam);
    s.highShelfBypass = isSwitchedOn (highShelfBypassParam);
    s.lowShelfPreTrans = isSwitchedOn (lowShelfPreTransParam);
    s.highShelfPreTrans = isSwitchedOn (highShelfPreTransParam);

    s.hpfBypass = isSwitchedOn (hpfBypassParam);
    s.lpfBypass = isSwitchedOn (lpfBypassParam);
    s.hpfTight = isSwitchedOn (hpfTightParam);
    s.hpfResonance = rawValue (hpfResonanceParam);
    s.lpfResonance = rawValue (lpfResonanceParam);
    s.lpfScale = rawValue (lpfScaleParam);

    s.clipBypass = isSwitchedOn (clipBypassParam);
    s.clipperPos = isSwitchedOn (clipperPosParam);
    s.clipPostOutput = isSwitchedOn (clipPostOutputParam);
    s.analogClipCeil = rawValue (analogClipCeilParam);
    s.analogClipChar = rawValue (analogClipCharParam);
    s.clipSymmetry = rawValue (clipSymmetryParam);
    s.analogClipTone = rawValue (analogClipToneParam);
    s.muteClipCh = flag (muteClipCh);
    s.muteClipSym = flag (muteClipSym);
    s.clipBiasMode = flag (clipBiasMode);
    s.outputTrim = rawValue (outputTrimParam);
    s.unityMode = isSwitchedOn (unityModeParam);

    s.dryWet = rawValue (dryWetParam);
    s.dryWetDisabled = flag (dryWetDisabled);
    s.deltaMonitor = isSwitchedOn (deltaMonitorParam);
    s.amplitudeLfo = rawValue (amplitudeLfoParam);
    s.muteLfo = flag (muteLfo);

    s.loudnessMatch = isSwitchedOn (loudnessMatchParam);
    s.compensateGain = isSwitchedOn (compensateGainParam);

    s.bypass = isSwitchedOn (bypassParam);
    s.oversample = rawValue (oversampleParam);
    s.bounceAutoOS = flag (bounceAutoOS);
    return s;
}

// A whole-state load writes its values one after another while blocks go on: a block that came
// between two of its writes would run with part of the old state and part of the new. Such a
// block runs with the last block's settings instead; the first block after the load takes it all.
const ChainSettings& MeridaneProcessor::settingsForBlock() noexcept
{
    const auto look = wholeStateLoads.beforeReading();
    const auto read = readChainSettings();
    if (wholeStateLoads.readWasWhole (look))
        blockSettings = read;
    else
        blockSettings.offline = read.offline;   // the host's, not the state's

    return blockSettings;
}
