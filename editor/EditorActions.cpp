#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"

// What the controls without an attachment do when clicked. A two-position switch's click, on
// either of its segments, means: change to the other state.

std::optional<float> MeridaneEditor::flipParameter (const char* parameterId)
{
    auto& tree = processorRef.getValueTreeState();
    auto* parameter = tree.getParameter (parameterId);
    auto* raw = tree.getRawParameterValue (parameterId);

    if (parameter == nullptr || raw == nullptr)
        return std::nullopt;

    const float before = raw->load();
    parameter->setValueNotifyingHost (before > 0.5f ? 0.0f : 1.0f);
    return before;
}

void MeridaneEditor::onClipPostOutputClick()
{
    // Runs on the user's click and, through the attachment, on every change from elsewhere, so
    // the text always names the order the chain runs in.
    clipPostOutputButton.setButtonText (clipPostOutputButton.getToggleState() ? "OUT > CLIP" : "CLIP > OUT");
}

void MeridaneEditor::onAnalogExpansionMsClick()  { flipParameter ("analogExpansionMS"); syncAnalogExpansionMsToggle(); }
void MeridaneEditor::onHpfTightClick()           { flipParameter ("hpfTight"); syncHpfTightToggle(); }
void MeridaneEditor::onClipperPosClick()         { flipParameter ("clipperPos"); syncClipperPosToggle(); }
void MeridaneEditor::onTransPatternClick()       { flipParameter ("transPattern"); syncTransPatternToggle(); }

void MeridaneEditor::flipShelfPosition (SlideToggle& toggle, const char* parameterId)
{
    if (const auto before = flipParameter (parameterId))
    {
        const int segment = juce::jmin (toggle.getNumSegments() - 1, *before > 0.5f ? 0 : 1);

        if (segment != toggle.getTargetSegment())
            toggle.setPosition (segment, true);
    }
}

void MeridaneEditor::onLowShelfPreTransClick()   { flipShelfPosition (lowShelfPreTransToggle, "lowShelfPreTrans"); }
void MeridaneEditor::onHighShelfPreTransClick()  { flipShelfPosition (highShelfPreTransToggle, "highShelfPreTrans"); }
