#include "widgets/EmbeddedFontLook.h"

#include <utility>

JUCE_IMPLEMENT_SINGLETON (EmbeddedFontLook)

EmbeddedFontLook::EmbeddedFontLook (TextFaces facesToUse) : faces (std::move (facesToUse)) {}

EmbeddedFontLook::~EmbeddedFontLook()
{
    clearSingletonInstance();
}

void EmbeddedFontLook::install()
{
    // The desktop is made first, so that the framework's shutdown deletes this look before it.
    auto& desktop = juce::Desktop::getInstance();
    auto* look = getInstance();

    if (&desktop.getDefaultLookAndFeel() == look)
        return;

    desktop.setDefaultLookAndFeel (look);
    // Whatever was looked up before (through the framework's own look: nothing, since it lists
    // no font) is forgotten.
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr EmbeddedFontLook::getTypefaceForFont (const juce::Font& font)
{
    if (const auto japanese = faces.getJapaneseTypeface(); japanese != nullptr && font.getTypefaceName() == japanese->getName())
        return japanese;

    if (auto mixed = faces.getMixedTypeface())
        return mixed;

    return LookAndFeel_V4::getTypefaceForFont (font);
}
