/*
 * Drives the options panel widget through its public calls and simulated mouse, key and focus
 * events, then checks what it shows, where it sits and what it runs. fillSettings builds one fixed
 * menu; rows with a key stay out of the top panel and are copied into a child panel when their
 * submenu row is hovered. Layout is measured in units scaled by panel.scale: 4 of padding at top
 * and bottom, 26 per row, 10 per separator. Host puts the panel under a parent Backdrop and writes
 * dismissals and actions into one log, so their order can be checked. The OnScreen tests need a
 * real display, because keyboard focus only moves between windows on the desktop.
 */
#include "BinaryData.h"
#include "WidgetTestSupport.h"
#include "widgets/OptionsPanel.h"
#include "widgets/Palette.h"

namespace
{
    using Item = OptionsPanel::Item;

    // Sets every field of an Item. With the defaults the row has no key, so it is shown in the top
    // panel; it is also unchecked, in group 0, without an action and enabled.
    Item row (const juce::String& text, int kind, const juce::String& key = {}, bool checked = false, int group = 0,
              std::function<void()> action = {}, bool enabled = true)
    {
        Item item;
        item.text = text;
        item.kind = kind;
        item.key = key;
        item.checked = checked;
        item.radioGroup = group;
        item.action = std::move (action);
        item.enabled = enabled;
        return item;
    }

    // The settings menu's shape: actions, two submenus with radio rows, toggles, separators.
    void fillSettings (OptionsPanel& panel, std::vector<std::string>* log = nullptr)
    {
        // Each call of note makes a closure that appends its tag to the log. With no log the
        // closure does nothing, so fillSettings also works for a bare panel outside a Host.
        auto note = [log] (std::string s) { return [log, s] { if (log != nullptr) log->push_back (s); }; };

        // The panel is cleared first, so open() can refill a panel that already holds these rows
        // without doubling them.
        panel.clearItems();
        panel.addItem (row ("About", OptionsPanel::Action, {}, false, 0, note ("about")));               // 0
        panel.addSubmenu ("Window Size", "size");                                                           // 1
        panel.addItem (row ("75%", OptionsPanel::Action, "size", false, 0, note ("75")));                   // 2
        panel.addItem (row ("100% (Default)", OptionsPanel::Action, "size", true, 0, note ("100")));        // 3
        panel.addSubmenu ("Reference Level", "ref");                                                        // 4
        panel.addItem (row ("-18 dBFS = +4 dBu", OptionsPanel::Radio, "ref", true, 7, note ("-18")));       // 5
        panel.addItem (row ("-20 dBFS = +4 dBu", OptionsPanel::Radio, "ref", false, 7, note ("-20")));      // 6
        // The key "ref" puts this submenu row into the "ref" submenu rather than leaving it in the
        // top panel's own list.
        panel.addSubmenu ("Nested", "ref");                                                                 // 7: a submenu row inside "ref"
        panel.addSeparator();                                                                               // 8
        panel.addItem (row ("Secret Mode", OptionsPanel::Toggle, {}, false, 0, note ("secret")));           // 9
        panel.addItem (row ("Bounce A", OptionsPanel::Radio, {}, true, 1, note ("bounce a")));              // 10
        panel.addItem (row ("Bounce B", OptionsPanel::Radio, {}, false, 1, note ("bounce b")));             // 11
        // This radio has no action and is in group 2, apart from the Bounce rows in group 1, so
        // clicks in one group can be seen to leave the other group alone.
        panel.addItem (row ("Other group", OptionsPanel::Radio, {}, true, 2));                              // 12
        panel.addItem (row ("Disabled", OptionsPanel::Action, {}, false, 0, note ("disabled"), false));     // 13
        // Being keyed, this separator is left out of the top panel and appears only in the "ref"
        // child.
        panel.addSeparator ("ref");                                                                         // 14: inside "ref"
        panel.addItem (row ("Manual", OptionsPanel::Action, {}, false, 0, note ("manual")));                // 15
    }

    // Shown in the top panel: rows 0, 1, 4, 7, 9..13, 15 (10 rows) and separator 8.
    constexpr int shownRows = 10, shownSeparators = 1;

    // Gives the panel a parent to place itself in. The child submenu panel is also added to this
    // parent, as a sibling of the panel.
    struct Host
    {
        Backdrop parent;
        OptionsPanel panel;
        std::vector<std::string> log;
        // Counts calls of the dismiss callback. The same callback also logs "dismissed", so a
        // dismissal can be ordered against the actions it comes before or after.
        int dismissed = 0;

        // With onDesktop the parent becomes a temporary window on the desktop, which the focus
        // tests need.
        explicit Host (bool onDesktop = false)
        {
            parent.setSize (600, 500);
            parent.addChildComponent (panel);
            panel.setTextFaces (TextFaces::loadEmbedded (&BinaryData::getNamedResource));
            panel.setOnDismiss ([this] { ++dismissed; log.push_back ("dismissed"); });

            if (onDesktop)
            {
                parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
                parent.setVisible (true);
            }
        }

        ~Host() { parent.removeFromDesktop(); }

        // Scale is set before showAt because showAt sizes the panel from the scaled content. At
        // scale 1 these arguments give the bounds (300, 40, 200, 278).
        void open (float scale = 1.0f)
        {
            fillSettings (panel, &log);
            panel.scale = scale;
            panel.showAt (500, 40, 500);
        }

        // Mouse calls at the centre of a row of the top panel, by index.
        float rowCentre (int index) const
        {
            // Starts below the top padding, then adds 26 for each shown row and 10 for each shown
            // separator before index. Only submenu rows and unkeyed items are counted, since those
            // are the ones in the top panel. For index 9: rows 0, 1, 4 and 7 give 104, and
            // separator 8 adds 10. That makes top 118 and the centre 131 at scale 1.
            float top = 4.0f * panel.scale;
            const auto& items = panel.getItems();
            for (int i = 0; i < index; ++i)
                if (items[(size_t) i].kind == OptionsPanel::Submenu || items[(size_t) i].key.isEmpty())
                    top += (items[(size_t) i].kind == OptionsPanel::Separator ? 10.0f : 26.0f) * panel.scale;
            // The scroll offset is subtracted because the rows move up as the panel scrolls.
            return top + 13.0f * panel.scale - panel.getScrollOffset();
        }

        void hover (OptionsPanel& p, float y) { p.mouseMove (mouseEventAt (p, { 20.0f, y })); }
        void click (OptionsPanel& p, float y) { p.mouseDown (mouseEventAt (p, { 20.0f, y })); }
        void hoverRow (int index) { hover (panel, rowCentre (index)); }
        void clickRow (int index) { click (panel, rowCentre (index)); }
    };
}

TEST (OptionsPanel, ContentHeightCountsOnlyTheRowsItShows)
{
    OptionsPanel empty;
    // With no items only the padding is left: 4 + 4 = 8, and at scale 1.5 it becomes 12.
    EXPECT_EQ (empty.getContentHeight(), 8);
    empty.scale = 1.5f;
    EXPECT_EQ (empty.getContentHeight(), 12);
    EXPECT_EQ (empty.getItemIndexAt ({ 10, 10 }), -1);

    // The last scale is not a round number, so the test checks that the scaled total is rounded
    // once and not row by row.
    for (float scale : { 0.75f, 1.0f, 1.25f, 1.5f, 808.0f * 0.0009276438f })
    {
        OptionsPanel panel;
        fillSettings (panel);
        panel.scale = scale;
        // At scale 1: 8 + 26 × 10 + 10 × 1 = 278.
        EXPECT_EQ (panel.getContentHeight(), juce::roundToInt (scale * (8.0f + 26.0f * shownRows + 10.0f * shownSeparators))) << scale;
    }
}

TEST (OptionsPanel, HitsCountEveryItemAndSkipHiddenRowsAndSeparators)
{
    OptionsPanel panel;
    fillSettings (panel);
    panel.setSize (200, 400);

    // The band edges: y 0 to 3 is top padding and row 0 covers 4 to 29. The separator's band 108
    // to 117 hits nothing. The last row, 15, covers 248 to 273, and 274 falls into the bottom
    // padding.
    const struct { int y; int index; } cases[] = {
        { 0, -1 }, { 3, -1 }, { 4, 0 }, { 29, 0 }, { 30, 1 }, { 56, 4 }, { 82, 7 },
        { 108, -1 }, { 117, -1 },    // the separator
        { 118, 9 }, { 144, 10 }, { 170, 11 }, { 196, 12 }, { 222, 13 }, { 248, 15 }, { 273, 15 }, { 274, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (panel.getItemIndexAt ({ 50, c.y }), c.index) << "y " << c.y;
}

TEST (OptionsPanel, ShowAtHangsLeftOfItsAnchorAndFitsTheRoomBelow)
{
    const int content = 8 + 26 * shownRows + 10 * shownSeparators;   // 278 at scale 1

    // x is rightX minus the width, clamped at 0. A panel that would run past top plus available is
    // moved up, so 500 − 278 gives 222. A panel taller than the room gets top 4 and height 200 − 4
    // = 196; at scale 1.5 that is top 6, height 194 and width 300. A negative top is clamped to 0.
    const struct { int rightX, top, available; float scale; juce::Rectangle<int> bounds; } cases[] = {
        { 500, 40, 500, 1.0f, { 300, 40, 200, content } },
        { 150, 40, 500, 1.0f, { 0, 40, 200, content } },                  // no room on the left
        { 500, 300, 500, 1.0f, { 300, 222, 200, content } },              // moved up to end at the bottom
        { 500, 40, 200, 1.0f, { 300, 4, 200, 196 } },                     // taller than the room: 4 units short of it
        { 500, 40, 200, 1.5f, { 200, 6, 300, 194 } },
        { 500, -20, 500, 1.0f, { 300, 0, 200, content } },
    };

    for (const auto& c : cases)
    {
        Host host;
        fillSettings (host.panel);
        host.panel.scale = c.scale;
        host.panel.showAt (c.rightX, c.top, c.available);
        EXPECT_EQ (host.panel.getBounds(), c.bounds) << c.rightX << ", " << c.top << ", " << c.available;
        EXPECT_TRUE (host.panel.isVisible());
    }

    Host wide;
    fillSettings (wide.panel);
    wide.panel.preferredWidth = 150.0f;
    wide.panel.scale = 1.25f;
    wide.panel.showAt (500, 40, 500);
    EXPECT_EQ (wide.panel.getWidth(), 188) << "187.5 rounds to even";
}

TEST (OptionsPanel, AnActionDismissesThePanelBeforeItRuns)
{
    Host host;
    host.open();
    // Row 0 is the About action.
    host.clickRow (0);

    EXPECT_FALSE (host.panel.isVisible());
    // The dismissal is logged before the action's tag, so the panel is closed before the action
    // runs.
    EXPECT_EQ (host.log, (std::vector<std::string> { "dismissed", "about" }));

    // A hidden panel dismisses nothing more.
    host.panel.dismiss();
    EXPECT_EQ (host.dismissed, 1);
}

TEST (OptionsPanel, TogglesAndRadiosChangeTheirTicksInTheirGroupAndStayOpen)
{
    Host host;
    host.open();
    const auto& items = host.panel.getItems();

    // A toggle flips on each click, and its action runs on every click, whatever the new state.
    host.clickRow (9);
    EXPECT_TRUE (items[9].checked);
    host.clickRow (9);
    EXPECT_FALSE (items[9].checked);

    // Ticking Bounce B unticks Bounce A in group 1. Group 2 and the submenu's group 7 keep their
    // ticks.
    host.clickRow (11);
    EXPECT_FALSE (items[10].checked);
    EXPECT_TRUE (items[11].checked);
    EXPECT_TRUE (items[12].checked) << "another group is left alone";
    EXPECT_TRUE (items[5].checked) << "so is the submenu's group";

    // There is no "dismissed" in the log: toggles and radios leave the panel open.
    EXPECT_TRUE (host.panel.isVisible());
    EXPECT_EQ (host.log, (std::vector<std::string> { "secret", "secret", "bounce b" }));
}

TEST (OptionsPanel, DisabledRowsSubmenuRowsAndSeparatorsIgnoreClicks)
{
    Host host;
    host.open();

    host.hoverRow (13);
    EXPECT_EQ (host.panel.getHoveredIndex(), 13) << "a disabled row still highlights";
    host.clickRow (13);
    host.clickRow (1);
    // 4 + 104 + 5 = 113, inside the separator's band from 108 to 117.
    host.click (host.panel, 4.0f + 26.0f * 4 + 5.0f);   // the separator

    EXPECT_TRUE (host.panel.isVisible());
    EXPECT_TRUE (host.log.empty());

    // Leaving the panel clears the hover.
    host.panel.mouseExit (mouseEventAt (host.panel, { -5.0f, -5.0f }));
    EXPECT_EQ (host.panel.getHoveredIndex(), -1);
}

TEST (OptionsPanel, APressOutsideItsBoundsDismissesIt)
{
    Host host;
    host.open();
    // x = −3 lies just left of the panel's bounds.
    host.panel.mouseDown (mouseEventAt (host.panel, { -3.0f, 20.0f }));
    EXPECT_FALSE (host.panel.isVisible());
    EXPECT_EQ (host.dismissed, 1);
}

TEST (OptionsPanel, HoveringASubmenuRowOpensItsRowsBesideIt)
{
    Host host;
    host.open();

    // Row 4 is the "Reference Level" submenu row with key "ref".
    host.hoverRow (4);
    auto* child = host.panel.getChildPanel();
    ASSERT_NE (child, nullptr);
    EXPECT_TRUE (child->isVisible());
    EXPECT_EQ (child->getParentComponent(), &host.parent) << "a sibling, in the same coordinates";
    EXPECT_EQ (host.panel.getOpenSubmenuKey(), "ref");

    // Beside the panel, its first row level with the submenu row; the nested submenu row and
    // the keyed separator come along as rows of their own, the nested submenu does not.
    EXPECT_EQ (child->getX(), host.panel.getRight());
    // Row 4 is the third shown row, with its top at 4 + 52 in the panel. Moving the child down by
    // 52 lines its first row up with it, since the child has the same 4 of padding.
    EXPECT_EQ (child->getY(), host.panel.getY() + 26 * 2);
    // The child holds rows 5 and 6 and the keyed separator 14. Its height is 8 + 2 × 26 + 10 = 70.
    ASSERT_EQ (child->getItems().size(), 3u);
    EXPECT_EQ (child->getItems()[0].text, "-18 dBFS = +4 dBu");
    EXPECT_EQ (child->getItems()[2].kind, OptionsPanel::Separator);
    // The copies carry no key, so the child shows each of them as one of its own rows.
    for (const auto& item : child->getItems())
        EXPECT_TRUE (item.key.isEmpty());
    EXPECT_EQ (child->getHeight(), 8 + 26 * 2 + 10);

    // Hovering it again changes nothing; another submenu refills the same child in place.
    host.hoverRow (0);
    host.hoverRow (4);
    EXPECT_EQ (child->getItems().size(), 3u);
    // Row 1 is the second shown row, so the same child object is refilled with the "size" rows and
    // placed 26 lower than the panel.
    host.hoverRow (1);
    EXPECT_EQ (host.panel.getChildPanel(), child);
    EXPECT_EQ (host.panel.getOpenSubmenuKey(), "size");
    ASSERT_EQ (child->getItems().size(), 2u);
    EXPECT_EQ (child->getItems()[1].text, "100% (Default)");
    EXPECT_EQ (child->getY(), host.panel.getY() + 26);

    // An action in the submenu closes the submenu and runs.
    host.click (*child, 4.0f + 13.0f);
    // The log has no "dismissed", so the top panel's dismiss callback did not run for an action in
    // the submenu.
    EXPECT_FALSE (child->isVisible());
    EXPECT_EQ (host.log, (std::vector<std::string> { "75" }));
}

TEST (OptionsPanel, SubmenusOpenToTheLeftWhenAsked)
{
    Host host;
    // Must be called before the submenu opens. The child then ends at the panel's left edge.
    host.panel.openSubmenusToLeft();
    host.open();
    host.hoverRow (1);

    auto* child = host.panel.getChildPanel();
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getRight(), host.panel.getX());
}

TEST (OptionsPanel, ATickChangedInASubmenuShowsWhenItOpensAgain)
{
    Host host;
    host.open();
    host.hoverRow (4);
    auto* child = host.panel.getChildPanel();
    ASSERT_NE (child, nullptr);

    // y = 4 + 26 + 13 is the centre of the child's second row.
    host.click (*child, 4.0f + 26.0f + 13.0f);       // "-20 dBFS"
    EXPECT_EQ (host.log, (std::vector<std::string> { "-20" }));
    EXPECT_TRUE (child->getItems()[1].checked);
    EXPECT_TRUE (child->isVisible());

    // Away to the other submenu and back: the copy is made afresh from the panel's rows.
    host.hoverRow (1);
    host.hoverRow (4);
    // The child is rebuilt from the panel's rows, so the tick reached panel row 6 and group 7
    // unticked row 5 there.
    EXPECT_FALSE (child->getItems()[0].checked);
    EXPECT_TRUE (child->getItems()[1].checked);
    EXPECT_TRUE (host.panel.getItems()[6].checked);
}

TEST (OptionsPanel, EscapeClosesThePanelButNotWithModifiers)
{
    Host host;
    host.open();

    // Escape with Shift and Return are not taken, so the panel stays open.
    EXPECT_FALSE (host.panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (host.panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (host.panel.isVisible());

    EXPECT_TRUE (host.panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (host.panel.isVisible());
    EXPECT_EQ (host.dismissed, 1);
}

TEST (OptionsPanel, TheWheelScrollsBy78UnitsAndStopsAtBothEnds)
{
    Host host;
    fillSettings (host.panel);
    host.panel.scale = 1.0f;
    // Height is 150 − 4 = 146, by the same rule as the layout table, so 278 − 146 = 132 can be
    // scrolled.
    host.panel.showAt (500, 0, 150);                  // 146 high, 278 of content: 132 to scroll
    ASSERT_EQ (host.panel.getHeight(), 146);

    auto wheel = [&] (float dy)
    {
        juce::MouseWheelDetails w { 0.0f, dy, false, false, false };
        host.panel.mouseWheelMove (mouseEventAt (host.panel, { 20.0f, 20.0f }), w);
    };

    // A wheel step of −1 scrolls 78, three rows. A second step is clamped at 132. +0.5 goes back
    // 39 to 93, and +3 is clamped at 0.
    wheel (-1.0f);
    EXPECT_FLOAT_EQ (host.panel.getScrollOffset(), 78.0f);
    // At offset 78, y 4 meets content at 82, which is row 7.
    EXPECT_EQ (host.panel.getItemIndexAt ({ 10, 4 }), 7) << "rows move up with it";
    wheel (-1.0f);
    EXPECT_FLOAT_EQ (host.panel.getScrollOffset(), 132.0f);
    wheel (0.5f);
    EXPECT_FLOAT_EQ (host.panel.getScrollOffset(), 93.0f);
    wheel (3.0f);
    EXPECT_FLOAT_EQ (host.panel.getScrollOffset(), 0.0f);

    // Nothing to scroll: the wheel is ignored.
    Host roomy;
    roomy.open();
    juce::MouseWheelDetails w { 0.0f, -1.0f, false, false, false };
    roomy.panel.mouseWheelMove (mouseEventAt (roomy.panel, { 20.0f, 20.0f }), w);
    EXPECT_FLOAT_EQ (roomy.panel.getScrollOffset(), 0.0f);
}

TEST (OptionsPanel, ScrollHintsShowWhereMoreRowsAre)
{
    Host host;
    fillSettings (host.panel);
    host.panel.showAt (500, 0, 150);

    // Counts accent-coloured pixels, within tolerance 30, in 16 × 11 boxes at the middle of the
    // top and bottom edges. More than 5 such pixels count as a hint.
    auto hints = [&]
    {
        const auto image = renderComponent (host.panel);
        const int w = image.getWidth(), h = image.getHeight();
        const juce::Rectangle<int> topMiddle (w / 2 - 8, 1, 16, 11), bottomMiddle (w / 2 - 8, h - 12, 16, 11);
        return std::make_pair (countPixelsLike (image, topMiddle, Palette::accent, 30) > 5,
                               countPixelsLike (image, bottomMiddle, Palette::accent, 30) > 5);
    };

    // At offset 0 only the lower hint shows. After half a step (39) both show. A step of −5 clamps
    // the offset at 132, and only the upper hint is left.
    EXPECT_EQ (hints(), std::make_pair (false, true));
    host.panel.mouseWheelMove (mouseEventAt (host.panel, { 20.0f, 20.0f }), { 0.0f, -0.5f, false, false, false });
    EXPECT_EQ (hints(), std::make_pair (true, true));
    host.panel.mouseWheelMove (mouseEventAt (host.panel, { 20.0f, 20.0f }), { 0.0f, -5.0f, false, false, false });
    EXPECT_EQ (hints(), std::make_pair (true, false));
}

TEST (OptionsPanelOnScreen, LosingTheFocusToAnotherComponentDismissesIt)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";

    Host host (true);
    juce::TextEditor elsewhere;
    host.parent.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (0, 0, 100, 24);

    host.open();
    // After showAt the panel holds the keyboard focus.
    EXPECT_TRUE (host.panel.hasKeyboardFocus (false));

    // Focus into its own submenu keeps it; focus back to it from there closes only the submenu.
    host.hoverRow (4);
    auto* child = host.panel.getChildPanel();
    ASSERT_NE (child, nullptr);
    // Focus moving into the child keeps both panels open; focus back on the panel closes only the
    // child.
    child->grabKeyboardFocus();
    pumpMessages();
    EXPECT_TRUE (host.panel.isVisible());
    EXPECT_TRUE (child->isVisible());

    host.panel.grabKeyboardFocus();
    pumpMessages();
    EXPECT_TRUE (host.panel.isVisible());
    EXPECT_FALSE (child->isVisible());

    // Escape in the submenu closes the submenu alone and gives the keys back to the panel.
    host.hoverRow (1);
    host.hoverRow (4);
    child->grabKeyboardFocus();
    EXPECT_TRUE (child->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpMessages();
    EXPECT_FALSE (child->isVisible());
    EXPECT_TRUE (host.panel.isVisible());
    EXPECT_TRUE (host.panel.hasKeyboardFocus (false));
    // Escape in the child closed only the child, so the panel's dismiss callback has not run.
    EXPECT_EQ (host.dismissed, 0);

    // Focus on an unrelated component dismisses the panel.
    elsewhere.grabKeyboardFocus();
    pumpMessages();
    EXPECT_FALSE (host.panel.isVisible());
    EXPECT_EQ (host.dismissed, 1);
}

TEST (OptionsPanelOnScreen, AFocusCheckForADeletedPanelDoesNothing)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display (run under tools/with-display.sh)";

    Backdrop parent;
    parent.setSize (400, 400);
    parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    parent.setVisible (true);
    juce::TextEditor elsewhere;
    parent.addAndMakeVisible (elsewhere);

    {
        OptionsPanel panel;
        parent.addChildComponent (panel);
        fillSettings (panel);
        panel.showAt (300, 0, 400);
        // The focus change queues a check that runs after the panel is destroyed at the end of
        // this scope.
        elsewhere.grabKeyboardFocus();   // posts the check
    }

    // The test passes as long as the pending check runs without touching the destroyed panel.
    pumpMessages();                      // runs it against a panel that is gone
    parent.removeFromDesktop();
    SUCCEED();
}
