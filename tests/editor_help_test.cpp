// The help overlay: every target has its English and Japanese text, in one form, bound to the
// right components, shown only in help mode after the pointer rests, and always fitting its
// bubble at the smallest and the largest window size.
#include "BinaryData.h"
#include "editor/HelpBubble.h"
#include "editor/HelpTexts.h"
#include "tests/EditorTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // The ids in the exact order getHelpEntries must return them. The first test compares entry i
    // with element i and checks that the two counts match. Adding a target therefore means adding
    // its id here at the same position; there are 49.
    const char* const tableOrder[] = {
        "inputTrim", "outputTrim", "rmsMeter", "peakMeter", "tubeDrive", "transTolerance", "lowShelfGain", "highShelfGain",
        "analogClipTone", "analogClipCeil", "hpfResonance", "lpfResonance", "lowShelfPreTrans", "highShelfPreTrans",
        "hpfTight", "transPattern", "clipperPos", "analogExpansionMS", "lpfScale", "analogExpansion", "amplitudeLfo",
        "hysteresis", "hysteresisBloom", "analogClipChar", "clipSymmetry", "clipCharOverlay", "eqResponse", "masterBypass",
        "bypassLinked", "invertPolarity", "undo", "redo", "factoryPreset", "presetAB", "presetCopy", "presetSave",
        "presetLoad", "modelMode", "oversample", "hystSubLPF", "settings", "helpToggle", "home", "compensateGain",
        "loudnessMatch", "unityMode", "clipPostOutput", "deltaMonitor", "dryWet",
    };

    // Counts a character as Japanese when it lies in the Unicode hiragana and katakana blocks,
    // U+3040 to U+30FF, or in the main CJK ideograph block, U+4E00 to U+9FAF. Full-width
    // punctuation such as U+3002 lies below both ranges and is not counted.
    bool isJapaneseCharacter (juce::juce_wchar c)
    {
        return (c >= 0x3040 && c <= 0x30ff) || (c >= 0x4e00 && c <= 0x9faf);
    }

    int countJapanese (const juce::String& text)
    {
        int n = 0;
        // Walks the text one code point at a time, so a character stored as several UTF-8 bytes
        // counts once.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            n += isJapaneseCharacter (p.getAndAdvance()) ? 1 : 0;
        return n;
    }

    // Returns the combined bilingual text stored for one id, the same string the binding test
    // expects each component to carry.
    juce::String textOf (const char* id)
    {
        return getHelpTexts().at (id);
    }
}

TEST (EditorHelp, TheTableHoldsEveryTargetInOrderInBothLanguages)
{
    // Each entry holds an id and the raw UTF-8 of its English and Japanese halves; helpTextFor
    // turns it into the shown text.
    const auto& entries = getHelpEntries();
    // ASSERT rather than EXPECT, so the index loop below never reads past the end of the shorter
    // list.
    ASSERT_EQ (entries.size(), std::size (tableOrder));

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        SCOPED_TRACE (entry.id);
        EXPECT_STREQ (entry.id, tableOrder[i]);

        const auto english = juce::String::fromUTF8 (entry.english);
        const auto japanese = juce::String::fromUTF8 (entry.japanese);
        // The checks below pin the exact form of the text helpTextFor builds against the entry's
        // two raw fields.
        const auto text = helpTextFor (entry);

        // English, a blank line, Japanese, and no other line break.
        EXPECT_EQ (text, english + "\n\n" + japanese);
        // The first blank line must begin exactly where the English ends, so the English half
        // holds no blank line of its own. For an English half of length 40, the separator sits at
        // index 40.
        EXPECT_EQ (text.indexOf ("\n\n"), english.length());
        // Once the separator is removed, no single newline may remain, so neither half breaks its
        // lines by hand. Wrapping happens in HelpBubble::layoutText, as the last two tests show.
        EXPECT_EQ (text.replace ("\n\n", "").indexOfChar ('\n'), -1);

        // One to three sentences of English, then Japanese sentences.
        EXPECT_EQ (countJapanese (english), 0);
        // More than five Japanese characters are required, so a Japanese half left in English or
        // nearly empty fails.
        EXPECT_GT (countJapanese (japanese), 5);
        EXPECT_GE (english.length(), 20);
        // Counts every full stop in the English half.
        const int sentences = english.retainCharacters (".").length();
        EXPECT_GE (sentences, 1);
        EXPECT_TRUE (english.endsWithChar ('.'));
        EXPECT_TRUE (japanese.containsChar (0x3002) || japanese.endsWithChar (0xff09));   // 。 or ）
    }

    // Ids are stored as std::string, so the set compares their content, not their pointers; a
    // duplicate id leaves the set smaller than the list.
    std::set<std::string> unique;
    for (const auto& entry : entries)
        unique.insert (entry.id);
    EXPECT_EQ (unique.size(), entries.size());
    // The lookup by id must hold one text per entry, which also fails when two entries share an id
    // and collapse into one key.
    EXPECT_EQ (getHelpTexts().size(), entries.size());
}

TEST (EditorHelp, GivenTextsStandWordForWord)
{
    // Only the settings text is pinned in full, down to the exact UTF-8 bytes of its Japanese
    // half. The checks below pin just a prefix or a phrase, so the rest of those texts may change.
    EXPECT_EQ (textOf ("settings"),
               juce::String::fromUTF8 ("Opens the settings menu: Reference Level, Secret Mode, Window Size, Manual.\n\n"
                                       "\xe8\xa8\xad\xe5\xae\x9a\xe3\x83\xa1\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\x92\xe9\x96\x8b\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x99: "
                                       "\xe3\x83\xaa\xe3\x83\x95\xe3\x82\xa1\xe3\x83\xac\xe3\x83\xb3\xe3\x82\xb9\xe3\x83\xac\xe3\x83\x99\xe3\x83\xab\xe3\x80\x81"
                                       "\xe3\x82\xb7\xe3\x83\xbc\xe3\x82\xaf\xe3\x83\xac\xe3\x83\x83\xe3\x83\x88\xe3\x83\xa2\xe3\x83\xbc\xe3\x83\x89\xe3\x80\x81"
                                       "\xe3\x82\xa6\xe3\x82\xa3\xe3\x83\xb3\xe3\x83\x89\xe3\x82\xa6\xe3\x82\xb5\xe3\x82\xa4\xe3\x82\xba\xe3\x80\x81"
                                       "\xe3\x83\x9e\xe3\x83\x8b\xe3\x83\xa5\xe3\x82\xa2\xe3\x83\xab\xe3\x80\x82"));
    // The prefix includes the blank line, so these two sentences are the whole English half.
    EXPECT_TRUE (textOf ("peakMeter").startsWith ("Sample-accurate peak meter. Click to reset peak hold.\n\n"));
    EXPECT_TRUE (textOf ("outputTrim").contains ("Hover or click to reveal the Dry/Wet knob."));
    EXPECT_TRUE (textOf ("analogClipTone").contains ("Hover or click to reveal the Ceiling knob."));
    // The escape and the digits are split into two literals because a hex escape would otherwise
    // also take the following hex digits 2 and 4.
    EXPECT_TRUE (textOf ("inputTrim").startsWith (juce::String::fromUTF8 ("Adjusts the input level within \xc2\xb1" "24 dB. Nominal input: +4 dBu = -18 dBFS.")));
    // Split for the same reason: B is a hex digit and would be read into the escape before it.
    EXPECT_TRUE (textOf ("presetCopy").contains (juce::String::fromUTF8 ("(A\xe2\x86\x92" "B or B\xe2\x86\x92" "A)")));
    // Again, the prefix ends in the blank line, so this one sentence is the whole English half.
    EXPECT_TRUE (textOf ("home").startsWith ("Opens the Tollvane product page in your default web browser.\n\n"));
}

TEST (EditorHelp, EveryTargetIsBoundAndPlainControlsHaveNone)
{
    // The editor is opened at 100 % with the second option set, as the layout tests set it for an
    // open third row.
    auto processor = makeProcessor();
    auto editor = openEditor (*processor, { 100, true });
    EditorTestAccess e (*editor);
    const auto table = getHelpTexts();

    const std::pair<juce::Slider*, const char*> knobs[] = {
        { &e.inputTrimKnob(), "inputTrim" }, { &e.tubeDriveKnob(), "tubeDrive" }, { &e.transToleranceKnob(), "transTolerance" },
        { &e.analogExpansionKnob(), "analogExpansion" }, { &e.hysteresisKnob(), "hysteresis" },
        { &e.hysteresisBloomKnob(), "hysteresisBloom" }, { &e.lpfResonanceKnob(), "lpfResonance" },
        { &e.hpfResonanceKnob(), "hpfResonance" }, { &e.analogClipCharKnob(), "analogClipChar" },
        { &e.analogClipToneKnob(), "analogClipTone" }, { &e.clipSymmetryKnob(), "clipSymmetry" },
        { &e.outputTrimKnob(), "outputTrim" }, { &e.amplitudeLfoKnob(), "amplitudeLfo" },
        { &e.lowShelfGainKnob(), "lowShelfGain" }, { &e.highShelfGainKnob(), "highShelfGain" },
    };

    // Exactly these 15 knobs may carry help text; binding any other knob changes the size even
    // when every listed pair matches.
    EXPECT_EQ (e.knobHelpTexts().size(), std::size (knobs));
    // Each knob must map to the text of its id; the streamed id names the failing pair.
    for (const auto& [knob, id] : knobs)
        EXPECT_EQ (e.knobHelpTexts().at (knob), table.at (id)) << id;

    // The map is keyed by component pointer, so several components may share one id. The two peak
    // labels and the peak area all carry the peak meter text, and the ceiling and dry/wet captions
    // each share theirs with their value labels.
    const std::pair<juce::Component*, const char*> components[] = {
        { &e.compensateGainButton(), "compensateGain" }, { &e.unityButton(), "unityMode" },
        { &e.autoLevelButton(), "loudnessMatch" }, { &e.clipPostOutputButton(), "clipPostOutput" },
        { &e.deltaButton(), "deltaMonitor" }, { &e.subLpfButton(), "hystSubLPF" }, { &e.oversampleButton(), "oversample" },
        { &e.rmsMeter(), "rmsMeter" }, { &e.peakLabels()[0], "peakMeter" }, { &e.peakLabels()[1], "peakMeter" },
        { &e.peakArea(), "peakMeter" }, { &e.eqResponseOverlay(), "eqResponse" }, { &e.clipCharOverlay(), "clipCharOverlay" },
        { &e.undoButton(), "undo" }, { &e.redoButton(), "redo" }, { &e.saveButton(), "presetSave" },
        { &e.loadButton(), "presetLoad" }, { &e.presetBox(), "factoryPreset" }, { &e.abToggle(), "presetAB" },
        { &e.abCopyButton(), "presetCopy" }, { &e.modelSelector(), "modelMode" }, { &e.masterBypassButton(), "masterBypass" },
        { &e.bypassLinkedButton(), "bypassLinked" }, { &e.invertPolarityButton(), "invertPolarity" },
        { &e.settingsButton(), "settings" }, { &e.helpButton(), "helpToggle" }, { &e.homeButton(), "home" },
        { &e.lowShelfPreTransToggle(), "lowShelfPreTrans" }, { &e.highShelfPreTransToggle(), "highShelfPreTrans" },
        { &e.hpfTightToggle(), "hpfTight" }, { &e.transPatternToggle(), "transPattern" },
        { &e.clipperPosToggle(), "clipperPos" }, { &e.expansionMsToggle(), "analogExpansionMS" },
        { &e.lpfScaleBox(), "lpfScale" }, { &e.ceilingLabel(), "analogClipCeil" }, { &e.ceilingValueLabel(), "analogClipCeil" },
        { &e.dryWetLabel(), "dryWet" }, { &e.dryWetValueLabel(), "dryWet" },
    };

    // The list has 38 entries naming 34 distinct ids, and the map must hold no others.
    EXPECT_EQ (e.componentHelpTexts().size(), std::size (components));
    for (const auto& [component, id] : components)
        EXPECT_EQ (e.componentHelpTexts().at (component), table.at (id)) << id;

    // Every id of the table has a target.
    std::set<juce::String> bound;
    for (const auto& [c, text] : e.knobHelpTexts())
        bound.insert (text);
    for (const auto& [c, text] : e.componentHelpTexts())
        bound.insert (text);
    // Bound texts, not ids, are collected here: the 15 knob ids and 34 component ids give 49
    // distinct texts, one for each table entry. This count holds only while no two ids share a
    // text.
    EXPECT_EQ (bound.size(), table.size());

    // These controls sit among help targets but must have no entry at all in the component map.
    for (juce::Component* plain : { (juce::Component*) &e.tubeBypassButton(), (juce::Component*) &e.lpfLinkButton(),
                                    (juce::Component*) &e.rowToggleButton(), (juce::Component*) &e.titleLabel(),
                                    (juce::Component*) &e.tubeDriveLabel(), (juce::Component*) &e.levelReadoutLabels()[0] })
        EXPECT_EQ (e.componentHelpTexts().count (plain), 0u);
}

TEST (EditorHelp, TheBubbleWaitsForTheRestingPointerAndOnlyInHelpMode)
{
    auto processor = makeProcessor();

    {
        // With the third option false, the hovered knob gets no text and the label stays hidden
        // even after 40 ticks, well past the 16 that show the bubble in the editor below.
        auto editor = openEditor (*processor, { 100, false, false });
        EditorTestAccess e (*editor);
        e.hoveredKnob() = &e.tubeDriveKnob();
        e.tick (40);
        EXPECT_TRUE (e.helpBubbleLabel().getText().isEmpty());
        EXPECT_FALSE (e.helpBubbleLabel().isVisible());
    }

    // This is a fresh editor on the same processor, now with the third option true.
    auto editor = openEditor (*processor, { 100, false, true });
    EditorTestAccess e (*editor);
    e.helpTarget() = &e.peakArea();
    // Fifteen ticks of rest are not enough; the bubble first shows on the next tick, with the text
    // bound to the peak area.
    e.tick (15);
    EXPECT_FALSE (e.helpBubbleLabel().isVisible());
    e.tick();   // the sixteenth tick
    EXPECT_TRUE (e.helpBubbleLabel().isVisible());
    EXPECT_EQ (e.helpBubbleLabel().getText(), textOf ("peakMeter"));
    // It fades in by one sixth per tick: 1/6 on the first visible tick, then five more ticks bring
    // it to 6/6 = 1.
    EXPECT_NEAR (e.helpBubbleAlpha(), 1.0f / 6.0f, 1e-6f);
    e.tick (5);
    EXPECT_EQ (e.helpBubbleAlpha(), 1.0f);

    // A knob under the pointer wins over a component.
    e.hoveredKnob() = &e.inputTrimKnob();
    // While the bubble is shown, a new target changes the text after a single tick, with no new
    // 16-tick wait.
    e.tick();
    EXPECT_EQ (e.helpBubbleLabel().getText(), textOf ("inputTrim"));

    // Leaving fades the bubble out over six ticks.
    e.hoveredKnob() = nullptr;
    e.helpTarget() = nullptr;
    // Starting from full alpha and losing a sixth per tick, five ticks leave it at 1/6 and still
    // visible; the sixth hides it.
    e.tick (5);
    EXPECT_TRUE (e.helpBubbleLabel().isVisible());
    e.tick();
    EXPECT_FALSE (e.helpBubbleLabel().isVisible());
}

TEST (EditorHelp, TheBubbleIsSizedByTheTextAsItIsPainted)
{
    // The fonts are loaded from the embedded resources, so text is measured with the same faces
    // that are painted.
    const auto faces = TextFaces::loadEmbedded (&BinaryData::getNamedResource);

    // At the base size the bubble is 336 wide and centred; its box starts at the read-outs' bottom.
    const auto text = textOf ("analogClipTone");
    // At the base width 1078, the anchor 76 is the bottom of the first RMS read-out, 50 + 26 in
    // the layout table.
    const auto bounds = HelpBubble::boundsFor (text, faces, 1078, 76);
    EXPECT_EQ (bounds.getWidth(), 336);
    // The bubble is centred: (1078 - 336) / 2 = 371.
    EXPECT_EQ (bounds.getX(), 371);
    // The bounds start at 58, 18 above the read-out bottom of 76.
    EXPECT_EQ (bounds.getY(), 58);

    // The text is laid out at scale 1 in the column that textAreaWidth leaves inside the 336-wide
    // bubble, which is what the bubble's height rests on.
    const auto flow = HelpBubble::layoutText (text, faces, 1.0f, HelpBubble::textAreaWidth (336.0f, 1.0f));
    // The height is 36 above the text, the laid-out text height rounded up, and 16 below; a text
    // height of 200.3 gives 36 + 201 + 16 = 253.
    EXPECT_EQ (bounds.getHeight(), 36 + (int) std::ceil (flow.getHeight()) + 16);
    // English, the blank line, Japanese: the text wraps into several lines of each.
    EXPECT_GT (flow.getNumLines(), 6);
    // The first wrapped line starts the English half, so nothing is placed before it.
    EXPECT_TRUE (flow.getLineText (0).startsWith ("Sets the drive amount"));
}

TEST (EditorHelp, EveryTextFitsItsBubbleAtTheSmallestAndLargestSize)
{
    const auto faces = TextFaces::loadEmbedded (&BinaryData::getNamedResource);

    // These are the smallest and largest window sizes of the layout table, 75 % and 150 % of 1078
    // by 590.
    for (auto [width, height] : { std::pair { 808, 442 }, std::pair { 1617, 885 } })
    {
        // The factor is 1 / 1078, so s is about 0.7495 at 808 and 1.5 at 1617. The anchor below is
        // then 30 + 7 + 19 = 56 at 808 and 60 + 15 + 39 = 114 at 1617, the bottoms of
        // levelReadouts[0] in the layout table (37 + 19 and 75 + 39).
        const float s = (float) width * 0.0009276438f;
        // The bubble hangs from the bottom of the first RMS read-out.
        const int anchor = juce::roundToInt (40.0f * s) + juce::roundToInt (10.0f * s) + juce::roundToInt (26.0f * s);

        for (const auto& entry : getHelpEntries())
        {
            SCOPED_TRACE (juce::String (entry.id) + " at " + juce::String (width));
            const auto text = helpTextFor (entry);
            // The bounds depend only on the text, faces, width and anchor; the flow below is laid
            // out at s in the text column of those bounds.
            const auto bounds = HelpBubble::boundsFor (text, faces, width, anchor);
            const auto flow = HelpBubble::layoutText (text, faces, s, HelpBubble::textAreaWidth ((float) bounds.getWidth(), s));

            // Inside the window, every line within the text column, every character drawable.
            EXPECT_LE (bounds.getBottom(), height);
            for (int line = 0; line < flow.getNumLines(); ++line)
                EXPECT_LE (flow.getLineWidth (line), HelpBubble::textAreaWidth ((float) bounds.getWidth(), s) + 0.01f);

            const auto english = juce::String::fromUTF8 (entry.english);
            // Both halves must be drawable whole by the embedded faces, so every character used,
            // including symbols and Japanese script, has a glyph there.
            EXPECT_TRUE (faces.drawsWhole (english));
            EXPECT_TRUE (faces.drawsWhole (juce::String::fromUTF8 (entry.japanese)));
        }
    }
}
