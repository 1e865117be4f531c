// A normalised value that is not a finite number, as a host's automation gone wrong sends it
// through the framework's wrapper (straight to setValue), leaves every parameter as it was, and
// the host is then told the value kept.
#include "tests/PresetTestSupport.h"

#include "plugin/FiniteParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
    struct ValuesTheHostHeard : public juce::AudioProcessorListener
    {
        std::map<int, float> heard;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { heard[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
}

TEST (NonFiniteValues, EveryParameterKeepsItsValueAndTheHostHearsItAgain)
{
    auto p = makeProcessor();
    juce::Random random (4);
    for (auto* param : p->getParameters())
        param->setValueNotifyingHost (random.nextFloat());

    const auto before = allPlainValues (*p);
    std::vector<float> normalisedBefore;
    for (auto* param : p->getParameters())
        normalisedBefore.push_back (param->getValue());

    ValuesTheHostHeard ear;
    p->addListener (&ear);

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        for (auto* param : p->getParameters())
        {
            // The wrapper's own path: setValue, then the listeners with the value sent.
            param->setValueNotifyingHost (bad);
            EXPECT_EQ (param->getValue(), normalisedBefore[(size_t) param->getParameterIndex()]) << param->getName (100);
        }

        EXPECT_EQ (allPlainValues (*p), before);

        // The hand-off timer's step: the host is told the value each parameter kept.
        FiniteParameters::resendKeptValues (p->getParameters());
        for (auto* param : p->getParameters())
            EXPECT_EQ (ear.heard[param->getParameterIndex()], param->getValue()) << param->getName (100);

        // Told once: nothing more until the next refusal.
        ear.heard.clear();
        FiniteParameters::resendKeptValues (p->getParameters());
        EXPECT_TRUE (ear.heard.empty());
    }

    p->removeListener (&ear);

    // The saved state holds only numbers, the ones from before.
    juce::MemoryBlock block;
    p->getStateInformation (block);
    auto q = makeProcessor();
    q->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (allPlainValues (*q), before);
}

TEST (NonFiniteValues, FiniteValuesAreStoredAsTheFrameworkStoresThem)
{
    // In-between values for switches stay as sent (the framework's switches do so too); numbers and
    // choices land on their steps.
    auto p = makeProcessor();
    auto& polarity = parameter (*p, "invertPolarity");
    polarity.setValueNotifyingHost (0.46f);
    EXPECT_EQ (polarity.getValue(), 0.46f);
    EXPECT_EQ (rawValue (*p, "invertPolarity"), 0.0f);

    auto& mode = parameter (*p, "oversample");
    mode.setValueNotifyingHost (0.7f);
    EXPECT_EQ (mode.getValue(), 0.5f);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (mode).getIndex(), 1);

    auto& drive = parameter (*p, "tubeDrive");
    drive.setValueNotifyingHost (0.33337f);
    EXPECT_FLOAT_EQ (rawValue (*p, "tubeDrive"), 33.3f);
    EXPECT_FLOAT_EQ (dynamic_cast<juce::AudioParameterFloat&> (drive).get(), 33.3f);

    // Out of range, as the framework does: clamped for numbers and choices.
    drive.setValueNotifyingHost (7.0f);
    EXPECT_EQ (rawValue (*p, "tubeDrive"), 100.0f);
}
