#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"
#include "widgets/LevelColours.h"
#include "widgets/Palette.h"

namespace
{
    float levelDb (float gain, float floorDb)
    {
        return gain > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (gain)) : floorDb;
    }
}

juce::String MeridaneEditor::formatGainAsDecibels (float gain)
{
    if (gain > 0.0f)
    {
        const float db = juce::jmax (-100.0f, 20.0f * std::log10 (gain));
        if (db > -99.0f)
            return juce::String (db, 1) + " dB";
    }

    return "-inf dB";
}

void MeridaneEditor::timerCallback()
{
    // A choice from the preset box's own list reopens the list; that tick does nothing else.
    if (openPendingPresetPopup())
        return;

    updateCpuReadout();
    updateHeaderOutlines();

    const bool masterOn = rawValue (rawBypass) < 0.5f;
    updateCeilingBar (masterOn);
    updateDryWetBar (masterOn);
    stepRowAnimation();
    centreOwnAlerts();
    takePresetListChange();
    updateSectionStates();
    updateFilterBypassColours();
    updateStageBypassColours();
    updateSubLpfButton();
    updateModelSelector();
    updateOversampleText();
    updateMeters();
    updatePeaks();
    updateFlashes();
    updateSwitchPositions();
    updateAutoLevelText();
    updateClipDriveColour();
    updateClipOverlay();
    updateEqOverlay();
    updateValueReadoutFade();
    updateHelpBubble();
    updateKnobEnablement();
    updateTrimColours();
    repaintChangedDisplays();
}

void MeridaneEditor::updateOversampleText()
{
    static const char* const texts[] = { "1x", "2x", "4x" };
    static const juce::Colour bodies[] = { juce::Colour (0xff2a2a4a), juce::Colour (0xffffd740), juce::Colour (0xffe53935) };

    const int o = juce::jlimit (0, 2, (int) (rawValue (rawOversample) + 0.5f));

    if (oversampleButton.getButtonText() != texts[o])
    {
        oversampleButton.setButtonText (texts[o]);
        oversampleButton.setColour (juce::TextButton::buttonColourId, bodies[o]);
        oversampleButton.setColour (juce::TextButton::textColourOffId, o == 0 ? Palette::text : Palette::white);
    }
}

void MeridaneEditor::updateMeters()
{
    const float levels[] = { processorRef.inputRms[0].load (std::memory_order_relaxed),
                             processorRef.inputRms[1].load (std::memory_order_relaxed),
                             processorRef.outputRms[0].load (std::memory_order_relaxed),
                             processorRef.outputRms[1].load (std::memory_order_relaxed) };

    rmsMeter.setLevels (levels[0], levels[1], levels[2], levels[3]);

    // The needles move while what they show changes and for the two paints they take to arrive; a
    // meter at rest is not painted again, nor one whose levels only decay below its scale.
    bool moved = false;
    for (size_t i = 0; i < meterLevelsShown.size(); ++i)
    {
        const float shown = RmsMeter::shownNeedleDb (levels[i]);
        if (std::abs (shown - meterLevelsShown[i]) > 0.01f)
        {
            meterLevelsShown[i] = shown;
            moved = true;
        }
    }

    if (moved)
        meterSettleTicks = 3;

    ++tickCount;

    // The numbers change about three times a second, slow enough to read.
    if (tickCount % 10 == 0)
    {
        for (size_t i = 0; i < levelReadoutLabels.size(); ++i)
        {
            levelReadoutLabels[i].setText (formatGainAsDecibels (levels[i]), juce::dontSendNotification);
            levelReadoutLabels[i].setColour (juce::Label::textColourId, levelToColour (levelDb (levels[i], -100.0f)));
        }
    }
}

void MeridaneEditor::updatePeaks()
{
    // Each peak covers the time since the last tick: taken and cleared in one step, so nothing
    // the audio thread raises in between is lost.
    const float peaks[] = { processorRef.inputPeak[0].exchange (0.0f), processorRef.inputPeak[1].exchange (0.0f),
                            processorRef.outputPeak[0].exchange (0.0f), processorRef.outputPeak[1].exchange (0.0f) };

    for (size_t i = 0; i < peakHold.size(); ++i)
        peakHold[i] = peaks[i] >= peakHold[i] ? peaks[i] : juce::jmax (0.0f, peakHold[i] - 0.015f);

    if (tickCount % 10 == 0)
    {
        const float shown[] = { juce::jmax (peaks[0], peaks[1]), juce::jmax (peaks[2], peaks[3]) };

        for (size_t i = 0; i < peakLabels.size(); ++i)
        {
            peakLabels[i].setText (formatGainAsDecibels (shown[i]), juce::dontSendNotification);
            peakLabels[i].setColour (juce::Label::textColourId, levelToColour (levelDb (shown[i], -100.0f)));
        }
    }
}

void MeridaneEditor::updateTrimColours()
{
    auto follow = [this] (juce::Slider& knob, float left, float right, float& lastDb)
    {
        const float db = levelDb (juce::jmax (left, right), -60.0f);

        if (std::abs (db - lastDb) > 0.1f)
        {
            lastDb = db;
            knob.getProperties().set ("levelColour", (juce::int64) levelToColour (db).getARGB());
            // Only the knob and its ring change colour; with audio playing this happens on almost
            // every tick, far too often to repaint the whole window.
            repaint (knob.getBounds().expanded (decorationMargin));
        }
    };

    follow (inputTrimKnob, processorRef.inputRms[0].load (std::memory_order_relaxed),
            processorRef.inputRms[1].load (std::memory_order_relaxed), lastInputLevelDb);
    follow (outputTrimKnob, processorRef.outputRms[0].load (std::memory_order_relaxed),
            processorRef.outputRms[1].load (std::memory_order_relaxed), lastOutputLevelDb);
}

void MeridaneEditor::repaintChangedDisplays()
{
    if (meterSettleTicks > 0)
    {
        --meterSettleTicks;
        rmsMeter.repaint();
    }

    if (! meterArea.isEmpty())
    {
        bool changed = false;
        for (size_t i = 0; i < peakHold.size(); ++i)
            changed = changed || std::abs (peakHold[i] - paintedPeakHold[i]) > 0.01f;

        if (changed)
        {
            paintedPeakHold = peakHold;
            repaint (meterArea);
        }
    }

    // The bubble is painted over the controls: again while it fades, or moves or changes its text;
    // a bubble shown in full stays as painted.
    const auto bubbleBounds = helpBubbleAlpha > 0.001f ? helpBubbleLabel.getBounds() : juce::Rectangle<int>();
    if (helpBubbleAlpha != paintedHelpBubble.alpha || bubbleBounds != paintedHelpBubble.bounds
        || (bubbleBounds.isEmpty() ? juce::String() : helpBubbleLabel.getText()) != paintedHelpBubble.text)
    {
        repaint (bubbleBounds.getUnion (paintedHelpBubble.bounds));
        paintedHelpBubble = { helpBubbleAlpha, bubbleBounds, bubbleBounds.isEmpty() ? juce::String() : helpBubbleLabel.getText() };
    }

    if (knobValueChanged)
    {
        knobValueChanged = false;
        repaint();
    }
}
