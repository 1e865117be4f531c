#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/HysteresisBloomUnit.h"
#include "dsp/OversamplingCompensation.h"
#include "dsp/RandomDriftDelay.h"
#include "models/FiLMVariantSet.h"
#include "models/LstmModel.h"
#include "models/ModelBankTable.h"
#include "models/StaticCurveTable.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class UpdateCheck;

// Record of one of the processor's own tube LSTM sets.
struct TubeLstmRecord
{
    bool residual = false;
    bool loaded = false;
    float normFactor = 1.0f;
};

// Record of one of the processor's own transformer LSTM sets (A and B models).
struct TransformerLstmRecord
{
    bool residual = false; // taken from model A
    bool loaded = false;
    float normFactorA = 1.0f;
    float normFactorB = 1.0f;
};

// Recurrent states of the processor's own LSTM units as they stand after the warm-up at
// preparation. A model-mode change restores them instead of warming the networks up again inside
// an audio block. The units expose no state of their own, so whole units are kept (their weights
// never change after construction, so restoring a unit restores exactly its warmed state).
struct WarmedLstmStates
{
    LstmModel<32> tube32[2], transformerA32[2], transformerB32[2];
    LstmModel<64> tube64[2], transformerA64[2], transformerB64[2];
    LstmModel<96> tube96[2], transformerA96[2], transformerB96[2];
};

// Whole-sample delays of the frame: exact copies of the delayed samples, no interpolation.
template <typename T>
using ExactDelayLine = juce::dsp::DelayLine<T, juce::dsp::DelayLineInterpolationTypes::None>;

// The plug-in's audio processor. It is large (the LSTM units live inline) and holds 8-float
// batches, so it is always created on the heap with 32-byte alignment.
class alignas (32) MeridaneProcessor : public juce::AudioProcessor,
                                       public juce::AudioProcessorValueTreeState::Listener
{
public:
    MeridaneProcessor();
    ~MeridaneProcessor() override;

    MeridaneProcessor (const MeridaneProcessor&) = delete;
    MeridaneProcessor& operator= (const MeridaneProcessor&) = delete;
    MeridaneProcessor (MeridaneProcessor&&) = delete;
    MeridaneProcessor& operator= (MeridaneProcessor&&) = delete;

    //==============================================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }

    // Test seams. The host decides the compatibility flag (there is no Studio One on Linux) and the
    // CPU decides the bank build; tests force either, process-wide, for processors built after.
    static void forceCompatibleModeForTesting (std::optional<bool> compatible);
    static void forceBaselineModelBankForTesting (bool baseline);

    // Test seam: processors built after this call take their model bank from this table instead of
    // a build's table builder (null restores the builders). Lets tests watch the bank hand-offs.
    static void forceModelBankTableForTesting (const ModelBankTable* table);

    // FiLMHybrid block runners: per channel, normalise the samples by stageGain x the set's norm
    // factor, pair them with the conditioning value, run the models and the linear stage; the
    // result stays in the set's tubeOutput / transformerOutput, in normalised units.
    template <int C, int L, typename Sample>
    void processTubeFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input, int numSamples,
                          int numChannels, float stageGain, float conditioning);

    template <int C, int L, typename Sample>
    void processTransformerFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input, int numSamples,
                                 int numChannels, float stageGain, float conditioning, bool modelB);

    // Sizes a set's buffers for n samples and clears its histories (preparation only).
    template <int C, int L>
    void prepareFiLMBuffers (FiLMVariantSet<C, L>& set, int n);

    // Clears a set's histories; the buffers stay.
    template <int C, int L>
    void resetFiLMBuffers (FiLMVariantSet<C, L>& set);

    // IDs of the parameters that the link rules listen to, in registration order.
    static const juce::StringArray& linkListenerParameterIds();

    //==============================================================================================
    // Links, state, presets and A/B compare: the operations that change the settings as a whole
    // (plugin/ParameterLinks.cpp, plugin/StatePersistence.cpp, presets/). Message thread, apart
    // from the host's state calls and the link rules, which run wherever a parameter changed.

    // After a whole state was replaced: bypasses every linked stage while "bypassLinked" is on.
    void applyLinkedBypasses();

    // Hand-off: tells the host once more the bypass values that the link rules wrote.
    void resendLinkedBypasses();

    static void removeLegacyStateEntries (juce::ValueTree& tree);
    void readMuteFlags (const juce::ValueTree& tree);
    void writeMuteFlags (juce::ValueTree& tree) const;

    void applyFactoryPreset (const std::vector<std::pair<juce::String, float>>& values);

    // The preset folder and the user default file; invalid when the system has no application-data
    // folder, and then no preset file is read or written on the user's behalf.
    static juce::File getPresetFolder();
    static juce::File getUserDefaultPresetFile();

    void saveUserDefaultPreset();
    void loadUserDefaultPreset();
    void createFactoryPresetFiles();
    void loadPresetFile (const juce::File& file);
    void loadPresetWithDialog();
    void savePresetWithDialog();

    void copyAToB();
    void copyBToA();
    void selectABSlot (bool useB);

    //==============================================================================================
    // The audio path (audio thread only, apart from getLpfCutoffHz).

    // One chunk of at most maxChunkSize samples, processed in place.
    template <typename SampleType>
    void processChunk (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);

    // The stages that run at the oversampled rate, on the upsampled block.
    template <typename SampleType>
    void processOversampledChain (juce::dsp::AudioBlock<SampleType>& block, SampleType outputGain,
                                  SampleType tubeMix, SampleType transformerMix);

    // Low-pass corner in Hz for the current "lpfScale" choice at that rate (any thread).
    double getLpfCutoffHz (double sampleRate) const;

    // Work that the audio thread hands to the message thread (a changed latency): run by the
    // hand-off timer, or directly by tests.
    void pollHandOffs();

    // Level tools, run by the frame: start and stop, the measurement of the untrimmed input, and
    // the measurement of the output with the completion.
    void updateLevelToolStates() noexcept;
    template <typename SampleType>
    void measureLevelToolInput (const juce::AudioBuffer<SampleType>& buffer, int numChannels, int numSamples) noexcept;
    template <typename SampleType>
    void measureLevelToolOutput (const juce::AudioBuffer<SampleType>& buffer, int numChannels, int numSamples) noexcept;

    //==============================================================================================
    // Members, in declaration order. Fields that two threads share are atomics.
    std::atomic<bool> presetListChanged { false };                                        // 1
    std::shared_ptr<std::atomic<bool>> alive { std::make_shared<std::atomic<bool>> (true) }; // 2
    std::atomic<bool> muteExpansion { false }, muteLfo { false }, muteHyst { false },     // 3
                      muteBloom { false }, muteClipCh { false }, muteClipSym { false };
    std::atomic<bool> dryWetDisabled { false };                                           // 4
    std::atomic<bool> muteFlagsChanged { false };                                         // 5
    std::atomic<bool> isLoadingState { false };                                           // 6
    juce::SpinLock stateLock;                                                             // 7
    std::atomic<bool> row2Expanded { false };                                             // 8-17: options
    std::atomic<int> editorScale { 100 };
    std::atomic<bool> helpMode { false };
    std::atomic<bool> proPlusEnabled { false };
    std::atomic<bool> editWhileBypassed { false };
    std::atomic<bool> showValues { false };
    std::atomic<bool> clipBiasMode { false };
    std::atomic<bool> useOpenGL { true };
    std::atomic<bool> bounceAutoOS { false };
    std::atomic<int> bounceModel { 0 };
    std::atomic<float> cpuLoad { 0.0f };                                                  // 18
    std::atomic<bool> compatibleMode { true };                                            // 19
    NeuralModelBank* bankInstance = nullptr;                                              // 20
    ModelBankTable bankTable {};                                                          // 21
    std::atomic<bool> updateAvailable { false };                                          // 22
    juce::String latestVersion;                                                           // 23
    juce::String updateUrl;                                                               // 24
    // The running check, if any. It writes the three fields above once, before its flag, and the
    // destructor ends it before anything else is torn down.
    std::unique_ptr<UpdateCheck> updateCheck;
    std::atomic<int> refLevel { 1 };                                                      // 25
    juce::UndoManager undoManager;                                                        // 26
    juce::AudioProcessorValueTreeState parameters;                                        // 27
    std::atomic<bool> abUsesB { false };                                                  // 28
    juce::ValueTree slotA, slotB;

    // 29: the processor's own LSTM sets (one unit per channel) and the expansion reference.
    LstmModel<32> tubeLstm32[2];
    TubeLstmRecord tubeLstm32Info;
    ExpansionDiffCurve expansionDiffCurve;
    LstmModel<32> transformerALstm32[2];
    LstmModel<32> transformerBLstm32[2];
    TransformerLstmRecord transformerLstm32Info;
    LstmModel<64> tubeLstm64[2];
    TubeLstmRecord tubeLstm64Info;
    LstmModel<64> transformerALstm64[2];
    LstmModel<64> transformerBLstm64[2];
    TransformerLstmRecord transformerLstm64Info;
    LstmModel<96> tubeLstm96[2];
    TubeLstmRecord tubeLstm96Info;
    LstmModel<96> transformerALstm96[2];
    LstmModel<96> transformerBLstm96[2];
    TransformerLstmRecord transformerLstm96Info;

    FiLMVariantSet<16, 10> filmSet16x10;                                                  // 30
    FiLMVariantSet<24, 20> filmSet24x20;
    FiLMVariantSet<8, 10> filmSet8x10;

    StaticCurveTable tubeCurveTable, transformerACurveTable, transformerBCurveTable;      // 31
    std::vector<float> tubeCurveNormalisation, transformerACurveNormalisation, transformerBCurveNormalisation;

    // 32: the chain's clipper memories, compensation FIR and delay registers.
    double clipPreviousInput[2] {};
    double clipPostOutputPreviousInput[2] {};
    double compensationCoefficients[32] {};
    int compensationTapCount = 0;
    double clipFirHistory[2][63] {};
    double clipPostOutputFirHistory[2][63] {};
    int compensationDelay = 0;
    double clipBypassDelay[2][32] {};
    double tubeFirHistory[2][63] {};
    double transformerFirHistory[2][63] {};
    double tubeDryDelay[2][32] {};
    double transformerDryDelay[2][32] {};
    int alignmentDelay = 0;
    double alignmentDelayLine[2][7] {};

    int maxOversamplingLatency = 0, wetAlignSamples = 0;                                  // 33
    ExactDelayLine<float> wetAlignDelay { 64 };                                           // 34
    ExactDelayLine<double> wetAlignDelayDouble { 64 };
    float tubePreviousInput[2] {}, transformerPreviousInput[2] {};                         // 35
    std::atomic<float> inputRms[2] {}, outputRms[2] {}, outputPeak[2] {}, inputPeak[2] {}; // 36
    std::atomic<float> clipGainReduction[2] {};                                           // 37
    double meterCoeff = 0.0, inputMeanSquare[2] {}, outputMeanSquare[2] {};               // 38
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerFloat;                     // 39
    std::unique_ptr<juce::dsp::Oversampling<double>> oversamplerDouble;
    ExactDelayLine<float> bypassDelay { 8192 };                                           // 40
    ExactDelayLine<double> bypassDelayDouble { 8192 };
    ExactDelayLine<float> idleChainDelay { 8192 };
    ExactDelayLine<double> idleChainDelayDouble { 8192 };
    ExactDelayLine<float> dryDelay { 8192 };
    ExactDelayLine<double> dryDelayDouble { 8192 };
    int oversamplingIndex = 0;                                                            // 41
    int lastModelModeRealtime = -1, lastModelModeOffline = -1;                            // 42
    int maxChunkSize = 512;                                                               // 43
    std::atomic<double> oversampledRate { 44100.0 };                                      // 44
    std::atomic<int> maxOversamplingIndex { 2 }, maxLpfScaleIndex { 2 };                   // 45
    juce::dsp::IIR::Filter<double> lpfFilters[2];                                         // 46
    FilterSpec tubeLpfSpec { 37951.57223428862f, 1.1986276677578838f };                    // 47
    float tubeLpfFittedQ = 1.1986276677578838f;
    juce::dsp::IIR::Filter<double> hpfFiltersOversampled[2], hpfFiltersHostRate[2];        // 48
    FilterSpec xfmrHpfSpec { 5.0f, 1.2549249999999987f };                                  // 49
    FilterSpec tubeHpfSpec { 5.46875f, 1.222336718749999f };
    float xfmrHpfFittedQ = 1.2549249999999987f, tubeHpfFittedQ = 1.222336718749999f;
    bool lastHpfTight = false;                                                            // 50
    float lastLpfResonance = -1.0f, lastHpfResonance = -1.0f;
    int lastLpfScaleIndex = -1;
    juce::dsp::IIR::Filter<double> lowShelfFilters[2], highShelfFilters[2];                // 51
    float lastLowShelfGain = -999.0f, lastHighShelfGain = -999.0f;                         // 52

    // 53: level tools.
    juce::dsp::IIR::Filter<double> loudnessShelfIn[2], loudnessHighPassIn[2];
    juce::dsp::IIR::Filter<double> loudnessShelfOut[2], loudnessHighPassOut[2];
    std::atomic<int> loudnessMatchState { 0 };
    int loudnessSamplesLeft = 0;
    double loudnessInputEnergy = 0.0, loudnessOutputEnergy = 0.0;
    int loudnessSampleCount = 0;
    std::atomic<float> loudnessMatchResultDb { 0.0f };
    int compensateGainState = 0;
    int compensateSamplesLeft = 0;
    double compensateSum = 0.0;
    int compensateChunkCount = 0;

    HysteresisBloomUnit hysteresisBloomUnit;                                              // 54
    RandomDriftDelay randomDriftDelay;                                                    // 55
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> inputGainSmoother { 1.0 }; // 56
    juce::SmoothedValue<float> tubeMixSmoother, transformerMixSmoother, expansionSmoother, // 57
                               hysteresisSmoother, chainOutputGainSmoother;
    juce::SmoothedValue<double> clipPreGainSmoother, clipPositiveGainSmoother,            // 58
                                clipNegativeGainSmoother, clipNegativeCeilingSmoother,
                                clipPositiveKneeSmoother, clipNegativeKneeSmoother;
    juce::SmoothedValue<float> dryWetSmoother, outputGainSmoother;                        // 59

    // 60: raw parameter values for the audio thread, one atomic load each.
    std::atomic<float>* inputTrimParam = nullptr;
    std::atomic<float>* outputTrimParam = nullptr;
    std::atomic<float>* invertPolarityParam = nullptr;
    std::atomic<float>* tubeDriveParam = nullptr;
    std::atomic<float>* transToleranceParam = nullptr;
    std::atomic<float>* analogExpansionParam = nullptr;
    std::atomic<float>* hysteresisParam = nullptr;
    std::atomic<float>* hysteresisBloomParam = nullptr;
    std::atomic<float>* dryWetParam = nullptr;
    std::atomic<float>* deltaMonitorParam = nullptr;
    std::atomic<float>* unityModeParam = nullptr;
    std::atomic<float>* lpfBypassParam = nullptr;
    std::atomic<float>* hpfBypassParam = nullptr;
    std::atomic<float>* hpfTightParam = nullptr;
    std::atomic<float>* clipperPosParam = nullptr;
    std::atomic<float>* transPatternParam = nullptr;
    std::atomic<float>* loudnessMatchParam = nullptr;
    std::atomic<float>* compensateGainParam = nullptr;
    std::atomic<float>* analogClipCeilParam = nullptr;
    std::atomic<float>* analogClipCharParam = nullptr;
    std::atomic<float>* analogClipToneParam = nullptr;
    std::atomic<float>* clipSymmetryParam = nullptr;
    std::atomic<float>* clipPostOutputParam = nullptr;
    std::atomic<float>* oversampleParam = nullptr;
    std::atomic<float>* lpfScaleParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;
    std::atomic<float>* tubeBypassParam = nullptr;
    std::atomic<float>* transBypassParam = nullptr;
    std::atomic<float>* clipBypassParam = nullptr;
    std::atomic<float>* hysteresisBypassParam = nullptr;
    std::atomic<float>* lpfResonanceParam = nullptr;
    std::atomic<float>* hpfResonanceParam = nullptr;
    std::atomic<float>* amplitudeLfoParam = nullptr;
    std::atomic<float>* lowShelfGainParam = nullptr;
    std::atomic<float>* highShelfGainParam = nullptr;
    std::atomic<float>* lowShelfBypassParam = nullptr;
    std::atomic<float>* highShelfBypassParam = nullptr;
    std::atomic<float>* lowShelfPreTransParam = nullptr;
    std::atomic<float>* highShelfPreTransParam = nullptr;
    std::atomic<float>* analogExpansionMSParam = nullptr;
    std::atomic<float>* hystSubLPFParam = nullptr;
    std::atomic<float>* modelModeParam = nullptr;

    uint32_t deltaMask = 0xFFFFFFFFu;                                                     // 61
    float deltaFade = 1.0f;
    int transitionBlocks = 0;
    uint32_t configMask = 0xFFFFFFFFu;
    bool wasBypassed = true;
    juce::AudioBuffer<float> dryBuffer;                                                   // 62
    juce::AudioBuffer<double> dryBufferDouble;

    // The oversampler's own latency, published for getTailLengthSeconds, which hosts may call from
    // any thread while the audio thread replaces the oversampler.
    std::atomic<double> tailLatencySamples { 0.0 };

    // Every oversampling factor is built at preparation; a factor change on the audio thread only
    // swaps the prepared objects in (the slot of the factor in use is empty).
    std::unique_ptr<juce::dsp::Oversampling<float>> spareOversamplersFloat[3];
    std::unique_ptr<juce::dsp::Oversampling<double>> spareOversamplersDouble[3];
    CompensationDesign compensationDesigns[3];

    std::unique_ptr<WarmedLstmStates> warmedLstmStates;

    // The latency last asked of the host, and one waiting for the message thread (-1: none).
    int requestedLatencySamples = 0;
    std::atomic<int> pendingLatencySamples { -1 };

    bool isPreparedToPlay = false;
    bool tubeStageInMidSide = false;   // the tube stage's linear histories hold mid and side
    bool chainWasActive = false;
    bool needsStateRecovery = false;   // a non-finite value left a stage; clear the states

    // Rows of the link table whose bypass the link rules wrote since the last hand-off.
    std::atomic<uint32_t> linkedBypassesToResend { 0 };

    // Runs pollHandOffs on the message thread. Declared last, so it is the first member to go.
    struct HandOffTimer : public juce::Timer
    {
        explicit HandOffTimer (MeridaneProcessor& p) : owner (p) {}
        void timerCallback() override
        {
            owner.pollHandOffs();
            owner.resendLinkedBypasses();
        }
        MeridaneProcessor& owner;
    };
    HandOffTimer handOffTimer { *this };

private:
    static void addBypassAndLinkParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& list,
                                            const juce::String& id, const juce::String& name);

    void initModelBank();
    void destroyModelBank();
    void loadModelResources();
    void loadTubeLstm (const nlohmann::json& document, const nlohmann::json& fallback);
    void loadTransformerLstm (const nlohmann::json& documentA, const nlohmann::json& documentB,
                              const nlohmann::json& fallback);
    void loadFilterCoefficients (const nlohmann::json& document);
    bool usesModelBank() const noexcept;

    template <int C, int L>
    void loadTubeFiLM (FiLMVariantSet<C, L>& set, const nlohmann::json& document);

    template <int C, int L>
    void loadTransformerFiLM (FiLMVariantSet<C, L>& set, const nlohmann::json& documentA,
                              const nlohmann::json& documentB);
    void cacheRawParameterPointers();
    void setLinkedBypass (int linkTableRow, bool on);
    void startUpdateCheck();

    template <typename SampleType>
    void processBlockInChunks (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);

    template <typename SampleType>
    void changeOversamplingFactor (juce::AudioBuffer<SampleType>& buffer, int newIndex);

    void resetModelsForRestart();
    void applyCompensationDesign (int index) noexcept;
    void clearChainHistories();
    void restoreWarmedLstmStates();
    void captureWarmedLstmStates();

    JUCE_LEAK_DETECTOR (MeridaneProcessor)
};

// The "Professional Mode" warning has been shown: one flag for every instance in the process,
// saved with and restored from every instance's state.
extern std::atomic<bool> proWarningShown;
