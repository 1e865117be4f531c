/*
 * Checks how each stage's link switch and the bypassLinked master set that stage's bypass. A fresh
 * processor is put into an arranged state, one action is run, and then every bypass is compared.
 * The arrange helper writes all values quietly, so the starting point is not shaped by the rules.
 * Each Action makes one change: a single parameter write, or a whole state arriving by host
 * restore, preset file or A/B slot switch. Two more tests tie the link table to the parameter
 * names and the listened-to IDs, and listen as the host to see which bypass value it is told last.
 */
#include "tests/PresetTestSupport.h"

#include "plugin/ParameterLinks.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using ParameterLinks::table;

    // Switch states in link-table order, one character per stage: '1' on, '0' off.
    using Switches = std::string;

    // Reads each row's bypass in table order, so the string lines up with the column headings
    // above the cases. A raw value above 0.5 counts as on, so a bypass at 1.0 gives '1' and one at
    // 0.0 gives '0'.
    Switches bypassesOf (MeridaneProcessor& p)
    {
        Switches s;
        for (const auto& row : table)
            s += rawValue (p, row.bypassId) > 0.5f ? '1' : '0';
        return s;
    }

    // Puts the processor into a state without the rules reacting.
    void arrange (MeridaneProcessor& p, bool master, const Switches& links, const Switches& bypasses)
    {
        // The master comes first, then one link and one bypass per row. links and bypasses must
        // hold at least one character per table row, since they are indexed by row.
        std::vector<std::pair<juce::String, float>> values { { "bypassLinked", master ? 1.0f : 0.0f } };
        for (size_t i = 0; i < table.size(); ++i)
        {
            values.emplace_back (table[i].linkId, links[i] == '1' ? 1.0f : 0.0f);
            values.emplace_back (table[i].bypassId, bypasses[i] == '1' ? 1.0f : 0.0f);
        }
        // Written quietly so the start is exactly what the case lists. An ordinary write of the
        // master would already bypass the linked stages before the action runs.
        setPlainValuesQuietly (p, values);
    }

    using Action = std::function<void (MeridaneProcessor&)>;

    Action settingOf (const char* id, float value)
    {
        // Copies the ID pointer and the value into the closure. The ID must outlive the action,
        // which the string literals in the cases do.
        return [=] (MeridaneProcessor& p) { setPlainValue (p, id, value); };
    }

    // A saved state of its own (master, links, bypasses) restored by the host.
    Action hostLoad (bool master, const Switches& links, const Switches& bypasses)
    {
        // Builds the stored state in a separate processor and passes it through
        // getStateInformation and setStateInformation. The target therefore gets the whole state
        // through the host path rather than one parameter at a time.
        return [=] (MeridaneProcessor& p)
        {
            auto source = makeProcessor();
            arrange (*source, master, links, bypasses);
            juce::MemoryBlock block;
            source->getStateInformation (block);
            p.setStateInformation (block.getData(), (int) block.getSize());
        };
    }

    // The same settings as a preset file.
    Action presetLoad (bool master, const Switches& links, const Switches& bypasses)
    {
        return [=] (MeridaneProcessor& p)
        {
            auto source = makeProcessor();
            arrange (*source, master, links, bypasses);
            // The .tlqp suffix matches the preset pattern the dialogs use. The file is deleted
            // again after the load.
            const auto file = juce::File::createTempFile (".tlqp");
            // ASSERT_TRUE returns only from this lambda. A failed write skips the load, and the
            // checks after the action still run against the arranged state.
            ASSERT_TRUE (PresetFiles::write (*source->getValueTreeState().copyState().createXml(), file).succeeded());
            p.loadPresetFile (file);
            file.deleteFile();
        };
    }

    // The same settings stored in slot B, then selected.
    Action slotSwitch (bool master, const Switches& links, const Switches& bypasses)
    {
        return [=] (MeridaneProcessor& p)
        {
            // The live settings are copied before the switch, so the check below can confirm they
            // moved into slot A.
            const auto live = p.getValueTreeState().copyState();
            // The immediately invoked lambda fills slot B from a separate processor's arranged
            // state.
            p.slotB = [&]
            {
                auto source = makeProcessor();
                arrange (*source, master, links, bypasses);
                return source->getValueTreeState().copyState();
            }();
            // Passing true makes B the active slot, so its settings replace the live ones and the
            // live ones go to A.
            p.selectABSlot (true);
            EXPECT_TRUE (p.slotA.isEquivalentTo (live));
        };
    }

    // One row of the rules table: the starting master, links and bypasses, the action, and the
    // bypasses and master expected afterwards.
    struct Case
    {
        const char* what;
        bool master;
        Switches links, bypasses;
        Action action;
        Switches expected;
        bool expectedMaster;
        bool mainBypassAfter = false, hysteresisBypassAfter = false; // never touched by the rules
    };
}

TEST (ParameterLinks, RulesTable)
{
    TemporaryPresetFolders folders;

    //                        tube trans exp clip hpf lpf lowS highS
    const Case cases[] = {
        { "master on bypasses the linked stages only",
          false, "10001000", "00000000", settingOf ("bypassLinked", 1), "10001000", true },
        { "master on keeps already bypassed unlinked stages",
          false, "10000000", "00100001", settingOf ("bypassLinked", 1), "10100001", true },
        { "master off releases the linked stages, also those bypassed before they were linked",
          true, "10001000", "10001010", settingOf ("bypassLinked", 0), "00000010", false },
        { "master off leaves unlinked bypassed stages",
          true, "00000000", "11111111", settingOf ("bypassLinked", 0), "11111111", false },
        { "linking a stage under the master bypasses it",
          true, "00000000", "00000000", settingOf ("lowShelfLink", 1), "00000010", true },
        { "the filter links name their own bypasses",
          true, "00000000", "00000000", settingOf ("filterLink", 1), "00001000", true },
        { "the low-pass link",
          true, "00000000", "00000000", settingOf ("lpfLink", 1), "00000100", true },
        { "unlinking leaves the stage bypassed",
          true, "00000010", "00000010", settingOf ("lowShelfLink", 0), "00000010", true },
        { "a linked stage cannot be switched back in under the master",
          true, "00010000", "00010000", settingOf ("clipBypass", 0), "00010000", true },
        { "an unlinked stage can be switched back in under the master",
          true, "00000000", "00010000", settingOf ("clipBypass", 0), "00000000", true },
        { "without the master, linking changes nothing else",
          false, "00000000", "00000000", settingOf ("tubeLink", 1), "00000000", false },
        { "without the master, a linked stage switches freely",
          false, "10000000", "10000000", settingOf ("tubeBypass", 0), "00000000", false },
        { "the hysteresis link is inert",
          true, "11111111", "11111111", settingOf ("hysteresisLink", 1), "11111111", true },
        { "the hysteresis bypass is an ordinary switch",
          true, "11111111", "11111111", settingOf ("hysteresisBypass", 1), "11111111", true, false, true },
        { "the main bypass takes no part",
          true, "11111111", "00000000", settingOf ("bypass", 1), "00000000", true, true, false },
        { "while a state loads, the master writes nothing",
          false, "11111111", "00000000",
          [] (MeridaneProcessor& p) { p.isLoadingState = true; setPlainValue (p, "bypassLinked", 1); p.isLoadingState = false; },
          "00000000", true },
        { "a restored state with the master on bypasses its linked stages",
          false, "00000000", "00000000", hostLoad (true, "01000000", "00000000"), "01000000", true },
        { "a restored state with the master off keeps every bypass as stored",
          false, "00000000", "11111111", hostLoad (false, "11111111", "00101000"), "00101000", false },
        { "a preset with the master on bypasses its linked stages",
          false, "00000000", "00000000", presetLoad (true, "00000101", "10000000"), "10000101", true },
        { "switching to a slot with the master on bypasses its linked stages",
          false, "00000000", "00000000", slotSwitch (true, "00110000", "00000000"), "00110000", true },
    };

    // Each case gets a new processor, so nothing from one case carries into the next.
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        arrange (*p, c.master, c.links, c.bypasses);

        c.action (*p);

        EXPECT_EQ (bypassesOf (*p), c.expected) << c.what;
        // The master is checked as well, because some actions change it (a direct write or a
        // loaded state) while the others must leave it as arranged. For example, hostLoad (true,
        // ...) ends with the master on.
        EXPECT_EQ (rawValue (*p, "bypassLinked") > 0.5f, c.expectedMaster) << c.what;
        // The main bypass and the hysteresis bypass are outside the table, so they are checked
        // separately. Each stays off except in the one case that sets it.
        EXPECT_EQ (rawValue (*p, "bypass") > 0.5f, c.mainBypassAfter) << c.what;
        EXPECT_EQ (rawValue (*p, "hysteresisBypass") > 0.5f, c.hysteresisBypassAfter) << c.what;
    }
}

TEST (ParameterLinks, TheTableFollowsTheStageNames)
{
    // Every link but the filters' bypasses the stage that shares its name.
    for (const auto& row : table)
    {
        const juce::String link (row.linkId), bypass (row.bypassId);
        // filterLink drives hpfBypass. Every other row follows the pattern: lowShelfLink cut
        // before "Link" plus "Bypass" gives lowShelfBypass.
        if (link == "filterLink")
            EXPECT_EQ (bypass, "hpfBypass");
        else
            EXPECT_EQ (bypass, link.upToFirstOccurrenceOf ("Link", false, false) + "Bypass");
    }

    const auto& ids = MeridaneProcessor::linkListenerParameterIds();
    // Only the count of listened-to IDs and two absences are fixed here. The two absences match
    // the cases above in which hysteresisLink and the main bypass change nothing else.
    EXPECT_EQ (ids.size(), 17);
    EXPECT_FALSE (ids.contains ("hysteresisLink"));
    EXPECT_FALSE (ids.contains ("bypass"));
}

namespace
{
    // What the host hears, in order: (parameter index, value).
    struct HostEar : juce::AudioProcessorListener
    {
        // Keeps every notification in arrival order, duplicates included, so the last entry for an
        // index is what the host heard most recently.
        std::vector<std::pair<int, float>> heard;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { heard.emplace_back (index, value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        // Scans from the newest entry backwards. The result is -1 when the index was never heard,
        // which no bypass value of 0 or 1 can equal.
        float last (int index) const
        {
            for (auto it = heard.rbegin(); it != heard.rend(); ++it)
                if (it->first == index)
                    return it->second;
            return -1.0f;
        }
    };
}

TEST (ParameterLinks, TheHostEndsUpWithTheBypassThePlugInHas)
{
    TemporaryPresetFolders folders;
    auto p = makeProcessor();
    // Master on with clip linked and bypassed, so the rule holds clipBypass on, as in the
    // rules-table case about a linked stage.
    arrange (*p, true, "00010000", "00010000");

    HostEar ear;
    p->addListener (&ear);
    // The listener reports by parameter index, so the ID is turned into an index once here.
    const int clipBypass = parameter (*p, "clipBypass").getParameterIndex();

    // The rule puts the bypass back on while the user's "off" is still being announced, so the
    // host hears "on" first and the overruled "off" last.
    setPlainValue (*p, "clipBypass", 0.0f);
    EXPECT_EQ (rawValue (*p, "clipBypass"), 1.0f);
    // There must be at least two notifications: the rule's "on" and the user's "off".
    ASSERT_GE (ear.heard.size(), 2u);
    EXPECT_EQ (ear.last (clipBypass), 0.0f);

    // The hand-off tells the host the value that holds (its timer runs every 20 ms; a loaded
    // machine may take longer).
    for (int waited = 0; ear.last (clipBypass) != 1.0f && waited < 5000; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The loop above runs the message loop 10 ms at a time. It stops once the last value heard is
    // 1 or 5000 ms have passed, so this check fails only if no corrected value arrived in that
    // time.
    EXPECT_EQ (ear.last (clipBypass), 1.0f);
    EXPECT_EQ (rawValue (*p, "clipBypass"), 1.0f);

    // Nothing left to tell afterwards.
    const auto heardBefore = ear.heard.size();
    // With nothing pending, a resend produces no notification, so the count must stay the same.
    p->resendLinkedBypasses();
    EXPECT_EQ (ear.heard.size(), heardBefore);

    // The listener lives on the stack and is declared after the processor, so it is destroyed
    // first; removing it here keeps the processor from calling a destroyed listener.
    p->removeListener (&ear);
}
