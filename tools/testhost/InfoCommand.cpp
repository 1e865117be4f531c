#include "HostCommands.h"

#include "HostSupport.h"
#include "VstFactoryInfo.h"

using namespace HostSupport;

namespace
{
    juce::String layoutName (const juce::AudioChannelSet& set)
    {
        return set.isDisabled() ? juce::String ("disabled") : set.getDescription();
    }

    juce::var describeLayouts (juce::AudioPluginInstance& instance)
    {
        using Set = juce::AudioChannelSet;
        const std::pair<Set, Set> candidates[] = {
            { Set::mono(), Set::mono() },       { Set::mono(), Set::stereo() },
            { Set::stereo(), Set::stereo() },   { Set::stereo(), Set::mono() },
            { Set::create5point1(), Set::create5point1() }, { Set::stereo(), Set::create5point1() },
            { Set::disabled(), Set::stereo() }, { Set::stereo(), Set::disabled() },
        };

        const auto original = instance.getBusesLayout();
        juce::Array<juce::var> list;

        for (const auto& [in, out] : candidates)
        {
            auto layout = original;
            if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
                break;

            layout.inputBuses.getReference (0) = in;
            layout.outputBuses.getReference (0) = out;

            auto* object = new juce::DynamicObject();
            object->setProperty ("input", layoutName (in));
            object->setProperty ("output", layoutName (out));
            object->setProperty ("accepted", instance.checkBusesLayoutSupported (layout));
            list.add (juce::var (object));
        }

        instance.setBusesLayout (original);
        return list;
    }

    juce::var describeFactory (const juce::File& bundle)
    {
        const auto info = readVstFactoryInfo (bundle);
        auto* object = new juce::DynamicObject();
        object->setProperty ("ok", info.ok);
        if (! info.ok)
            object->setProperty ("error", info.error);
        object->setProperty ("vendor", info.vendor);
        object->setProperty ("url", info.url);
        object->setProperty ("email", info.email);

        juce::Array<juce::var> classes;
        for (const auto& c : info.classes)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("name", c.name);
            entry->setProperty ("category", c.category);
            entry->setProperty ("subCategories", c.subCategories);
            entry->setProperty ("vendor", c.vendor);
            entry->setProperty ("version", c.version);
            entry->setProperty ("sdkVersion", c.sdkVersion);
            entry->setProperty ("classId", c.classId);
            classes.add (juce::var (entry));
        }
        object->setProperty ("classes", classes);
        return juce::var (object);
    }

}

//==================================================================================================
int runInfo (const HostOptions& options)
{
    const auto factory = describeFactory (options.bundle);

    auto plugin = loadPlugin (options);
    if (! plugin)
        return 2;

    auto& instance = *plugin->instance;
    const auto& d = plugin->description;

    // Layouts can only be negotiated while the plug-in is inactive.
    const auto layouts = describeLayouts (instance);
    instance.prepareToPlay (options.sampleRate, options.blockSize);
    deliverPendingMessages();

    auto* object = new juce::DynamicObject();
    object->setProperty ("name", d.name);
    object->setProperty ("manufacturer", d.manufacturerName);
    object->setProperty ("version", d.version);
    object->setProperty ("category", d.category);
    object->setProperty ("format", d.pluginFormatName);
    object->setProperty ("isInstrument", d.isInstrument);
    object->setProperty ("uniqueId", juce::String::toHexString (d.uniqueId));
    object->setProperty ("factory", factory);
    object->setProperty ("acceptsMidi", instance.acceptsMidi());
    object->setProperty ("producesMidi", instance.producesMidi());
    object->setProperty ("inputChannels", instance.getTotalNumInputChannels());
    object->setProperty ("outputChannels", instance.getTotalNumOutputChannels());
    object->setProperty ("latency", instance.getLatencySamples());
    object->setProperty ("tailSeconds", instance.getTailLengthSeconds());
    object->setProperty ("supportsDouble", instance.supportsDoublePrecisionProcessing());
    object->setProperty ("numPrograms", instance.getNumPrograms());
    object->setProperty ("programName", instance.getNumPrograms() > 0 ? instance.getProgramName (0) : juce::String());
    object->setProperty ("hasEditor", instance.hasEditor());

    int bypassIndex = -1;
    if (auto* bypass = instance.getBypassParameter())
        bypassIndex = bypass->getParameterIndex();
    object->setProperty ("bypassParameterIndex", bypassIndex);
    object->setProperty ("layouts", layouts);
    object->setProperty ("parameters", describeParameters (instance));
    instance.releaseResources();

    const juce::var info (object);

    if (options.json)
    {
        print (toJson (info));
        return 0;
    }

    print ("Plug-in:      " + d.name + " by " + d.manufacturerName + ", version " + d.version);
    print ("Format:       " + d.pluginFormatName + " (" + d.category + ")");
    print ("Factory:      vendor \"" + factory["vendor"].toString() + "\", " + juce::String (factory["classes"].size()) + " classes");
    for (const auto& c : *factory["classes"].getArray())
        print ("  class       \"" + c["name"].toString() + "\" [" + c["category"].toString() + "] "
               + c["subCategories"].toString() + " SDK " + c["sdkVersion"].toString());
    print ("Channels:     " + juce::String (instance.getTotalNumInputChannels()) + " in, "
           + juce::String (instance.getTotalNumOutputChannels()) + " out");
    for (const auto& l : *info["layouts"].getArray())
        print ("  layout      " + l["input"].toString() + " -> " + l["output"].toString() + ": "
               + ((bool) l["accepted"] ? "accepted" : "refused"));
    print ("Latency:      " + juce::String (instance.getLatencySamples()) + " samples at "
           + juce::String (options.sampleRate, 0) + " Hz");
    print ("Tail:         " + juce::String (instance.getTailLengthSeconds(), 6) + " s");
    print ("Programs:     " + juce::String (instance.getNumPrograms()) + " (\"" + info["programName"].toString() + "\")");
    print ("Parameters:   " + juce::String (instance.getParameters().size()));
    for (const auto& p : *info["parameters"].getArray())
        print (juce::String ((int) p["index"]).paddedLeft (' ', 4) + "  " + p["id"].toString().paddedRight (' ', 11)
               + "  " + p["name"].toString().paddedRight (' ', 24) + " default " + juce::String ((double) p["default"], 4)
               + " (\"" + p["defaultText"].toString() + "\")" + " label \"" + p["label"].toString() + "\""
               + ((bool) p["meta"] ? " meta" : "") + ((bool) p["automatable"] ? " automatable" : ""));
    return 0;
}

