#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's named colours, shared by the editor and every widget so that one name means one
// colour everywhere.
namespace Palette
{
    // Modal message windows, drawn at alpha 0.88.
    inline const juce::Colour background { 0xff0e0e16 };
    // Text-button bodies, option panels, the editor's header and footer.
    inline const juce::Colour panel { 0xff12122a };
    // Read-outs, flashes, checked marks, overlay curves; also the level ramp's first stop.
    inline const juce::Colour accent { 0xff4fc3f7 };
    inline const juce::Colour text { 0xffddddee };
    inline const juce::Colour black { 0xff000000 };
    inline const juce::Colour white { 0xffffffff };
    // Pointer of a knob whose section is bypassed.
    inline const juce::Colour disabledGrey { 0xff555555 };
    inline const juce::Colour separator { 0xff333355 };
    // Unchecked marks of option panels.
    inline const juce::Colour dimText { 0xff888899 };
    inline const juce::Colour valueBarBackground { 0xff121220 };
    // Hovered rows; white at alpha 1/8.
    inline const juce::Colour hoverTint { 0x20ffffff };
}
