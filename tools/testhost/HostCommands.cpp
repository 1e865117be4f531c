/*
 * Implements the info, render and demo commands of the test host. loadPlugin takes the plug-in's
 * description from the cache file when it reads, otherwise from a scan of the bundle it then
 * caches, and makes one VST3 instance from it. runInfo reports the factory, the channel layouts
 * the plug-in accepts and its parameters. render feeds that instance a file or a generated signal,
 * block by block, after restoring state and applying parameters, and captures its output, latency
 * and tail; runRender and runDemo print the result as JSON or text. vst3ParameterIdFor gives the
 * numeric ID under which the wrapper exposes a parameter, and findParameter accepts either form.
 */
#include "HostCommands.h"

#include "PluginState.h"
#include "Signals.h"
#include "VstFactoryInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <optional>

namespace
{
    void print (const juce::String& text)
    {
        // std::endl flushes each line, so output interleaves in order with the plug-in's own
        // prints and with stderr.
        std::cout << text << std::endl;
    }

    void printError (const juce::String& text)
    {
        // Errors go to stderr with an "error: " prefix, keeping stdout for the report alone, so
        // JSON output stays parseable.
        std::cerr << "error: " << text << std::endl;
    }

    juce::String toJson (const juce::var& value)
    {
        // Spread over several lines (allOnOneLine is false), with up to nine decimal places, so
        // small level and parameter differences survive in the report.
        return juce::JSON::toString (value, false, 9);
    }

    //==============================================================================================
    struct LoadedPlugin
    {
        // Kept with the instance so the info and demo reports can print the name, vendor and
        // version without asking the plug-in again.
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    // The description from the plug-in cache, as a DAW that has scanned before has it.
    std::optional<juce::PluginDescription> cachedDescription (const HostOptions& options)
    {
        // A default File does not exist as a file, so without a cache option this always falls
        // through to a scan.
        if (! options.pluginCache.existsAsFile())
            return std::nullopt;

        juce::PluginDescription description;
        // A file that does not parse or does not hold a description counts as no cache: loadPlugin
        // then scans and overwrites it.
        if (const auto xml = juce::parseXML (options.pluginCache); xml != nullptr && description.loadFromXml (*xml))
            return description;

        return std::nullopt;
    }

    std::optional<LoadedPlugin> loadPlugin (const HostOptions& options, juce::String& error)
    {
        juce::VST3PluginFormat format;
        LoadedPlugin plugin;

        // A cached description skips the scan entirely; the instance below is made from it exactly
        // as from a scanned one.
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
                error = "no VST3 plug-in found in " + options.bundle.getFullPathName();
                return std::nullopt;
            }

            // Only the bundle's first class is used; any further classes in it are ignored.
            plugin.description = *types.getFirst();

            // The cache is written only after a scan, so a valid cache file is never rewritten,
            // and only when a cache path was given.
            if (options.pluginCache != juce::File())
                if (const auto xml = plugin.description.createXml())
                    xml->writeTo (options.pluginCache);
        }

        // On failure createInstanceFromDescription fills error itself, so the caller's message
        // comes from the framework.
        plugin.instance = format.createInstanceFromDescription (plugin.description, options.sampleRate,
                                                                options.blockSize, error);
        if (plugin.instance == nullptr)
            return std::nullopt;

        return plugin;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        // Parameters are matched by their wrapper ID (the hashed form) or by the raw text, so both
        // a source ID and the number a VST3 host sees find the same parameter.
        const auto vstId = vst3ParameterIdFor (id);

        // Only hosted parameters carry an ID; any other kind of parameter can never be found this
        // way.
        for (auto* parameter : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == vstId || hosted->getParameterID() == id)
                    return parameter;

        return nullptr;
    }

    // Texts are applied before normalised values, so a key given both ways ends at its normalised
    // value. Timed changes are not applied here, only checked, so runBlocks can later skip unknown
    // IDs silently without losing an error.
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
            // getValueForText turns the text into the plug-in's own normalised value, so units and
            // names are parsed by the plug-in, not here.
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
            // The value is already normalised (0 to 1) and goes to the plug-in unchanged.
            parameter->setValueNotifyingHost ((float) options.parameterNormalised[key].getDoubleValue());
        }

        for (const auto& change : options.changes)
        {
            if (findParameter (instance, change.id) == nullptr)
            {
                error = "unknown parameter " + change.id;
                return false;
            }
        }

        return true;
    }

    juce::var describeParameter (juce::AudioProcessorParameter& parameter, int index)
    {
        // The object is owned by the var it is returned in; nothing here deletes it.
        auto* object = new juce::DynamicObject();
        // Non-hosted parameters get no "id" key at all, which the text report prints as empty.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            object->setProperty ("id", hosted->getParameterID());
        object->setProperty ("index", index);
        object->setProperty ("name", parameter.getName (1024));
        object->setProperty ("default", parameter.getDefaultValue());
        // The default shown as the plug-in formats it, e.g. a default of 0.5 might read as a
        // decibel or percentage text of its own.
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

    juce::var describeParameters (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::var> list;
        int index = 0;
        for (auto* parameter : instance.getParameters())
            list.add (describeParameter (*parameter, index++));
        return list;
    }

    juce::String layoutName (const juce::AudioChannelSet& set)
    {
        // A disabled set is named explicitly, since its description alone would not say so plainly
        // in the report.
        return set.isDisabled() ? juce::String ("disabled") : set.getDescription();
    }

    juce::var describeLayouts (juce::AudioPluginInstance& instance)
    {
        using Set = juce::AudioChannelSet;
        // Each pair replaces only the first input and first output bus; every other bus keeps the
        // plug-in's current layout.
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
            // A plug-in with no input or no output bus cannot take any pair, so the list ends
            // empty rather than partial.
            if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
                break;

            layout.inputBuses.getReference (0) = in;
            layout.outputBuses.getReference (0) = out;

            auto* object = new juce::DynamicObject();
            object->setProperty ("input", layoutName (in));
            object->setProperty ("output", layoutName (out));
            // checkBusesLayoutSupported only asks; the plug-in's actual layout is not changed by
            // the loop.
            object->setProperty ("accepted", instance.checkBusesLayoutSupported (layout));
            list.add (juce::var (object));
        }

        // Restores the layout the plug-in started with, so the report does not leave the instance
        // in the last candidate's layout.
        instance.setBusesLayout (original);
        return list;
    }

    juce::var describeFactory (const juce::File& bundle)
    {
        // Read from the bundle's factory directly, not through the loaded instance, so it is
        // reported even when loading fails later.
        const auto info = readVstFactoryInfo (bundle);
        auto* object = new juce::DynamicObject();
        object->setProperty ("ok", info.ok);
        // On failure the vendor fields and classes still appear, as whatever readVstFactoryInfo
        // left in them.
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

    //==============================================================================================
    bool setChannelLayout (juce::AudioPluginInstance& instance, int inputs, int outputs)
    {
        // Only the first bus of each direction is set; canonicalChannelSet maps 1 to mono and 2 to
        // stereo.
        auto layout = instance.getBusesLayout();
        // Without buses there is nothing to set: the caller reports this as the plug-in refusing
        // the layout.
        if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
            return false;

        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (inputs);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (outputs);
        return instance.setBusesLayout (layout);
    }

    bool readInput (const HostOptions& options, juce::AudioBuffer<double>& input, double& sampleRate, juce::String& error)
    {
        // A given input file wins over the signal options, and its own sample rate replaces the
        // one passed in.
        if (options.inputFile != juce::File())
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.inputFile));
            if (reader == nullptr)
            {
                error = "cannot read " + options.inputFile.getFullPathName();
                return false;
            }

            // The whole file is read into memory at once as floats, then copied into the double
            // buffer the rest of the render works in.
            juce::AudioBuffer<float> floats ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&floats, 0, (int) reader->lengthInSamples, 0, true, true);
            input.makeCopyOf (floats);
            sampleRate = reader->sampleRate;
            return true;
        }

        Signals::Spec spec;
        spec.kind = options.signal;
        // Generated input uses the sample rate the caller passed, which render sets to
        // options.sampleRate.
        spec.sampleRate = sampleRate;
        spec.seconds = options.seconds;
        spec.frequency = options.frequency;
        spec.levelDb = options.levelDb;
        spec.channels = options.inputChannels;
        spec.impulseOffset = options.impulseOffset;
        spec.seed = options.seed;

        if (! Signals::generate (spec, input))
        {
            // Signals::generate rejecting the spec is taken to mean an unknown signal name.
            error = "unknown signal " + options.signal;
            return false;
        }
        return true;
    }

    bool writeOutput (const juce::File& file, const juce::AudioBuffer<double>& output, double sampleRate, juce::String& error)
    {
        // Deleted first: a stream on an existing file continues at its end, which would leave the
        // old bytes in front of the new WAV.
        file.deleteFile();
        std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) output.getNumChannels(),
                                                                              32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write WAV " + file.getFullPathName();
            return false;
        }
        // The writer now owns the stream; releasing it here keeps the unique_ptr from deleting it
        // a second time.
        stream.release();

        // The render keeps doubles; they are narrowed to floats for the 32-bit WAV sample by
        // sample.
        juce::AudioBuffer<float> floats (output.getNumChannels(), output.getNumSamples());
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                floats.setSample (ch, i, (float) output.getSample (ch, i));

        return writer->writeFromAudioSampleBuffer (floats, 0, floats.getNumSamples());
    }

    template <typename Sample>
    void runBlocks (juce::AudioPluginInstance& instance, const juce::AudioBuffer<double>& input,
                    juce::AudioBuffer<double>& output, const HostOptions& options, int bufferChannels)
    {
        // Seeded from options, so the same seed gives the same random block sizes on every run.
        juce::Random random (options.seed);
        juce::AudioBuffer<Sample> block (bufferChannels, options.blockSize);
        juce::MidiBuffer midi;
        const int total = input.getNumSamples();

        auto changes = options.changes;
        // Stable, so changes at the same sample keep the order they were given in and the last of
        // them wins.
        std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.at < b.at; });
        size_t nextChange = 0;

        for (int position = 0; position < total;)
        {
            // Every change due at or before the block's start is applied before it, including any
            // given for a time before 0.
            for (; nextChange < changes.size() && changes[nextChange].at <= position; ++nextChange)
                if (auto* parameter = findParameter (instance, changes[nextChange].id))
                    parameter->setValueNotifyingHost (parameter->getValueForText (changes[nextChange].text));

            int n = options.blockSize;
            if (options.minRandomBlock > 0)
                n = options.minRandomBlock + random.nextInt (options.blockSize - options.minRandomBlock + 1);
            n = juce::jmin (n, total - position);
            // Cut short at the next change so it lands exactly at a block start. For blockSize 512
            // and a change at 700: blocks of 512, then 188, then the change. The next change is
            // always later than position, so n stays at least 1.
            if (nextChange < changes.size())
                n = (int) juce::jmin ((juce::int64) n, changes[nextChange].at - position);

            // The last argument avoids reallocating when the block shrinks, so varying sizes do
            // not allocate per block.
            block.setSize (bufferChannels, n, false, false, true);
            // Cleared so channels the input lacks reach the plug-in as silence, not the previous
            // block's output.
            block.clear();
            for (int ch = 0; ch < juce::jmin (bufferChannels, input.getNumChannels()); ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, (Sample) input.getSample (ch, position + i));

            midi.clear();
            instance.processBlock (block, midi);

            // Only output channels are kept; extra channels in the block, present when the plug-in
            // has more inputs than outputs, are dropped.
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    output.setSample (ch, position + i, (double) block.getSample (ch, i));

            position += n;
        }
    }

    struct Levels
    {
        // -200 dB stands for silence and peakIndex -1 for no non-zero sample; both stay so for an
        // all-zero or empty channel.
        double peakDb = -200.0, rmsDb = -200.0;
        int peakIndex = -1;
        bool finite = true;
    };

    Levels measure (const juce::AudioBuffer<double>& buffer, int channel)
    {
        Levels levels;
        double peak = 0.0, sum = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double v = buffer.getSample (channel, i);
            // Non-finite samples are flagged and left out of peak and sum, but still counted in
            // the RMS divisor below.
            if (! std::isfinite (v))
            {
                levels.finite = false;
                continue;
            }
            if (std::abs (v) > peak)
            {
                peak = std::abs (v);
                // The first sample with the largest magnitude wins, since only a strictly larger
                // one replaces it.
                levels.peakIndex = i;
            }
            sum += v * v;
        }
        // E.g. a peak of 0.5 gives 20 * log10(0.5), about -6.02 dB.
        const auto toDb = [] (double x) { return x > 0.0 ? 20.0 * std::log10 (x) : -200.0; };
        levels.peakDb = toDb (peak);
        levels.rmsDb = buffer.getNumSamples() > 0 ? toDb (std::sqrt (sum / buffer.getNumSamples())) : -200.0;
        return levels;
    }

    juce::var describeLevels (const juce::AudioBuffer<double>& buffer)
    {
        juce::Array<juce::var> list;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto levels = measure (buffer, ch);
            auto* object = new juce::DynamicObject();
            object->setProperty ("peakDb", levels.peakDb);
            object->setProperty ("rmsDb", levels.rmsDb);
            object->setProperty ("peakIndex", levels.peakIndex);
            object->setProperty ("finite", levels.finite);
            list.add (juce::var (object));
        }
        return list;
    }

    juce::String formatDb (double db)
    {
        // Anything at or below -199 dB, which includes the -200 silence value, prints as "-inf".
        return db <= -199.0 ? juce::String ("-inf") : juce::String (db, 2);
    }

    void printLevels (const juce::String& title, const juce::AudioBuffer<double>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto levels = measure (buffer, ch);
            print (title + " ch" + juce::String (ch) + ": peak " + formatDb (levels.peakDb) + " dBFS, RMS "
                   + formatDb (levels.rmsDb) + " dBFS" + (levels.finite ? "" : " (non-finite samples!)"));
        }
    }

    // A plug-in tells the host of a changed latency from its message thread, as VST3 asks; a host
    // with a message loop hears of it before audio starts. Give those messages their turn.
    void deliverPendingMessages()
    {
        // Fifty milliseconds of message dispatch on the calling thread before audio starts.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    struct RenderResult
    {
        // input is what went in, generated or read; output has the plug-in's output channel count
        // and the input's length.
        juce::AudioBuffer<double> input, output;
        double sampleRate = 0.0;
        // Latency and tail are read after processing, so they reflect what the plug-in reported
        // while it ran.
        int latency = 0;
        double tail = 0.0;
        juce::var parameters, pluginState;
    };

    std::optional<RenderResult> render (const HostOptions& options, LoadedPlugin& plugin, juce::String& error)
    {
        auto& instance = *plugin.instance;
        RenderResult result;
        // A default that readInput replaces with the file's own rate when the input comes from a
        // file.
        result.sampleRate = options.sampleRate;

        if (! readInput (options, result.input, result.sampleRate, error))
            return std::nullopt;

        // A file's channel count is clamped to 1..2, so a 6-channel file asks for stereo and a
        // mono file for mono.
        const int inputs = options.inputFile != juce::File() ? juce::jlimit (1, 2, result.input.getNumChannels())
                                                              : options.inputChannels;
        if (! setChannelLayout (instance, inputs, options.outputChannels))
        {
            error = "the plug-in refuses " + juce::String (inputs) + " in, " + juce::String (options.outputChannels) + " out";
            return std::nullopt;
        }

        if (options.stateIn != juce::File())
        {
            juce::MemoryBlock state;
            if (! options.stateIn.loadFileAsData (state))
            {
                error = "cannot read " + options.stateIn.getFullPathName();
                return std::nullopt;
            }
            // The raw saved state comes first, so plug-in state files and parameter options
            // applied after it override it.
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
            // The XML form is wrapped into the byte form PluginState::load expects; a raw file
            // goes in as read.
            PluginState::load (instance, isXmlText ? PluginState::wrapXmlText (bytes) : bytes);
            return true;
        };

        if (options.pluginStateIn != juce::File() && ! loadPluginState (options.pluginStateIn, false))
            return std::nullopt;
        if (options.pluginStateXml != juce::File() && ! loadPluginState (options.pluginStateXml, true))
            return std::nullopt;

        // Parameters are applied after every state load, so they win over whatever the state held.
        if (! applyParameters (instance, options, error))
            return std::nullopt;

        if (options.doublePrecision)
        {
            if (! instance.supportsDoublePrecisionProcessing())
            {
                error = "the plug-in does not process 64-bit samples";
                return std::nullopt;
            }
            // Precision must be set before prepareToPlay, which is the order kept here.
            instance.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        }

        instance.setNonRealtime (options.offline);
        instance.prepareToPlay (result.sampleRate, options.blockSize);
        // Messages the plug-in posted while preparing, such as a latency change, are delivered
        // before the first block.
        deliverPendingMessages();

        // The block holds enough channels for both directions, since processing is in place.
        const int bufferChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        result.output.setSize (instance.getTotalNumOutputChannels(), result.input.getNumSamples());
        result.output.clear();

        if (options.doublePrecision)
            runBlocks<double> (instance, result.input, result.output, options, bufferChannels);
        else
            runBlocks<float> (instance, result.input, result.output, options, bufferChannels);

        result.latency = instance.getLatencySamples();
        result.tail = instance.getTailLengthSeconds();
        // Released before state is saved, so the saved state is that of an inactive plug-in after
        // the whole render.
        instance.releaseResources();

        if (options.printParameters)
            result.parameters = describeParameters (instance);

        if (options.printPluginState)
            result.pluginState = PluginState::describe (instance);

        if (options.stateOut != juce::File())
        {
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            if (! options.stateOut.replaceWithData (state.getData(), state.getSize()))
            {
                error = "cannot write " + options.stateOut.getFullPathName();
                return std::nullopt;
            }
        }

        // The WAV is written last, so a failed state save leaves no output file written either.
        if (options.outputFile != juce::File() && ! writeOutput (options.outputFile, result.output, result.sampleRate, error))
            return std::nullopt;

        return result;
    }
}

//==================================================================================================
juce::String vst3ParameterIdFor (const juce::String& parameterId)
{
    // The wrapper hashes the ID and clears the sign bit, which some hosts cannot handle.
    const auto hash = static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu;
    // A hash with the top bit set, such as 0x80000005, becomes 5 and is returned as the decimal
    // text "5".
    return juce::String (hash);
}

int runInfo (const HostOptions& options)
{
    // Read before loading the plug-in, so the factory fields come from the bundle itself.
    const auto factory = describeFactory (options.bundle);

    juce::String error;
    auto plugin = loadPlugin (options, error);
    if (! plugin)
    {
        printError (error);
        // Exit code 2 marks a plug-in that could not be loaded or run, apart from the 0 of
        // success.
        return 2;
    }

    auto& instance = *plugin->instance;
    const auto& d = plugin->description;

    // Layouts can only be negotiated while the plug-in is inactive.
    const auto layouts = describeLayouts (instance);
    // Prepared so latency, tail and channel counts are read as the plug-in reports them when
    // active.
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
    // Released after the parameters are described, so their values are the prepared plug-in's.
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
    // Columns are padded to fixed widths, so longer IDs or names push the rest of that line to the
    // right.
    for (const auto& p : *info["parameters"].getArray())
        print (juce::String ((int) p["index"]).paddedLeft (' ', 4) + "  " + p["id"].toString().paddedRight (' ', 11)
               + "  " + p["name"].toString().paddedRight (' ', 24) + " default " + juce::String ((double) p["default"], 4)
               + " (\"" + p["defaultText"].toString() + "\")" + " label \"" + p["label"].toString() + "\""
               + ((bool) p["meta"] ? " meta" : "") + ((bool) p["automatable"] ? " automatable" : ""));
    return 0;
}

int runRender (const HostOptions& options)
{
    juce::String error;
    auto plugin = loadPlugin (options, error);
    if (! plugin)
    {
        printError (error);
        return 2;
    }

    // render prepares, processes and releases the instance itself; loadPlugin only made it.
    auto result = render (options, *plugin, error);
    if (! result)
    {
        printError (error);
        return 2;
    }

    if (options.json)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("sampleRate", result->sampleRate);
        object->setProperty ("samples", result->output.getNumSamples());
        object->setProperty ("latency", result->latency);
        object->setProperty ("tailSeconds", result->tail);
        // Levels per channel of both buffers, so a report shows input and output side by side.
        object->setProperty ("input", describeLevels (result->input));
        object->setProperty ("output", describeLevels (result->output));
        if (options.printParameters)
            object->setProperty ("parameters", result->parameters);
        if (options.printPluginState)
            object->setProperty ("pluginState", result->pluginState);
        print (toJson (juce::var (object)));
        return 0;
    }

    print ("Rendered " + juce::String (result->output.getNumSamples()) + " samples at "
           + juce::String (result->sampleRate, 0) + " Hz; latency " + juce::String (result->latency) + " samples");
    printLevels ("Input ", result->input);
    printLevels ("Output", result->output);
    if (options.printParameters)
        for (const auto& p : *result->parameters.getArray())
            print ("  " + p["id"].toString() + " " + p["name"].toString() + " = " + p["valueText"].toString());
    if (options.printPluginState)
        print ("Plug-in state: " + toJson (result->pluginState));
    return 0;
}

int runDemo (const HostOptions& options)
{
    // A copy, so the caller's options stay as given while the demo forces its own signal, length
    // and output file.
    auto demoOptions = options;
    demoOptions.signal = "demo";
    // At least one second, whatever length was asked for.
    demoOptions.seconds = juce::jmax (1.0, options.seconds);
    // Without an output file the demo writes into the current directory, so the render is always
    // saved.
    if (demoOptions.outputFile == juce::File())
        demoOptions.outputFile = juce::File::getCurrentWorkingDirectory().getChildFile ("meridane-demo.wav");

    juce::String error;
    auto plugin = loadPlugin (demoOptions, error);
    if (! plugin)
    {
        printError (error);
        return 2;
    }

    const auto& d = plugin->description;
    auto result = render (demoOptions, *plugin, error);
    if (! result)
    {
        printError (error);
        return 2;
    }

    print ("QEM-404 Meridane demo render");
    print ("  plug-in     " + d.name + " by " + d.manufacturerName + ", version " + d.version + " (" + d.pluginFormatName + ")");
    print ("  bundle      " + options.bundle.getFullPathName());
    print ("  signal      " + juce::String (demoOptions.seconds, 1) + " s demo phrase, "
           + juce::String (result->sampleRate, 0) + " Hz, block " + juce::String (demoOptions.blockSize)
           + (demoOptions.doublePrecision ? ", 64-bit" : ", 32-bit"));
    // E.g. 256 samples at 48000 Hz prints as 5.33 ms.
    print ("  latency     " + juce::String (result->latency) + " samples (" + juce::String (1000.0 * result->latency / result->sampleRate, 2) + " ms)");
    print ("  tail        " + juce::String (result->tail * 1000.0, 2) + " ms");
    printLevels ("  input ", result->input);
    printLevels ("  output", result->output);
    print ("  written     " + demoOptions.outputFile.getFullPathName());
    return 0;
}
