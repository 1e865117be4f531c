#pragma once

// Everything the stages of the signal chain read from the controls for one block: the parameters
// as the host left them (a bool parameter is on above 0.5, a choice is its rounded index) and the
// processor's options. The processor reads it once per block and hands it to every stage, so a
// block never mixes two values of one control and no stage reads a parameter or an atomic itself.
// The values after construction are the parameters' defaults.
struct ChainSettings
{
    // Input section.
    float inputTrim = 0.0f;                 // dB
    bool invertPolarity = false;

    // Tube stage and the analog expansion.
    bool tubeStageOn = false;               // not bypassed, and its smallest network loaded
    float tubeDrive = 50.0f;                // %
    float analogExpansion = 50.0f;          // %
    bool analogExpansionMS = true;
    bool muteExpansion = false;

    // Transformer stage.
    bool transformerStageOn = false;        // not bypassed, and its smallest networks loaded
    float transTolerance = 50.0f;           // %
    bool transPattern = false;              // pattern B

    // Model modes.
    int modelMode = 6;                      // the parameter's mode
    int bounceModel = 0;                    // the offline choice (option)
    bool offline = false;                   // the host renders offline
    bool useBank = false;                   // the neural model bank runs the recurrent networks
    float stageGain = 1.2589254f;           // reference level -18 dBFS (1.0 at -20 dBFS)

    // Hysteresis with bloom.
    float hysteresis = 2.5f;                // 0..10
    float hysteresisBloom = 0.0f;           // 0..10
    int hystSubLPF = 2;                     // Off, 2P, 4P
    bool hysteresisBypass = false;
    bool muteHyst = false, muteBloom = false;

    // Shelves.
    float lowShelfGain = 0.0f, highShelfGain = 0.0f;   // dB
    bool lowShelfBypass = true, highShelfBypass = true;
    bool lowShelfPreTrans = false, highShelfPreTrans = false;

    // Resonant filters.
    bool hpfBypass = false, lpfBypass = false, hpfTight = false;
    float hpfResonance = 50.0f, lpfResonance = 50.0f;  // %
    float lpfScale = 0.0f;                  // raw choice value

    // Clipper and output trim.
    bool clipBypass = false, clipperPos = false, clipPostOutput = false;
    float analogClipCeil = 100.0f, analogClipChar = 0.0f, clipSymmetry = 50.0f;
    float analogClipTone = 0.0f;            // "Clip Drive", dB
    bool muteClipCh = false, muteClipSym = false, clipBiasMode = false;
    float outputTrim = 0.0f;                // dB; with unityMode the paths also take out the input trim (TrimLink)
    bool unityMode = false;

    // Dry/wet, delta, drift.
    float dryWet = 100.0f;                  // %, the control as it stands
    bool dryWetDisabled = false;            // the editor switched the control off: fully wet
    bool deltaMonitor = false;
    float amplitudeLfo = 1.0f;
    bool muteLfo = false;
    bool tubeBypass = true;                 // the switch itself (the drift follows it)
    bool transBypass = false;

    // Level tools.
    bool loudnessMatch = false, compensateGain = false;
    int refLevel = 1;

    // Frame.
    bool bypass = false;
    float oversample = 1.0f;                // raw choice value
    bool bounceAutoOS = false;

    //==============================================================================================
    // Derived values the frame and several stages share.

    // The wet share of the mix: 1 when the editor switched the control off.
    float wetShare() const noexcept { return dryWetDisabled ? 1.0f : dryWet / 100.0f; }

    // The stages that run in the oversampled chain: without any of them only the output trim and
    // the host-rate filters act.
    bool chainActive() const noexcept
    {
        return tubeStageOn || transformerStageOn || ! clipBypass || ! lowShelfBypass || ! highShelfBypass;
    }
};
