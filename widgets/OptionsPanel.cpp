/*
 * Shows a popup list of action, toggle, radio, submenu and separator rows, sized by scale and
 * scrolled by the wheel. Rows carrying a key are hidden here and shown only in a child panel that
 * openSubmenu fills with the rows sharing the submenu's key, remembering each copy's owner index
 * in sourceRows so copyTicksToOwner can write ticks back. Hovering opens submenus, clicking runs a
 * row, and Escape, a press outside or a focus move elsewhere dismisses. rowTop, getItemIndexAt and
 * paint each walk the shown rows from the top margin minus the scroll offset.
 */
#include "widgets/OptionsPanel.h"

#include "widgets/Marks.h"
#include "widgets/Palette.h"

namespace
{
    // Layout in unscaled units: a row 26, a separator 10, and a margin of 4 above the first row
    // and below the last; multiplied by scale they give pixels.
    constexpr float rowUnits = 26.0f, separatorUnits = 10.0f, marginUnits = 4.0f;
}

OptionsPanel::OptionsPanel()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
}

OptionsPanel::~OptionsPanel() = default;

void OptionsPanel::setTextFaces (const TextFaces& newFaces)
{
    faces = newFaces;
}

void OptionsPanel::clearItems()
{
    items.clear();
    // The scroll resets with the items, since the old offset may exceed the new content.
    scrollOffset = 0.0f;
}

void OptionsPanel::addItem (Item&& item)
{
    items.push_back (std::move (item));
}

void OptionsPanel::addSeparator (const juce::String& key)
{
    Item item;
    item.kind = Separator;
    item.key = key;
    items.push_back (std::move (item));
}

void OptionsPanel::addSubmenu (const juce::String& text, const juce::String& key)
{
    Item item;
    item.text = text;
    item.kind = Submenu;
    item.key = key;
    items.push_back (std::move (item));
}

bool OptionsPanel::isShown (const Item& item) const
{
    // Rows with a key belong to a submenu and are hidden here; the submenu row itself carries the
    // key too but stays visible.
    return item.kind == Submenu || item.key.isEmpty();
}

float OptionsPanel::rowHeight (const Item& item) const
{
    return (item.kind == Separator ? separatorUnits : rowUnits) * scale;
}

float OptionsPanel::rowTop (size_t index) const
{
    // Only shown rows add height; an index past the end gives the top of the space below the last
    // row.
    float top = marginUnits * scale - scrollOffset;

    for (size_t i = 0; i < index && i < items.size(); ++i)
        if (isShown (items[i]))
            top += rowHeight (items[i]);

    return top;
}

int OptionsPanel::getContentHeight() const
{
    float units = 2.0f * marginUnits;

    for (const auto& item : items)
        if (isShown (item))
            units += item.kind == Separator ? separatorUnits : rowUnits;

    // Three rows and a separator at scale 1.5 give (8 + 78 + 10) * 1.5 = 144 pixels.
    return juce::roundToInt (scale * units);
}

void OptionsPanel::showAt (int rightX, int top, int availableHeight)
{
    // The width is preferredWidth scaled, or 200 units when none is set.
    const int w = juce::roundToInt (scale * (preferredWidth > 0.0f ? preferredWidth : 200.0f));
    contentHeight = (float) getContentHeight();
    scrollOffset = 0.0f;

    // The height is the content's, capped at the available height less a 4-unit gap and never
    // negative, so a long list scrolls.
    const int h = juce::jmax (0, juce::jmin (availableHeight - juce::roundToInt (4.0f * scale), (int) contentHeight));
    const int x = juce::jmax (0, rightX - w);
    int y = top;

    // A panel that would run past the bottom is moved up to end there: with 300 available, a
    // height of 144 and top 200, y becomes 156.
    if (y + h > availableHeight)
        y = availableHeight - h;

    setBounds (x, juce::jmax (0, y), w, h);
    setVisible (true);
    toFront (true);
    // Taking the focus is what lets focusLost dismiss the panel once the focus moves elsewhere.
    grabKeyboardFocus();
    repaint();
}

void OptionsPanel::dismiss()
{
    if (! isVisible())
        return;

    // The child is hidden directly rather than through its own dismiss.
    if (childPanel != nullptr)
        childPanel->setVisible (false);

    openSubmenuKey.clear();
    setVisible (false);

    // onDismiss runs last, once the panel is already hidden.
    if (onDismiss)
        onDismiss();
}

int OptionsPanel::getItemIndexAt (juce::Point<int> point) const
{
    const float py = (float) point.y;
    float top = marginUnits * scale - scrollOffset;

    for (size_t i = 0; i < items.size(); ++i)
    {
        if (! isShown (items[i]))
            continue;

        const float h = rowHeight (items[i]);

        // Separators and hidden rows are never returned, so hovering or clicking them does
        // nothing; -1 means no row.
        if (items[i].kind != Separator && top <= py && py < top + h)
            return (int) i;

        top += h;
    }

    return -1;
}

bool OptionsPanel::isSubmenuOpen (const juce::String& key) const
{
    return childPanel != nullptr && childPanel->isVisible() && openSubmenuKey == key;
}

void OptionsPanel::openSubmenu (int index)
{
    // An index out of range or not on a submenu row is ignored.
    if (! juce::isPositiveAndBelow (index, (int) items.size()) || items[(size_t) index].kind != Submenu)
        return;

    const auto& submenu = items[(size_t) index];

    if (childPanel == nullptr)
    {
        // One child panel is made and reused for every submenu; it goes into this panel's parent,
        // so it can stand beside this panel, outside its bounds.
        childPanel = std::make_unique<OptionsPanel>();
        childPanel->ownerPanel = this;
        childPanel->setAlwaysOnTop (true);

        if (auto* parent = getParentComponent())
            parent->addAndMakeVisible (*childPanel);
    }
    else if (childPanel->isVisible() && openSubmenuKey == submenu.key)
    {
        // Hovering the already open submenu's row again leaves it and its scroll position as they
        // are.
        return;
    }

    auto& child = *childPanel;
    child.clearItems();
    child.sourceRows.clear();
    child.scale = scale;
    child.faces = faces;
    child.preferredWidth = preferredWidth;
    openSubmenuKey = submenu.key;

    // One level only: a submenu row inside a submenu is not copied.
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];

        if (item.key != submenu.key || item.kind == Submenu)
            continue;

        // The copy's key is left empty so the child shows it as an ordinary row; the action is
        // copied with it, so a click in the child runs the same action.
        Item copy { item.text, item.kind, item.checked, item.enabled, item.radioGroup, {}, item.action };
        child.items.push_back (std::move (copy));
        child.sourceRows.push_back (i);
    }

    // The child's first row lines up with the submenu row.
    const float top = rowTop ((size_t) index);
    // Subtracting the margin lines the child's first row, one margin below its top, up with the
    // submenu row: a row top of 30 in a panel at y 100, scale 1, puts the child at y 126.
    int y = getY() + juce::roundToInt (top - marginUnits * scale);
    const int w = juce::roundToInt (scale * (preferredWidth > 0.0f ? preferredWidth : 200.0f));
    // The child opens beside this panel, to the right or, when submenusOnRight is false, to the
    // left; a negative x is clamped to 0 below.
    int x = submenusOnRight ? getRight() : getX() - w;

    const int content = child.getContentHeight();
    // The child is capped at the whole parent height, with no gap as in showAt, and then moved up
    // to end at the parent's bottom.
    const int h = juce::jmin (getParentHeight(), content);
    child.scrollOffset = 0.0f;
    child.contentHeight = (float) content;

    if (y + h > getParentHeight())
        y = getParentHeight() - h;

    child.setBounds (juce::jmax (0, x), juce::jmax (0, y), w, h);
    child.setVisible (true);
    // This panel comes forward first and the child last, so the child lies on top; neither takes
    // the focus, so keys stay with this panel.
    toFront (false);
    child.toFront (false);
    repaint();
}

//==============================================================================
void OptionsPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float corner = 4.0f * scale;

    g.setColour (Palette::panel.withAlpha (0.92f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);
    g.setColour (Palette::accent.withAlpha (0.7f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), corner, 1.0f);

    const float textHeight = 13.0f * scale, glyphHeight = 12.0f * scale;

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Rows are clipped one pixel inside the border so scrolled text does not cover the
        // outline.
        g.reduceClipRegion (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2));

        float y = marginUnits * scale - scrollOffset;
        const float r = rowUnits * scale;

        auto drawRowText = [&] (const juce::String& text, juce::Rectangle<float> box, juce::Colour colour)
        {
            g.setColour (colour);
            g.setFont (faces.fontFor (text, textHeight));
            g.drawText (text, box, juce::Justification::centredLeft, true);
        };

        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& item = items[i];

            if (! isShown (item))
                continue;

            const float hr = rowHeight (item);

            // Rows wholly above the view are skipped and the loop stops at the first row below it,
            // so only visible rows are drawn.
            if (y + hr < 0.0f)
            {
                y += hr;
                continue;
            }

            if (y > h)
                break;

            if (item.kind == Separator)
            {
                g.setColour (Palette::separator);
                g.fillRect (12.0f * scale, y + 5.0f * scale - 0.5f, w - 24.0f * scale, 1.0f);
                y += hr;
                continue;
            }

            if ((int) i == hoveredIndex)
            {
                g.setColour (Palette::hoverTint);
                g.fillRect (0.0f, y, w, r);
            }

            // Disabled action, toggle and radio rows are drawn at 35% opacity; submenu rows ignore
            // enabled.
            const float alpha = item.enabled ? 1.0f : 0.35f;

            if (item.kind == Submenu)
            {
                // The arrow points where the child opens and turns from the accent colour to the
                // text colour while its submenu is open.
                drawMark (g, submenusOnRight ? Mark::arrowRight : Mark::arrowLeft,
                          { 12.0f * scale, y, 16.0f * scale, r }, glyphHeight,
                          isSubmenuOpen (item.key) ? Palette::text : Palette::accent);
                drawRowText (item.text, { 30.0f * scale, y, w - 42.0f * scale, r }, Palette::text);
            }
            else if (item.kind == Action)
            {
                drawRowText (item.text, { 12.0f * scale, y, w - 24.0f * scale, r }, Palette::text.withAlpha (alpha));
            }
            else if (item.kind == Toggle || item.kind == Radio)
            {
                drawMark (g, item.checked ? Mark::disc : Mark::ring, { 12.0f * scale, y, 18.0f * scale, r }, glyphHeight,
                          (item.checked ? Palette::accent : Palette::dimText).withAlpha (alpha));
                drawRowText (item.text, { 32.0f * scale, y, w - 44.0f * scale, r }, Palette::text.withAlpha (alpha));
            }

            y += hr;
        }
    }

    // Scroll hints: a fade and an arrow at each end with more rows beyond it.
    const float maxScroll = contentHeight - h;

    if (maxScroll > 0.0f)
    {
        const float fade = 24.0f * scale, hint = 12.0f * scale;
        const auto clear = Palette::panel.withAlpha ((juce::uint8) 0);

        // The 0.5-pixel tolerances keep a hint from showing for a sub-pixel remainder of the
        // scroll.
        if (scrollOffset > 0.5f)
        {
            g.setGradientFill (juce::ColourGradient (Palette::panel, 0.0f, 0.0f, clear, 0.0f, fade, false));
            g.fillRect (0.0f, 0.0f, w, fade);
            drawMark (g, Mark::arrowUp, { 0.0f, 0.0f, w, hint }, glyphHeight, Palette::accent, juce::Justification::centred);
        }

        if (maxScroll - 0.5f > scrollOffset)
        {
            g.setGradientFill (juce::ColourGradient (clear, 0.0f, h - fade, Palette::panel, 0.0f, h, false));
            g.fillRect (0.0f, h - fade, w, fade);
            drawMark (g, Mark::arrowDown, { 0.0f, h - hint, w, hint }, glyphHeight, Palette::accent, juce::Justification::centred);
        }
    }
}

//==============================================================================
void OptionsPanel::mouseMove (const juce::MouseEvent& e)
{
    const int index = getItemIndexAt (e.getPosition());

    if (index == hoveredIndex)
        return;

    hoveredIndex = index;

    // Hovering a submenu row opens it at once; moving to another row leaves an open submenu as it
    // is.
    if (index >= 0 && items[(size_t) index].kind == Submenu)
        openSubmenu (index);

    repaint();
}

void OptionsPanel::mouseExit (const juce::MouseEvent&)
{
    if (hoveredIndex != -1)
    {
        hoveredIndex = -1;
        repaint();
    }
}

void OptionsPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    // A press whose position lies outside the panel's bounds dismisses it instead of choosing a
    // row.
    if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
    {
        dismiss();
        return;
    }

    const int index = getItemIndexAt (p);

    // A press on a disabled row has no effect.
    if (index >= 0 && items[(size_t) index].enabled)
        click ((size_t) index);
}

void OptionsPanel::click (size_t index)
{
    auto& item = items[index];

    switch (item.kind)
    {
        case Action:
        {
            // The panel is gone from the screen before the action runs (it may open a window).
            const auto action = item.action;
            // The action was copied before dismiss, so it stays callable even if onDismiss clears
            // or refills the items.
            dismiss();
            if (action)
                action();
            return;
        }

        case Toggle:
            item.checked = ! item.checked;
            break;

        case Radio:
            // Every radio row of the same group is unchecked, hidden submenu rows included, before
            // this one is checked.
            for (auto& other : items)
                if (other.kind == Radio && other.radioGroup == item.radioGroup)
                    other.checked = false;
            item.checked = true;
            break;

        default:
            return;
    }

    // Ticks go back to the owner before the action runs, so an action reading the owner's rows
    // sees the new state; toggle and radio panels stay open afterwards.
    copyTicksToOwner();

    if (const auto action = items[index].action)
        action();

    repaint();
}

void OptionsPanel::copyTicksToOwner() const
{
    if (ownerPanel == nullptr)
        return;

    auto& ownerItems = ownerPanel->items;

    for (size_t i = 0; i < items.size() && i < sourceRows.size(); ++i)
    {
        const size_t row = sourceRows[i];

        // The owner may have been refilled since this submenu opened.
        if (row < ownerItems.size() && ownerItems[row].text == items[i].text && ownerItems[row].kind == items[i].kind)
            ownerItems[row].checked = items[i].checked;
    }
}

void OptionsPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const float maxScroll = contentHeight - (float) getHeight();

    if (maxScroll <= 0.0f)
        return;

    // A deltaY of 1 moves 78 units, three rows, scaled to pixels, and the offset stays within
    // 0..maxScroll; deltaY 0.1 at scale 1 moves 7.8 pixels.
    scrollOffset = juce::jlimit (0.0f, maxScroll, scrollOffset - wheel.deltaY * 78.0f * scale);
    repaint();
}

bool OptionsPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only a bare Escape is taken; any other key, or Escape with shift, ctrl or alt, is returned
    // unhandled.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    dismiss();

    // Escape in a submenu closes only the submenu; its panel takes the keys again.
    if (ownerPanel != nullptr && ownerPanel->isShowing())
        ownerPanel->grabKeyboardFocus();

    return true;
}

void OptionsPanel::focusLost (FocusChangeType)
{
    // Which component took the focus is known only once the focus change has finished.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<OptionsPanel> (this)]
    {
        auto* panel = safe.getComponent();

        if (panel == nullptr || ! panel->isVisible())
            return;

        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused != nullptr)
        {
            if (focused == panel || panel->isParentOf (focused))
                return;

            // Focus on this panel, the open submenu or their children keeps the panel open; focus
            // anywhere else, or on no component at all, dismisses it.
            if (auto* child = panel->childPanel.get(); child != nullptr && (focused == child || child->isParentOf (focused)))
                return;
        }

        panel->dismiss();
    });
}
