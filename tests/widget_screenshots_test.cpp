// Pictures of every widget alone and of the message windows, written into the build tree
// (screenshots/) for a person to look at: Japanese wrapping, the embedded faces, clipping.
#include "BinaryData.h"
#include "WidgetTestSupport.h"
#include "editor/AboutBox.h"
#include "editor/MeridaneEditor.h"
#include "tests/TextSamples.h"
#include "widgets/ClipCharOverlay.h"
#include "widgets/CustomLookAndFeel.h"
#include "widgets/EQResponseOverlay.h"
#include "widgets/OptionsPanel.h"
#include "widgets/RmsMeter.h"
#include "widgets/ShadowKit.h"
#include "widgets/SlideToggle.h"

using namespace texttest;

namespace
{
    // The fill of every backdrop here, and the colour that expectPainted counts pixels against, so
    // anything drawn in exactly this colour counts as unpainted.
    const juce::Colour editorBackground { 0xff101018 };

    // An empty area means the whole image. The check passes when more than one pixel in fifty
    // differs from the background beyond countPixelsUnlike's tolerance of 6. For example, a 560 by
    // 300 image has 168000 pixels and needs more than 3360 of them to differ.
    void expectPainted (const juce::Image& image, juce::Rectangle<int> area = {})
    {
        // A fatal assertion inside a helper ends only this helper, so an invalid image is never
        // counted, but the calling test goes on.
        ASSERT_TRUE (image.isValid());
        area = area.isEmpty() ? image.getBounds() : area;
        EXPECT_GT (countPixelsUnlike (image, area, editorBackground, 6), area.getWidth() * area.getHeight() / 50);
    }

    // A Backdrop that sets its own CustomLookAndFeel on itself, so every child added through add
    // draws with that look and at that look's scale.
    struct Sampler : Backdrop
    {
        CustomLookAndFeel look;
        juce::OwnedArray<juce::Component> parts;

        Sampler() { setLookAndFeel (&look); }
        // The children are deleted and the look detached while the look is still alive, so neither
        // this component nor any child is left pointing at a destroyed look.
        ~Sampler() override { parts.clear(); setLookAndFeel (nullptr); }

        // Builds a T from the forwarded arguments, gives ownership to parts, shows it as a child
        // and sets its bounds. The returned reference stays valid for as long as the Sampler
        // lives.
        template <typename T, typename... Args>
        T& add (juce::Rectangle<int> bounds, Args&&... args)
        {
            auto* c = new T (std::forward<Args> (args)...);
            parts.add (c);
            addAndMakeVisible (c);
            c->setBounds (bounds);
            return *c;
        }
    };
}

TEST (WidgetScreenshots, LookKnobsButtonsCombosAndLabels)
{
    // Each scale builds a fresh Sampler. u maps design units to pixels, so at 1.5 the backdrop is
    // u(560) = 840 by u(300) = 450.
    for (float scale : { 1.0f, 1.5f })
    {
        Sampler s;
        s.look.setScale (scale);
        auto u = [scale] (int n) { return juce::roundToInt ((float) n * scale); };
        s.setSize (u (560), u (300));

        // One row per knob: the value it is set to, and the values stored in its knobType and
        // visuallyDisabled properties for the look to read.
        const struct { double value; int type; bool dimmed; } knobs[] = {
            { 0.0, 1, false }, { 0.5, 1, false }, { 0.8, 1, false }, { 1.0, 1, false }, { 0.5, 2, false }, { 0.3, 1, true },
        };
        // The loop bound of 6 matches the six rows of knobs. Knob i starts at x = 10 + 90i, so the
        // last knob spans 460 to 540 of the 560 width.
        for (int i = 0; i < 6; ++i)
        {
            auto& knob = s.add<juce::Slider> ({ u (10 + 90 * i), u (10), u (80), u (80) },
                                              juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            // The arc runs from 1.2π to 2.8π, which is 1.6π or 288 degrees, and the true stops
            // dragging at the ends instead of wrapping round.
            knob.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
            knob.setRange (0.0, 1.0);
            knob.setValue (knobs[i].value);
            knob.getProperties().set ("knobType", knobs[i].type);
            knob.getProperties().set ("visuallyDisabled", knobs[i].dimmed);
        }

        auto& plain = s.add<juce::TextButton> ({ u (10), u (110), u (90), u (28) }, "Bypass");
        // A plain button with its own fill. The next button shows the toggled-on state, coloured
        // through buttonOnColourId.
        plain.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a4a));
        auto& on = s.add<juce::TextButton> ({ u (110), u (110), u (90), u (28) }, utf8 ("\xce\x94 Delta"));
        on.setClickingTogglesState (true);
        on.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff4fc3f7));
        on.setToggleState (true, juce::dontSendNotification);
        auto& bright = s.add<juce::TextButton> ({ u (210), u (110), u (90), u (28) }, "AUTO LEVEL");
        bright.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff9800));
        auto& link = s.add<juce::TextButton> ({ u (310), u (110), u (60), u (28) }, "Link");
        // The outline colour is stored as an int ARGB value in the component's properties. It is
        // the accent colour at alpha 0.35.
        link.getProperties().set ("outlineColour", (int) juce::Colour (0xff4fc3f7).withAlpha (0.35f).getARGB());
        s.add<juce::TextButton> ({ u (380), u (110), u (40), u (28) }, utf8 ("\xe2\x96\xb2"));
        s.add<juce::TextButton> ({ u (430), u (110), u (120), u (28) }, utf8 ("\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88"));

        auto& latinBox = s.add<juce::ComboBox> ({ u (10), u (160), u (200), u (28) });
        latinBox.addItem ("Vocal Chain", 1);
        latinBox.setSelectedId (1, juce::dontSendNotification);
        auto& jpBox = s.add<juce::ComboBox> ({ u (220), u (160), u (200), u (28) });
        jpBox.addItem (utf8 ("\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab\xe7\x94\xa8 Take 2"), 1);
        jpBox.setSelectedId (1, juce::dontSendNotification);
        // This box has no items, so it shows its nothing-selected text.
        auto& empty = s.add<juce::ComboBox> ({ u (430), u (160), u (120), u (28) });
        empty.setTextWhenNothingSelected ("(none)");

        s.add<juce::Label> ({ u (10), u (200), u (260), u (24) }, juce::String(), "Tube Drive  -24.0 dB");
        s.add<juce::Label> ({ u (280), u (200), u (270), u (24) }, juce::String(),
                            utf8 ("\xe3\x83\x81\xe3\x83\xa5\xe3\x83\xbc\xe3\x83\x96 \xe3\x83\x89\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x96 (Tube)"));

        // Popup menu background and items, as the look draws them.
        struct Menu : juce::Component
        {
            // A reference to the Sampler's look. Menu lives in parts, which the Sampler's
            // destructor clears before its look member is destroyed.
            CustomLookAndFeel& look;
            explicit Menu (CustomLookAndFeel& l) : look (l) {}
            void paint (juce::Graphics& g) override
            {
                look.drawPopupMenuBackground (g, getWidth(), getHeight());
                // Four rows of a quarter of the height each; at scale 1.5 the height is 90, so
                // each row is 22. In JUCE's argument order the rows are: active and highlighted, a
                // separator, active and not highlighted, and inactive.
                const int h = getHeight() / 4;
                look.drawPopupMenuItem (g, { 0, 0, getWidth(), h }, false, true, true, false, false, "Vocal Chain", {}, nullptr, nullptr);
                look.drawPopupMenuItem (g, { 0, h, getWidth(), h }, true, true, false, false, false, {}, {}, nullptr, nullptr);
                look.drawPopupMenuItem (g, { 0, 2 * h, getWidth(), h }, false, true, false, false, false,
                                        juce::String::fromUTF8 ("\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab\xe7\x94\xa8"), {}, nullptr, nullptr);
                look.drawPopupMenuItem (g, { 0, 3 * h, getWidth(), h }, false, false, false, false, false, "Inactive", {}, nullptr, nullptr);
            }
        };
        s.add<Menu> ({ u (10), u (232), u (260), u (60) }, s.look);

        // The small shadow layer under a panel shape.
        struct Shadowed : juce::Component
        {
            ShadowKit shadow { { juce::Colours::black.withAlpha (0.3f), 12, { 0, 6 }, 0 } };
            void paint (juce::Graphics& g) override
            {
                juce::Path panel;
                // The insets of 20 and 14 leave room around the panel for the shadow. At scale 1.0
                // the 260 by 64 component gives a 220 by 36 panel.
                panel.addRoundedRectangle (getLocalBounds().toFloat().reduced (20.0f, 14.0f), 8.0f);
                // The shadow is drawn before the panel is filled, so the fill covers it and only
                // the shadow outside the shape stays visible.
                shadow.render (g, panel);
                g.setColour (juce::Colour (0xff1a1c24));
                g.fillPath (panel);
            }
        };
        s.add<Shadowed> ({ u (290), u (232), u (260), u (64) });

        const auto image = renderComponent (s);
        expectPainted (image);
        // The file names come out as look-100 and look-150, since roundToInt(1.5 × 100) is 150.
        saveScreenshot (image, "look-" + juce::String (juce::roundToInt (scale * 100)));
    }
}

TEST (WidgetScreenshots, SlideToggles)
{
    // The embedded faces are loaded once and shared by every toggle below.
    const auto faces = TextFaces::loadEmbedded (&BinaryData::getNamedResource);
    Backdrop s (editorBackground);
    s.setSize (340, 190);

    juce::OwnedArray<SlideToggle> toggles;
    // Each toggle is owned by toggles, shown as a child of s, given a fixed height of 26 unscaled
    // pixels, and set up with the shared faces at a font height of 12.
    auto add = [&] (int y, int w) -> SlideToggle& {
        auto* t = toggles.add (new SlideToggle());
        s.addAndMakeVisible (t);
        t->setBounds (10, y, w, 26);
        t->setTextFaces (faces);
        t->setFontHeight (12.0f);
        return *t;
    };

    add (10, 120).setLabels ("A", "B");
    auto& b = add (10, 200);
    b.setLabels ("CLIP > OUT", "OUT > CLIP");
    // This toggle is given position 1 with false, while the one named moving uses true and needs
    // stepAnimation calls.
    b.setPosition (1, false);
    // This toggle is first placed at x 10 by add, then moved beside the two-label toggle.
    b.setBounds (140, 10, 190, 26);

    auto& model = add (50, 320);
    model.setLabels ("Standard", "Hybrid+", "Extreme");
    // The three segment colours are followed by a fourth colour, as the call takes four.
    model.setSegmentColours (juce::Colour (0xff4fc3f7), juce::Colour (0xffffc107), juce::Colour (0xffe53935), juce::Colour (0xffddddee));
    model.setPosition (2, false);

    auto& moving = add (90, 320);
    moving.setLabels ("Standard", "Hybrid", "Professional");
    moving.setSegmentColours (juce::Colour (0xff4fc3f7), juce::Colour (0xff4db6ac), juce::Colour (0xffff8800), juce::Colour (0xffddddee));
    moving.setPosition (2, true);
    for (int i = 0; i < 3; ++i)
        moving.stepAnimation();      // caught mid-slide

    auto& disabledSegment = add (130, 320);
    disabledSegment.setLabels ("Standard", "Hybrid", "Professional");
    // Only the middle segment, at index 1, is disabled; the other segments keep their normal
    // state.
    disabledSegment.setSegmentEnabled (1, false);

    auto& dimmed = add (160, 200);
    dimmed.setLabels ("L/R", "M/S");
    // The same property key that the knobs in the look test use for dimming.
    dimmed.getProperties().set ("visuallyDisabled", true);
    dimmed.setBounds (10, 160, 200, 26);

    const auto image = renderComponent (s);
    expectPainted (image);
    saveScreenshot (image, "slide-toggles");
}

TEST (WidgetScreenshots, RmsMeterAndCpuBars)
{
    Backdrop s (editorBackground);
    s.setSize (755, 204);
    RmsMeter meter;
    s.addAndMakeVisible (meter);
    meter.setBounds (s.getLocalBounds());
    // This fixed gap and the four levels are drawn over the full 755 by 204 bounds.
    meter.setGap (145.0f);
    meter.setLevels (0.05f, 0.07f, 0.35f, 0.5f);
    renderComponent (s);                     // the needles reach their levels on the second paint
    auto image = renderComponent (s);
    expectPainted (image);
    saveScreenshot (image, "rms-meter");

    Backdrop bars (editorBackground);
    bars.setSize (160, 100);
    juce::OwnedArray<MeridaneEditor::CpuBar> owned;
    int x = 10;
    // Seven bars from empty to full, each 8 wide and spaced 20 apart from x = 10. The last bar
    // spans 130 to 138 of the 160 width.
    for (float v : { 0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.85f, 1.0f })
    {
        auto* bar = owned.add (new MeridaneEditor::CpuBar());
        bars.addAndMakeVisible (bar);
        bar->setBounds (x, 10, 8, 80);
        bar->setValue (v);
        x += 20;
    }
    image = renderComponent (bars);
    saveScreenshot (image, "cpu-bars");
}

TEST (WidgetScreenshots, OptionsPanelWithSubmenuScrollingAndJapaneseRows)
{
    const auto faces = TextFaces::loadEmbedded (&BinaryData::getNamedResource);

    for (float scale : { 1.0f, 1.5f })
    {
        Backdrop s (editorBackground);
        auto u = [scale] (int n) { return juce::roundToInt ((float) n * scale); };
        s.setSize (u (690), u (420));

        OptionsPanel settings;
        // The panel is added as a hidden child and is positioned later by showAt.
        s.addChildComponent (settings);
        settings.setTextFaces (faces);
        // The panel is shown at u(680) in a backdrop u(690) wide, so its submenus have room only
        // to the left.
        settings.openSubmenusToLeft();

        // By default an item has no key, is unchecked, is in radio group 0 and is enabled.
        auto item = [] (const char* text, int kind, const char* key = "", bool checked = false, int group = 0, bool enabled = true) {
            OptionsPanel::Item i;
            i.text = juce::String::fromUTF8 (text);
            i.kind = kind;
            i.key = key;
            i.checked = checked;
            i.radioGroup = group;
            i.enabled = enabled;
            return i;
        };

        settings.addItem (item ("Update Available: v1.4.0", OptionsPanel::Action));
        settings.addSeparator();
        settings.addItem (item ("About", OptionsPanel::Action));
        settings.addSubmenu ("Window Size", "size");
        for (const char* size : { "75%", "100% (Default)", "125%", "150%" })
            settings.addItem (item (size, OptionsPanel::Radio, "size", juce::String (size).startsWith ("100"), 9));
        settings.addSubmenu ("Reference Level", "ref");
        settings.addItem (item ("-18 dBFS = +4 dBu", OptionsPanel::Radio, "ref", true, 8));
        settings.addItem (item ("-20 dBFS = +4 dBu", OptionsPanel::Radio, "ref", false, 8));
        settings.addSeparator();
        settings.addItem (item ("Secret Mode", OptionsPanel::Toggle, "", true));
        settings.addItem (item ("Edit While Bypassed", OptionsPanel::Toggle));
        settings.addItem (item ("Value Edit", OptionsPanel::Toggle));
        settings.addItem (item ("Disabled row", OptionsPanel::Toggle, "", false, 0, false));
        settings.addSeparator();
        settings.addItem (item ("\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab\xe7\x94\xa8\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88 (Vocal)", OptionsPanel::Action));
        settings.addItem (item ("A row whose text is far too long for the panel's width", OptionsPanel::Action));
        settings.addItem (item ("Manual", OptionsPanel::Action));

        // The scale is set before showAt, so the panel lays itself out at that scale.
        settings.scale = scale;
        settings.showAt (u (680), u (10), u (400));
        // The y position works out to 79 at scale 1.0 and 118.5 at scale 1.5. The x of 40 is not
        // scaled.
        settings.mouseMove (mouseEventAt (settings, { 40.0f, (4.0f + 10.0f + 26.0f * 2 + 13.0f) * scale }));   // hover "Window Size"

        // A second, short-of-room panel that scrolls, wheel moved a little.
        OptionsPanel presets;
        s.addChildComponent (presets);
        presets.setTextFaces (faces);
        presets.scale = scale;
        // Fourteen radio rows in group 500. Row 2 is checked and row 3 uses the non-Latin text.
        // The temporary std::string lives until the item has copied it through fromUTF8.
        for (int i = 1; i <= 14; ++i)
            presets.addItem (item (i == 3 ? "\xe3\x82\xae\xe3\x82\xbf\xe3\x83\xbc \xe3\x82\xaf\xe3\x83\xaa\xe3\x83\xbc\xe3\x83\xb3" : ("Preset " + std::to_string (i)).c_str(),
                                   OptionsPanel::Radio, "", i == 2, 500));
        // Its height of u(220) is less than fourteen rows need, so the wheel move that follows has
        // something to scroll.
        presets.showAt (u (210), u (10), u (220));
        presets.mouseWheelMove (mouseEventAt (presets, { 10.0f, 10.0f }), { 0.0f, -0.4f, false, false, false });
        // After the wheel move, the pointer hovers at 60 × scale, so the highlighted row is one
        // that was reached by scrolling.
        presets.mouseMove (mouseEventAt (presets, { 10.0f, 60.0f * scale }));

        const auto image = renderComponent (s);
        expectPainted (image);
        saveScreenshot (image, "options-panel-" + juce::String (juce::roundToInt (scale * 100)));
    }
}

TEST (WidgetScreenshots, AnalysisOverlays)
{
    // The two panels at the sizes the editor gives them at 100 % and 150 %: two clipper settings
    // (a soft, asymmetric knee with some gain reduction; a hard clip), and two EQ settings (44.1 kHz
    // with 2x oversampling, shelves and both filters resonant; 192 kHz, where every grid line shows).
    for (float scale : { 1.0f, 1.5f })
    {
        auto u = [scale] (int n) { return juce::roundToInt ((float) n * scale); };
        Backdrop s (editorBackground);
        // The backdrop holds a 2 by 2 grid of 322 by 258 panels: 10 + 322 + 322 + 10 = 664 across.
        s.setSize (u (664), u (536));

        ClipCharOverlay soft, hard;
        EQResponseOverlay resonant, wide;
        for (auto* c : std::initializer_list<juce::Component*> { &soft, &hard, &resonant, &wide })
            s.addAndMakeVisible (c);
        resonant.setBounds (u (10), u (10), u (322), u (258));
        soft.setBounds (u (332), u (10), u (322), u (258));
        wide.setBounds (u (10), u (268), u (322), u (258));
        hard.setBounds (u (332), u (268), u (322), u (258));

        soft.update (3.0f, 6.0f, 80.0f, 60.0f, 4.2f);
        hard.update (10.0f, 2.0f, 100.0f, 0.0f, 0.0f);
        resonant.setParameters (6.0f, -4.0f, false, false, true, 18975.78f, 1.1f, true, 5.46875f, 1.222f, 80.0f, 100.0f, 88200.0f, 44100.0f);
        wide.setParameters (-3.0f, 5.0f, false, false, true, 75903.14f, 0.95f, true, 5.0f, 0.98f, 50.0f, 25.0f, 192000.0f, 192000.0f);

        const auto image = renderComponent (s);
        expectPainted (image);
        saveScreenshot (image, "analysis-overlays-" + juce::String (juce::roundToInt (scale * 100)));
    }
}

TEST (WidgetScreenshotsOnScreen, AlertWindowsWithALongMixedMessageAndTheAboutBox)
{
    // Without a display the test fails rather than skips, since the windows need a real desktop
    // peer.
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";

    // The two sample texts from TextSamples, joined by a blank line, form the one long message.
    const auto warning = warningEn + "\n\n" + warningJa;

    // Three alerts at 100, 75 and 150 percent, and the about box at 100 percent.
    const struct { const char* name; float scale; bool about; } shots[] = {
        { "alert-mixed-100", 1.0f, false }, { "alert-mixed-75", 0.75f, false }, { "alert-mixed-150", 1.5f, false },
        { "about-box-100", 1.0f, true },
    };

    for (const auto& shot : shots)
    {
        // The look is declared before editor, so it is destroyed after it. The editor also
        // detaches the look at the end of each pass.
        CustomLookAndFeel look;
        look.setScale (shot.scale);
        Backdrop editor (editorBackground);
        editor.setLookAndFeel (&look);
        // At scale 1.5 the editor is 1617 by 885.
        editor.setBounds (60, 40, juce::roundToInt (1078 * shot.scale), juce::roundToInt (590 * shot.scale));
        // The editor goes on the desktop as a temporary window, so the alert has a real screen
        // position to sit over.
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);

        // OK returns 1 and is bound to Return; Cancel returns 0 and is bound to Escape.
        auto window = shot.about ? showAboutBox (editor, look)
                                 : showEditorAlert (editor, look, "Professional Mode", warning,
                                                    { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                                      { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } });
        // Queued messages are run so the window can appear and be placed before it is checked and
        // captured.
        pumpMessages (150);
        ASSERT_NE (window, nullptr);

        // The window as it sits over the editor.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        // The window's offset from the editor on screen. The window alone is rendered onto a
        // background-filled canvas at that offset, to show it as it sits over the editor.
        const auto at = window->getScreenPosition() - editor.getScreenPosition();
        {
            juce::Graphics g (image);
            g.fillAll (editorBackground);
            g.drawImageAt (renderComponent (*window), at.x, at.y);
        }

        // The whole window must lie within the editor's area.
        EXPECT_TRUE (image.getBounds().contains (window->getBounds().withPosition (at)));
        // The area is inset by 12 pixels, so only the inside of the window is counted.
        expectPainted (image, window->getBounds().withPosition (at).reduced (12));
        saveScreenshot (image, shot.name);

        // The call goes through juce::Component, so the virtual keyPressed is reachable whatever
        // the window's own type declares.
        static_cast<juce::Component&> (*window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        // window is compared with nullptr after pumping, so its type must become null once the
        // window is deleted. Waiting for that keeps one window from lingering into the next shot.
        pumpUntil ([&] { return window == nullptr; });
        // The editor leaves the desktop and drops the look before the look is destroyed at the end
        // of this pass.
        editor.removeFromDesktop();
        editor.setLookAndFeel (nullptr);
    }
}
