// Every text the plug-in draws comes from the regular cuts of the two families compiled into it,
// whatever font a widget or the framework asks for: the framework's default fonts and any family
// name draw with Play, and each character Play lacks with the Japanese face, in the framework's
// own windows too; a face missing from the resource table leaves the other face or Play, never
// nothing.
#include "BinaryData.h"
#include "tests/TextSamples.h"
#include "tests/WidgetTestSupport.h"
#include "widgets/CustomLookAndFeel.h"
#include "widgets/EmbeddedFontLook.h"
#include "widgets/TextFaces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace texttest;

namespace
{
    const char* only (const char* wanted, const char* name, int& size)
    {
        if (juce::String (name) == wanted)
            return BinaryData::getNamedResource (name, size);
        size = 0;
        return nullptr;
    }

    const char* onlyPlay (const char* name, int& size) { return only ("PlayRegular_ttf", name, size); }
    const char* onlyJapanese (const char* name, int& size) { return only ("IBMPlexSansJPRegular_ttf", name, size); }

    juce::Font play (float height) { return TextFaces::shared().latinFont (height); }
    juce::Font japanese (float height) { return TextFaces::shared().japaneseFont (height); }

    const juce::String tube = "Tube -36 dB";
    const juce::String tubeJa = utf8 ("チューブ");

    // The picture of a component of the framework's own, with the framework's default look.
    juce::Image pictureOf (juce::Component& component)
    {
        component.setSize (320, 60);
        return renderComponent (component);
    }
}

TEST (EmbeddedFonts, FontsThatNameNoEmbeddedFaceDrawWithPlayAndTheJapaneseFace)
{
    // Made as every editor makes its look: from then on the framework's default look gives the
    // embedded faces.
    const CustomLookAndFeel look;
    ASSERT_NE (EmbeddedFontLook::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), EmbeddedFontLook::getInstanceWithoutCreating());

    const struct
    {
        const char* what;
        juce::Font font;
    } cases[] = {
        { "the framework's default font", juce::Font() },
        { "the default sans-serif", juce::Font (13.0f, juce::Font::plain) },
        { "the default sans-serif, bold", juce::Font (16.0f, juce::Font::bold) },
        { "the default serif", juce::Font (juce::Font::getDefaultSerifFontName(), 13.0f, juce::Font::plain) },
        { "the default monospaced", juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.0f, juce::Font::plain) },
        { "a family many machines have", juce::Font ("Verdana", 13.0f, juce::Font::plain) },
        { "a family no machine has", juce::Font ("No Such Family", 7.5f, juce::Font::italic) },
        { "Play by its name", juce::Font ("Play", 13.0f, juce::Font::plain) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const float height = c.font.getHeight();
        const auto latin = outlineOf (c.font, tube);
        EXPECT_FALSE (latin.isEmpty());
        EXPECT_EQ (latin, outlineOf (play (height), tube));
        EXPECT_EQ (outlineOf (c.font, tubeJa), outlineOf (japanese (height), tubeJa));
        EXPECT_FLOAT_EQ (c.font.getStringWidthFloat (tube), play (height).getStringWidthFloat (tube));
    }

    // The Japanese family by name (a bold font on it has lost its typeface) stays the Japanese face.
    const auto japaneseByName = japanese (13.0f).boldened();
    EXPECT_EQ (outlineOf (japaneseByName, tube), outlineOf (japanese (13.0f), tube));

    // Nothing is listed from the system's font folders, nor from a folder of fonts handed over.
    juce::Typeface::scanFolderForFonts (juce::File (MERIDANE_SOURCE_DIR).getChildFile ("resources/fonts"));
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().isEmpty());
}

TEST (EmbeddedFonts, EachCharacterIsDrawnByTheFirstFaceThatHasIt)
{
    const auto& faces = TextFaces::shared();
    const auto mixed = faces.getMixedTypeface();
    ASSERT_NE (mixed, nullptr);
    const juce::Typeface::Ptr face[] { faces.getLatinTypeface(), faces.getJapaneseTypeface() };

    // Per character: P for Play, J for the Japanese face.
    const struct
    {
        const char* text;
        const char* drawnBy;
    } cases[] = {
        { "AV", "PP" },                                    // a kerned pair stays kerned
        { "\xce\x94 Delta", "PPPPPPP" },                   // Play has the Greek capital
        { "A\xe3\x83\x81", "PJ" },                         // a katakana after a Latin letter
        { "A\xe2\x86\x92" "B", "PJP" },                    // an arrow Play lacks
        { "Take\xc2\xa0" "2", "PPPPJP" },                  // no-break space
        { "\xe6\x97\xa5\xe6\x9c\xac.tlqp", "JJPPPPP" },    // a preset named in Japanese
        { "\xe6\x97\xa5\n\xe6\x9c\xac", "JPJ" },           // a line break needs no glyph
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = utf8 (c.text);
        const std::string drawnBy = c.drawnBy;
        ASSERT_EQ ((size_t) text.length(), drawnBy.size());

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        mixed->getGlyphPositions (text, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), text.length());
        ASSERT_EQ (offsets.size(), text.length() + 1);

        // Each glyph is that face's own, and each run of one face is placed as that face places it.
        float runStart = 0.0f;
        for (size_t start = 0; start < drawnBy.size();)
        {
            size_t end = start;
            while (end < drawnBy.size() && drawnBy[end] == drawnBy[start])
                ++end;

            auto& runFace = *face[drawnBy[start] == 'J' ? 1 : 0];
            const auto run = text.substring ((int) start, (int) end);
            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            runFace.getGlyphPositions (run, runGlyphs, runOffsets);

            for (size_t i = start; i < end; ++i)
            {
                juce::Path drawn, own;
                mixed->getOutlineForGlyph (glyphs[(int) i], drawn);
                runFace.getOutlineForGlyph (runGlyphs[(int) (i - start)], own);
                EXPECT_EQ (drawn, own) << "character " << i;
                EXPECT_FLOAT_EQ (offsets[(int) i + 1], runStart + runOffsets[(int) (i - start) + 1]) << "character " << i;
            }

            runStart += runFace.getStringWidth (run);
            start = end;
        }

        // Measured as it is drawn.
        EXPECT_FLOAT_EQ (mixed->getStringWidth (text), offsets.getLast());
        EXPECT_FLOAT_EQ (mixed->getStringWidth (text), runStart);
    }

    EXPECT_FLOAT_EQ (mixed->getAscent(), face[0]->getAscent());
}

TEST (EmbeddedFonts, WhereAnEmbeddedFontIsMissingTheOtherFaceOrPlayDraws)
{
    const CustomLookAndFeel plugInLook;
    const juce::String tubeAndJa = tube + " " + tubeJa;

    // One face alone draws every character, the other face's as its own missing-glyph box.
    const struct
    {
        const char* what;
        ResourceLookup lookup;
        juce::Font alone;
    } single[] = {
        { "Play alone", &onlyPlay, play (13.0f) },
        { "the Japanese face alone", &onlyJapanese, japanese (13.0f) },
    };

    for (const auto& c : single)
    {
        SCOPED_TRACE (c.what);
        const auto faces = TextFaces::loadEmbedded (c.lookup);
        ASSERT_NE (faces.getMixedTypeface(), nullptr);
        const auto mixed = juce::Font (faces.getMixedTypeface()).withHeight (13.0f);
        EXPECT_EQ (outlineOf (mixed, tubeAndJa), outlineOf (c.alone, tubeAndJa));
        EXPECT_FALSE (outlineOf (mixed, tubeAndJa).isEmpty());
    }

    // A look whose resource table lacks a face gives the default font in its place, which the
    // plug-in's own faces draw: Play for Latin, the Japanese face for Japanese.
    const struct
    {
        const char* what;
        ResourceLookup lookup;
    } looks[] = {
        { "no embedded font", &noResources },
        { "Play alone", &onlyPlay },
        { "the Japanese face alone", &onlyJapanese },
    };

    for (const auto& c : looks)
    {
        SCOPED_TRACE (c.what);
        CustomLookAndFeel look (c.lookup);
        juce::Label latin ({}, tube), japaneseLabel ({}, tubeJa);
        EXPECT_EQ (outlineOf (look.getLabelFont (latin), tube), outlineOf (play (13.0f), tube));
        EXPECT_EQ (outlineOf (look.getLabelFont (japaneseLabel), tubeJa), outlineOf (japanese (13.0f), tubeJa));
        EXPECT_FALSE (outlineOf (look.getAlertWindowTitleFont(), tube).isEmpty());
    }
}

TEST (EmbeddedFonts, EveryLookSharesOneSetOfFacesThatOutlivesIt)
{
    auto first = std::make_unique<CustomLookAndFeel>();
    const CustomLookAndFeel second;

    const auto& shared = TextFaces::shared();
    EXPECT_EQ (first->getTypeface(), shared.getLatinTypeface());
    EXPECT_EQ (second.getTypeface(), shared.getLatinTypeface());
    EXPECT_EQ (second.getJapaneseTypeface(), shared.getJapaneseTypeface());

    // What an editor's look handed out (to a message window that stays open, say) still draws
    // once that look is gone.
    const auto font = first->getTextFaces().latinFont (13.0f);
    const auto japaneseFont = first->getTextFaces().japaneseFont (13.0f);
    first.reset();
    EXPECT_EQ (outlineOf (font, tube), outlineOf (play (13.0f), tube));
    EXPECT_EQ (outlineOf (japaneseFont, tubeJa), outlineOf (japanese (13.0f), tubeJa));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), EmbeddedFontLook::getInstanceWithoutCreating());
}

TEST (EmbeddedFonts, TheFrameworksOwnWindowsDrawJapaneseNames)
{
    const CustomLookAndFeel editorLook;
    const auto folder = juce::File::createTempFile ("fonts");
    ASSERT_TRUE (folder.createDirectory());

    // Components the framework's windows are made of, with the framework's default look, each
    // showing a text: a message window's title, a button, a label, a typed entry and the file
    // browser's list.
    const std::function<juce::Image (const juce::String&)> pictures[] = {
        [] (const juce::String& text)
        {
            juce::AlertWindow window (text, text, juce::MessageBoxIconType::NoIcon);
            return renderComponent (window);
        },
        [] (const juce::String& text) { juce::TextButton button (text); return pictureOf (button); },
        [] (const juce::String& text) { juce::Label label ({}, text); return pictureOf (label); },
        [] (const juce::String& text)
        {
            juce::TextEditor editor;
            editor.setText (text);
            return pictureOf (editor);
        },
        [&folder] (const juce::String& text)
        {
            folder.deleteRecursively();
            folder.createDirectory();
            folder.getChildFile (text).create();
            juce::TimeSliceThread thread ("listing");
            thread.startThread();
            juce::DirectoryContentsList list (nullptr, thread);
            list.setDirectory (folder, false, true);
            pumpUntil ([&list] { return ! list.isStillLoading(); });
            juce::FileListComponent files (list);
            files.setSize (320, 60);
            files.updateContent();
            const auto picture = renderComponent (files);
            thread.stopThread (2000);
            return picture;
        },
    };

    // A name and the same characters in another order: real glyphs differ by their order, missing-
    // glyph boxes would not.
    const auto name = utf8 ("日本.tlqp"), reordered = utf8 ("本日.tlqp");

    for (size_t i = 0; i < std::size (pictures); ++i)
    {
        SCOPED_TRACE (i);
        const auto shown = pictures[i] (name);
        const auto blank = pictures[i] ({});
        EXPECT_GT (countPixelsDiffering (shown, blank), 20) << "the name is drawn";
        EXPECT_GT (countPixelsDiffering (shown, pictures[i] (reordered)), 20) << "with real glyphs";
    }

    folder.deleteRecursively();
}
