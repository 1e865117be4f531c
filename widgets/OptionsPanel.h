#pragma once

#include "widgets/TextFaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The editor's own drop-down menu: a child component listing action, toggle, radio and submenu
// rows and thin separators. It scrolls when taller than the room below it, opens one level of
// submenus in a second panel beside itself, and hides itself when an action is chosen, on Escape,
// when the keyboard focus moves elsewhere, or on a press outside it.
//
// Sizes are base units times `scale` (the owner's width / 1078). Owner's order: create once, add
// as a hidden child, setTextFaces and setOnDismiss; to open: clearItems, add rows, set scale and
// preferredWidth, showAt; to close: dismiss.
class OptionsPanel : public juce::Component
{
public:
    enum ItemKind
    {
        Action = 0,      // dismisses the panel, then runs its action
        Toggle = 1,      // flips its tick, runs its action, stays open
        Radio = 2,       // ticks itself and unticks its group in this panel, runs, stays open
        Separator = 3,   // a thin line; never hit
        Submenu = 4      // opens its submenu when hovered
    };

    struct Item
    {
        juce::String text;
        int kind = Action;
        bool checked = false;
        bool enabled = true;
        int radioGroup = 0;
        // A submenu row: the key of its submenu. Any other row: the submenu it belongs to, empty
        // for the top level (rows of a submenu are not shown in this panel but in the child).
        juce::String key;
        std::function<void()> action;
    };

    OptionsPanel();
    ~OptionsPanel() override;

    float scale = 1.0f;
    // Width in base units; 0 or less means 200.
    float preferredWidth = 0.0f;

    // Play for rows it can draw, the Japanese face for the others; default font when empty.
    void setTextFaces (const TextFaces& faces);
    void setOnDismiss (std::function<void()> callback) { onDismiss = std::move (callback); }
    void openSubmenusToLeft() { submenusOnRight = false; }

    void clearItems();
    void addItem (Item&& item);
    void addSeparator (const juce::String& key = {});
    void addSubmenu (const juce::String& text, const juce::String& key);

    // Pixel height of the rows shown in this panel plus its top and bottom margins.
    int getContentHeight() const;

    // Shows the panel hanging left of rightX, from top down, fitted into availableHeight
    // (parent coordinates), and takes the keyboard focus.
    void showAt (int rightX, int top, int availableHeight);
    // Hides the panel and its submenu and then calls the dismiss callback; nothing when hidden.
    void dismiss();

    // Index into the items of the clickable row at the point's height, -1 for none.
    int getItemIndexAt (juce::Point<int> point) const;
    // Shows the submenu of the Submenu row at this index beside the row.
    void openSubmenu (int index);

    const std::vector<Item>& getItems() const { return items; }
    int getHoveredIndex() const { return hoveredIndex; }
    float getScrollOffset() const { return scrollOffset; }
    OptionsPanel* getChildPanel() const { return childPanel.get(); }
    const juce::String& getOpenSubmenuKey() const { return openSubmenuKey; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;

private:
    TextFaces faces;
    bool submenusOnRight = true;
    float scrollOffset = 0.0f;
    float contentHeight = 0.0f;
    int hoveredIndex = -1;
    std::vector<Item> items;
    std::function<void()> onDismiss;
    std::unique_ptr<OptionsPanel> childPanel;
    juce::String openSubmenuKey;

    // In a submenu panel: the panel it belongs to and, per row, the row of that panel it copies,
    // so a tick changed here is also changed there and shows when the submenu opens again.
    OptionsPanel* ownerPanel = nullptr;
    std::vector<size_t> sourceRows;

    bool isShown (const Item& item) const;
    float rowHeight (const Item& item) const;
    float rowTop (size_t index) const;
    bool isSubmenuOpen (const juce::String& key) const;
    void click (size_t index);
    void copyTicksToOwner() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsPanel)
};
