#pragma once

// Texts the text and window tests share: the Professional mode's warning in both languages, a
// resource lookup that finds nothing, and the outline a font draws for a text.

#include <juce_graphics/juce_graphics.h>

namespace texttest
{
    inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    inline const juce::String warningEn = "Dynamic real-time processing performs inference that differs from conventional DSP "
                                          "processing. Depending on your computer's CPU performance, you may not be able to run "
                                          "multiple instances within the same session.";

    inline const juce::String warningJa = utf8 (
        "リアルタイムの動的処理は通常の DSP 処理とは異なる推論を行うため、お使いのコンピュータの CPU 性能によっては"
        "同一セッション上で複数のインスタンスを立ち上げられない可能性があります。");

    // A resource lookup for a build without embedded faces.
    inline const char* noResources (const char*, int& size)
    {
        size = 0;
        return nullptr;
    }

    // The outline the font draws for a text, its baseline at 0.
    inline juce::Path outlineOf (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path;
    }
}
