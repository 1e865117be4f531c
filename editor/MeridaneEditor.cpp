#include "editor/MeridaneEditor.h"

#include "editor/EditorLayout.h"
#include "editor/OpenGLAvailability.h"
#include "plugin/MeridaneProcessor.h"

//==================================================================================================
// The steps run in this order on purpose: an attachment clicks its control once as it is made (and
// some controls' texts follow their state from that click on), children stack in the order they
// are added, and a component keeps its first mouse-listener registration.
MeridaneEditor::MeridaneEditor (MeridaneProcessor& owner)
    : AudioProcessorEditor (owner),
      processorRef (owner)
{
    // The background covers every pixel.
    setOpaque (true);

    // 2. The look of the editor and every child; menus open inside the editor.
    setLookAndFeel (&lookAndFeel);
    lookAndFeel.setMenuParentComponent (this);

    // 3. Rendering through OpenGL when the option is on and the display can do it; menus then
    // open as their own windows, which the GL surface cannot cover.
    if (processorRef.useOpenGL.load() && OpenGLAvailability::isAvailable())
    {
        lookAndFeel.setDesktopMenus (true);
        openGLContext.attachTo (*this);
    }

    buildFirstAndStageRows();          // 4 to 8
    attachStageBypasses();             // 9
    buildSwitchesHeaderAndFooter();    // 10 to 18
    attachControls();                  // 19
    showInitialState();                // 20 and 21
    buildReadoutsAndThirdRow();        // 22 to 26
    trackHoverAndKnobChanges();        // 27 and 28

    // 29. The drop-down panels, hidden until opened.
    addChildComponent (settingsPanel);
    presetPanel.setTextFaces (lookAndFeel.getTextFaces());
    addChildComponent (presetPanel);

    // The actions of the controls without an attachment.
    installActions();

    // 30.
    startTimer (33);

    // 31. Sizes from 75 % to 150 % of the base size at the base aspect ratio of the row state.
    const int baseHeight = secondRowExpanded ? editorBaseHeightExpanded : editorBaseHeightCollapsed;
    constrainer.setSizeLimits (juce::roundToInt (0.75f * (float) editorBaseWidth), juce::roundToInt (0.75f * (float) baseHeight),
                               juce::roundToInt (1.5f * (float) editorBaseWidth), juce::roundToInt (1.5f * (float) baseHeight));
    constrainer.setFixedAspectRatio ((double) editorBaseWidth / (double) baseHeight);
    setConstrainer (&constrainer);
    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizeCorner);
    setResizable (true, false);

    // 32. The size the processor last had (stored scales are already limited to 75..150 %).
    const float s = (float) juce::jlimit (75, 150, processorRef.editorScale.load()) * 0.01f;
    setSize (juce::roundToInt (s * (float) editorBaseWidth), juce::roundToInt (s * (float) baseHeight));
}

MeridaneEditor::~MeridaneEditor()
{
    openGLContext.detach();
    setVisible (false);
    stopTimer();

    // An open file dialog closes unanswered: its answer could no longer reach anything.
    presetDialog.reset();

    // A typed entry in progress is dropped with the editor; message windows it opened live on
    // until answered, with the framework's look, since this editor's goes now.
    if (auto* box = typedEntryBox.getComponent())
    {
        box->setLookAndFeel (nullptr);
        box->exitModalState (0);
    }
    for (auto& window : ownAlerts)
        if (window != nullptr)
            window->setLookAndFeel (nullptr);

    settingsPanel.dismiss();
    settingsPanel.setOnDismiss (nullptr);
    presetPanel.dismiss();
    presetPanel.setOnDismiss (nullptr);
    lpfScalePanel.dismiss();

    // No handler may run once controls start to go.
    for (auto* child : getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            button->onClick = nullptr;
        }
        else if (auto* toggle = dynamic_cast<SlideToggle*> (child))
        {
            toggle->onClick = nullptr;
            toggle->onSegmentClick = nullptr;
            toggle->onSegmentClickWithModifier = nullptr;
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (child))
        {
            box->onChange = nullptr;
        }
        else if (auto* knob = dynamic_cast<juce::Slider*> (child))
        {
            knob->onValueChange = nullptr;
        }
    }

    sliderAttachments.clear();
    buttonAttachments.clear();
    lpfScaleAttachment.reset();
    amplitudeLfoAttachment.reset();
    lowShelfGainAttachment.reset();
    highShelfGainAttachment.reset();

    lookAndFeel.setMenuParentComponent (nullptr);
    for (int i = getNumChildComponents(); --i >= 0;)
        getChildComponent (i)->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}
