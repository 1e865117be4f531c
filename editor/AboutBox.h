#pragma once

#include "editor/FixedAlertWindow.h"

// The About box's message: the version, a blank line, two lines on what the plug-in is, a blank
// line, the developer and the maker with its web host.
juce::String aboutBoxMessage();

// Shows the About box over the editor in the editor's look: "QEM-404 Meridane", the message
// above and one "OK" button (result 0, Escape). It deletes itself when dismissed.
juce::Component::SafePointer<FixedAlertWindow> showAboutBox (juce::Component& editor, juce::LookAndFeel& look);
