#include "editor/FixedAlertWindow.h"

#include "widgets/CustomLookAndFeel.h"
#include "widgets/Palette.h"
#include "widgets/TextFlow.h"

// Draws the message with the editor's text layout: the framework's alert layout sets a message
// in one font and breaks only at spaces, which leaves Japanese as one long line of missing-glyph
// boxes.
class FixedAlertWindow::MessageView : public juce::Component
{
public:
    explicit MessageView (const juce::String& messageText) : message (messageText)
    {
        setInterceptsMouseClicks (false, false);
        setDescription (message);
    }

    const juce::String& getMessage() const { return message; }

    juce::StringArray getLines() const
    {
        juce::StringArray lines;
        for (int i = 0; i < flow.getNumLines(); ++i)
            lines.add (flow.getLineText (i));
        return lines;
    }

    // Lays the message out for the window's look: the alert message height of that look (Play,
    // or the Japanese face for lines Play cannot draw) at 360 base units wide, narrower only when
    // the screen could not hold the window.
    void layOut (juce::LookAndFeel& look)
    {
        auto* custom = dynamic_cast<CustomLookAndFeel*> (&look);
        const float scale = custom != nullptr ? custom->getScale() : 1.0f;
        const float fontHeight = look.getAlertWindowMessageFont().getHeight();

        flow.clear();

        if (custom != nullptr)
            flow.add (message, custom->getTextFaces(), fontHeight);
        else
            flow.add (message, look.getAlertWindowMessageFont());

        int width = juce::roundToInt (360.0f * scale);

        // The alert window is at most 70 % of the screen wide and puts custom components at
        // 80 % of its own width.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            width = juce::jmin (width, (int) ((float) display->userArea.getWidth() * 0.7f * 0.8f));

        flow.layout ((float) width);
        setSize (width, (int) std::ceil (flow.getHeight()));
    }

    void paint (juce::Graphics& g) override
    {
        const auto colour = getParentComponent() != nullptr ? getParentComponent()->findColour (juce::AlertWindow::textColourId)
                                                            : Palette::text;
        flow.draw (g, getLocalBounds().toFloat(), colour, TextFlow::Align::centred);
    }

private:
    juce::String message;
    TextFlow flow;
};

FixedAlertWindow::FixedAlertWindow (const juce::String& title, const juce::String& message,
                                    juce::MessageBoxIconType iconType, juce::Component* componentToCentreAround)
    : juce::AlertWindow (title, {}, iconType, componentToCentreAround),
      messageView (std::make_unique<MessageView> (message))
{
    messageView->layOut (getLookAndFeel());

    if (message.isNotEmpty())
        addCustomComponent (messageView.get());
}

FixedAlertWindow::~FixedAlertWindow()
{
    for (int i = getNumCustomComponents(); --i >= 0;)
        if (getCustomComponent (i) == messageView.get())
            removeCustomComponent (i);
}

const juce::String& FixedAlertWindow::getMessageText() const  { return messageView->getMessage(); }
juce::StringArray FixedAlertWindow::getMessageLines() const     { return messageView->getLines(); }
juce::Component& FixedAlertWindow::getMessageComponent()        { return *messageView; }

void FixedAlertWindow::lookAndFeelChanged()
{
    // The message must have its new size before the window lays itself out around it.
    if (messageView != nullptr)
        messageView->layOut (getLookAndFeel());

    juce::AlertWindow::lookAndFeelChanged();
}

void FixedAlertWindow::childBoundsChanged (juce::Component* child)
{
    // The framework puts custom components at a tenth of the width; the message stays centred
    // when the title or the buttons make the window wider than the message needs.
    if (child == messageView.get())
        child->setTopLeftPosition ((getWidth() - child->getWidth()) / 2, child->getY());
}

juce::Component::SafePointer<FixedAlertWindow> showEditorAlert (juce::Component& editor, juce::LookAndFeel& look,
                                                                const juce::String& title, const juce::String& message,
                                                                std::initializer_list<AlertButton> buttons,
                                                                std::function<void (int)> onResult)
{
    auto* window = new FixedAlertWindow (title, message, juce::MessageBoxIconType::NoIcon, nullptr);

    if (&window->getLookAndFeel() != &look)
        window->setLookAndFeel (&look);

    window->setColour (juce::AlertWindow::backgroundColourId, Palette::background.withAlpha (0.88f));
    window->setColour (juce::AlertWindow::textColourId, Palette::text);
    window->setColour (juce::AlertWindow::outlineColourId, Palette::separator);

    for (const auto& button : buttons)
        window->addButton (button.text, button.result, button.key);

    for (auto* child : window->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a4a));
            button->setColour (juce::TextButton::textColourOffId, Palette::accent);
        }
    }

    window->centreAroundComponent (&editor, window->getWidth(), window->getHeight());

    // The callback works on the window alone: the editor may be gone when it runs.
    auto closed = [window, onResult = std::move (onResult)] (int result)
    {
        window->setLookAndFeel (nullptr);

        if (onResult)
            onResult (result);

        delete window;
    };

    window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (closed)), true);
    return window;
}
