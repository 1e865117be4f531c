#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <memory>

// The editor's modal message window: a framework alert window that stays where the editor puts
// it (a press or drag on its body does nothing). Its message is laid out by the editor's own
// text layout, so Japanese wraps and shows in the embedded face; the title and buttons are the
// framework's.
class FixedAlertWindow : public juce::AlertWindow
{
public:
    FixedAlertWindow (const juce::String& title, const juce::String& message,
                      juce::MessageBoxIconType iconType, juce::Component* associatedComponent = nullptr);
    ~FixedAlertWindow() override;

    // The message as given.
    const juce::String& getMessageText() const;
    // The message's lines as laid out at the window's current look and scale.
    juce::StringArray getMessageLines() const;
    // The component drawing the message.
    juce::Component& getMessageComponent();

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void lookAndFeelChanged() override;
    void childBoundsChanged (juce::Component* child) override;

private:
    class MessageView;
    std::unique_ptr<MessageView> messageView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedAlertWindow)
};

// One button of an editor message window.
struct AlertButton
{
    juce::String text;
    int result;
    juce::KeyPress key;
};

// Builds and shows one of the editor's message windows: in the editor's look, with its colours
// and buttons, centred on the editor, modal and taking the keyboard focus. When it is dismissed
// the window's look is removed, onResult (if any) runs with the result, and the window is
// deleted; it never holds the editor, so closing it after the editor has gone is safe. The
// returned pointer lets the editor keep its own windows centred on it.
juce::Component::SafePointer<FixedAlertWindow> showEditorAlert (juce::Component& editor, juce::LookAndFeel& look,
                                                                const juce::String& title, const juce::String& message,
                                                                std::initializer_list<AlertButton> buttons,
                                                                std::function<void (int)> onResult = {});
