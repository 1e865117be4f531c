#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Helpers for the widget and message-window tests: synthetic mouse events, a message loop to
// run posted callbacks, pixel probes and screenshots.

// A mouse event on the component at this position, as the framework would deliver it.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                               int numberOfClicks = 1);

// Runs the message loop for a while, so posted callbacks (focus checks, button clicks, modal
// callbacks) happen.
void pumpMessages (int milliseconds = 60);

// Runs the message loop until the condition holds or the time is up; returns the condition.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000);

// Runs the message loop until count() has not changed for quietMilliseconds (a freshly shown
// window may still be exposed again by the display server), for at most timeoutMilliseconds.
void pumpUntilQuiet (const std::function<int()>& count, int quietMilliseconds = 300, int timeoutMilliseconds = 3000);

// The component painted at its size (and its children), at a pixel density.
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

// Writes the image as a PNG into the build tree's screenshot folder and returns the file.
juce::File saveScreenshot (const juce::Image& image, const juce::String& name);

// True when a screen is there for windows (a real or virtual X display).
bool hasDisplay();

// prepareVirtualDisplay(): gets a bare virtual display ready for the framework's windows.
#include "tools/VirtualDisplay.h"

// How many pixels of the area differ from the colour by more than the tolerance per channel.
int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8);

// Pixels of the area whose colour is close to this one.
int countPixelsLike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8);

// How many pixels differ between two pictures of one size (every pixel, where the sizes differ).
int countPixelsDiffering (const juce::Image& a, const juce::Image& b);

// A component hosting children on a plain background for screenshots.
struct Backdrop : juce::Component
{
    explicit Backdrop (juce::Colour c = juce::Colour (0xff101018)) : colour (c) { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

// A window on the display holding one component that fills it; taken off the display when it goes.
struct DesktopWindow : Backdrop
{
    DesktopWindow (juce::Component& content, juce::Rectangle<int> screenBounds)
    {
        setBounds (screenBounds);
        addAndMakeVisible (content);
        content.setBounds (getLocalBounds());
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
    ~DesktopWindow() override { removeFromDesktop(); }
};

// The points a path passes through (the starts of its sub-paths and the ends of its lines).
std::vector<juce::Point<float>> pathVertices (const juce::Path& path);
