// Every way a whole state comes back (the host's state, a preset file, the user default, an A/B
// slot) leaves every parameter on exactly the value the document names, whatever the parameter held
// before, tells the host of each change, and applies nothing but the document's own entries.
#include "tests/PresetTestSupport.h"

#include "plugin/ParameterLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

namespace
{
    bool isSteppedParameter (const juce::RangedAudioParameter& p) { return p.isBoolean() || p.isDiscrete(); }

    juce::RangedAudioParameter& rangedOf (juce::AudioProcessorParameter* p) { return *dynamic_cast<juce::RangedAudioParameter*> (p); }

    bool isLinkSwitch (const juce::String& id)
    {
        if (id == ParameterLinks::masterId || id == "hysteresisLink")
            return true;
        for (const auto& row : ParameterLinks::table)
            if (id == row.linkId)
                return true;
        return false;
    }

    // Every parameter to a random normalised value: switches and choices between two of their
    // steps, as a host's automation or a validator leaves them; the link switches all on or all
    // off (still between the steps).
    void setRandomValuesBetweenSteps (MeridaneProcessor& p, std::mt19937& random, bool linksOn)
    {
        std::uniform_real_distribution<float> between (0.05f, 0.95f);

        for (auto* param : p.getParameters())
        {
            auto& r = rangedOf (param);
            float value = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);

            if (isLinkSwitch (r.paramID))
                value = linksOn ? 0.5f + 0.5f * between (random) : 0.5f * between (random);
            else if (isSteppedParameter (r))
            {
                const int intervals = r.getNumSteps() - 1;
                value = ((float) (random() % (unsigned) intervals) + between (random)) / (float) intervals;
            }

            r.setValueNotifyingHost (value);
        }
    }

    // What each parameter must hold after loading the settings the processor holds now: the value
    // it saves, as a normalised value.
    std::vector<float> valuesAsSaved (MeridaneProcessor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
        {
            auto& r = rangedOf (param);
            values.push_back (r.convertTo0to1 (rawValue (p, r.paramID)));
        }
        return values;
    }

    void expectEveryValue (MeridaneProcessor& p, const std::vector<float>& expected, const std::string& context)
    {
        const auto& parameters = p.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto& r = rangedOf (parameters[i]);
            if (isSteppedParameter (r))
                EXPECT_EQ (r.getValue(), expected[(size_t) i]) << context << ": " << r.paramID;
            else
                EXPECT_NEAR (r.getValue(), expected[(size_t) i], 1.0e-6) << context << ": " << r.paramID;
        }
    }

    juce::MemoryBlock stateBlockOf (MeridaneProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // The last value the host heard for each parameter, by index.
    struct HeardValues : public juce::AudioProcessorListener
    {
        std::map<int, float> heard;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { heard[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    // One way of bringing back what `source` holds into `target`. The preset keeps the model mode
    // of `target`, as a user's choice of machine.
    struct LoadPath
    {
        const char* name;
        std::function<void (MeridaneProcessor& source, MeridaneProcessor& target, const TemporaryPresetFolders&)> capture, load;
        bool keepsModelMode = false;
    };

    const LoadPath loadPaths[] {
        { "host state",
          [] (MeridaneProcessor& source, MeridaneProcessor&, const TemporaryPresetFolders& folders)
          {
              const auto block = stateBlockOf (source);
              folders.root.getChildFile ("state.bin").replaceWithData (block.getData(), block.getSize());
          },
          [] (MeridaneProcessor&, MeridaneProcessor& target, const TemporaryPresetFolders& folders)
          {
              const auto block = fileBytes (folders.root.getChildFile ("state.bin"));
              target.setStateInformation (block.getData(), (int) block.getSize());
          } },
        { "preset file",
          [] (MeridaneProcessor& source, MeridaneProcessor&, const TemporaryPresetFolders& folders)
          {
              ASSERT_TRUE (PresetFiles::write (*source.getValueTreeState().copyState().createXml(), folders.presetFolder().getChildFile ("p.tlqp")).succeeded());
          },
          [] (MeridaneProcessor&, MeridaneProcessor& target, const TemporaryPresetFolders& folders)
          {
              target.loadPresetFile (folders.presetFolder().getChildFile ("p.tlqp"));
          },
          true },
        { "user default",
          [] (MeridaneProcessor& source, MeridaneProcessor&, const TemporaryPresetFolders&) { source.saveUserDefaultPreset(); },
          [] (MeridaneProcessor&, MeridaneProcessor& target, const TemporaryPresetFolders&) { target.loadUserDefaultPreset(); } },
        { "A/B slot",
          // The target's own slot B holds what the source holds; A is live while it is scrambled.
          [] (MeridaneProcessor& source, MeridaneProcessor& target, const TemporaryPresetFolders&)
          {
              target.slotB = source.getValueTreeState().copyState();
              target.abUsesB = false;
          },
          [] (MeridaneProcessor&, MeridaneProcessor& target, const TemporaryPresetFolders&) { target.selectABSlot (true); } },
    };
}

TEST (StateRestore, EveryParameterEndsOnExactlyTheValueSavedWhateverItHeldBefore)
{
    TemporaryPresetFolders folders;

    for (const auto& path : loadPaths)
        for (bool linksOn : { false, true })
        {
            auto source = makeProcessor();
            auto target = makeProcessor();
            std::mt19937 random (linksOn ? 11 : 7);

            for (int seed = 0; seed < 12; ++seed)
            {
                const auto context = std::string (path.name) + (linksOn ? ", links on" : ", links off") + ", round " + std::to_string (seed);

                setRandomValuesBetweenSteps (*source, random, linksOn);
                auto expected = valuesAsSaved (*source);
                path.capture (*source, *target, folders);

                setRandomValuesBetweenSteps (*target, random, linksOn);
                if (path.keepsModelMode)
                    expected[(size_t) parameter (*target, "modelMode").getParameterIndex()] = parameter (*target, "modelMode").getValue();

                path.load (*source, *target, folders);
                expectEveryValue (*target, expected, context);
                EXPECT_FALSE (target->isLoadingState.load()) << context;
            }
        }
}

TEST (StateRestore, TheHostHearsOfEveryValueThatChanged)
{
    TemporaryPresetFolders folders;

    for (const auto& path : loadPaths)
    {
        auto source = makeProcessor();
        auto target = makeProcessor();
        std::mt19937 random (5);

        setRandomValuesBetweenSteps (*source, random, false);
        path.capture (*source, *target, folders);
        setRandomValuesBetweenSteps (*target, random, false);

        std::vector<float> before;
        for (auto* param : target->getParameters())
            before.push_back (param->getValue());

        HeardValues ear;
        target->addListener (&ear);
        path.load (*source, *target, folders);
        target->removeListener (&ear);

        int changed = 0;
        for (auto* param : target->getParameters())
        {
            const auto index = param->getParameterIndex();
            if (param->getValue() == before[(size_t) index])
                continue;

            ++changed;
            ASSERT_TRUE (ear.heard.count (index) != 0) << path.name << ": " << rangedOf (param).paramID;
            EXPECT_NEAR (ear.heard[index], param->getValue(), 1.0e-6) << path.name << ": " << rangedOf (param).paramID;
        }
        EXPECT_GT (changed, 40) << path.name;
    }
}

TEST (StateRestore, APresetKeepsTheModelModeWithoutPassingThroughItsOwn)
{
    TemporaryPresetFolders folders;
    auto source = makeProcessor();
    setPlainValue (*source, "modelMode", 4.0f);
    const auto file = folders.presetFolder().getChildFile ("extreme.tlqp");
    ASSERT_TRUE (PresetFiles::write (*source->getValueTreeState().copyState().createXml(), file).succeeded());

    auto p = makeProcessor();
    setPlainValue (*p, "modelMode", 0.0f);
    HeardValues ear;
    p->addListener (&ear);
    p->loadPresetFile (file);
    p->removeListener (&ear);

    EXPECT_EQ (rawValue (*p, "modelMode"), 0.0f);
    EXPECT_EQ (ear.heard.count (parameter (*p, "modelMode").getParameterIndex()), 0u) << "the audio thread never saw Extreme";
    EXPECT_EQ (static_cast<float> (p->getValueTreeState().state.getChildWithProperty ("id", "modelMode").getProperty ("value")), 0.0f);
}

TEST (StateRestore, OnlyTheDocumentsOwnEntriesAreApplied)
{
    auto p = makeProcessor();
    setPlainValue (*p, "outputTrim", -3.0f);
    setPlainValue (*p, "inputTrim", 4.0f);

    // Another tag that names a parameter, a duplicate entry (the last one counts, as it always
    // did), an entry for a parameter of some later version and a child of unknown kind.
    const juce::String text = "<Parameters>"
                              "<param id=\"outputTrim\" value=\"5\"/><Foo id=\"inputTrim\" value=\"6\"/>"
                              "<PARAM id=\"tubeDrive\" value=\"10\"/><PARAM id=\"tubeDrive\" value=\"30\"/>"
                              "<PARAM id=\"futureKnob\" value=\"2\"/><Unknown a=\"1\"/>"
                              "</Parameters>";
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    p->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (rawValue (*p, "outputTrim"), 0.0f);
    EXPECT_EQ (rawValue (*p, "inputTrim"), 0.0f);
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 30.0f);

    // The live tree holds one PARAM entry per parameter (the later version's too), and nothing of
    // what it does not know.
    const auto live = p->getValueTreeState().copyState();
    std::map<juce::String, int> entries;
    for (const auto& child : live)
    {
        EXPECT_NE (child.getType().toString(), "param");
        EXPECT_NE (child.getType().toString(), "Foo");
        if (child.hasType ("PARAM"))
            ++entries[child.getProperty ("id").toString()];
    }
    EXPECT_EQ (entries.size(), (size_t) p->getParameters().size() + 1);
    for (const auto& [id, count] : entries)
        EXPECT_EQ (count, 1) << id;
    EXPECT_FALSE (live.getChildWithName ("Unknown").isValid());
    EXPECT_EQ (static_cast<float> (live.getChildWithProperty ("id", "tubeDrive").getProperty ("value")), 30.0f);
}

TEST (StateRestore, ALoadLeavesNoEditToUndo)
{
    // A document whose values are off the parameters' steps: the parameters round them, and the
    // live tree takes the rounded values at once rather than as a later edit.
    auto p = makeProcessor();
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<Parameters><PARAM id=\"tubeDrive\" value=\"33.333\"/></Parameters>"), block);
    p->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (static_cast<float> (p->getValueTreeState().state.getChildWithProperty ("id", "tubeDrive").getProperty ("value")),
                     rawValue (*p, "tubeDrive"));
    p->getValueTreeState().copyState();
    EXPECT_FALSE (p->undoManager.canUndo());
}
