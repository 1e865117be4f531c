#include "editor/MeridaneEditor.h"
#include "editor/PresetFailureMessages.h"
#include "plugin/MeridaneProcessor.h"
#include "update/LinkOpener.h"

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

//==================================================================================================
// The buttons, the preset box and the settings panel. Each handler holds the editor only; the
// destructor clears every one of them before a control goes.

void MeridaneEditor::installActions()
{
    abToggle.onClick = [this] { onAbSlotClick(); };
    saveButton.onClick = [this] { onPresetSaveClick(); };
    loadButton.onClick = [this] { onPresetLoadClick(); };
    modelSelector.onSegmentClickWithModifier = [this] (int segment, bool modifier) { onModelSegmentClick (segment, modifier); };
    homeButton.onClick = [this] { onHomeClick(); };
    settingsButton.onClick = [this] { toggleOptionsMenu(); };
    settingsPanel.setOnDismiss ([this] { onOptionsMenuDismissed(); });
    undoButton.onClick = [this] { onUndoClick(); };
    redoButton.onClick = [this] { onRedoClick(); };
    abCopyButton.onClick = [this] { onAbCopyClick(); };
    helpButton.onClick = [this] { onHelpToggleClick(); };
    presetBox.onChange = [this] { onPresetBoxChange(); };
    rowToggleButton.onClick = [this] { onSecondRowToggleClick(); };

    // The oversampling button steps on a press, either button (EditorMouse.cpp).
    oversampleButton.addMouseListener (this, false);
}

void MeridaneEditor::onAbSlotClick()
{
    processorRef.selectABSlot (! processorRef.abUsesB.load());
    updateAbButtons();
}

// One dialog at a time: a new one closes the one before.
void MeridaneEditor::onPresetSaveClick()
{
    presetDialog.reset();

    // (The dialog never answers once this editor has let go of it.)
    juce::Component::SafePointer<MeridaneEditor> editor (this);
    presetDialog = processorRef.savePresetWithDialog ([editor] (const OutsideFiles::WriteResult& result, const juce::File& file)
    {
        if (editor != nullptr)
            editor->showPresetFailure ("Save Preset", saveFailureMessage (result, file));
    });
}

void MeridaneEditor::onPresetLoadClick()
{
    presetDialog.reset();

    juce::Component::SafePointer<MeridaneEditor> editor (this);
    presetDialog = processorRef.loadPresetWithDialog ([editor] (const OutsideFiles::ReadResult& result, const juce::File& file)
    {
        if (editor != nullptr)
            editor->showPresetFailure ("Load Preset", loadFailureMessage (result, file));
    });
}

void MeridaneEditor::showPresetFailure (const juce::String& title, const juce::String& message)
{
    if (message.isNotEmpty())
        rememberAlert (showEditorAlert (*this, lookAndFeel, title, message, { { "OK", 0, juce::KeyPress (juce::KeyPress::returnKey) } }));
}

void MeridaneEditor::onHomeClick()        { LinkOpener::open (LinkOpener::productPageUrl()); }

void MeridaneEditor::toggleOptionsMenu()
{
    // The press that led here has already closed the open panel (mouseDown).
    if (settingsClosedByClick)
    {
        settingsClosedByClick = false;
        return;
    }

    if (settingsPanel.isVisible())
    {
        settingsPanel.dismiss();
        settingsOpen = false;
        repaint();
        return;
    }

    presetPanel.dismiss();
    buildOptionsMenu();
    settingsPanel.scale = (float) getWidth() * 0.0009276438f;
    settingsOpen = true;
    repaint();
    settingsPanel.showAt (settingsButton.getRight(), settingsButton.getBottom() + juce::roundToInt (4.0f * settingsPanel.scale),
                          getHeight());
}

void MeridaneEditor::onOptionsMenuDismissed()
{
    settingsOpen = false;
    repaint();
}

void MeridaneEditor::onUndoClick()
{
    processorRef.undo();
    undoFlash = 10;
}

void MeridaneEditor::onRedoClick()
{
    processorRef.redo();
    redoFlash = 10;
}

void MeridaneEditor::onAbCopyClick()
{
    // The active slot is always the source.
    if (processorRef.abUsesB.load())
        processorRef.copyBToA();
    else
        processorRef.copyAToB();

    abCopyFlash = 10;
    updateAbButtons();
}

void MeridaneEditor::onHelpToggleClick()
{
    helpModeOn = helpButton.getToggleState();
    processorRef.helpMode.exchange (helpModeOn);

    if (! helpModeOn)
    {
        helpBubbleAlpha = 0.0f;
        helpHoverTicks = 0;
        helpBubbleLabel.setVisible (false);
    }
}

void MeridaneEditor::onPresetBoxChange()        { applyPresetBoxSelection(); }
void MeridaneEditor::onSecondRowToggleClick()   { setSecondRowExpanded (! secondRowExpanded); }
