#include "plugin/MeridaneProcessor.h"

#include "editor/MeridaneEditor.h"
#include "plugin/CpuFeatures.h"
#include "plugin/JuceCompat.h"
#include "update/UpdateCheck.h"

#include <cmath>

namespace
{
    // Process-wide test seams; -1 means "not forced".
    std::atomic<int> forcedCompatibleMode { -1 };
    std::atomic<bool> forcedBaselineBank { false };
    std::atomic<const ModelBankTable*> forcedBankTable { nullptr };

    bool decideCompatibleMode (const juce::ValueTree& state)
    {
        const auto forced = forcedCompatibleMode.load();
        if (forced >= 0)
            return forced != 0;

        const auto property = state.getProperty ("compatibleMode");
        if (property.isVoid())
            return JuceCompat::isHostStudioOne();

        return static_cast<bool> (property);
    }
}

void MeridaneProcessor::forceCompatibleModeForTesting (std::optional<bool> compatible)
{
    forcedCompatibleMode = compatible.has_value() ? (*compatible ? 1 : 0) : -1;
}

void MeridaneProcessor::forceBaselineModelBankForTesting (bool baseline)
{
    forcedBaselineBank = baseline;
}

void MeridaneProcessor::forceModelBankTableForTesting (const ModelBankTable* table)
{
    forcedBankTable = table;
}

//==================================================================================================
MeridaneProcessor::MeridaneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      undoManager(),
      parameters (*this, &undoManager, "Parameters", createParameterLayout())
{
    initModelBank();
    loadModelResources();
    cacheRawParameterPointers();
    publishFilterDesigns();

    for (const auto& id : linkListenerParameterIds())
        parameters.addParameterListener (id, this);

    loadUserDefaultPreset();
    // Until the first block, what a block during a load keeps is the state the processor starts in.
    blockSettings = readChainSettings();
    (void) createFactoryPresetFiles();   // nobody to tell at construction; a missing file is made next time
    startUpdateCheck();

    handOffTimer.startTimer (20);
}

MeridaneProcessor::~MeridaneProcessor()
{
    alive->exchange (false);
    updateCheck.reset();
    handOffTimer.stopTimer();

    for (const auto& id : linkListenerParameterIds())
        parameters.removeParameterListener (id, this);

    destroyModelBank();
}

void MeridaneProcessor::initModelBank()
{
    compatibleMode = decideCompatibleMode (parameters.state);

    // The FiLM networks run on the processor's own models on either path; where the CPU can, their
    // layers take the AVX-512 kernels, which compute the same results faster.
    const bool avx512 = isAvx512Available() && ! forcedBaselineBank;
    if (avx512)
        models.runFiLMLayersOnAvx512();

    if (compatibleMode)
        return;

    ModelBankTable table {};
    ModelBankExtensionTable extensions {};

    // A forced table comes without the extensions: the processor steps it through its slots.
    if (const auto* forced = forcedBankTable.load())
        table = *forced;
    else if (avx512)
    {
        avx512::fillModelBankTable (table);
        avx512::fillModelBankExtensions (extensions);
    }
    else
    {
        fillModelBankTable (table);
        fillModelBankExtensions (extensions);
    }

    models.bankTable = table;
    models.bankExtensions = extensions;

    // A build whose operations are missing leaves the processor on its own models.
    models.bankInstance = table.create != nullptr ? table.create() : nullptr;
}

void MeridaneProcessor::destroyModelBank()
{
    if (models.bankInstance != nullptr && models.bankTable.destroy != nullptr)
    {
        models.bankTable.destroy (models.bankInstance);
        models.bankInstance = nullptr;
    }
}

void MeridaneProcessor::cacheRawParameterPointers()
{
    auto raw = [this] (const char* id) { return parameters.getRawParameterValue (id); };

    inputTrimParam = raw ("inputTrim");
    outputTrimParam = raw ("outputTrim");
    invertPolarityParam = raw ("invertPolarity");
    tubeDriveParam = raw ("tubeDrive");
    transToleranceParam = raw ("transTolerance");
    analogExpansionParam = raw ("analogExpansion");
    hysteresisParam = raw ("hysteresis");
    hysteresisBloomParam = raw ("hysteresisBloom");
    dryWetParam = raw ("dryWet");
    deltaMonitorParam = raw ("deltaMonitor");
    unityModeParam = raw ("unityMode");
    lpfBypassParam = raw ("lpfBypass");
    hpfBypassParam = raw ("hpfBypass");
    hpfTightParam = raw ("hpfTight");
    clipperPosParam = raw ("clipperPos");
    transPatternParam = raw ("transPattern");
    loudnessMatchParam = raw ("loudnessMatch");
    compensateGainParam = raw ("compensateGain");
    analogClipCeilParam = raw ("analogClipCeil");
    analogClipCharParam = raw ("analogClipChar");
    analogClipToneParam = raw ("analogClipTone");
    clipSymmetryParam = raw ("clipSymmetry");
    clipPostOutputParam = raw ("clipPostOutput");
    oversampleParam = raw ("oversample");
    lpfScaleParam = raw ("lpfScale");
    bypassParam = raw ("bypass");
    tubeBypassParam = raw ("tubeBypass");
    transBypassParam = raw ("transBypass");
    clipBypassParam = raw ("clipBypass");
    hysteresisBypassParam = raw ("hysteresisBypass");
    lpfResonanceParam = raw ("lpfResonance");
    hpfResonanceParam = raw ("hpfResonance");
    amplitudeLfoParam = raw ("amplitudeLfo");
    lowShelfGainParam = raw ("lowShelfGain");
    highShelfGainParam = raw ("highShelfGain");
    lowShelfBypassParam = raw ("lowShelfBypass");
    highShelfBypassParam = raw ("highShelfBypass");
    lowShelfPreTransParam = raw ("lowShelfPreTrans");
    highShelfPreTransParam = raw ("highShelfPreTrans");
    analogExpansionMSParam = raw ("analogExpansionMS");
    hystSubLPFParam = raw ("hystSubLPF");
    modelModeParam = raw ("modelMode");
}

//==================================================================================================
const juce::String MeridaneProcessor::getName() const
{
    return "QEM-404 Meridane";
}

const juce::String MeridaneProcessor::getProgramName (int)
{
    // Hosts and validators reject a program without a name.
    return "Default";
}

juce::AudioProcessorParameter* MeridaneProcessor::getBypassParameter() const
{
    return parameters.getParameter ("bypass");
}

juce::AudioProcessorEditor* MeridaneProcessor::createEditor()
{
    return new MeridaneEditor (*this);
}

bool MeridaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    if (! monoOrStereo (in) || ! monoOrStereo (out))
        return false;

    return ! (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::mono());
}

double MeridaneProcessor::getTailLengthSeconds() const
{
    const auto sampleRate = getSampleRate();

    if (sampleRate <= 0.0)
        return 0.01;

    return tailLatencySamples.load (std::memory_order_relaxed) / sampleRate + 0.005;
}

//==================================================================================================
void MeridaneProcessor::startUpdateCheck()
{
    // The fields are written once, strings first: a reader that sees updateAvailable true sees
    // both strings complete, and they never change again.
    updateCheck = UpdateCheck::startFromEnvironment (alive, [this] (const UpdateRules::Announcement& announcement)
    {
        latestVersion = announcement.version;
        updateUrl = announcement.url;
        updateAvailable.exchange (true);
    });
}

