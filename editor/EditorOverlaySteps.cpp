#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"

// The timer's feed of the two analysis panels of the third row. Each panel keeps the values it
// last drew and repaints only when they move by more than it can show, so an idle editor pays a
// handful of comparisons here per tick.

float MeridaneEditor::clipReductionDb (float reduction)
{
    return reduction > 1.0e-6f ? -20.0f * std::log10 (juce::jmax (1.0f - reduction, 0.001f)) : 0.0f;
}

void MeridaneEditor::updateClipOverlay()
{
    if (! clipCharOverlay.isVisible())
        return;

    clipCharOverlay.update ((float) analogClipCharKnob.getValue(), (float) analogClipToneKnob.getValue(),
                            treeValue ("analogClipCeil"), (float) clipSymmetryKnob.getValue(), clipReductionDb (clipReduction));
}

void MeridaneEditor::updateEqOverlay()
{
    if (! eqResponseOverlay.isVisible())
        return;

    constexpr auto relaxed = std::memory_order_relaxed;
    const double hostRate = processorRef.hostSampleRate.load (relaxed);
    const auto highPass = processorRef.hpfSettings.inUse();

    // The low-pass runs at the host rate whatever the oversampling, so its corner is the one for
    // that rate; the shelves and the high-pass are drawn at the oversampled rate they run at.
    eqResponseOverlay.setParameters ((float) lowShelfGainKnob.getValue(), (float) highShelfGainKnob.getValue(),
                                     lowShelfBypassButton.getToggleState(), highShelfBypassButton.getToggleState(),
                                     rawValue (rawLpfBypass) < 0.5f, (float) processorRef.getLpfCutoffHz (hostRate),
                                     processorRef.lpfQ.load (relaxed), rawValue (rawHpfBypass) < 0.5f, highPass.fc, highPass.q,
                                     (float) lpfResonanceKnob.getValue(), (float) hpfResonanceKnob.getValue(),
                                     (float) processorRef.oversampledRate.load (relaxed), (float) hostRate);
}
