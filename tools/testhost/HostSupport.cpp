#include "HostSupport.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace juce
{
    // The framework's own wait for the next event (declared in no public header).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // The description from the plug-in cache, as a DAW that has scanned before has it.
    std::optional<juce::PluginDescription> cachedDescription (const HostOptions& options)
    {
        if (! options.pluginCache.existsAsFile())
            return std::nullopt;

        juce::PluginDescription description;
        if (const auto xml = juce::parseXML (options.pluginCache); xml != nullptr && description.loadFromXml (*xml))
            return description;

        return std::nullopt;
    }

    juce::var describeParameter (juce::AudioProcessorParameter& parameter, int index)
    {
        auto* object = new juce::DynamicObject();
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            object->setProperty ("id", hosted->getParameterID());
        object->setProperty ("index", index);
        object->setProperty ("name", parameter.getName (1024));
        object->setProperty ("default", parameter.getDefaultValue());
        object->setProperty ("defaultText", parameter.getText (parameter.getDefaultValue(), 1024));
        object->setProperty ("value", parameter.getValue());
        object->setProperty ("valueText", parameter.getCurrentValueAsText());
        object->setProperty ("label", parameter.getLabel());
        object->setProperty ("steps", parameter.getNumSteps());
        object->setProperty ("meta", parameter.isMetaParameter());
        object->setProperty ("automatable", parameter.isAutomatable());
        object->setProperty ("discrete", parameter.isDiscrete());
        object->setProperty ("boolean", parameter.isBoolean());
        return juce::var (object);
    }
}

namespace HostSupport
{
    void print (const juce::String& text)
    {
        std::cout << text << std::endl;
    }

    void printError (const juce::String& text)
    {
        std::cerr << "error: " << text << std::endl;
    }

    juce::String toJson (const juce::var& value)
    {
        return juce::JSON::toString (value, false, 9);
    }

    std::optional<LoadedPlugin> loadPlugin (const HostOptions& options)
    {
        juce::VST3PluginFormat format;
        LoadedPlugin plugin;

        if (auto cached = cachedDescription (options))
        {
            plugin.description = *cached;
        }
        else
        {
            // Scanning reads the description from a short-lived instance of the plug-in.
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, options.bundle.getFullPathName());

            if (types.isEmpty())
            {
                printError ("no VST3 plug-in found in " + options.bundle.getFullPathName());
                return std::nullopt;
            }

            plugin.description = *types.getFirst();

            if (options.pluginCache != juce::File())
                if (const auto xml = plugin.description.createXml())
                    xml->writeTo (options.pluginCache);
        }

        juce::String error;
        plugin.instance = format.createInstanceFromDescription (plugin.description, options.sampleRate,
                                                                options.blockSize, error);
        if (plugin.instance == nullptr)
        {
            printError (error);
            return std::nullopt;
        }

        return plugin;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        const auto vstId = vst3ParameterIdFor (id);

        for (auto* parameter : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == vstId || hosted->getParameterID() == id)
                    return parameter;

        return nullptr;
    }

    juce::var describeParameters (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::var> list;
        int index = 0;
        for (auto* parameter : instance.getParameters())
            list.add (describeParameter (*parameter, index++));
        return list;
    }

    void deliverPendingMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    void runMessageLoopLikeAHost (int milliseconds)
    {
        // A timer of its own wakes the loop at the end when nothing else does. Timers count whole
        // milliseconds and may fire a little before the end: the timer then waits out the rest,
        // or the loop would sleep for good in a process where nothing else happens (a plug-in
        // whose own message queue could not be made sends the host nothing).
        struct Wake : juce::Timer
        {
            explicit Wake (double endToUse) : end (endToUse) {}
            void timerCallback() override
            {
                const auto left = end - juce::Time::getMillisecondCounterHiRes();
                if (left > 0.0)
                    startTimer (juce::jmax (1, (int) std::ceil (left)));
                else
                    stopTimer();
            }
            const double end;
        };

        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        Wake wake (end);
        wake.startTimer (juce::jmax (1, milliseconds));

        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }
}

//==================================================================================================
juce::String vst3ParameterIdFor (const juce::String& parameterId)
{
    // The wrapper hashes the ID and clears the sign bit, which some hosts cannot handle.
    const auto hash = static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu;
    return juce::String (hash);
}

std::optional<float> parseNormalisedValue (const juce::String& text)
{
    const auto trimmed = text.trim();
    const char* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (start, &end);
    if (trimmed.isEmpty() || end == start || *end != 0)
        return std::nullopt;
    return (float) value;
}
