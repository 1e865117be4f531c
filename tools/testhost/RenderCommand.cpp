/*
 * Renders audio through a loaded plug-in and reports what came out. render gets or makes the
 * input, sets the plug-in's main bus layout and restores host state. It then prepares the plug-in
 * and feeds the input through runBlocks one block at a time, applying each scheduled parameter
 * change at its sample position, and finally saves host state and can write a 32-bit WAV. When
 * allocations are counted, the blocks go straight to the plug-in's VST3 process call on a thread
 * of their own, while the calling thread keeps the message loop running. runRender and runDemo
 * both go through render and differ only in the options they pass and in how they print the
 * result.
 */
#include "HostCommands.h"

#include "AllocationCount.h"
#include "DirectProcess.h"
#include "HostState.h"
#include "HostSupport.h"
#include "PluginState.h"
#include "Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

using namespace HostSupport;

namespace
{
    // Only the first input bus and the first output bus change, each to the canonical set for its
    // channel count; any other buses stay as they are. Fails when the plug-in has no input bus or
    // no output bus, or when it rejects the layout.
    bool setChannelLayout (juce::AudioPluginInstance& instance, int inputs, int outputs)
    {
        auto layout = instance.getBusesLayout();
        if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
            return false;

        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (inputs);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (outputs);
        return instance.setBusesLayout (layout);
    }

    // Uses options.inputFile when one is given, and then sampleRate becomes the file's own rate.
    // Otherwise it generates the named signal at the sampleRate passed in. Returns false with
    // error set when the file can't be read or the signal kind is unknown.
    bool readInput (const HostOptions& options, juce::AudioBuffer<double>& input, double& sampleRate, juce::String& error)
    {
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

            // The whole file is read in one call into floats and then widened to double.
            juce::AudioBuffer<float> floats ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&floats, 0, (int) reader->lengthInSamples, 0, true, true);
            input.makeCopyOf (floats);
            sampleRate = reader->sampleRate;
            return true;
        }

        Signals::Spec spec;
        spec.kind = options.signal;
        spec.sampleRate = sampleRate;
        spec.seconds = options.seconds;
        spec.frequency = options.frequency;
        spec.levelDb = options.levelDb;
        spec.channels = options.inputChannels;
        spec.impulseOffset = options.impulseOffset;
        spec.seed = options.seed;

        if (! Signals::generate (spec, input))
        {
            error = "unknown signal " + options.signal;
            return false;
        }
        return true;
    }

    // The file is deleted first because a FileOutputStream on an existing file appends, which
    // would leave the older file's bytes in place.
    bool writeOutput (const juce::File& file, const juce::AudioBuffer<double>& output, double sampleRate, juce::String& error)
    {
        file.deleteFile();
        std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        // Asks for 32 bits per sample, with no metadata and quality index 0.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) output.getNumChannels(),
                                                                              32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write WAV " + file.getFullPathName();
            return false;
        }
        // From here the writer owns the stream and deletes it. The release happens only after the
        // null check, so a failed writer still leaves the stream for the unique_ptr to free.
        stream.release();

        // The WAV writer takes float buffers, so each sample is narrowed from double here.
        juce::AudioBuffer<float> floats (output.getNumChannels(), output.getNumSamples());
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                floats.setSample (ch, i, (float) output.getSample (ch, i));

        return writer->writeFromAudioSampleBuffer (floats, 0, floats.getNumSamples());
    }

    // What the audio thread allocated and freed inside the plug-in's VST3 process calls.
    struct AudioThreadAllocations
    {
        // blocks counts every counted process call; blocksThatAllocated counts only the calls that
        // allocated or freed at least once.
        juce::int64 blocks = 0, blocksThatAllocated = 0, allocations = 0, frees = 0, bytes = 0;
        std::size_t smallestSize = 0, largestSize = 0;

        // smallestSize is taken from the first block that allocates, because allocations is still
        // 0 then; after that it can only go down. For example, blocks with smallest sizes 32 and
        // then 16 leave 16.
        void add (const AllocationCount::Counts& c)
        {
            ++blocks;
            if (c.allocations + c.frees == 0)
                return;
            ++blocksThatAllocated;
            if (c.allocations > 0)
            {
                smallestSize = allocations == 0 ? c.smallestSize : juce::jmin (smallestSize, c.smallestSize);
                largestSize = juce::jmax (largestSize, c.largestSize);
            }
            allocations += c.allocations;
            frees += c.frees;
            bytes += c.bytes;
        }

        juce::var describe() const
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("blocks", blocks);
            object->setProperty ("blocksThatAllocated", blocksThatAllocated);
            object->setProperty ("allocations", allocations);
            object->setProperty ("frees", frees);
            object->setProperty ("bytes", bytes);
            // Both sizes are converted to int64 to be stored in a var.
            object->setProperty ("smallestSize", (juce::int64) smallestSize);
            object->setProperty ("largestSize", (juce::int64) largestSize);
            return juce::var (object);
        }
    };

    // The VST3 ID of a parameter the host found, whichever way it was named (its own ID, or the
    // VST3 ID as the info command lists it): the one the plug-in's process call knows it by.
    juce::uint32 vst3Id (juce::AudioProcessorParameter& parameter)
    {
        // The hosted parameter's ID string is parsed as an integer. Parameters of any other type
        // give 0.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            return (juce::uint32) hosted->getParameterID().getLargeIntValue();
        return 0;
    }

    // With `allocations`, the blocks go to the plug-in's VST3 process call directly, counted, and the
    // parameter changes with them, as a DAW's automation (the settings made before rendering
    // arrive with the first block); otherwise through the framework's hosting.
    template <typename Sample>
    void runBlocks (juce::AudioPluginInstance& instance, const juce::AudioBuffer<double>& input,
                    juce::AudioBuffer<double>& output, const HostOptions& options, int bufferChannels,
                    AudioThreadAllocations* allocations)
    {
        // Seeded from options.seed, so random block lengths repeat from run to run with the same
        // seed.
        juce::Random random (options.seed);
        juce::AudioBuffer<Sample> block (bufferChannels, options.blockSize);
        juce::MidiBuffer midi;
        const int total = input.getNumSamples();

        std::optional<DirectProcess> direct;
        if (allocations != nullptr)
        {
            // Every parameter named in the settings gets its current value queued on the direct
            // path, so that value goes out with the first processed block. Unknown IDs are
            // skipped.
            direct.emplace (instance);
            auto settings = options.parameterTexts.getAllKeys();
            settings.addArray (options.parameterNormalised.getAllKeys());
            for (const auto& id : settings)
                if (auto* parameter = findParameter (instance, id))
                    direct->setParameter (vst3Id (*parameter), parameter->getValue());
        }

        auto changes = options.changes;
        // The changes are sorted by sample position. stable_sort keeps changes at the same
        // position in the order given, so the last one given is the one that stays.
        std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.at < b.at; });
        size_t nextChange = 0;

        for (int position = 0; position < total;)
        {
            // Applies every change due at or before this block's start. A normalised text that
            // fails to parse sets 0.
            for (; nextChange < changes.size() && changes[nextChange].at <= position; ++nextChange)
            {
                const auto& change = changes[nextChange];
                if (auto* parameter = findParameter (instance, change.id))
                {
                    const auto value = change.normalised ? parseNormalisedValue (change.text).value_or (0.0f)
                                                         : parameter->getValueForText (change.text);
                    if (direct)
                        direct->setParameter (vst3Id (*parameter), value);
                    else
                        parameter->setValueNotifyingHost (value);
                }
            }

            // The block length is either blockSize or a random length from minRandomBlock to
            // blockSize inclusive. It is then cut to what remains of the input and to the next
            // change's position, so changes always land on a block start. For example: blockSize
            // 512, position 1000, next change at 1100 gives 100.
            int n = options.blockSize;
            if (options.minRandomBlock > 0)
                n = options.minRandomBlock + random.nextInt (options.blockSize - options.minRandomBlock + 1);
            n = juce::jmin (n, total - position);
            if (nextChange < changes.size())
                n = (int) juce::jmin ((juce::int64) n, changes[nextChange].at - position);

            // avoidReallocating keeps the storage made at construction, since n never exceeds
            // blockSize.
            block.setSize (bufferChannels, n, false, false, true);
            block.clear();
            // Input channels beyond the buffer's are dropped, and buffer channels beyond the
            // input's stay silent.
            for (int ch = 0; ch < juce::jmin (bufferChannels, input.getNumChannels()); ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, (Sample) input.getSample (ch, position + i));

            midi.clear();
            if (direct)
            {
                // Counting brackets only the plug-in's process call, not the copying around it.
                AllocationCount::begin();
                direct->process (block, options.offline);
                allocations->add (AllocationCount::end());
            }
            else
            {
                instance.processBlock (block, midi);
            }

            // Processing is in place, so the output is the first output-channel count of channels
            // of the same block.
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    output.setSample (ch, position + i, (double) block.getSample (ch, i));

            position += n;
        }
    }

    struct Levels
    {
        // -200 dB is the value for silence. formatDb prints anything at or below -199 as -inf.
        double peakDb = -200.0, rmsDb = -200.0;
        int peakIndex = -1;
        bool finite = true;
    };

    // Non-finite samples are skipped for peak and sum but clear finite. The RMS still divides by
    // the full sample count. peakIndex is the first sample reaching the peak and stays -1 for an
    // all-zero channel.
    Levels measure (const juce::AudioBuffer<double>& buffer, int channel)
    {
        Levels levels;
        double peak = 0.0, sum = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double v = buffer.getSample (channel, i);
            if (! std::isfinite (v))
            {
                levels.finite = false;
                continue;
            }
            if (std::abs (v) > peak)
            {
                peak = std::abs (v);
                levels.peakIndex = i;
            }
            sum += v * v;
        }
        // Converts amplitude to dB, for example 1.0 gives 0 dB and 0.5 gives about -6.02 dB; zero
        // or a negative value gives the -200 floor.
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

    struct RenderResult
    {
        // output has the plug-in's output channel count and input's length. parameters,
        // pluginState and audioThreadAllocations stay void unless their option asks for them.
        juce::AudioBuffer<double> input, output;
        double sampleRate = 0.0;
        int latency = 0;
        double tail = 0.0;
        juce::var parameters, pluginState, audioThreadAllocations;
    };

    // Runs the blocks as a DAW does when allocations are counted: on an audio thread of its own,
    // while this thread, the host's message thread, keeps its loop going.
    template <typename Sample>
    void runBlocksOnAnAudioThread (juce::AudioPluginInstance& instance, const juce::AudioBuffer<double>& input,
                                   juce::AudioBuffer<double>& output, const HostOptions& options, int bufferChannels,
                                   AudioThreadAllocations& allocations)
    {
        // The audio thread sets done after its last block. Until then this thread runs the message
        // loop 5 ms at a time, so messages posted during processing get handled. join comes only
        // after done.
        std::atomic<bool> done { false };
        std::thread audioThread ([&]
        {
            runBlocks<Sample> (instance, input, output, options, bufferChannels, &allocations);
            done = true;
        });
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        audioThread.join();
    }

    // Returns nullopt with error set at the first failing step: input, channel check, layout,
    // state restore, precision, state save or WAV write.
    std::optional<RenderResult> render (const HostOptions& options, LoadedPlugin& plugin, juce::String& error)
    {
        auto& instance = *plugin.instance;
        RenderResult result;
        // This is the rate for generated signals; readInput replaces it with an input file's own
        // rate.
        result.sampleRate = options.sampleRate;

        if (! readInput (options, result.input, result.sampleRate, error))
            return std::nullopt;

        // A file brings its own channel count; one that --channels contradicts is refused rather
        // than fed in as it is.
        int inputs = options.inputChannels;
        if (options.inputFile != juce::File())
        {
            inputs = result.input.getNumChannels();
            if (options.channelsGiven && inputs != options.inputChannels)
            {
                error = options.inputFile.getFullPathName() + " has " + juce::String (inputs) + " channel"
                        + (inputs == 1 ? "" : "s") + ", but --channels asks for " + juce::String (options.inputChannels) + " in";
                return std::nullopt;
            }
        }
        if (! setChannelLayout (instance, inputs, options.outputChannels))
        {
            error = "the plug-in refuses " + juce::String (inputs) + " in, " + juce::String (options.outputChannels) + " out";
            return std::nullopt;
        }

        if (! HostState::restore (instance, options, error))
            return std::nullopt;

        // The precision and the offline flag are set ahead of prepareToPlay, so the plug-in
        // prepares for the mode it will run in.
        if (options.doublePrecision)
        {
            if (! instance.supportsDoublePrecisionProcessing())
            {
                error = "the plug-in does not process 64-bit samples";
                return std::nullopt;
            }
            instance.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        }

        instance.setNonRealtime (options.offline);
        instance.prepareToPlay (result.sampleRate, options.blockSize);
        deliverPendingMessages();

        // The work buffer needs room for whichever side has more channels, since the plug-in
        // processes it in place.
        const int bufferChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        result.output.setSize (instance.getTotalNumOutputChannels(), result.input.getNumSamples());
        result.output.clear();

        // Counted runs always use a separate audio thread. Uncounted ones process on this thread
        // through the framework's hosting.
        if (options.countAllocations)
        {
            AudioThreadAllocations allocations;
            if (options.doublePrecision)
                runBlocksOnAnAudioThread<double> (instance, result.input, result.output, options, bufferChannels, allocations);
            else
                runBlocksOnAnAudioThread<float> (instance, result.input, result.output, options, bufferChannels, allocations);
            result.audioThreadAllocations = allocations.describe();
        }
        else if (options.doublePrecision)
        {
            runBlocks<double> (instance, result.input, result.output, options, bufferChannels, nullptr);
        }
        else
        {
            runBlocks<float> (instance, result.input, result.output, options, bufferChannels, nullptr);
        }

        // Keeps the message loop running for the given time after the last block, before latency,
        // tail and state are read.
        if (options.idleAfterMs > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (options.idleAfterMs);

        // Latency and tail are read while the plug-in is still prepared, before releaseResources.
        result.latency = instance.getLatencySamples();
        result.tail = instance.getTailLengthSeconds();
        instance.releaseResources();

        if (options.printParameters)
            result.parameters = describeParameters (instance);

        if (options.printPluginState)
            result.pluginState = PluginState::describe (instance);

        // Host state is saved after the optional descriptions. A WAV write failure after this
        // still returns an error.
        if (! HostState::save (instance, options, error))
            return std::nullopt;

        if (options.outputFile != juce::File() && ! writeOutput (options.outputFile, result.output, result.sampleRate, error))
            return std::nullopt;

        return result;
    }
}

//==================================================================================================
int runRender (const HostOptions& options)
{
    // Returns 2 when loading or rendering fails, 0 otherwise.
    auto plugin = loadPlugin (options);
    if (! plugin)
        return 2;

    juce::String error;
    auto result = render (options, *plugin, error);
    if (! result)
    {
        printError (error);
        return 2;
    }

    // JSON output carries the levels for each channel of input and output, plus the optional
    // sections only when their option is set.
    if (options.json)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("sampleRate", result->sampleRate);
        object->setProperty ("samples", result->output.getNumSamples());
        object->setProperty ("latency", result->latency);
        object->setProperty ("tailSeconds", result->tail);
        object->setProperty ("input", describeLevels (result->input));
        object->setProperty ("output", describeLevels (result->output));
        if (options.printParameters)
            object->setProperty ("parameters", result->parameters);
        if (options.printPluginState)
            object->setProperty ("pluginState", result->pluginState);
        if (options.countAllocations)
            object->setProperty ("audioThreadAllocations", result->audioThreadAllocations);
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
    if (options.countAllocations)
        print ("Audio thread inside process: " + toJson (result->audioThreadAllocations));
    return 0;
}

// Renders the demo phrase for at least one second. Unless an output file is given, it writes to a
// fixed file name in the working directory, then prints a summary of the plug-in and the render.
int runDemo (const HostOptions& options)
{
    auto demoOptions = options;
    demoOptions.signal = "demo";
    demoOptions.seconds = juce::jmax (1.0, options.seconds);
    if (demoOptions.outputFile == juce::File())
        demoOptions.outputFile = juce::File::getCurrentWorkingDirectory().getChildFile ("meridane-demo.wav");

    auto plugin = loadPlugin (demoOptions);
    if (! plugin)
        return 2;

    const auto& d = plugin->description;
    juce::String error;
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
    // Latency is converted to milliseconds, for example 64 samples at 48000 Hz is 1.33 ms.
    print ("  latency     " + juce::String (result->latency) + " samples (" + juce::String (1000.0 * result->latency / result->sampleRate, 2) + " ms)");
    print ("  tail        " + juce::String (result->tail * 1000.0, 2) + " ms");
    printLevels ("  input ", result->input);
    printLevels ("  output", result->output);
    print ("  written     " + demoOptions.outputFile.getFullPathName());
    return 0;
}
