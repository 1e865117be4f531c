/*
 * Checks CustomLookAndFeel and ShadowKit by drawing into images and sampling pixels or reading
 * font properties. Font heights follow setScale. Labels, buttons, combo boxes and menu items
 * holding the non-Latin test strings switch from Play to the Japanese face, and fall back to the
 * default font when no fonts are embedded. Button colours are read at two fixed pixels and
 * compared with expected blends within a small tolerance. Knob colours come from component
 * properties, knob shadows are cached per diameter, and ShadowKit tests count renders to show that
 * repeating a path reuses its cached shadow.
 */
#include "BinaryData.h"
#include "WidgetTestSupport.h"
#include "tests/TextSamples.h"
#include "widgets/CustomLookAndFeel.h"
#include "widgets/LevelColours.h"
#include "widgets/Palette.h"
#include "widgets/ShadowKit.h"

using namespace texttest;

namespace
{
    // A colour as its ARGB digits, for messages and comparisons.
    std::string argbText (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

    // Compares only red, green and blue, each within the tolerance (3 by default). Alpha is
    // ignored, so small rounding differences in the blends do not fail a test.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
    }

    // A button body drawn by the look on black, as the framework asks for it.
    juce::Image drawButton (CustomLookAndFeel& look, juce::TextButton& button, juce::Colour passed, bool highlighted, bool down)
    {
        // Clearing gives an opaque black image, so anything the look leaves undrawn reads as
        // black.
        juce::Image image (juce::Image::RGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, passed, highlighted, down);
        return image;
    }
}

TEST (LookAndFeel, FontsFollowTheEditorScale)
{
    CustomLookAndFeel look;
    juce::Label label ({}, "Tube");

    // At the default scale a label is 13 high and an alert title 16. After setScale (1.5f) the
    // fonts are multiplied: 13 becomes 19.5, 16 becomes 24, and the message font at 21 implies a
    // base of 14.
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 16.0f);

    look.setScale (1.5f);
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 19.5f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 19.5f);
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 24.0f);
    EXPECT_FLOAT_EQ (look.getAlertWindowMessageFont().getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (look.getAlertWindowFont().getHeight(), 19.5f);

    juce::TextButton subLpf ("Sub LPF");
    // A "fontHeight" property is taken as the exact height. With the scale already at 1.5 it stays
    // 8.9944 instead of being multiplied, and the face is still Play.
    subLpf.getProperties().set ("fontHeight", 8.9944);
    EXPECT_NEAR (look.getTextButtonFont (subLpf, 40).getHeight(), 8.9944f, 1e-4f);
    EXPECT_EQ (look.getTextButtonFont (subLpf, 40).getTypefaceName(), "Play");
}

TEST (LookAndFeel, LabelsButtonsCombosAndMenusSwitchToTheJapaneseFaceForTextPlayCannotDraw)
{
    CustomLookAndFeel look;
    ASSERT_NE (look.getTypeface(), nullptr);
    ASSERT_NE (look.getJapaneseTypeface(), nullptr);

    // Each case names the face that every widget kind must pick for the same text. The first two
    // stay in Play. The three holding escaped non-Latin characters switch, even when only one
    // character of an otherwise Latin string needs it.
    const struct { const char* text; const char* face; } cases[] = {
        { "Tube Drive", "Play" },
        { "\xce\x94 Delta", "Play" },
        { "Preset \xe3\x83\x86", "Meridane Sans JP" },
        { "\xe6\xad\xaa\xe3\x81\xbf", "Meridane Sans JP" },
        { "A\xe2\x86\x92" "B", "Meridane Sans JP" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::Label label ({}, utf8 (c.text));
        juce::TextButton button (utf8 (c.text));
        juce::ComboBox box;
        box.addItem (utf8 (c.text), 1);
        box.setSelectedId (1, juce::dontSendNotification);

        EXPECT_EQ (look.getLabelFont (label).getTypefaceName(), c.face);
        EXPECT_EQ (look.getTextButtonFont (button, 20).getTypefaceName(), c.face);
        EXPECT_EQ (look.getComboBoxFont (box).getTypefaceName(), c.face);
    }
}

TEST (LookAndFeel, PopupMenuItemsDrawJapaneseNamesInTheJapaneseFace)
{
    CustomLookAndFeel look;
    const auto name = utf8 ("ボーカル用");
    const juce::Rectangle<int> area (0, 0, 160, 22);

    // Renders through the look an active item that is not highlighted, ticked or a submenu, with
    // no shortcut, icon or text colour.
    auto drawItem = [&] { juce::Image image (juce::Image::RGB, 160, 22, true);
                          juce::Graphics g (image);
                          look.drawPopupMenuItem (g, area, false, true, false, false, false, name, {}, nullptr, nullptr);
                          return image; };

    // Draws the same text by hand in white, inset 10 pixels at each side. The result matches the
    // look's item only if the look uses the same face, colour and inset.
    auto drawWith = [&] (const juce::Font& font) { juce::Image image (juce::Image::RGB, 160, 22, true);
                                                   juce::Graphics g (image);
                                                   g.setFont (font);
                                                   g.setColour (Palette::white);
                                                   g.drawFittedText (name, area.reduced (10, 0), juce::Justification::centredLeft, 1, 1.0f);
                                                   return image; };

    const auto item = drawItem();
    const auto japanese = drawWith (look.getTextFaces().japaneseFont (13.0f));
    const auto play = drawWith (look.getTextFaces().latinFont (13.0f));

    // More than 40 non-black pixels proves that text was drawn. The exact counts, at zero
    // tolerance, must then equal the Japanese-face rendering and differ from the Play rendering,
    // which identifies the face from pixels alone.
    EXPECT_GT (countPixelsUnlike (item, item.getBounds(), juce::Colours::black), 40);
    EXPECT_EQ (countPixelsUnlike (item, item.getBounds(), juce::Colours::black, 0),
               countPixelsUnlike (japanese, japanese.getBounds(), juce::Colours::black, 0));
    EXPECT_NE (countPixelsUnlike (item, item.getBounds(), juce::Colours::black, 0),
               countPixelsUnlike (play, play.getBounds(), juce::Colours::black, 0));
}

TEST (LookAndFeel, WithoutEmbeddedFontsEveryTextStillDrawsInTheDefaultFont)
{
    // Built over noResources, so no typeface loads. Both the Latin and the Japanese label get the
    // name of a plain 13-high juce::Font, the height stays 13, and only the alert title is bold.
    CustomLookAndFeel look (&noResources);
    EXPECT_EQ (look.getTypeface(), nullptr);

    const auto defaultName = juce::Font (13.0f).getTypefaceName();
    juce::Label latin ({}, "Tube"), japanese ({}, utf8 ("チューブ"));

    EXPECT_EQ (look.getLabelFont (latin).getTypefaceName(), defaultName);
    EXPECT_EQ (look.getLabelFont (japanese).getTypefaceName(), defaultName);
    EXPECT_FLOAT_EQ (look.getLabelFont (japanese).getHeight(), 13.0f);
    EXPECT_TRUE (look.getAlertWindowTitleFont().isBold());
    EXPECT_FALSE (look.getAlertWindowMessageFont().isBold());
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 16.0f);
}

TEST (LookAndFeel, WhenATextButtonIsLitAndInWhichColour)
{
    CustomLookAndFeel look;
    // In the table, accent is the colour a lit button must show, and nullopt means unlit. A dark
    // passed colour stays unlit when merely off. A bright passed colour lights even when off.
    // Pressing with a dark colour, or turning on with a transparent on-colour, lights in
    // Palette::accent.
    const auto dark = juce::Colour (0xff2a2a4a), bright = juce::Colour (0xffff9800), pink = juce::Colour (0xffe91e70);
    const auto unlitOutline = juce::Colour (0xff2a2c36);

    const struct { const char* name; bool on; juce::Colour onColour; juce::Colour passed; bool down; std::optional<juce::Colour> accent; } cases[] = {
        { "off, dark", false, {}, dark, false, std::nullopt },
        { "off, bright colour", false, {}, bright, false, bright },
        { "pressed, dark colour", false, {}, dark, true, Palette::accent },
        { "pressed, bright colour", false, {}, bright, true, bright },
        { "on, transparent on-colour", true, juce::Colours::transparentBlack, dark, false, Palette::accent },
        { "on, pink on-colour", true, pink, pink, false, pink },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("X");
        button.setSize (60, 24);
        button.setColour (juce::TextButton::buttonOnColourId, c.onColour);
        button.setToggleState (c.on, juce::dontSendNotification);

        // The left edge at mid height (outline over the body) and the body below the gloss.
        const auto image = drawButton (look, button, c.passed, false, c.down);
        // The button is 24 high, so row 12 is mid height. Column 0 lies on the outline, and (30,
        // 20) on the body below the gloss.
        const auto outline = image.getPixelAt (0, 12);
        const auto body = image.getPixelAt (30, 20);

        if (c.accent)
        {
            // A lit outline is the accent at 0.7 alpha over the panel, with the 0.18 body tint
            // laid over it again. The body is the panel with the 0.18 tint alone.
            EXPECT_TRUE (near (outline, Palette::panel.overlaidWith (c.accent->withAlpha (0.7f))
                                                      .overlaidWith (c.accent->withAlpha (0.18f)))) << argbText (outline);
            EXPECT_TRUE (near (body, Palette::panel.overlaidWith (c.accent->withAlpha (0.18f)))) << argbText (body);
        }
        else
        {
            // Unlit, the outline is the fixed grey 0xff2a2c36 and the body is the plain panel
            // colour.
            EXPECT_TRUE (near (outline, unlitOutline)) << argbText (outline);
            EXPECT_TRUE (near (body, Palette::panel)) << argbText (body);
        }

        // Hovering changes nothing.
        const auto hovered = drawButton (look, button, c.passed, true, c.down);
        // The same count of non-black pixels and the same body pixel with highlighted set show
        // that hovering alters nothing.
        EXPECT_EQ (countPixelsUnlike (hovered, hovered.getBounds(), juce::Colours::black, 0),
                   countPixelsUnlike (image, image.getBounds(), juce::Colours::black, 0));
        EXPECT_EQ (hovered.getPixelAt (30, 20), body);
    }
}

TEST (LookAndFeel, ButtonPropertiesSetBodyAndQuietOutline)
{
    CustomLookAndFeel look;
    juce::TextButton button ("Link");
    button.setSize (60, 24);
    // fillColour is stored as an int64 and outlineColour as an int, and both forms are read. The
    // fill replaces the panel, and the outline is that fill with the 0.35 accent over it, whatever
    // colour is passed.
    button.getProperties().set ("fillColour", (juce::int64) 0xff1a1c24);
    button.getProperties().set ("outlineColour", (int) Palette::accent.withAlpha (0.35f).getARGB());

    const auto image = drawButton (look, button, juce::Colour (0xff2a2a4a), false, false);
    EXPECT_TRUE (near (image.getPixelAt (30, 20), juce::Colour (0xff1a1c24)));
    EXPECT_TRUE (near (image.getPixelAt (0, 12), juce::Colour (0xff1a1c24).overlaidWith (Palette::accent.withAlpha (0.35f))));
}

TEST (LookAndFeel, KnobColourFromItsProperties)
{
    juce::Slider knob;

    // With no properties, and with knobType 2, the colour is 0xff00e5ff. knobType 1 follows
    // normalisedLevelToColour at the value given.
    EXPECT_EQ (argbText (CustomLookAndFeel::knobColour (knob, 0.5f)), argbText (juce::Colour (0xff00e5ff))) << "no properties";

    knob.getProperties().set ("knobType", 2);
    EXPECT_EQ (argbText (CustomLookAndFeel::knobColour (knob, 0.9f)), argbText (juce::Colour (0xff00e5ff)));

    knob.getProperties().set ("knobType", 1);
    EXPECT_EQ (argbText (CustomLookAndFeel::knobColour (knob, 0.75f)), argbText (normalisedLevelToColour (0.75f)));

    // A live level colour wins over the type, and goes back to the ramp once removed. Stored the
    // way the editor stores it: the ARGB value in an int, negative when the alpha is 0xff.
    knob.getProperties().set ("levelColour", (int) 0xffe53935u);
    EXPECT_EQ (argbText (CustomLookAndFeel::knobColour (knob, 0.1f)), "FFE53935");
    // 0x1234ff4444 does not fit in 32 bits. Only its low 32 bits, 0x34ff4444, are used, which
    // gives alpha 0x34.
    knob.getProperties().set ("levelColour", (juce::int64) 0x1234ff4444);
    EXPECT_EQ (argbText (CustomLookAndFeel::knobColour (knob, 0.1f)), "34FF4444") << "low 32 bits";
    knob.getProperties().remove ("levelColour");
    EXPECT_EQ (argbText (CustomLookAndFeel::knobColour (knob, 0.1f)), argbText (normalisedLevelToColour (0.1f)));
}

TEST (LookAndFeel, KnobsShareOneShadowPerDiameterAndADisabledParentGreysThePointer)
{
    CustomLookAndFeel look;
    Backdrop parent;
    parent.setLookAndFeel (&look);
    parent.setSize (200, 100);

    juce::Slider a (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), b (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    for (auto* knob : { &a, &b })
    {
        parent.addAndMakeVisible (*knob);
        knob->setRotaryParameters (0.0f, juce::MathConstants<float>::pi, true);
        knob->setRange (0.0, 1.0);
        knob->setValue (0.0);
    }
    a.setBounds (0, 0, 100, 100);
    b.setBounds (100, 0, 100, 100);

    // Pointer straight up from the centre (50, 50); the knob's radius is 40.
    auto image = renderComponent (parent);
    // Two knobs of the same 100-pixel size, rendered once, leave a single cached shadow image.
    EXPECT_EQ (look.getKnobShadowCount(), 1u);
    // With the rotary start at 0 radians and the value at 0, the pointer points straight up. A
    // point 12 pixels inside the top of the radius-40 circle, at y 22, lies on it.
    const auto lit = image.getPixelAt (50, 50 - 40 + 12);
    EXPECT_GT (lit.getBrightness(), 0.85f) << argbText (lit);
    EXPECT_GT (lit.getBlue(), lit.getRed()) << "cyan lightened towards white";

    // A shadow falls below the knob: darker under it than at the same distance above.
    EXPECT_LT (image.getPixelAt (50, 96).getBrightness(), image.getPixelAt (50, 4).getBrightness());

    // Disabling only the parent still greys the pointer: at the same pixel, brightness falls below
    // 0.45 and saturation below 0.15.
    parent.setEnabled (false);
    image = renderComponent (parent);
    const auto grey = image.getPixelAt (50, 50 - 40 + 12);
    EXPECT_LT (grey.getBrightness(), 0.45f) << argbText (grey);
    EXPECT_LT (grey.getSaturation(), 0.15f) << argbText (grey);

    // At scale 1.5 the knob diameter changes, so a second shadow is made and the first is kept,
    // giving two.
    look.setScale (1.5f);
    renderComponent (parent);
    EXPECT_EQ (look.getKnobShadowCount(), 2u) << "a new diameter, the old image kept";

    parent.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, PopupMenuItemSizes)
{
    CustomLookAndFeel look;
    int w = 0, h = 0;

    // A separator is 50 by 8, whatever standard height (30) is passed.
    look.getIdealPopupMenuItemSize ({}, true, 30, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 8);

    // A normal item is as wide as its Latin text at 13, rounded up, plus 32. It is 21 high, again
    // ignoring the 30 passed.
    look.getIdealPopupMenuItemSize ("Vocal Chain", false, 30, w, h);
    EXPECT_EQ (w, (int) std::ceil (look.getTextFaces().latinFont (13.0f).getStringWidthFloat ("Vocal Chain")) + 32);
    EXPECT_EQ (h, 21);
}

TEST (LookAndFeel, MenusOpenInTheEditorUnlessDesktopMenusAreOn)
{
    CustomLookAndFeel look;
    Backdrop top;
    juce::Component editor;
    top.addChildComponent (editor);

    // Default options name no target. With no menu parent set, the look returns nullptr.
    const juce::PopupMenu::Options options;
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), nullptr);

    look.setMenuParentComponent (&editor);
    // With the editor set, the look returns top, the component holding the editor, rather than the
    // editor itself. Turning on desktop menus goes back to nullptr, which in JUCE opens the menu
    // as its own desktop window.
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), &top);

    look.setDesktopMenus (true);
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), nullptr);
}

TEST (LookAndFeel, AButtonLabelledWithAMarkShowsTheMarkAsAShape)
{
    CustomLookAndFeel look;
    Backdrop parent (juce::Colours::black);
    parent.setLookAndFeel (&look);
    parent.setSize (40, 40);

    juce::TextButton row (utf8 ("\xe2\x96\xb2"));   // ▲
    row.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    parent.addAndMakeVisible (row);
    row.setBounds (0, 0, 40, 40);

    const auto image = renderComponent (parent);

    // An upward triangle: narrow at the top, wide at the bottom, about the centre.
    auto inkWidth = [&] (int y) { int n = 0; for (int x = 0; x < 40; ++x) n += image.getPixelAt (x, y).getBrightness() > 0.8f; return n; };
    // inkWidth counts the pixels brighter than 0.8 in row y. top and bottom become the first and
    // last inked rows between 5 and 34.
    int top = -1, bottom = -1;
    for (int y = 5; y < 35; ++y)
        if (inkWidth (y) > 0) { if (top < 0) top = y; bottom = y; }

    // The mark must ink at least one row and be over 3 rows tall. It must be wider at the bottom
    // than at the top, with the bottom over 4 pixels wide.
    ASSERT_GE (top, 0);
    EXPECT_GT (bottom - top, 3);
    EXPECT_LT (inkWidth (top), inkWidth (bottom));
    EXPECT_GT (inkWidth (bottom), 4);

    parent.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (ShadowKit, RendersOncePerPathAndFallsTowardsItsOffset)
{
    // The shadow is black at 0.3 alpha, with 12, offset (0, 6) and spread 0. The box spans x 40 to
    // 120 and y 40 to 80.
    ShadowKit shadow ({ juce::Colours::black.withAlpha (0.3f), 12, { 0, 6 }, 0 });
    juce::Path box;
    box.addRoundedRectangle (40.0f, 40.0f, 80.0f, 40.0f, 6.0f);

    juce::Image image (juce::Image::ARGB, 160, 140, true);
    {
        juce::Graphics g (image);
        shadow.render (g, box);
        // The second render of an identical path reuses the cached image, so the count stays 1.
        shadow.render (g, box);
    }
    EXPECT_EQ (shadow.getRenderCount(), 1);

    // Darkest under the shape, fading out with the distance, and deeper below than above.
    EXPECT_GT (image.getPixelAt (80, 60).getAlpha(), 60);
    // Rows 88 and 32 each lie 8 pixels outside the box, below and above it, and the downward
    // offset makes the lower one darker. Row 100, further out, is fainter than row 88, and the
    // corner (5, 5) stays empty.
    EXPECT_GT (image.getPixelAt (80, 88).getAlpha(), image.getPixelAt (80, 32).getAlpha());
    EXPECT_GT (image.getPixelAt (80, 88).getAlpha(), image.getPixelAt (80, 100).getAlpha());
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);

    juce::Path moved (box);
    // A 2-pixel shift keeps the size but changes the path, which is enough to force a new render.
    moved.applyTransform (juce::AffineTransform::translation (2.0f, 0.0f));
    juce::Graphics g (image);
    shadow.render (g, moved);
    EXPECT_EQ (shadow.getRenderCount(), 2);
}

TEST (ShadowKit, SpreadGrowsTheShadow)
{
    juce::Path dot;
    dot.addEllipse (40.0f, 40.0f, 20.0f, 20.0f);

    // Each call builds a fresh ShadowKit and image, so each reading is independent of any cache.
    auto alphaAt = [&] (int spread, int x, int y)
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        ShadowKit ({ juce::Colours::black, 4, { 0, 0 }, spread }).renderInto (g, dot);
        return image.getPixelAt (x, y).getAlpha();
    };

    // The dot's top edge is at y 40, so (50, 33) lies 7 pixels above it, with no offset. A spread
    // of 8 must raise the alpha there by more than 40 over a spread of 0.
    EXPECT_GT (alphaAt (8, 50, 33), alphaAt (0, 50, 33) + 40);
}
