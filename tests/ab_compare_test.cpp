#include "tests/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    juce::String settingsText (MeridaneProcessor& p)
    {
        return p.getValueTreeState().copyState().toXmlString();
    }

    float slotValue (const juce::ValueTree& slot, const char* id)
    {
        return static_cast<float> (slot.getChildWithProperty ("id", id).getProperty ("value"));
    }
}

TEST (ABCompare, SwitchingStoresTheSlotLeftAndRestoresTheSlotChosen)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();
    EXPECT_FALSE (p->abUsesB.load());
    EXPECT_FALSE (p->slotA.isValid());
    EXPECT_FALSE (p->slotB.isValid());

    // B was never filled: the first switch keeps the live settings.
    setPlainValue (*p, "tubeDrive", 20.0f);
    p->selectABSlot (true);
    EXPECT_TRUE (p->abUsesB.load());
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 20.0f);
    EXPECT_EQ (slotValue (p->slotA, "tubeDrive"), 20.0f);

    setPlainValue (*p, "tubeDrive", 80.0f);
    p->selectABSlot (false);
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 20.0f);
    EXPECT_EQ (slotValue (p->slotB, "tubeDrive"), 80.0f);

    // Edits after a switch never reach the slot stored.
    setPlainValue (*p, "tubeDrive", 35.0f);
    p->getValueTreeState().copyState();
    EXPECT_EQ (slotValue (p->slotB, "tubeDrive"), 80.0f);
    EXPECT_EQ (slotValue (p->slotA, "tubeDrive"), 20.0f);
}

TEST (ABCompare, EverySettingRoundTripsExactly)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();

    // Two settings that differ in every parameter (the link master stays off).
    juce::Random random (3);
    auto scramble = [&]
    {
        for (auto* param : p->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged->paramID != "bypassLinked")
                ranged->setValueNotifyingHost (random.nextFloat());
    };

    scramble();
    const auto a = settingsText (*p);
    p->selectABSlot (true);
    scramble();
    const auto b = settingsText (*p);
    ASSERT_NE (a, b);

    for (int round = 0; round < 3; ++round)
    {
        p->selectABSlot (false);
        EXPECT_EQ (settingsText (*p), a) << round;
        p->selectABSlot (true);
        EXPECT_EQ (settingsText (*p), b) << round;
    }

    // A copy makes the other slot equal: switching then changes nothing.
    p->copyBToA();
    EXPECT_EQ (settingsText (*p), b);
    p->selectABSlot (false);
    EXPECT_EQ (settingsText (*p), b);
}

TEST (ABCompare, CopyingTakesTheActiveSlotAndLeavesTheLiveSettings)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();

    // With A active, A is stored first, then copied: B equals the live settings.
    setPlainValue (*p, "tubeDrive", 20.0f);
    p->copyAToB();
    EXPECT_EQ (slotValue (p->slotB, "tubeDrive"), 20.0f);
    EXPECT_FALSE (p->abUsesB.load());
    p->selectABSlot (true);
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 20.0f);

    // With B active, copying A to B takes the stored A, not the live settings, and leaves them.
    setPlainValue (*p, "tubeDrive", 60.0f);
    setPlainValue (*p, "transTolerance", 5.0f);
    p->selectABSlot (false);           // B stores 60
    setPlainValue (*p, "tubeDrive", 25.0f);
    p->selectABSlot (true);            // A stores 25, live 60
    p->copyAToB();
    EXPECT_EQ (slotValue (p->slotB, "tubeDrive"), 25.0f);
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 60.0f);
    EXPECT_TRUE (p->abUsesB.load());

    // The next switch away from B stores the live settings over that copy again.
    p->selectABSlot (false);
    EXPECT_EQ (slotValue (p->slotB, "tubeDrive"), 60.0f);
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 25.0f);

    // And the mirror image: B active, copy B to A.
    p->selectABSlot (true);
    setPlainValue (*p, "tubeDrive", 45.0f);
    p->copyBToA();
    EXPECT_EQ (slotValue (p->slotA, "tubeDrive"), 45.0f);
    EXPECT_EQ (slotValue (p->slotB, "tubeDrive"), 45.0f);
}

TEST (ABCompare, SlotsAreNotPartOfTheHostState)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();
    setPlainValue (*p, "tubeDrive", 20.0f);
    p->selectABSlot (true);
    setPlainValue (*p, "tubeDrive", 80.0f);

    juce::MemoryBlock block;
    p->getStateInformation (block);
    const auto slotA = p->slotA.createCopy();
    p->setStateInformation (block.getData(), (int) block.getSize());

    // A load leaves the slots and the active one as they were.
    EXPECT_TRUE (p->abUsesB.load());
    EXPECT_TRUE (p->slotA.isEquivalentTo (slotA));

    auto fresh = makeProcessor();
    fresh->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FALSE (fresh->abUsesB.load());
    EXPECT_FALSE (fresh->slotA.isValid());
    EXPECT_FALSE (fresh->slotB.isValid());
}
