/*
 * Builds the gear drop-down's rows from the processor's atomics each time buildOptionsMenu runs,
 * and holds the handlers those rows call. Rows that belong to a submenu carry its key (windowSize,
 * refLevel, bounceQuality). Radio rows share a group number so that one tick moves among them.
 * Most handlers write straight to a processor atomic, while the window size, mode switch and
 * renderer handlers also act on the editor itself.
 */
#include "editor/AboutBox.h"
#include "editor/EditorLayout.h"
#include "editor/MeridaneEditor.h"
#include "editor/OpenGLAvailability.h"
#include "plugin/MeridaneProcessor.h"
#include "update/LinkOpener.h"

// The gear button's drop-down: the update notice, About, window size, reference level, the
// processor's option switches, the offline-rendering quality and the manual. It is filled afresh
// at every opening, so its ticks show the values of that moment.

namespace
{
    using Item = OptionsPanel::Item;

    // The defaults make a top-level, ungrouped, enabled row. key names the submenu the row sits
    // in, and radioGroup ties radio rows together.
    Item row (const juce::String& text, int kind, bool checked, std::function<void()> action,
              const juce::String& key = {}, int radioGroup = 0, bool enabled = true)
    {
        Item item;
        item.text = text;
        item.kind = kind;
        item.checked = checked;
        item.enabled = enabled;
        item.radioGroup = radioGroup;
        item.key = key;
        item.action = std::move (action);
        return item;
    }

    // Inverts an option by storing the negation of the value just read.
    void flip (std::atomic<bool>& option)
    {
        option.exchange (! option.load());
    }

    constexpr int windowSizes[] = { 75, 80, 90, 100, 110, 120, 125, 130, 140, 150 };
}

juce::String MeridaneEditor::displayableVersion (const juce::String& announced)
{
    // The version comes from the network: show it as plain, short text whatever it holds.
    juce::String shown;

    for (auto c : announced)
    {
        // Keeps only printable ASCII other than space, so "1.2.3\n" shows as "1.2.3". The length
        // check after each append caps the result at 16 characters.
        if (c > 0x20 && c < 0x7f)
            shown += juce::String::charToString (c);

        if (shown.length() >= 16)
            break;
    }

    return shown;
}

void MeridaneEditor::buildOptionsMenu()
{
    auto& p = processorRef;
    auto& panel = settingsPanel;
    // Cleared first so the rows from the previous opening are not listed again beside the new
    // ones.
    panel.clearItems();

    if (p.updateAvailable.load())
    {
        // The strings are written once, before the flag that says they are there.
        const auto address = p.updateUrl;
        panel.addItem (row ("Update Available: v" + displayableVersion (p.latestVersion), OptionsPanel::Action, false,
                            [this, address] { onUpdateItem (address); }));
        panel.addSeparator();
    }

    panel.addItem (row ("About", OptionsPanel::Action, false, [this] { onAboutItem(); }));
    panel.addSeparator();
    panel.addSubmenu ("Window Size", "windowSize");
    panel.addSubmenu ("Reference Level", "refLevel");

    const int scale = p.editorScale.load();
    for (const int percent : windowSizes)
        panel.addItem (row (juce::String (percent) + (percent == 100 ? "% (Default)" : "%"), OptionsPanel::Radio,
                            percent == scale, [this, percent] { onWindowSizeItem (percent); }, "windowSize", 300));

    const int ref = p.refLevel.load();
    // refLevel 1 stands for the -18 dBFS alignment and 0 for -20 dBFS. Both rows share radio group
    // 100.
    panel.addItem (row ("-18 dBFS = +4 dBu (Default)", OptionsPanel::Radio, ref == 1,
                        [this] { processorRef.refLevel.exchange (1); }, "refLevel", 100));
    panel.addItem (row ("-20 dBFS = +4 dBu", OptionsPanel::Radio, ref == 0,
                        [this] { processorRef.refLevel.exchange (0); }, "refLevel", 100));

    panel.addSeparator();
    panel.addItem (row ("Secret Mode", OptionsPanel::Toggle, p.proPlusEnabled.load(), [this] { onSecretModeItem(); }));
    panel.addSeparator();
    panel.addItem (row ("Edit While Bypassed", OptionsPanel::Toggle, p.editWhileBypassed.load(),
                        [this] { flip (processorRef.editWhileBypassed); }));
    panel.addItem (row ("Value Edit", OptionsPanel::Toggle, p.showValues.load(), [this] { flip (processorRef.showValues); }));
    panel.addItem (row ("Clipper Bias Mode", OptionsPanel::Toggle, p.clipBiasMode.load(),
                        [this] { flip (processorRef.clipBiasMode); }));
    panel.addSeparator();
    panel.addItem (row ("OpenGL Renderer", OptionsPanel::Toggle, p.useOpenGL.load(), [this] { onOpenGlRendererItem(); }));
    panel.addItem (row ("Compatible Mode", OptionsPanel::Toggle, p.compatibleMode.load(), [this] { onCompatibleModeItem(); }));
    panel.addSeparator();
    panel.addSubmenu ("Bounce Quality", "bounceQuality");

    panel.addItem (row ("Auto 4x Oversampling", OptionsPanel::Toggle, p.bounceAutoOS.load(),
                        [this] { flip (processorRef.bounceAutoOS); }, "bounceQuality"));
    panel.addSeparator ("bounceQuality");

    const auto& m = p.models;
    struct Choice { const char* text; int code; bool enabled; };
    // The codes are not in menu order: Hybrid- is 6 yet listed first among the hybrids. Each
    // hybrid choice is greyed unless its FiLM set has a tube or transformer model loaded. The
    // other four choices are always enabled.
    const Choice choices[] = {
        { "Match Realtime", 0, true },
        { "Hybrid-", 6, m.filmSet8x10.tubeLoaded || m.filmSet8x10.transformerLoaded },
        { "Hybrid", 1, m.filmSet16x10.tubeLoaded || m.filmSet16x10.transformerLoaded },
        { "Hybrid+", 2, m.filmSet24x20.tubeLoaded || m.filmSet24x20.transformerLoaded },
        { "Professional", 3, true },
        { "Professional+", 4, true },
        { "Extreme", 5, true },
    };

    const int bounce = p.bounceModel.load();
    for (const auto& choice : choices)
    {
        const int code = choice.code;
        panel.addItem (row (choice.text, OptionsPanel::Radio, bounce == code,
                            [this, code] { processorRef.bounceModel.exchange (code); }, "bounceQuality", 200, choice.enabled));
    }

    panel.addSeparator();
    panel.addItem (row ("Manual", OptionsPanel::Action, false, [this] { onManualItem(); }));
}

void MeridaneEditor::onUpdateItem (const juce::String& address)
{
    // The opener accepts only web addresses; the update check accepted only the maker's host.
    if (address.isNotEmpty())
        LinkOpener::open (address);
}

void MeridaneEditor::onAboutItem()
{
    rememberAlert (showAboutBox (*this, lookAndFeel));
}

void MeridaneEditor::rememberAlert (juce::Component::SafePointer<FixedAlertWindow> window)
{
    // A null pointer means no window is there to keep, so only live windows are recorded.
    if (window != nullptr)
        ownAlerts.push_back (window);
}

void MeridaneEditor::onWindowSizeItem (int percent)
{
    settingsPanel.dismiss();
    processorRef.editorScale.exchange (percent);

    // Scales the base size of the current layout and keeps the position. At 125 the width becomes
    // round(1.25 × editorBaseWidth). The height uses the expanded or collapsed base according to
    // secondRowExpanded.
    const float s = (float) percent * 0.01f;
    const int baseHeight = secondRowExpanded ? editorBaseHeightExpanded : editorBaseHeightCollapsed;
    setBounds (getX(), getY(), juce::roundToInt (s * (float) editorBaseWidth), juce::roundToInt ((float) baseHeight * s));
}

void MeridaneEditor::onSecretModeItem()
{
    flip (processorRef.proPlusEnabled);

    // Switching the option on changes no mode; only switching it off needs a fallback.
    if (processorRef.proPlusEnabled.load())
        return;

    // Without it, the modes only it reaches fall back to their family's first.
    const int m = currentModelMode();
    if (m == 5)
    {
        // The family's remembered mode is set along with the current one, so both point at the
        // fallback rather than at a mode the option no longer reaches.
        rememberedHybridMode = 6;
        setModelMode (6);
    }
    else if (m == 3 || m == 4)
    {
        rememberedProMode = 2;
        setModelMode (2);
    }
}

void MeridaneEditor::onOpenGlRendererItem()
{
    flip (processorRef.useOpenGL);
    const bool on = processorRef.useOpenGL.load();
    // Menus follow the setting even when OpenGL is unavailable. The context is attached only when
    // the option is on and OpenGL is available, and detached in every other case.
    lookAndFeel.setDesktopMenus (on);

    if (on && OpenGLAvailability::isAvailable())
        openGLContext.attachTo (*this);
    else
        openGLContext.detach();
}

void MeridaneEditor::onCompatibleModeItem()
{
    flip (processorRef.compatibleMode);
    // The new value is also written to the parameter state's tree as the compatibleMode property,
    // so the tree matches the atomic after each flip.
    processorRef.getValueTreeState().state.setProperty ("compatibleMode", processorRef.compatibleMode.load(), nullptr);
}

void MeridaneEditor::onManualItem()
{
    LinkOpener::open (LinkOpener::manualUrl());
}
