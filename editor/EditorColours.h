#pragma once

#include "widgets/Palette.h"

// The editor's own control colours, beside the palette the widgets share.
namespace EditorColours
{
    inline const juce::Colour buttonBody { 0xff2a2a4a };
    inline const juce::Colour headerBody = Palette::panel;                          // 0xff12122a
    inline const juce::Colour bypassRed { 0xffff6060 };
    inline const juce::Colour iconFill { 0xff1a1c24 };
    inline const juce::Colour quietOutline { 0xff2a2c36 };
    inline const juce::Colour accentOutline = Palette::accent.withAlpha ((juce::uint8) 89);   // accent at 0.35
}
