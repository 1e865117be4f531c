/*
 * Checks the processor's host-facing parameter list against a fixed table, row by row in host
 * order, then checks how values become display text and how typed text becomes values. A fixture
 * builds one fresh processor per test and gives helpers that convert between plain and normalised
 * values the way a host does. Choice indices, float ranges and snapping, text parsing with
 * clamping and non-finite input, and the default state of a fresh processor are each checked on
 * their own. Any table change must keep the counts and order the tests assert.
 */
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // F marks a float parameter, B a boolean and C a choice; the test uses the kind to pick the
    // expected parameter class and step.
    enum Kind { F, B, C };

    struct Row
    {
        const char* id;
        Kind kind;
        const char* name;
        // Plain range ends and default, in the parameter's own units; booleans use 0 and 1,
        // choices the first and last index.
        float start, end, defaultValue;
        const char* label;
        // Expected version hint; hystSubLPF alone carries 2, every other row 1.
        int versionHint;
        // True only for the link switches, which must report themselves as meta parameters to the
        // host.
        bool meta;
    };

    // The host's parameter list, in host order. Its order, IDs and defaults are stored in every
    // user's projects and presets, so any change here is a compatibility break.
    const Row rows[] = {
        { "inputTrim", F, "Input Trim", -24, 24, 0, "dB", 1, false },
        { "invertPolarity", B, "Polarity Invert", 0, 1, 0, "", 1, false },
        { "tubeDrive", F, "Tube Drive", 0, 100, 50, "", 1, false },
        { "transTolerance", F, "Transformer Tolerance", 0, 100, 50, "", 1, false },
        { "analogExpansion", F, "Analog Expansion", 0, 100, 50, "", 1, false },
        { "analogExpansionMS", B, "Expansion M/S", 0, 1, 1, "", 1, false },
        { "hysteresis", F, "Hysteresis", 0, 10, 2.5f, "", 1, false },
        { "lpfResonance", F, "LPF Resonance", 0, 100, 50, "%", 1, false },
        { "hpfResonance", F, "HPF Resonance", 0, 100, 50, "%", 1, false },
        { "dryWet", F, "Dry/Wet", 0, 100, 100, "", 1, false },
        { "hysteresisBloom", F, "Hysteresis Bloom", 0, 10, 0, "", 1, false },
        { "hystSubLPF", C, "Hyst Sub LPF", 0, 2, 2, "", 2, false },
        { "deltaMonitor", B, "Delta Monitor", 0, 1, 0, "", 1, false },
        { "outputTrim", F, "Output Trim", -24, 24, 0, "dB", 1, false },
        { "unityMode", B, "Unity Gain", 0, 1, 0, "", 1, false },
        { "lpfBypass", B, "LPF Bypass", 0, 1, 0, "", 1, false },
        { "hpfBypass", B, "HPF Bypass", 0, 1, 0, "", 1, false },
        { "hpfTight", B, "HPF Tight", 0, 1, 0, "", 1, false },
        { "clipperPos", B, "Clipper Position", 0, 1, 0, "", 1, false },
        { "transPattern", B, "Trans Pattern", 0, 1, 0, "", 1, false },
        { "loudnessMatch", B, "Loudness Match", 0, 1, 0, "", 1, false },
        { "compensateGain", B, "Compensate Gain", 0, 1, 0, "", 1, false },
        { "analogClipCeil", F, "Analog Clip Ceiling", 0, 100, 100, "", 1, false },
        { "tubeBypass", B, "Tube Bypass", 0, 1, 1, "", 1, false },
        { "tubeLink", B, "Tube Link", 0, 1, 0, "", 1, true },
        { "transBypass", B, "Transformer Bypass", 0, 1, 0, "", 1, false },
        { "transLink", B, "Transformer Link", 0, 1, 0, "", 1, true },
        { "expansionBypass", B, "Expansion Bypass", 0, 1, 0, "", 1, false },
        { "expansionLink", B, "Expansion Link", 0, 1, 0, "", 1, true },
        { "clipBypass", B, "Clipper Bypass", 0, 1, 0, "", 1, false },
        { "clipLink", B, "Clipper Link", 0, 1, 0, "", 1, true },
        { "hysteresisBypass", B, "Hysteresis Bypass", 0, 1, 0, "", 1, false },
        { "hysteresisLink", B, "Hysteresis Link", 0, 1, 0, "", 1, true },
        { "lowShelfBypass", B, "Low Shelf Bypass", 0, 1, 1, "", 1, false },
        { "lowShelfLink", B, "Low Shelf Link", 0, 1, 0, "", 1, true },
        { "highShelfBypass", B, "High Shelf Bypass", 0, 1, 1, "", 1, false },
        { "highShelfLink", B, "High Shelf Link", 0, 1, 0, "", 1, true },
        { "filterLink", B, "HPF Link", 0, 1, 0, "", 1, true },
        { "lpfLink", B, "LPF Link", 0, 1, 0, "", 1, true },
        { "bypass", B, "Main Bypass", 0, 1, 0, "", 1, false },
        { "bypassLinked", B, "Bypass Linked", 0, 1, 0, "", 1, true },
        { "analogClipChar", F, "Analog Clip Character", 0, 10, 0, "", 1, false },
        { "oversample", C, "Oversampling", 0, 2, 1, "", 1, false },
        { "analogClipTone", F, "Clip Drive", 0, 24, 0, "", 1, false },
        { "clipSymmetry", F, "Clip Symmetry", 0, 100, 50, "", 1, false },
        { "clipPostOutput", B, "Clip Post Output", 0, 1, 0, "", 1, false },
        { "lpfScale", C, "LPF Scale", 0, 2, 0, "", 1, false },
        { "amplitudeLfo", F, "Amplitude LFO", 0, 10, 1, "", 1, false },
        { "lowShelfGain", F, "Low Shelf", -6, 6, 0, "dB", 1, false },
        { "highShelfGain", F, "High Shelf", -6, 6, 0, "dB", 1, false },
        { "lowShelfPreTrans", B, "Low Shelf Pre Trans", 0, 1, 0, "", 1, false },
        { "highShelfPreTrans", B, "High Shelf Pre Trans", 0, 1, 0, "", 1, false },
        { "modelMode", C, "Model Mode", 0, 6, 6, "", 1, false },
    };

    class ParameterLayoutTest : public ::testing::Test
    {
    protected:
        // Each test gets its own processor, so values set in one test cannot leak into another.
        std::unique_ptr<MeridaneProcessor> processor = makeProcessor();

        juce::RangedAudioParameter& p (const char* id) { return parameter (*processor, id); }

        // Goes through the normalised value the host stores, so the text is what a host would show
        // for that plain value.
        juce::String textOf (const char* id, float plainValue)
        {
            auto& param = p (id);
            return param.getText (param.convertTo0to1 (plainValue), 1024);
        }

        // What the host's typed entry ends as: the text parsed, then limited and snapped by the
        // framework.
        float typed (const char* id, const juce::String& text)
        {
            auto& param = p (id);
            return param.convertFrom0to1 (param.getValueForText (text));
        }
    };
}

TEST_F (ParameterLayoutTest, HostSeesTheFixedListInOrder)
{
    const auto& params = processor->getParameters();
    // The table has 53 rows, so a parameter added or removed anywhere fails here before any row is
    // compared.
    ASSERT_EQ (params.size(), (int) std::size (rows));

    int floats = 0, bools = 0, choices = 0;

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);

        // Every parameter must be a ranged one; a null cast stops that row before its range is
        // read.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), row.id);
        EXPECT_EQ (param->getName (1024), row.name);
        EXPECT_EQ (param->getVersionHint(), row.versionHint);
        EXPECT_EQ (param->isMetaParameter(), row.meta);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isOrientationInverted());
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (param->getLabel(), row.label);

        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // The default is stored normalised, so it is converted back to plain units to compare with
        // the table.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row.defaultValue);
        // A fresh processor's raw value must already equal the default, without any host having
        // set it.
        EXPECT_FLOAT_EQ (*processor->getValueTreeState().getRawParameterValue (row.id), row.defaultValue);

        switch (row.kind)
        {
            case F:
                ++floats;
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr);
                // Every float snaps to steps of 0.1 in plain units.
                EXPECT_FLOAT_EQ (range.interval, 0.1f);
                break;
            case B:
                ++bools;
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr);
                break;
            case C:
                ++choices;
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (param), nullptr);
                // Choices step by whole indices, so a stored index never lands between two
                // entries.
                EXPECT_FLOAT_EQ (range.interval, 1.0f);
                break;
        }
    }

    // 17 floats, 32 booleans and 4 choices make the 53 rows; a row given the wrong kind shifts
    // these counts.
    EXPECT_EQ (floats, 17);
    EXPECT_EQ (bools, 32);
    EXPECT_EQ (choices, 4);
}

TEST_F (ParameterLayoutTest, ChoiceListsKeepTheirStoredIndices)
{
    auto choicesOf = [this] (const char* id) { return dynamic_cast<juce::AudioParameterChoice&> (p (id)).choices; };

    // The position of each name is the index stored in projects, so entries may only be appended,
    // never reordered or renamed.
    EXPECT_EQ (choicesOf ("hystSubLPF"), juce::StringArray ({ "Off", "2P", "4P" }));
    EXPECT_EQ (choicesOf ("oversample"), juce::StringArray ({ "1x", "2x", "4x" }));
    EXPECT_EQ (choicesOf ("lpfScale"), juce::StringArray ({ "18.97kHz", "37.95kHz", "75.90kHz" }));
    EXPECT_EQ (choicesOf ("modelMode"),
               juce::StringArray ({ "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" }));

    // Index 6, the default model mode, must read as the last entry.
    EXPECT_EQ (textOf ("modelMode", 6), "Hybrid-");
    EXPECT_EQ (textOf ("oversample", 1), "2x");
    EXPECT_EQ (textOf ("hystSubLPF", 2), "4P");
    EXPECT_EQ (textOf ("lpfScale", 0), "18.97kHz");
}

TEST_F (ParameterLayoutTest, ValuesShowAsTheHostDisplaysThem)
{
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "tubeDrive", 50.0f, "50.0 %" },
        { "dryWet", 100.0f, "100.0 %" },
        { "clipSymmetry", 0.0f, "0.0 %" },
        { "hysteresis", 2.5f, "2.5" },
        { "amplitudeLfo", 1.0f, "1.0" },
        { "analogClipChar", 7.5f, "7.5" },
        { "analogClipTone", 3.0f, "3.0 dB" },
        { "inputTrim", 0.0f, "0.0" },
        { "outputTrim", -6.0f, "-6.0" },
        { "lpfResonance", 50.0f, "50.0" },
        { "lowShelfGain", -6.0f, "-6.0" },
        { "analogClipCeil", 100.0f, "0.0 dBFS" },
        { "analogClipCeil", 99.6f, "0.0 dBFS" },
        { "analogClipCeil", 99.5f, "-0.1 dBFS" },
        { "analogClipCeil", 50.0f, "-6.0 dBFS" },
        { "analogClipCeil", 0.0f, "-12.0 dBFS" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textOf (c.id, c.value), c.text) << c.id << " at " << c.value;
}

TEST_F (ParameterLayoutTest, TypedTextBecomesAValueInRange)
{
    struct Case { const char* id; const char* text; float expected; };
    const Case cases[] = {
        { "analogClipCeil", "-6", 50.0f },
        { "analogClipCeil", "-6 dBFS", 50.0f },
        { "analogClipCeil", "  -6.0  ", 50.0f },
        { "analogClipCeil", "-20", 0.0f },
        { "analogClipCeil", "3", 100.0f },
        { "analogClipCeil", "loud", 100.0f },
        { "analogClipChar", "Hot", 10.0f },
        { "analogClipChar", "  hOT ", 10.0f },
        { "analogClipChar", "COLD", 0.0f },
        { "analogClipChar", "cold", 0.0f },
        { "analogClipChar", "7.5", 7.5f },
        { "analogClipChar", "warm", 0.0f },
        { "dryWet", "75 %", 75.0f },
        { "tubeDrive", "150", 100.0f },
        { "analogClipTone", "6 dB", 6.0f },
        { "hysteresis", "3.14", 3.1f },
        { "inputTrim", "-3.5", -3.5f },
        { "inputTrim", "100", 24.0f },
        { "lowShelfGain", "-9", -6.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (typed (c.id, c.text), c.expected, 1e-4f) << c.id << " typed \"" << c.text << "\"";
}

TEST_F (ParameterLayoutTest, NonFiniteTextNeverReachesAParameter)
{
    // The same 17 float parameters as the table's F rows.
    const char* floatIds[] = { "inputTrim", "tubeDrive", "hysteresis", "lpfResonance", "dryWet", "outputTrim",
                               "analogClipCeil", "analogClipChar", "analogClipTone", "clipSymmetry",
                               "amplitudeLfo", "lowShelfGain", "highShelfGain", "hpfResonance",
                               "transTolerance", "analogExpansion", "hysteresisBloom" };
    // 1e999 overflows a float, so it reaches the parser as an infinity just like inf.
    const char* texts[] = { "nan", "NaN", "inf", "-inf", "1e999", "-1e999" };

    for (const auto* id : floatIds)
    {
        for (const auto* text : texts)
        {
            // A NaN or infinity reaching a parameter would pass on into processing, so each one
            // must come back finite.
            const auto value = typed (id, text);
            ASSERT_TRUE (std::isfinite (value)) << id << " typed " << text;

            // Read like text that is no number: 0, limited to the range; the ceiling reads 0 dBFS.
            const float expected = juce::String (id) == "analogClipCeil"
                                       ? 100.0f
                                       : p (id).getNormalisableRange().getRange().clipValue (0.0f);
            EXPECT_FLOAT_EQ (value, expected) << id << " typed " << text;
        }
    }
}

TEST_F (ParameterLayoutTest, FreshProcessorStartsWithTubeAndShelvesBypassed)
{
    auto raw = [this] (const char* id) { return processor->getValueTreeState().getRawParameterValue (id)->load(); };

    // Booleans read 0 or 1, so 0.5 splits off and on without relying on an exact float.
    EXPECT_GT (raw ("tubeBypass"), 0.5f);
    EXPECT_GT (raw ("lowShelfBypass"), 0.5f);
    EXPECT_GT (raw ("highShelfBypass"), 0.5f);
    EXPECT_GT (raw ("analogExpansionMS"), 0.5f);
    // Adding 0.5 before truncating rounds the raw index; oversampling starts at index 1, 2x.
    EXPECT_EQ ((int) (raw ("oversample") + 0.5f), 1);
    EXPECT_EQ ((int) (raw ("lpfScale") + 0.5f), 0);
    EXPECT_EQ ((int) (raw ("hystSubLPF") + 0.5f), 2);
    // Model mode starts at index 6, the last choice in the list.
    EXPECT_EQ ((int) (raw ("modelMode") + 0.5f), 6);
}
