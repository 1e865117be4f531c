#include "editor/AboutBox.h"

juce::String aboutBoxMessage()
{
    // The maker's web host is a build setting; the box names its domain.
    const auto host = juce::URL (MERIDANE_PRODUCT_HOST).getDomain();

    return juce::String ("Version ") + MERIDANE_VERSION_STRING + "\n\n"
         + "Tube and transformer colouration with neural models,\n"
         + "analog clipper, shelves and filters.\n"
         + "\n"
         + "Developed by Orsel\n"
         + "Tollvane - " + host;
}

juce::Component::SafePointer<FixedAlertWindow> showAboutBox (juce::Component& editor, juce::LookAndFeel& look)
{
    return showEditorAlert (editor, look, "QEM-404 Meridane", aboutBoxMessage(),
                            { { "OK", 0, juce::KeyPress (juce::KeyPress::escapeKey) } });
}
