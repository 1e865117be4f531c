#pragma once

// The product's names as the editor shows them, in one place: the window's title, the maker, the
// developer and the preset files' extension.
namespace Branding
{
    inline constexpr const char* productName = "QEM-404 Meridane";
    inline constexpr const char* makerName = "Tollvane";
    inline constexpr const char* developerName = "Orsel";
    inline constexpr const char* presetExtension = ".tlqp";
    inline constexpr const char* userDefaultPresetFile = "User Default.tlqp";

    // The footer's title and credit.
    inline constexpr const char* editorTitle = "QEM-404 Meridane - Tollvane";
    inline constexpr const char* productByLine = "Product by Orsel";
}
