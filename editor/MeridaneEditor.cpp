#include "editor/MeridaneEditor.h"

#include "plugin/MeridaneProcessor.h"

MeridaneEditor::MeridaneEditor (MeridaneProcessor& owner)
    : AudioProcessorEditor (owner),
      processorRef (owner),
      parameterView (owner)
{
    addAndMakeVisible (parameterView);
    setResizable (true, true);
    setSize (1078, 720);
}

MeridaneEditor::~MeridaneEditor() = default;

void MeridaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MeridaneEditor::resized()
{
    parameterView.setBounds (getLocalBounds());
}
