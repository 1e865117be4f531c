/*
 * Draws the editor's controls in its own style: text buttons lit by an accent colour, dark rounded
 * popup menus and combo boxes, and shaded rotary knobs with a drop shadow. Fonts come from the
 * TextFaces set chosen in the constructor. Each text-drawing method first calls ensureFonts, which
 * rebuilds the label, button and combo fonts after setScale has marked them stale. Each method
 * then switches to the Japanese face whenever faces.needsJapaneseFace says the Latin face cannot
 * draw the text. Per-control tweaks are read from component properties, and knob shadows are
 * cached per rounded diameter in knobShadowCache.
 */
#include "widgets/CustomLookAndFeel.h"

#include "widgets/EmbeddedFontLook.h"
#include "widgets/LevelColours.h"
#include "widgets/Marks.h"
#include "widgets/Palette.h"

namespace
{
    // A colour property: the low 32 bits of an integer value; absent (void) means not set.
    std::optional<juce::Colour> colourProperty (const juce::Component& c, const juce::Identifier& name)
    {
        // getVarPointer gives null when the property was never set, so an absent or void property
        // yields nullopt and callers fall back through value_or.
        const auto* value = c.getProperties().getVarPointer (name);

        if (value == nullptr || value->isVoid())
            return std::nullopt;

        // The var is read as a 64-bit integer and cut to its low 32 bits, so a colour stored as a
        // negative int still comes out right: -16777216 becomes 0xff000000.
        return juce::Colour ((juce::uint32) (juce::int64) *value);
    }

    const juce::Colour quietOutline { 0xff2a2c36 };
    const juce::Colour menuBackground { 0xff1a1d21 };
    const juce::Colour menuLine { 0xff32373e };
    const juce::Colour menuHighlight { 0xffff9000 };
    const juce::Colour defaultKnob { 0xff00e5ff };
}

// The cache starts empty and dropShadow is never changed after construction, so every cached knob
// shadow image is rendered with these settings.
CustomLookAndFeel::CustomLookAndFeel (ResourceLookup lookup)
    : dropShadow ({ Palette::black.withAlpha (0.55f), 4, { 0, 8 }, 0 })
{
    // Texts in the framework's default font (and the framework's own windows) are drawn with the
    // embedded faces too, from the first editor on.
    EmbeddedFontLook::install();

    // A null lookup takes the shared faces; otherwise the faces are loaded from the given table.
    // The two typefaces are copied out for getTypeface and for alertFont's check for a missing
    // Play face.
    faces = lookup != nullptr ? TextFaces::loadEmbedded (lookup) : TextFaces::shared();
    playTypeface = faces.getLatinTypeface();
    plexJpTypeface = faces.getJapaneseTypeface();

    // These are fallbacks that findColour returns for components without their own colour. The
    // combo-box colours read in drawComboBox are not set here, so they come from LookAndFeel_V4 or
    // from the box.
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff181a1d));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffe2e4e9));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff9500));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff2d3139));
    setColour (juce::Label::textColourId, juce::Colour (0xffa1a6b4));
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

// Only marks the fonts stale; the next ensureFonts rebuilds them. Knob insets and alert font
// heights read scale directly on each call, and nothing is repainted here.
void CustomLookAndFeel::setScale (float newScale)
{
    scale = newScale;
    fontsReady = false;
}

// Only the immediate parent is checked, so a disabled grandparent on its own does not dim a
// component.
bool CustomLookAndFeel::isVisuallyDisabled (const juce::Component& component)
{
    if (! component.isEnabled())
        return true;

    if (auto* parent = component.getParentComponent(); parent != nullptr && ! parent->isEnabled())
        return true;

    // An absent property reads as false.
    return (bool) component.getProperties().getWithDefault ("visuallyDisabled", false);
}

// All six fonts are built from the single height 13 × scale, so at scale 1.5 each one is 19.5 px
// high.
void CustomLookAndFeel::ensureFonts()
{
    if (fontsReady)
        return;

    const float h = 13.0f * scale;
    labelFont = faces.latinFont (h);
    labelFontJp = faces.japaneseFont (h);
    // Buttons and combo boxes share the label fonts, so the only per-widget height comes from the
    // "fontHeight" property in getTextButtonFont.
    buttonFont = comboFont = labelFont;
    buttonFontJp = comboFontJp = labelFontJp;
    fontsReady = true;
}

//==============================================================================
void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool /*isHighlighted*/, bool isDown)
{
    const auto r = button.getLocalBounds().toFloat();
    // A background brighter than 0.4 counts as a colour the caller wants shown, and it becomes the
    // accent when the button is pressed or idle.
    const bool bright = backgroundColour.getBrightness() > 0.4f;

    g.setColour (colourProperty (button, "fillColour").value_or (Palette::panel));
    g.fillRoundedRectangle (r, 4.0f);

    // Accent priority: a toggled-on button uses buttonOnColourId, or Palette::accent if that
    // colour is transparent. A pressed button uses the bright background or Palette::accent. An
    // idle button with a bright background uses that background. Any other button stays unlit with
    // no accent.
    std::optional<juce::Colour> accent;

    if (button.getToggleState())
    {
        const auto on = button.findColour (juce::TextButton::buttonOnColourId);
        accent = on.isTransparent() ? Palette::accent : on;
    }
    else if (isDown)
    {
        accent = bright ? backgroundColour : Palette::accent;
    }
    else if (bright)
    {
        accent = backgroundColour;
    }

    // A lit button is outlined in its accent at 0.7 alpha; an unlit one uses the "outlineColour"
    // property, else quietOutline.
    const auto outline = accent.has_value() ? accent->withAlpha (0.7f)
                                            : colourProperty (button, "outlineColour").value_or (quietOutline);
    g.setColour (outline);
    // Inset by half a pixel so the 1-px stroke lies fully inside the bounds and is not clipped at
    // the edges.
    g.drawRoundedRectangle (r.reduced (0.5f), 4.0f, 1.0f);

    if (accent.has_value())
    {
        // A lit button gets a faint accent wash over its whole body, then a gloss over the top 40
        // % that fades to transparent downwards.
        g.setColour (accent->withAlpha (0.18f));
        g.fillRoundedRectangle (r, 4.0f);

        const auto gloss = r.withHeight (r.getHeight() * 0.4f);
        g.setGradientFill (juce::ColourGradient (accent->withAlpha (0.1f), gloss.getX(), gloss.getY(),
                                                 juce::Colours::transparentBlack, gloss.getX(), gloss.getBottom(), false));
        g.fillRoundedRectangle (gloss, 4.0f);
    }
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton& button, int /*buttonHeight*/)
{
    ensureFonts();
    // The face is chosen from the button's own text; a "fontHeight" property then replaces only
    // the height.
    auto font = faces.needsJapaneseFace (button.getButtonText()) ? buttonFontJp : buttonFont;

    if (const auto* height = button.getProperties().getVarPointer ("fontHeight"))
        return font.withHeight ((float) *height);

    return font;
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    // A button labelled with a single mark Play lacks (the row toggle's ▲ and ▼) gets the mark
    // drawn as a shape, in the colour its text would have.
    if (const auto mark = markForText (button.getButtonText()))
    {
        // The mark uses the toggle-dependent text colour, at half alpha when the button is
        // disabled. Its size follows the button font's height, so "fontHeight" scales the mark as
        // well.
        const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                       : juce::TextButton::textColourOffId)
                                  .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
        drawMark (g, *mark, button.getLocalBounds().toFloat(), getTextButtonFont (button, button.getHeight()).getHeight(),
                  colour, juce::Justification::centred);
        return;
    }

    // Any other text goes through the base drawing, which asks getTextButtonFont for the face and
    // height.
    LookAndFeel_V4::drawButtonText (g, button, isHighlighted, isDown);
}

//==============================================================================
juce::Font CustomLookAndFeel::alertFont (float height, bool bold) const
{
    // Without Play the title at least stands out in bold.
    if (playTypeface == nullptr && bold)
        return juce::Font (height, juce::Font::bold);

    // With Play present, the title is drawn in regular weight; only its larger height sets it
    // apart.
    return faces.latinFont (height);
}

// Heights are 16, 14 and 13 times the scale; at scale 0.8 this gives 12.8, 11.2 and 10.4 px.
juce::Font CustomLookAndFeel::getAlertWindowTitleFont()   { return alertFont (16.0f * scale, true); }
juce::Font CustomLookAndFeel::getAlertWindowMessageFont() { return alertFont (14.0f * scale, false); }
juce::Font CustomLookAndFeel::getAlertWindowFont()        { return alertFont (13.0f * scale, false); }

//==============================================================================
void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The clip to the rounded shape keeps fillAll from painting the square corners. The outline is
    // then drawn half a pixel inside.
    const auto r = juce::Rectangle<int> (width, height).toFloat();
    juce::Path clip;
    clip.addRoundedRectangle (r, 4.0f);
    g.reduceClipRegion (clip);
    g.fillAll (menuBackground);
    g.setColour (menuLine);
    g.drawRoundedRectangle (r.reduced (0.5f), 4.0f, 1.0f);
}

void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool, bool,
                                           const juce::String& text, const juce::String&,
                                           const juce::Drawable*, const juce::Colour*)
{
    // Ticks, submenu arrows, shortcut text, icons and the item's textColour are not drawn; a
    // separator is a single line at the vertical centre.
    if (isSeparator)
    {
        g.setColour (menuLine);
        g.drawHorizontalLine (area.getCentreY(), (float) area.getX(), (float) area.getRight());
        return;
    }

    if (isHighlighted)
    {
        g.setColour (menuHighlight.withAlpha (0.2f));
        g.fillRect (area);
        g.setColour (menuHighlight);
        g.drawRect (area.toFloat(), 1.0f);
    }

    // The Latin label font, or the Japanese face for a text Play cannot draw whole (a preset
    // with a Japanese name would otherwise show empty boxes).
    ensureFonts();
    g.setFont (faces.needsJapaneseFace (text) ? labelFontJp : labelFont);
    g.setColour (isActive ? Palette::white : juce::Colour (0xff808080));
    // With one line and a minimum horizontal scale of 1, the text is kept on one line and never
    // squeezed, with 10 px left clear on each side.
    g.drawFittedText (text, area.reduced (10, 0), juce::Justification::centredLeft, 1, 1.0f);
}

// This returns the Latin font whatever the items say; the per-item Japanese choice is made in
// drawPopupMenuItem and getIdealPopupMenuItemSize.
juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    ensureFonts();
    return labelFont;
}

void CustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                   int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Separators get a fixed 50 × 8 size, independent of the scale.
        idealWidth = 50;
        idealHeight = 8;
        return;
    }

    ensureFonts();
    const auto font = faces.needsJapaneseFace (text) ? labelFontJp : labelFont;
    // Text width rounded up plus 32 px covers the 10-px side insets used when drawing. At scale 1,
    // 80.3-px text gives a width of 113, and the height is 13 × 1.6 = 20.8, rounded to 21.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 32;
    idealHeight = juce::roundToInt (font.getHeight() * 1.6f);
}

juce::Component* CustomLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Menus attach inside the editor only when desktop menus are off and a parent was given.
    // Otherwise the options' own parent is used, and if that is null the menu appears on the
    // desktop.
    if (! desktopMenus && menuParent != nullptr)
        return menuParent->getTopLevelComponent();

    return options.getParentComponent();
}

//==============================================================================
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // The body is inset 1 px on every side. jmax keeps the size from going negative for boxes
    // narrower or shorter than 2 px.
    const auto r = juce::Rectangle<int> (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2)).toFloat();
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // The chevron sits 12 to 20 px from the right edge and spans 5 px around the middle; the
    // arrow-button geometry arguments are ignored.
    const float w = (float) width, mid = (float) height * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 20.0f, mid - 2.0f);
    chevron.lineTo (w - 16.0f, mid + 3.0f);
    chevron.lineTo (w - 12.0f, mid - 2.0f);
    g.setColour (Palette::white.withAlpha (0.6f));
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    ensureFonts();
    return faces.needsJapaneseFace (box.getText()) ? comboFontJp : comboFont;
}

void CustomLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // The number of lines is the area height divided by the font height, with at least one; a
    // 24-px area with a 13-px font allows 1 line.
    const auto font = getComboBoxFont (box);
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());

    g.setColour (box.findColour (juce::ComboBox::textColourId));
    g.setFont (font);
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

juce::Font CustomLookAndFeel::getLabelFont (juce::Label& label)
{
    ensureFonts();
    return faces.needsJapaneseFace (label.getText()) ? labelFontJp : labelFont;
}

//==============================================================================
juce::Colour CustomLookAndFeel::knobColour (const juce::Slider& slider, float sliderPos)
{
    // "levelColour" wins over "knobType"; only knobType 1 maps the position through the level
    // ramp, and every other value gives defaultKnob.
    if (const auto level = colourProperty (slider, "levelColour"))
        return *level;

    if ((int) slider.getProperties().getWithDefault ("knobType", 0) == 1)
        return normalisedLevelToColour (sliderPos);

    return defaultKnob;
}

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The angle moves linearly from start to end, so sliderPos 0.5 sits halfway between them.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto colour = knobColour (slider, sliderPos);
    const bool dimmed = isVisuallyDisabled (slider);

    // After a 10 × scale inset on each side, clamped at zero, the knob is the largest square
    // centred in what remains.
    const float inset = 10.0f * scale;
    const auto area = juce::Rectangle<float> ((float) x + inset, (float) y + inset,
                                              juce::jmax (0.0f, (float) width - 2.0f * inset),
                                              juce::jmax (0.0f, (float) height - 2.0f * inset));
    const float side = juce::jmin (area.getWidth(), area.getHeight());
    const auto knob = area.withSizeKeepingCentre (side, side);
    const float r = side * 0.5f, cx = knob.getCentreX(), cy = knob.getCentreY();

    // Shadow, rendered once per diameter.
    const int key = juce::roundToInt (side);
    // The cache is keyed by the rounded diameter. Each image is 24 px larger than the key, with
    // the ellipse drawn 12 px in, leaving room for the shadow. A side of 57.6 gives key 58 and an
    // 82 × 82 image.
    auto cached = knobShadowCache.find (key);

    if (cached == knobShadowCache.end())
    {
        juce::Image image (juce::Image::ARGB, key + 24, key + 24, true);
        juce::Graphics ig (image);
        juce::Path ellipse;
        ellipse.addEllipse (12.0f, 12.0f, (float) key, (float) key);
        dropShadow.renderInto (ig, ellipse);
        cached = knobShadowCache.emplace (key, image).first;
    }

    // The 12-px offset cancels the ellipse's position inside the image; rounding places the image
    // on whole pixels.
    g.drawImageAt (cached->second, juce::roundToInt (knob.getX()) - 12, juce::roundToInt (knob.getY()) - 12);

    // Body
    g.setGradientFill (juce::ColourGradient (juce::Colour (dimmed ? 0xff313540 : 0xff4a5060), cx, cy - r,
                                             juce::Colour (dimmed ? 0xff0d0f11 : 0xff181b20), cx, cy + r, false));
    // The body gradient runs from the knob's top to its bottom edge, in darker tones while the
    // slider is visually disabled.
    g.fillEllipse (knob);

    g.setColour (juce::Colour (0xff2a2e36));
    g.drawEllipse (knob, 1.2f * scale);

    // Rims: light from above, shade below.
    const auto rim = knob.reduced (0.5f * scale);
    // Two strokes on the same rim add a highlight fading out towards the centre, then a shade
    // growing towards the bottom.
    g.setGradientFill (juce::ColourGradient (Palette::white.withAlpha (0.18f), cx, cy - r,
                                             Palette::white.withAlpha (0.0f), cx, cy, false));
    g.drawEllipse (rim, 1.0f * scale);
    g.setGradientFill (juce::ColourGradient (Palette::black.withAlpha (0.0f), cx, cy - 0.2f * r,
                                             Palette::black.withAlpha (0.25f), cx, cy + r, false));
    g.drawEllipse (rim, 1.5f * scale);

    // Pointer
    juce::Path pointer;
    // The pointer is built pointing up from the origin: 3.5 × scale wide, starting 4 × scale
    // inside the top edge and 0.7 r long. Rotating before translating turns it about the knob
    // centre, so angle 0 points straight up.
    pointer.addRoundedRectangle (-1.75f * scale, 4.0f * scale - r, 3.5f * scale, 0.7f * r, 1.5f * scale);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));

    // A dimmed knob gets a grey pointer; otherwise the pointer is filled with the knob colour and
    // then with that colour blended 85 % towards white.
    if (dimmed)
    {
        g.setColour (Palette::disabledGrey.withAlpha (0.6f));
        g.fillPath (pointer);
    }
    else
    {
        g.setColour (colour.withAlpha (0.25f));
        g.fillPath (pointer);
        g.setColour (colour.interpolatedWith (Palette::white, 0.85f));
        g.fillPath (pointer);
    }
}
