#pragma once

#include "widgets/TextFaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The framework draws every font that names no typeface of its own (its default sans-serif, serif
// and monospaced fonts, and any family name: the meters' numbers, a typed value, the framework's
// own windows) with the typeface that the default look-and-feel gives for it, whichever look a
// component has. The plug-in reads no font file, so that look is this one: every such font is
// drawn with the embedded faces (Play, and the Japanese face for each character Play lacks; a
// font on the Japanese family, which loses its typeface when made bold, in that face alone).
// Otherwise it is the framework's own look.
class EmbeddedFontLook final : public juce::LookAndFeel_V4,
                               private juce::DeletedAtShutdown
{
public:
    explicit EmbeddedFontLook (TextFaces faces = TextFaces::shared());
    ~EmbeddedFontLook() override;

    // Makes the plug-in's own (one per process, with TextFaces::shared()) the framework's default
    // look unless it already is. On the message thread: the first editor of each life of the
    // framework does it, before anything is drawn. The framework deletes it when it shuts down.
    static void install();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedFontLook)

private:
    const TextFaces faces;
};
