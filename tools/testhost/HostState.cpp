#include "HostState.h"

#include "HostSupport.h"
#include "PluginState.h"

namespace
{
    using HostSupport::findParameter;

    bool applyParameters (juce::AudioPluginInstance& instance, const HostOptions& options, juce::String& error)
    {
        for (const auto& key : options.parameterTexts.getAllKeys())
        {
            auto* parameter = findParameter (instance, key);
            if (parameter == nullptr)
            {
                error = "unknown parameter " + key;
                return false;
            }
            parameter->setValueNotifyingHost (parameter->getValueForText (options.parameterTexts[key]));
        }

        for (const auto& key : options.parameterNormalised.getAllKeys())
        {
            auto* parameter = findParameter (instance, key);
            if (parameter == nullptr)
            {
                error = "unknown parameter " + key;
                return false;
            }
            const auto value = parseNormalisedValue (options.parameterNormalised[key]);
            if (! value)
            {
                error = "not a number: " + options.parameterNormalised[key];
                return false;
            }
            parameter->setValueNotifyingHost (*value);
        }

        for (const auto& change : options.changes)
        {
            if (findParameter (instance, change.id) == nullptr)
            {
                error = "unknown parameter " + change.id;
                return false;
            }
            if (change.normalised && ! parseNormalisedValue (change.text))
            {
                error = "not a number: " + change.text;
                return false;
            }
        }

        return true;
    }
}

namespace HostState
{
    bool restore (juce::AudioPluginInstance& instance, const HostOptions& options, juce::String& error)
    {
        if (options.stateIn != juce::File())
        {
            juce::MemoryBlock state;
            if (! options.stateIn.loadFileAsData (state))
            {
                error = "cannot read " + options.stateIn.getFullPathName();
                return false;
            }
            instance.setStateInformation (state.getData(), (int) state.getSize());
        }

        auto loadPluginState = [&] (const juce::File& file, bool isXmlText)
        {
            juce::MemoryBlock bytes;
            if (! file.loadFileAsData (bytes))
            {
                error = "cannot read " + file.getFullPathName();
                return false;
            }
            PluginState::load (instance, isXmlText ? PluginState::wrapXmlText (bytes) : bytes);
            return true;
        };

        for (const auto& file : options.pluginStateIn)
            if (! loadPluginState (file, false))
                return false;
        if (options.pluginStateXml != juce::File() && ! loadPluginState (options.pluginStateXml, true))
            return false;

        return applyParameters (instance, options, error);
    }

    bool save (juce::AudioPluginInstance& instance, const HostOptions& options, juce::String& error)
    {
        if (options.stateOut != juce::File())
        {
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            if (! options.stateOut.replaceWithData (state.getData(), state.getSize()))
            {
                error = "cannot write " + options.stateOut.getFullPathName();
                return false;
            }
        }

        return true;
    }
}
