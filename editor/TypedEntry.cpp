#include "editor/MeridaneEditor.h"
#include "plugin/MeridaneProcessor.h"
#include "widgets/Palette.h"

// Typed values: a double-click on a value bar (with "Value Edit" on) or on the value read-out of an
// enabled knob opens a small text field in a call-out box. Return applies the number, read in the
// unit the control shows; Escape or a click elsewhere leaves the value alone.

namespace
{
    // The Ceiling bar shows dB (-24..0) while its parameter runs 0..100.
    constexpr float ceilingDbPerStep = 0.24f;
    constexpr float ceilingFloorDb = -24.0f;

    bool isCeiling (const char* parameterId)
    {
        return juce::String (parameterId) == "analogClipCeil";
    }
}

double MeridaneEditor::typedNumber (const juce::String& text)
{
    // As much of a decimal number as the text begins with; a text that means no finite value
    // counts as one that holds no number.
    const double value = text.getDoubleValue();
    return std::isfinite (value) ? value : 0.0;
}

void MeridaneEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const bool valueEdit = processorRef.showValues.load();

    if (ceilingBarBounds.contains (p) && ceilingBarEnabled)
    {
        if (valueEdit)
            openTypedEntryForBar ("analogClipCeil", ceilingBarBounds);
        return;
    }

    if (dryWetBarBounds.contains (p) && dryWetBarEnabled)
    {
        if (valueEdit)
            openTypedEntryForBar ("dryWet", dryWetBarBounds);
        return;
    }

    if (e.eventComponent == &valueReadoutLabel && hoveredKnob != nullptr && hoveredKnob->isEnabled())
        openTypedEntryForKnob (*hoveredKnob);
}

void MeridaneEditor::openTypedEntryForBar (const char* parameterId, juce::Rectangle<int> area)
{
    auto* parameter = processorRef.getValueTreeState().getParameter (parameterId);
    if (parameter == nullptr)
        return;

    float shown = parameter->convertFrom0to1 (parameter->getValue());
    if (isCeiling (parameterId))
        shown = ceilingDbPerStep * shown + ceilingFloorDb;

    const juce::String id (parameterId);
    launchTypedEntry (juce::String (shown, 1), area, [this, id] (double typed) { applyTypedBarValue (id.toRawUTF8(), typed); });
}

void MeridaneEditor::applyTypedBarValue (const char* parameterId, double typed)
{
    auto* parameter = processorRef.getValueTreeState().getParameter (parameterId);
    if (parameter == nullptr)
        return;

    auto value = (float) typed;

    // The ceiling is typed in the dB its bar shows.
    if (isCeiling (parameterId))
        value = (juce::jlimit (ceilingFloorDb, 0.0f, value) - ceilingFloorDb) / ceilingDbPerStep;

    const auto& range = parameter->getNormalisableRange();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    parameter->endChangeGesture();
}

void MeridaneEditor::openTypedEntryForKnob (juce::Slider& knob)
{
    juce::Component::SafePointer<juce::Slider> target (&knob);

    launchTypedEntry (knob.getTextFromValue (knob.getValue()), boundsInEditor (knob), [target] (double typed)
    {
        if (target != nullptr)
            target->setValue (juce::jlimit (target->getMinimum(), target->getMaximum(), typed), juce::sendNotificationSync);
    });
}

void MeridaneEditor::launchTypedEntry (const juce::String& initialText, juce::Rectangle<int> area, std::function<void (double)> apply)
{
    if (typedEntryBox != nullptr)
        typedEntryBox->dismiss();

    const float s = (float) getWidth() * 0.0009276438f;
    const auto accent = Palette::accent;

    auto field = std::make_unique<juce::TextEditor>();
    field->setSize (juce::roundToInt (80.0f * s), juce::roundToInt (24.0f * s));
    field->setFont (valueReadoutFont);
    field->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff12122a));
    field->setColour (juce::TextEditor::textColourId, accent);
    field->setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 76));
    field->setColour (juce::TextEditor::outlineColourId, accent.withAlpha ((juce::uint8) 128));
    field->setColour (juce::TextEditor::focusedOutlineColourId, accent);
    field->setColour (juce::CaretComponent::caretColourId, accent);
    field->setJustification (juce::Justification::centred);
    field->setInputRestrictions (12, "0123456789.-+");
    field->setText (initialText, false);
    field->selectAll();

    juce::Component::SafePointer<juce::TextEditor> safeField (field.get());
    auto closeBox = [safeField]
    {
        if (safeField != nullptr)
            if (auto* box = safeField->findParentComponentOfClass<juce::CallOutBox>())
                box->dismiss();
    };

    field->onReturnKey = [safeField, apply = std::move (apply), closeBox]
    {
        if (safeField == nullptr)
            return;

        apply (typedNumber (safeField->getText()));
        closeBox();
    };
    field->onEscapeKey = closeBox;

    auto* fieldPointer = field.get();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (field), area, this);
    box.setLookAndFeel (&lookAndFeel);
    typedEntryBox = &box;
    fieldPointer->grabKeyboardFocus();
}
