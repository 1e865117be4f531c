#pragma once

#include "widgets/ShadowKit.h"
#include "widgets/TextFaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

// The editor's look: the embedded Play and Japanese faces, a dark scheme, and its own text
// buttons, combo boxes, popup menus and rotary knobs. One instance belongs to the editor, which
// installs it on itself so every child is drawn by it. Individual controls are steered through
// component properties (read, never written):
//   "knobType"          int: 1 takes the knob colour from the level ramp of its position; 2 or
//                       absent: cyan
//   "levelColour"       int ARGB: the knob colour, before "knobType"
//   "visuallyDisabled"  bool: drawn as disabled while still operable
//   "fontHeight"        number: a text button's font height in pixels
//   "fillColour"        int ARGB: a text button's body
//   "outlineColour"     int ARGB: the outline of a text button that is not lit
// Colour properties are read as 64-bit integers whose low 32 bits are the ARGB value.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The fonts come from this resource table (the plug-in's own, shared by every look, unless a
    // test passes another).
    explicit CustomLookAndFeel (ResourceLookup lookup = nullptr);
    ~CustomLookAndFeel() override;

    // Menus go into the top-level component of this one (the editor), not onto the desktop.
    void setMenuParentComponent (juce::Component* parent) { menuParent = parent; }
    // Popup menus open as desktop windows (needed over an OpenGL-rendered editor).
    void setDesktopMenus (bool shouldUseDesktopMenus) { desktopMenus = shouldUseDesktopMenus; }

    // The editor's scale (its width / 1078): font heights and the knob's insets follow it.
    void setScale (float newScale);
    float getScale() const { return scale; }

    // Play, for components that take a typeface (may be null when the font is missing).
    juce::Typeface::Ptr getTypeface() const { return playTypeface; }
    juce::Typeface::Ptr getJapaneseTypeface() const { return plexJpTypeface; }
    // Both faces and the rule choosing between them, for widgets that draw their own text.
    const TextFaces& getTextFaces() const { return faces; }

    // Disabled, inside a disabled parent, or marked "visuallyDisabled".
    static bool isVisuallyDisabled (const juce::Component& component);
    static bool containsJapanese (const juce::String& text) { return ::containsJapanese (text); }

    // Builds the label, button and combo-box fonts for the current scale when they are stale.
    void ensureFonts();

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

    // Alert windows
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    // Labels
    juce::Font getLabelFont (juce::Label&) override;

    // Knobs
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The knob colour the look uses for this slider at this position ("levelColour", else the
    // ramp for "knobType" 1, else cyan).
    static juce::Colour knobColour (const juce::Slider& slider, float sliderPos);
    // Knob shadows rendered so far, one per diameter: for tests of the cache.
    size_t getKnobShadowCount() const { return knobShadowCache.size(); }

private:
    float scale = 1.0f;
    ShadowKit dropShadow;
    std::unordered_map<int, juce::Image> knobShadowCache;
    bool desktopMenus = false;
    juce::Component* menuParent = nullptr;
    TextFaces faces;
    juce::Typeface::Ptr playTypeface, plexJpTypeface;
    juce::Font labelFont, labelFontJp, buttonFont, buttonFontJp, comboFont, comboFontJp;
    bool fontsReady = false;

    juce::Font alertFont (float height, bool bold) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
