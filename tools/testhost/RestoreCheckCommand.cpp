/*
 * Checks that restoring saved state puts a running plug-in on the same parameter values that a new
 * instance reaches from the same bytes. Each round sets every parameter to a random value and
 * plays a block, then saves the state. It randomises again, restores, and compares against a fresh
 * instance given that state. Stepped parameters must match exactly and continuous ones within
 * 1e-6, and each stepped expected value is also checked for lying on a step. The keepOn and
 * keepOff options pin the chosen parameters to one half through every round. One Random seeded
 * from options drives all rounds, so a seed reproduces a run.
 */
#include "HostCommands.h"

#include "HostSupport.h"
#include "PluginState.h"

#include <cmath>
#include <map>

using namespace HostSupport;

namespace
{
    bool isStepped (const juce::AudioProcessorParameter& parameter)
    {
        return parameter.isBoolean() || parameter.isDiscrete();
    }

    // Which side of one half a switch is held on through every round: +1 on, -1 off, 0 free.
    using Holds = std::map<const juce::AudioProcessorParameter*, int>;

    // A random normalised value. Switches and choices get one between two of their steps, as a
    // validator sends them (a host's automation lands anywhere too): the plug-in must still end up
    // on the step its saved state names once that state is restored.
    float randomValue (const juce::AudioProcessorParameter& parameter, juce::Random& random, int hold)
    {
        // between lies in [0.05, 0.95), which keeps stepped values clear of the steps on either
        // side.
        const float between = 0.05f + 0.9f * random.nextFloat();

        // A held parameter stays in [0.525, 0.975) when on, or in [0.025, 0.475) when off.
        if (hold != 0)
            return hold > 0 ? 0.5f + 0.5f * between : 0.5f * between;

        if (isStepped (parameter) && parameter.getNumSteps() > 1)
        {
            // For example, 5 steps give 4 intervals; an interval 0 to 3 is picked, plus between,
            // so (2 + 0.5) / 4 = 0.625 falls between steps 2 and 3.
            const int intervals = parameter.getNumSteps() - 1;
            return ((float) random.nextInt (intervals) + between) / (float) intervals;
        }

        return random.nextFloat();
    }

    // Every parameter to a random value, then one block played, as in a host that is running.
    void randomise (juce::AudioPluginInstance& instance, juce::Random& random, const Holds& holds, int blockSize)
    {
        for (auto* parameter : instance.getParameters())
        {
            const auto hold = holds.find (parameter);
            parameter->setValueNotifyingHost (randomValue (*parameter, random, hold == holds.end() ? 0 : hold->second));
        }

        // The block played is silence, with as many channels as the larger of the input and output
        // counts.
        juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                                         blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }

    std::vector<float> valuesOf (juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;
        for (auto* parameter : instance.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    bool sameValue (const juce::AudioProcessorParameter& parameter, float expected, float actual)
    {
        // Stepped values must be bit-equal, and the others may differ by at most 1e-6.
        return isStepped (parameter) ? expected == actual : std::abs (expected - actual) <= 1.0e-6f;
    }

    bool onAStep (const juce::AudioProcessorParameter& parameter, float value)
    {
        // A value is on a step when value times intervals is a whole number. With 5 steps, 0.75 ×
        // 4 = 3 passes and 0.6 × 4 = 2.4 fails.
        const auto intervals = (float) (parameter.getNumSteps() - 1);
        return std::floor (value * intervals) == value * intervals;
    }

    juce::var describeRestoredParameter (juce::AudioProcessorParameter& parameter)
    {
        auto* object = new juce::DynamicObject();
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            object->setProperty ("id", hosted->getParameterID());
        object->setProperty ("name", parameter.getName (1024));
        return juce::var (object);
    }

    // The two saved documents name the same value for every parameter.
    bool sameDocumentValues (const juce::var& a, const juce::var& b)
    {
        // Returns false when either side has no parameters object or the counts differ. Otherwise
        // each value is compared as a double, by name.
        auto* first = a["parameters"].getDynamicObject();
        auto* second = b["parameters"].getDynamicObject();
        if (first == nullptr || second == nullptr || first->getProperties().size() != second->getProperties().size())
            return false;

        for (const auto& property : first->getProperties())
            if (! second->hasProperty (property.name) || (double) second->getProperty (property.name) != (double) property.value)
                return false;

        return true;
    }
}

int runRestoreCheck (const HostOptions& options)
{
    auto plugin = loadPlugin (options);
    if (! plugin)
        return 2;

    auto& instance = *plugin->instance;

    Holds holds;
    // Every parameter named in keepOn is held on and every one in keepOff is held off. A parameter
    // in both ends up off, since keepOff is read second. An unknown ID ends the command with 2.
    for (const auto& [ids, side] : { std::pair { &options.keepOn, 1 }, std::pair { &options.keepOff, -1 } })
        for (const auto& id : *ids)
        {
            auto* parameter = findParameter (instance, id.trim());
            if (parameter == nullptr)
            {
                printError ("unknown parameter " + id);
                return 2;
            }
            holds[parameter] = side;
        }

    instance.prepareToPlay (options.sampleRate, options.blockSize);
    deliverPendingMessages();

    juce::VST3PluginFormat format;
    juce::Random random (options.seed);
    juce::Array<juce::var> rounds;
    int mismatchCount = 0;

    for (int round = 0; round < options.seeds; ++round)
    {
        randomise (instance, random, holds, options.blockSize);
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);

        // A second randomising moves the values away from the saved ones, so the restore has to
        // actually set them.
        randomise (instance, random, holds, options.blockSize);
        instance.setStateInformation (saved.getData(), (int) saved.getSize());
        const auto restored = valuesOf (instance);

        // What the same state gives in an instance that holds nothing else.
        juce::String error;
        // A new instance is created every round and freed at the round's end, so no earlier
        // round's values carry over into the expected values.
        auto fresh = format.createInstanceFromDescription (plugin->description, options.sampleRate, options.blockSize, error);
        if (fresh == nullptr)
        {
            printError (error);
            return 2;
        }
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto expected = valuesOf (*fresh);

        juce::Array<juce::var> mismatches, offStep;
        const auto& parameters = instance.getParameters();
        // Values are compared index by index against the fresh instance's list.
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto& parameter = *parameters[i];
            if (! sameValue (parameter, expected[(size_t) i], restored[(size_t) i]))
            {
                auto entry = describeRestoredParameter (parameter);
                entry.getDynamicObject()->setProperty ("expected", expected[(size_t) i]);
                entry.getDynamicObject()->setProperty ("restored", restored[(size_t) i]);
                mismatches.add (entry);
            }
            if (isStepped (parameter) && ! onAStep (parameter, expected[(size_t) i]))
            {
                auto entry = describeRestoredParameter (parameter);
                entry.getDynamicObject()->setProperty ("value", expected[(size_t) i]);
                offStep.add (entry);
            }
        }

        auto* record = new juce::DynamicObject();
        record->setProperty ("round", round);
        record->setProperty ("compared", parameters.size());
        record->setProperty ("mismatches", mismatches);
        record->setProperty ("offStep", offStep);
        // Also compares the state documents that the restored instance and the fresh instance
        // would save.
        record->setProperty ("documentsMatch", sameDocumentValues (PluginState::describe (instance), PluginState::describe (*fresh)));
        rounds.add (juce::var (record));
        mismatchCount += mismatches.size();
    }

    instance.releaseResources();

    // Returns 0 whether or not mismatches were found; the count is only reported.
    if (options.json)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("rounds", rounds);
        object->setProperty ("mismatches", mismatchCount);
        print (toJson (juce::var (object)));
        return 0;
    }

    for (const auto& round : rounds)
    {
        print ("round " + round["round"].toString() + ": " + juce::String (round["mismatches"].size()) + " of "
               + round["compared"].toString() + " parameters differ from a fresh instance's"
               + (round["documentsMatch"] ? "" : "; the saved documents differ"));
        for (const auto& m : *round["mismatches"].getArray())
            print ("  " + m["name"].toString() + ": restored " + m["restored"].toString() + ", expected " + m["expected"].toString());
    }
    return 0;
}
