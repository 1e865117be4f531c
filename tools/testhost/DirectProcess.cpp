/*
 * Calls the plug-in's VST3 IAudioProcessor::process directly, with the process data built on the
 * stack. The constructor finds the processor through the instance's extensions and records the
 * main buses' channel counts. setParameter queues one point per parameter in changesIn. Each
 * process call points one input bus and one output bus at the same buffer's channels, passes the
 * queued changes, and then clears them. The queues live in fixed arrays inside Calls and do no
 * reference counting, so no call after construction allocates here.
 */
#include "DirectProcess.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <array>
#include <type_traits>

namespace
{
    using namespace Steinberg;

    // A parameter's changes within one call: one point, at the call's first sample.
    struct ValueQueue final : public Vst::IParamValueQueue
    {
        Vst::ParamID id = 0;
        Vst::ParamValue value = 0.0;
        // This is 0 until addPoint runs, and 1 after it; there is never more than one point.
        int32 points = 0;

        // Neither queue class hands out other interfaces. Reference counting does nothing, because
        // Calls owns both objects for its whole life.
        tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return points; }

        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
        {
            // Only index 0 exists, and only once a point has been added.
            if (index != 0 || points == 0)
                return kInvalidArgument;
            sampleOffset = 0;
            v = value;
            return kResultOk;
        }

        // The requested offset is ignored and the new value replaces the old one, so the last
        // setParameter before a call wins and applies from sample 0.
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue v, int32& index) override
        {
            value = v;
            points = 1;
            index = 0;
            return kResultOk;
        }
    };

    // The changes of every parameter within one call, in room fixed beforehand.
    struct ParameterChanges final : public Vst::IParameterChanges
    {
        // There is room for 256 parameters. Past that, addParameterData returns null and
        // setParameter drops the change.
        std::array<ValueQueue, 256> queues;
        int32 used = 0;

        tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        int32 PLUGIN_API getParameterCount() override { return used; }
        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
        }

        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
        {
            // A linear search lets a parameter that is set twice reuse its queue; index ends at
            // the slot that was found, or at used.
            for (index = 0; index < used; ++index)
                if (queues[(size_t) index].id == id)
                    return &queues[(size_t) index];

            if (used == (int32) queues.size())
                return nullptr;

            auto& queue = queues[(size_t) used];
            queue.id = id;
            queue.points = 0;
            index = used++;
            return &queue;
        }

        // Resetting used is enough, because addParameterData resets a reused queue's id and point
        // count.
        void clear() { used = 0; }
    };
}

struct DirectProcess::Calls
{
    Vst::IAudioProcessor* processor = nullptr;
    int inputs = 0, outputs = 0;
    ParameterChanges changesIn, changesOut;
    // These pointer arrays are reused on every call and limit each bus to 64 channels.
    std::array<void*, 64> inputChannels {}, outputChannels {};

    template <typename Sample>
    bool process (juce::AudioBuffer<Sample>& buffer, bool offline)
    {
        // The call is refused when no processor was found, when a bus has more channels than the
        // arrays hold, or when the buffer is narrower than the wider bus. For example, 2 inputs
        // and 2 outputs need at least 2 buffer channels.
        if (processor == nullptr || inputs > (int) inputChannels.size() || outputs > (int) outputChannels.size()
            || buffer.getNumChannels() < juce::jmax (inputs, outputs))
            return false;

        for (int ch = 0; ch < inputs; ++ch)
            inputChannels[(size_t) ch] = buffer.getWritePointer (ch);
        // Outputs point at the same channels as inputs, so the plug-in processes in place.
        for (int ch = 0; ch < outputs; ++ch)
            outputChannels[(size_t) ch] = buffer.getWritePointer (ch);

        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = inputs;
        out.numChannels = outputs;
        // In the VST3 bus struct, channelBuffers32 shares storage with channelBuffers64, so the
        // same pointer array serves double buffers; symbolicSampleSize tells the plug-in which
        // type it is.
        in.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (inputChannels.data());
        out.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (outputChannels.data());

        Vst::ProcessData data;
        data.processMode = offline ? Vst::kOffline : Vst::kRealtime;
        data.symbolicSampleSize = std::is_same_v<Sample, double> ? Vst::kSample64 : Vst::kSample32;
        data.numSamples = buffer.getNumSamples();
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &changesIn;
        data.outputParameterChanges = &changesOut;

        // Output changes are emptied before the call so the plug-in writes into empty queues.
        // Input changes are emptied after the call, whatever its result, so each setParameter
        // affects exactly one call.
        changesOut.clear();
        const bool taken = processor->process (data) == kResultOk;
        changesIn.clear();
        return taken;
    }
};

DirectProcess::DirectProcess (juce::AudioPluginInstance& instance) : calls (std::make_unique<Calls>())
{
    struct FindComponent : juce::ExtensionsVisitor
    {
        Vst::IAudioProcessor*& processor;
        explicit FindComponent (Vst::IAudioProcessor*& p) : processor (p) {}

        void visitVST3Client (const VST3Client& client) override
        {
            // A successful queryInterface adds a reference, and the destructor releases it.
            if (auto* component = static_cast<Vst::IComponent*> (client.getIComponentPtr()))
                component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        }
    } visitor { calls->processor };
    // The visitor only fills the processor for a VST3 instance; otherwise it stays null and
    // isValid returns false.
    instance.getExtensions (visitor);

    // The counts are taken once, so the instance's bus layout must already be set before this
    // object is made.
    calls->inputs = instance.getMainBusNumInputChannels();
    calls->outputs = instance.getMainBusNumOutputChannels();
}

DirectProcess::~DirectProcess()
{
    if (calls->processor != nullptr)
        calls->processor->release();
}

bool DirectProcess::isValid() const { return calls->processor != nullptr; }

void DirectProcess::setParameter (juce::uint32 vst3ParameterId, float normalisedValue)
{
    int32 index = 0, point = 0;
    if (auto* queue = calls->changesIn.addParameterData (vst3ParameterId, index))
        queue->addPoint (0, normalisedValue, point);
}

bool DirectProcess::process (juce::AudioBuffer<float>& buffer, bool offline) { return calls->process (buffer, offline); }
bool DirectProcess::process (juce::AudioBuffer<double>& buffer, bool offline) { return calls->process (buffer, offline); }
