/*
 * Turns clicks on the three-segment model selector into writes of the "modelMode" parameter.
 * onModelSegmentClick reads the current mode and maps it to a segment with segmentOf. A click on
 * another segment goes through selectModelSegment, which prefers the sub-mode remembered for that
 * family while its models are loaded; a click on the current segment steps within it through
 * nextModelModeInFamily. modelModeAvailable decides whether a mode is available from which models
 * the processor has loaded. On the first click on Professional, openProfessionalWarning opens a
 * dialog, and only an OK handled by onProfessionalWarningResult selects a Professional mode.
 */
#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"

// The model selector: three families ("Standard", "Hybrid", "Professional") over the seven model
// modes. Another family's segment restores the sub-mode last used there; the current family's
// segment steps through its sub-modes. The first switch to "Professional" in a process waits for
// a warning about the neural models' CPU cost.

namespace
{
    // Modes 5 and 6 join Hybrid's segment 1, and every other value is clamped to 0–2, so 3 and 4
    // land on Professional's 2, as would an out-of-range 7.
    int segmentOf (int mode)
    {
        return (mode == 5 || mode == 6) ? 1 : juce::jlimit (0, 2, mode);
    }

    // Body of the Professional warning dialog; its bytes are UTF-8 and are turned into a String
    // with fromUTF8 where the dialog is opened.
    const char* const warningText =
        "Dynamic real-time processing performs inference that differs from conventional DSP processing. "
        "Depending on your computer's CPU performance, you may not be able to run multiple instances within the same session."
        "\n\n"
        "\xe3\x83\xaa\xe3\x82\xa2\xe3\x83\xab\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\xa0\xe3\x81\xae\xe5\x8b\x95\xe7\x9a\x84"
        "\xe5\x87\xa6\xe7\x90\x86\xe3\x81\xaf\xe9\x80\x9a\xe5\xb8\xb8\xe3\x81\xae DSP \xe5\x87\xa6\xe7\x90\x86"
        "\xe3\x81\xa8\xe3\x81\xaf\xe7\x95\xb0\xe3\x81\xaa\xe3\x82\x8b\xe6\x8e\xa8\xe8\xab\x96\xe3\x82\x92\xe8\xa1\x8c"
        "\xe3\x81\x86\xe3\x81\x9f\xe3\x82\x81\xe3\x80\x81\xe3\x81\x8a\xe4\xbd\xbf\xe3\x81\x84\xe3\x81\xae\xe3\x82\xb3"
        "\xe3\x83\xb3\xe3\x83\x94\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\xbf\xe3\x81\xae CPU \xe6\x80\xa7\xe8\x83\xbd"
        "\xe3\x81\xab\xe3\x82\x88\xe3\x81\xa3\xe3\x81\xa6\xe3\x81\xaf\xe5\x90\x8c\xe4\xb8\x80\xe3\x82\xbb\xe3\x83\x83"
        "\xe3\x82\xb7\xe3\x83\xa7\xe3\x83\xb3\xe4\xb8\x8a\xe3\x81\xa7\xe8\xa4\x87\xe6\x95\xb0\xe3\x81\xae\xe3\x82\xa4"
        "\xe3\x83\xb3\xe3\x82\xb9\xe3\x82\xbf\xe3\x83\xb3\xe3\x82\xb9\xe3\x82\x92\xe7\xab\x8b\xe3\x81\xa1\xe4\xb8\x8a"
        "\xe3\x81\x92\xe3\x82\x89\xe3\x82\x8c\xe3\x81\xaa\xe3\x81\x84\xe5\x8f\xaf\xe8\x83\xbd\xe6\x80\xa7\xe3\x81\x8c"
        "\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82";
}

int MeridaneEditor::nextModelModeInFamily (int m, bool backward, bool secretMode, const std::function<bool (int)>& available)
{
    // Mode 5 joins the Hybrid cycle only in Secret Mode and only with its models loaded; otherwise
    // the cycle holds 6 and 1 alone.
    const bool hybridPlus = secretMode && available (5);

    switch (m)
    {
        // Hybrid: "Hybrid-", "Hybrid", "Hybrid+" and round; "Hybrid-" is the fallback unchecked.
        case 6:  return backward ? (hybridPlus ? 5 : available (1) ? 1 : 6) : (available (1) ? 1 : 6);
        case 1:  return backward ? 6 : (hybridPlus ? 5 : 6);
        case 5:  return backward ? (available (1) ? 1 : 6) : 6;

        // Professional, only in Secret Mode: "Professional", "Professional+", "Extreme" and round.
        case 2:  return ! secretMode ? 2 : backward ? (available (4) ? 4 : 2) : (available (3) ? 3 : 2);
        case 3:  return ! secretMode ? 3 : backward ? 2 : (available (4) ? 4 : 2);
        case 4:  return ! secretMode ? 4 : backward ? (available (3) ? 3 : 2) : 2;

        // Standard (0) and any unknown mode have nothing to step to.
        default: return m;
    }
}

int MeridaneEditor::currentModelMode() const
{
    // The parameter is held as a float; adding 0.5 before truncation rounds to the nearest mode,
    // so 4.9998 reads as 5 rather than 4.
    return (int) (treeValue ("modelMode") + 0.5f);
}

bool MeridaneEditor::modelModeAvailable (int mode) const
{
    const auto& m = processorRef.models;

    // A model mode counts as available when either its tube or its transformer model is loaded; 0
    // and 2 always count, and any other value never does.
    switch (mode)
    {
        case 1:  return m.filmSet16x10.tubeLoaded || m.filmSet16x10.transformerLoaded;
        case 5:  return m.filmSet24x20.tubeLoaded || m.filmSet24x20.transformerLoaded;
        case 6:  return m.filmSet8x10.tubeLoaded || m.filmSet8x10.transformerLoaded;
        case 3:  return m.tubeLstm64Info.loaded || m.transformerLstm64Info.loaded;
        case 4:  return m.tubeLstm96Info.loaded || m.transformerLstm96Info.loaded;
        default: return mode == 0 || mode == 2;
    }
}

void MeridaneEditor::setModelMode (int mode)
{
    auto* parameter = processorRef.getValueTreeState().getParameter ("modelMode");
    if (parameter == nullptr)
        return;

    // setValueNotifyingHost takes a 0–1 value, so the mode is first snapped into the parameter's
    // legal range and then normalised; a mode outside the range becomes its nearest end.
    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) mode)));
}

void MeridaneEditor::onModelSegmentClick (int segment, bool modifier)
{
    const int m = currentModelMode();
    const int current = segmentOf (m);

    if (segment != current)
    {
        // The flag is set before the dialog opens, so a Cancel does not bring the dialog back on
        // the next click. The selector may already be animating towards Professional, so it is
        // sent back to the current segment, because the mode has not changed yet.
        if (segment == 2 && ! proWarningShown.load())
        {
            proWarningShown.store (true);
            if (modelSelector.getTargetSegment() != current)
                modelSelector.setPosition (current, true);
            openProfessionalWarning();
        }
        else
        {
            selectModelSegment (segment);
        }
        return;
    }

    // Standard has a single mode, so a click on it while it is current does nothing.
    if (segment == 0)
        return;

    // The modifier steps backwards; the Professional cycle moves only while the processor's
    // proPlusEnabled flag is set.
    const int n = nextModelModeInFamily (m, modifier, processorRef.proPlusEnabled.load(),
                                         [this] (int mode) { return modelModeAvailable (mode); });
    // An unchanged mode means no other sub-mode is available; returning here skips a host
    // notification and leaves the remembered mode as it was.
    if (n == m)
        return;

    // Remembered per family, so that coming back from another family restores this sub-mode
    // through selectModelSegment.
    if (segment == 1)
        rememberedHybridMode = n;
    else
        rememberedProMode = n;

    setModelMode (n);
}

void MeridaneEditor::selectModelSegment (int segment)
{
    int n = segment;

    // A remembered sub-mode is used only while its models are still loaded; otherwise the family's
    // base mode, 1 or 2, is chosen. Segment 0 keeps n at 0.
    if (segment == 1)
        n = (rememberedHybridMode == 5 && modelModeAvailable (5)) ? 5
          : (rememberedHybridMode == 6 && modelModeAvailable (6)) ? 6 : 1;
    else if (segment == 2)
        n = (rememberedProMode == 3 && modelModeAvailable (3)) ? 3
          : (rememberedProMode == 4 && modelModeAvailable (4)) ? 4 : 2;

    setModelMode (n);

    // The target is clamped to the selector's segment count. The animation is started only when
    // the selector is not already heading there, so a move the selector made itself is not
    // restarted.
    const int target = juce::jlimit (0, modelSelector.getNumSegments() - 1, segment);
    if (modelSelector.getTargetSegment() != target)
        modelSelector.setPosition (target, true);
}

void MeridaneEditor::openProfessionalWarning()
{
    // If the editor is deleted before the dialog closes, the SafePointer becomes null and the
    // callback does nothing.
    juce::Component::SafePointer<MeridaneEditor> editor (this);

    // OK returns 1 and is bound to Return; Cancel returns 0 and is bound to Escape.
    rememberAlert (showEditorAlert (*this, lookAndFeel, "Professional Mode", juce::String::fromUTF8 (warningText),
                                    { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                      { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                    [editor] (int result)
                                    {
                                        if (editor != nullptr)
                                            editor->onProfessionalWarningResult (result);
                                    }));
}

void MeridaneEditor::onProfessionalWarningResult (int result)
{
    // Cancel, Escape or any other result leaves the mode and the selector on the family that was
    // current.
    if (result != 1)
        return;

    proWarningShown.store (true);
    // Makes the same choice as selectModelSegment does for segment 2: a remembered mode 3 or 4
    // while its models are loaded, else mode 2.
    setModelMode ((rememberedProMode == 4 && modelModeAvailable (4)) ? 4
                  : (rememberedProMode == 3 && modelModeAvailable (3)) ? 3 : 2);

    // The selector was sent back when the dialog opened, so it is moved to Professional now; jmin
    // keeps the index inside a selector with fewer segments.
    const int target = juce::jmin (2, modelSelector.getNumSegments() - 1);
    if (modelSelector.getTargetSegment() != target)
        modelSelector.setPosition (target, true);
}
