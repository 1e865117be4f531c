/*
 * Tests getFactoryPresets and applyFactoryPreset on a processor built by the shared test support.
 * The first test checks the returned list in order, name by name and pair by pair, against a fixed
 * table, and checks that changing one returned vector leaves later calls unchanged. The second
 * test moves the processor away from its defaults and then applies each preset in turn. It checks
 * that every parameter ends at its listed value or its default, that modelMode and oversample keep
 * their earlier values, that mutes are cleared and flagged, and that editor scale, reference level
 * and undo history survive. The third test covers an empty list and pairs that are unknown, not
 * finite or out of range.
 */
#include "tests/PresetTestSupport.h"

#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace
{
    using Pairs = std::vector<std::pair<std::string, float>>;

    // The factory table as the product sheet lists it.
    const std::vector<std::pair<std::string, Pairs>> expectedTable {
        { "Gentle Warmth", { { "tubeBypass", 0 }, { "tubeDrive", 25 }, { "transTolerance", 15 }, { "hysteresis", 1.5f },
                             { "hysteresisBloom", 1 }, { "lowShelfGain", 1.5f }, { "lowShelfBypass", 0 } } },
        { "Saturated", { { "tubeBypass", 0 }, { "tubeDrive", 65 }, { "transTolerance", 50 }, { "analogClipTone", 6 },
                         { "analogClipChar", 3 }, { "analogClipCeil", 80 }, { "hysteresis", 4 }, { "hysteresisBloom", 3 } } },
        { "Subtle Tube", { { "tubeBypass", 0 }, { "tubeDrive", 15 }, { "transBypass", 1 } } },
        { "Tape Machine", { { "tubeBypass", 0 }, { "tubeDrive", 20 }, { "hysteresis", 5 }, { "hysteresisBloom", 4 },
                            { "amplitudeLfo", 3 }, { "lowShelfGain", 1 }, { "lowShelfBypass", 0 } } },
        { "Bus Glue", { { "tubeBypass", 0 }, { "tubeDrive", 10 }, { "transTolerance", 10 }, { "analogClipTone", 3 },
                        { "analogClipChar", 1 }, { "analogClipCeil", 90 }, { "hysteresis", 1 }, { "lowShelfGain", 0.5f },
                        { "lowShelfBypass", 0 } } },
        { "Aggressive", { { "tubeBypass", 0 }, { "tubeDrive", 80 }, { "transTolerance", 70 }, { "analogClipTone", 12 },
                          { "analogClipChar", 5 }, { "analogClipCeil", 70 }, { "clipSymmetry", 50 }, { "hysteresis", 6 },
                          { "hysteresisBloom", 5 }, { "highShelfGain", -2 }, { "highShelfBypass", 0 } } },
        { "Vintage Warmth", { { "tubeBypass", 0 }, { "tubeDrive", 30 }, { "transTolerance", 20 }, { "analogClipTone", 2 },
                              { "analogClipChar", 2 }, { "analogClipCeil", 85 }, { "lowShelfGain", 2.5f },
                              { "lowShelfBypass", 0 }, { "amplitudeLfo", 1.5f } } },
        { "Transformer Color", { { "transTolerance", 40 }, { "hysteresis", 3 }, { "hysteresisBloom", 2 }, { "tubeBypass", 1 } } },
        { "Clean Presence", { { "tubeBypass", 0 }, { "tubeDrive", 8 }, { "highShelfGain", 3 }, { "highShelfBypass", 0 },
                              { "transBypass", 1 } } },
        { "Thick & Dark", { { "tubeBypass", 0 }, { "tubeDrive", 45 }, { "transTolerance", 25 }, { "lowShelfGain", 3 },
                            { "lowShelfBypass", 0 }, { "highShelfGain", -3 }, { "highShelfBypass", 0 }, { "amplitudeLfo", 2 } } },
        { "Transformer Drive", { { "transTolerance", 65 }, { "hysteresis", 4.5f }, { "hysteresisBloom", 3.5f },
                                 { "lowShelfGain", 1 }, { "lowShelfBypass", 0 }, { "tubeBypass", 1 } } },
        { "Iron Tone", { { "tubeBypass", 0 }, { "tubeDrive", 20 }, { "transTolerance", 55 }, { "transPattern", 1 },
                         { "hysteresis", 3 }, { "hysteresisBloom", 2 }, { "highShelfGain", -1.5f }, { "highShelfBypass", 0 } } },
        { "Clipper Only", { { "analogClipTone", 8 }, { "analogClipChar", 4 }, { "analogClipCeil", 75 }, { "clipSymmetry", 30 },
                            { "tubeBypass", 1 }, { "transBypass", 1 }, { "hysteresisBypass", 1 } } },
    };

    // Copies the preset's pairs in the same order, turning each std::string id into a
    // juce::String, which is the pair form applyFactoryPreset is called with throughout these
    // tests.
    std::vector<std::pair<juce::String, float>> asEditorPasses (const FactoryPreset& preset)
    {
        std::vector<std::pair<juce::String, float>> list;
        for (const auto& [id, value] : preset.values)
            list.emplace_back (id, value);
        return list;
    }

    // The parameter stores its default as a 0..1 value, so it is mapped back through the
    // parameter's range to give a plain value comparable with allPlainValues.
    float defaultOf (MeridaneProcessor& p, const juce::String& id)
    {
        auto& param = parameter (p, id);
        return param.convertFrom0to1 (param.getDefaultValue());
    }
}

TEST (FactoryPresets, TheTableIsExactlyTheProductsOwn)
{
    const auto presets = getFactoryPresets();
    // This is an assert and not an expect so that indexing expectedTable below can never run past
    // its end.
    ASSERT_EQ (presets.size(), expectedTable.size());

    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, expectedTable[i].first);
        // The counts must match before the inner loop indexes both lists; streaming the name shows
        // which preset failed.
        ASSERT_EQ (presets[i].values.size(), expectedTable[i].second.size()) << presets[i].name;
        for (size_t j = 0; j < presets[i].values.size(); ++j)
        {
            EXPECT_EQ (presets[i].values[j].first, expectedTable[i].second[j].first) << presets[i].name;
            // Exact float equality: each preset must hold the table's float as written, e.g. 1.5f
            // for the hysteresis of Gentle Warmth.
            EXPECT_EQ (presets[i].values[j].second, expectedTable[i].second[j].second) << presets[i].name;
        }
    }

    // Each call gives a vector of its own.
    auto first = getFactoryPresets();
    // Emptying the first preset of this copy must not reach the storage that a later call returns.
    first[0].values.clear();
    EXPECT_EQ (getFactoryPresets()[0].values.size(), expectedTable[0].second.size());
}

TEST (FactoryPresets, EachAppliesItsValuesOverTheDefaultsAndKeepsTheMachineSettings)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();

    for (const auto& preset : getFactoryPresets())
    {
        // Start from somewhere else entirely: another preset, a changed model mode and factor,
        // mutes, options, an edit in the undo history.
        p->applyFactoryPreset (asEditorPasses (getFactoryPresets()[5]));
        setPlainValue (*p, "analogClipCeil", 12.0f);
        // modelMode and oversample are the machine settings that applying a preset must leave
        // alone.
        setPlainValue (*p, "modelMode", 3.0f);
        setPlainValue (*p, "oversample", 2.0f);
        p->muteBloom = true;
        p->muteClipCh = true;
        p->editorScale = 130;
        p->refLevel = 0;
        // Together with the assert below, this ensures an undoable edit exists before the preset
        // is applied, so the later canUndo check shows the history is kept.
        p->getValueTreeState().copyState();
        ASSERT_TRUE (p->undoManager.canUndo());
        // Cleared here so that the EXPECT_TRUE further down can only pass if applyFactoryPreset
        // itself sets the flag.
        p->muteFlagsChanged = false;

        p->applyFactoryPreset (asEditorPasses (preset));

        std::map<juce::String, float> listed;
        for (const auto& [id, value] : preset.values)
            listed[id] = value;

        for (const auto& [id, value] : allPlainValues (*p))
        {
            // For example, with Subtle Tube, tubeDrive must be 15, analogClipCeil (not listed, set
            // to 12 above) must be back at its default, and modelMode must still be 3.
            const float expected = id == "modelMode"     ? 3.0f
                                 : id == "oversample"    ? 2.0f
                                 : listed.count (id) > 0 ? listed[id]
                                                         : defaultOf (*p, id);
            EXPECT_FLOAT_EQ (value, expected) << preset.name << " " << id;
        }

        for (auto* mute : { &p->muteExpansion, &p->muteLfo, &p->muteHyst, &p->muteBloom, &p->muteClipCh, &p->muteClipSym })
            EXPECT_FALSE (mute->load()) << preset.name;
        EXPECT_TRUE (p->muteFlagsChanged.load()) << preset.name;
        // Both editorScale and refLevel were changed before the preset was applied and must come
        // through unchanged.
        EXPECT_EQ (p->editorScale.load(), 130) << preset.name;
        EXPECT_EQ (p->refLevel.load(), 0) << preset.name;
        EXPECT_TRUE (p->undoManager.canUndo()) << preset.name;
        // The loading flag must not stay raised once applyFactoryPreset returns.
        EXPECT_FALSE (p->isLoadingState.load()) << preset.name;
    }
}

TEST (FactoryPresets, TheFactoryDefaultAndPairsOutsideTheTable)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();
    setPlainValue (*p, "tubeDrive", 90.0f);
    setPlainValue (*p, "modelMode", 2.0f);

    // An empty list resets everything but the machine settings.
    p->applyFactoryPreset ({});
    // An empty list moves tubeDrive from 90 back to 50, which is its default in this test.
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 50.0f);
    EXPECT_EQ (rawValue (*p, "modelMode"), 2.0f);

    // "oversample" in a list takes effect; "modelMode" has no lasting effect; unknown IDs and
    // values that are no finite number are passed over; values outside a range are limited.
    p->applyFactoryPreset ({ { "oversample", 0.0f }, { "modelMode", 5.0f }, { "noSuchParameter", 1.0f },
                             { "tubeDrive", std::numeric_limits<float>::quiet_NaN() },
                             { "transTolerance", std::numeric_limits<float>::infinity() },
                             { "hysteresis", 1000.0f } });
    EXPECT_EQ (rawValue (*p, "oversample"), 0.0f);
    // The listed modelMode of 5 does not stick, so the value set earlier, 2, remains.
    EXPECT_EQ (rawValue (*p, "modelMode"), 2.0f);
    // The NaN is skipped and the reset leaves tubeDrive at 50; the infinite transTolerance
    // likewise stays at 50.
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 50.0f);
    EXPECT_EQ (rawValue (*p, "transTolerance"), 50.0f);
    // A hysteresis of 1000 is limited to 10, the top of that parameter's range.
    EXPECT_EQ (rawValue (*p, "hysteresis"), 10.0f);
}
