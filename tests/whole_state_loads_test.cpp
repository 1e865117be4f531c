// A whole-state load (the host's state, a preset file, the user default, a factory preset, an A/B
// switch) writes its values one after another on the message thread while the audio thread goes
// on. A block that comes between two of those writes runs with all of the settings before the
// load, and the first block after it with all of the new ones: never a raised input trim without
// the "Unity Gain" that takes it out. The audio thread's place between two writes is taken here,
// without any timing, by a listener that processes a block at every write the load makes.

#include "tests/AudioPathSupport.h"
#include "tests/PresetTestSupport.h"

#include "presets/FactoryPresets.h"

#include <cmath>
#include <functional>
#include <string>

using namespace audiotest;

namespace
{
    constexpr double rate = 48000.0;

    struct TrimAndUnity
    {
        float trim;
        bool unity;
    };

    // A processor in the Standard mode, without the drift, at these settings.
    std::unique_ptr<MeridaneProcessor> makeAt (TrimAndUnity settings)
    {
        auto p = makeProcessor();
        set (*p, "modelMode", 0.0f);
        set (*p, "amplitudeLfo", 0.0f);
        set (*p, "inputTrim", settings.trim);
        set (*p, "unityMode", settings.unity ? 1.0f : 0.0f);
        return p;
    }

    // Blocks of a 1 kHz tone at -18 dBFS, one after another, as a host's audio thread hands them.
    struct Tone
    {
        explicit Tone (int blockSizeIn) : blockSize (blockSizeIn) {}

        int blockSize;
        juce::AudioBuffer<float> out { 2, 0 };
        juce::MidiBuffer midi;

        void process (MeridaneProcessor& p)
        {
            const int start = out.getNumSamples();
            juce::AudioBuffer<float> samples (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    samples.setSample (ch, i, (float) (0.125 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (start + i) / rate)));
            p.processBlock (samples, midi);

            out.setSize (2, start + blockSize, true, false, true);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, samples, ch, 0, blockSize);
        }

        void process (MeridaneProcessor& p, int blocks)
        {
            for (int b = 0; b < blocks; ++b)
                process (p);
        }
    };

    // Processes a block at every write of a parameter while it is armed, as the audio thread
    // could between two writes of a load, and notes whether the trim and "Unity Gain" stood
    // half-way (one of them at its new value, the other not) at any of them.
    struct AudioBetweenWrites final : juce::AudioProcessorParameter::Listener
    {
        AudioBetweenWrites (MeridaneProcessor& pIn, Tone& toneIn, TrimAndUnity toIn) : p (pIn), tone (toneIn), to (toIn)
        {
            for (auto* parameter : p.getParameters())
                parameter->addListener (this);
        }

        ~AudioBetweenWrites() override
        {
            for (auto* parameter : p.getParameters())
                parameter->removeListener (this);
        }

        void parameterValueChanged (int, float) override
        {
            if (! armed)
                return;

            const auto& tree = p.getValueTreeState();
            const bool trimLanded = tree.getRawParameterValue ("inputTrim")->load() == to.trim;
            const bool unityLanded = (tree.getRawParameterValue ("unityMode")->load() > 0.5f) == to.unity;
            sawHalfWay = sawHalfWay || trimLanded != unityLanded;

            tone.process (p);
            ++blocks;
        }

        void parameterGestureChanged (int, bool) override {}

        MeridaneProcessor& p;
        Tone& tone;
        TrimAndUnity to;
        bool armed = false, sawHalfWay = false;
        int blocks = 0;
    };

    // One way a whole state reaches the processor: given the settings to load (on a processor of
    // their own, `source`), it prepares what the load needs and returns the load itself.
    using Load = std::function<void (MeridaneProcessor&)>;

    struct Route
    {
        const char* name;
        std::function<Load (MeridaneProcessor& target, MeridaneProcessor& source)> make;
    };

    const Route routes[] = {
        { "the host's state",
          [] (MeridaneProcessor&, MeridaneProcessor& source) -> Load
          {
              auto state = std::make_shared<juce::MemoryBlock>();
              source.getStateInformation (*state);
              return [state] (MeridaneProcessor& p) { p.setStateInformation (state->getData(), (int) state->getSize()); };
          } },
        { "a preset file",
          [] (MeridaneProcessor&, MeridaneProcessor& source) -> Load
          {
              EXPECT_TRUE (source.saveUserDefaultPreset().succeeded());
              const auto preset = MeridaneProcessor::getPresetFolder().getChildFile ("Switched.tlqp");
              EXPECT_TRUE (MeridaneProcessor::getUserDefaultPresetFile().moveFileTo (preset));
              return [preset] (MeridaneProcessor& p) { EXPECT_TRUE (p.loadPresetFile (preset).succeeded()); };
          } },
        { "the user default",
          [] (MeridaneProcessor&, MeridaneProcessor& source) -> Load
          {
              EXPECT_TRUE (source.saveUserDefaultPreset().succeeded());
              return [] (MeridaneProcessor& p) { p.loadUserDefaultPreset(); };
          } },
        { "an A/B switch",
          [] (MeridaneProcessor& target, MeridaneProcessor& source) -> Load
          {
              // B takes the source's settings, then A (the target's own) is live again.
              target.selectABSlot (true);
              target.replaceWholeState (source.getValueTreeState().copyState());
              target.selectABSlot (false);
              return [] (MeridaneProcessor& p) { p.selectABSlot (true); };
          } },
    };

    std::string describeLoad (const char* route, TrimAndUnity from, TrimAndUnity to, int blockSize)
    {
        const auto text = [] (TrimAndUnity s)
        {
            return juce::String (s.trim, 0).toStdString() + " dB, Unity Gain " + (s.unity ? "on" : "off");
        };
        return std::string (route) + ": (" + text (from) + ") to (" + text (to) + "), blocks of " + std::to_string (blockSize);
    }

    constexpr int blocksBefore = 4;
    // After the load: the trims' 5 ms ramps, the latency and a few periods more.
    int blocksAfter (int blockSize) { return 2 + 1024 / blockSize; }

    // The tone through a processor at `from`, a load to `to` made by `route` with a block processed
    // at each of its writes, and the blocks after it. Returns the output and how many blocks came
    // during the load; `halfWay` says whether one of them came with the trim and Unity Gain
    // half-way.
    juce::AudioBuffer<float> renderWithBlocksDuringTheLoad (const Route& route, TrimAndUnity from, TrimAndUnity to, int blockSize,
                                                            int& blocksDuring, bool& halfWay)
    {
        auto p = makeAt (from);
        auto source = makeAt (to);
        const auto load = route.make (*p, *source);
        prepare (*p, rate, blockSize);

        Tone tone (blockSize);
        tone.process (*p, blocksBefore);
        {
            AudioBetweenWrites audio (*p, tone, to);
            audio.armed = true;
            load (*p);
            audio.armed = false;
            blocksDuring = audio.blocks;
            halfWay = audio.sawHalfWay;
        }
        tone.process (*p, blocksAfter (blockSize));
        return tone.out;
    }

    // The same with the load between two blocks, after as many blocks as came during it above; and
    // with one of the settings held throughout.
    juce::AudioBuffer<float> renderWithTheLoadBetweenBlocks (const Route* route, TrimAndUnity from, TrimAndUnity to,
                                                             int blockSize, int blocksDuring)
    {
        auto p = makeAt (from);
        auto source = makeAt (to);
        const auto load = route != nullptr ? route->make (*p, *source) : Load {};
        prepare (*p, rate, blockSize);

        Tone tone (blockSize);
        tone.process (*p, blocksBefore + blocksDuring);
        if (load)
            load (*p);
        tone.process (*p, blocksAfter (blockSize));
        return tone.out;
    }
}

namespace
{
    struct BothWays
    {
        juce::AudioBuffer<float> loaded, expected;
        int during = 0;
        bool halfWay = false;
    };

    // The load with blocks processed during it, and the same load made between two blocks after
    // as many blocks as came during it.
    BothWays renderTheLoadBothWays (const Route& route, TrimAndUnity from, TrimAndUnity to, int blockSize)
    {
        BothWays r;
        r.loaded = renderWithBlocksDuringTheLoad (route, from, to, blockSize, r.during, r.halfWay);
        r.expected = renderWithTheLoadBetweenBlocks (&route, from, to, blockSize, r.during);
        return r;
    }
}

TEST (WholeStateLoads, ABlockDuringALoadRunsWithAllOfTheSettingsBeforeItAndTheNextWithAllAfter)
{
    const TrimAndUnity quiet { 0.0f, false }, raised { 24.0f, true };
    const std::pair<TrimAndUnity, TrimAndUnity> switches[] = { { quiet, raised }, { raised, quiet } };

    for (const auto& route : routes)
        for (const auto& [from, to] : switches)
            for (int blockSize : { 64, 512 })
            {
                SCOPED_TRACE (describeLoad (route.name, from, to, blockSize));
                TemporaryPresetFolders folders;
                const auto [loaded, expected, during, halfWay] = renderTheLoadBothWays (route, from, to, blockSize);
                ASSERT_TRUE (halfWay) << "no block came while the trim and Unity Gain stood half-way";

                const auto heldFrom = renderWithTheLoadBetweenBlocks (nullptr, from, from, blockSize, during);
                const auto heldTo = renderWithTheLoadBetweenBlocks (nullptr, to, to, blockSize, during);
                const int start = blocksBefore * blockSize, end = loaded.getNumSamples();
                const double louderHeld = std::max (peakIn (heldFrom, start, end), peakIn (heldTo, start, end));
                ASSERT_GT (louderHeld, 1.0e-3);

                EXPECT_EQ (maxAbsDifference (loaded, expected, 0, end), 0.0)
                    << "from the load on, the output passes the louder setting held by "
                    << 20.0 * std::log10 (peakIn (loaded, start, end) / louderHeld) << " dB";
            }
}

// A factory preset resets every parameter but the model mode and the oversampling, one after
// another, before it writes its own values: from a raised trim with "Unity Gain" on, the blocks
// during it hear the raised trim with its compensation, never one without the other.
TEST (WholeStateLoads, AFactoryPresetReachesTheAudioAsOneChange)
{
    const auto preset = getFactoryPresets().front();
    std::vector<std::pair<juce::String, float>> values;
    for (const auto& [id, value] : preset.values)
        values.emplace_back (id, value);

    const Route factory { "a factory preset",
                          [values] (MeridaneProcessor&, MeridaneProcessor&) -> Load
                          { return [values] (MeridaneProcessor& p) { p.applyFactoryPreset (values); }; } };
    // The preset's own trim and Unity Gain are the defaults.
    const TrimAndUnity raised { 24.0f, true }, defaults { 0.0f, false };

    for (int blockSize : { 64, 512 })
    {
        SCOPED_TRACE (describeLoad (factory.name, raised, defaults, blockSize));
        TemporaryPresetFolders folders;
        const auto [loaded, expected, during, halfWay] = renderTheLoadBothWays (factory, raised, defaults, blockSize);
        ASSERT_TRUE (halfWay);
        // The preset switches the drift on, and each instance's drift draws its own random numbers:
        // the two renders part after the load, not during it.
        EXPECT_EQ (maxAbsDifference (loaded, expected, 0, (blocksBefore + during) * blockSize), 0.0);
    }
}

// Moves the host makes in separate blocks are not loads: each reaches the very next block.
TEST (WholeStateLoads, AHostsMovesInSeparateBlocksEachReachTheirOwnBlock)
{
    constexpr int blockSize = 256, trimBlock = blocksBefore, unityBlock = blocksBefore + 2;

    // The tone with the trim raised before the block `trimAt` and Unity Gain switched on before
    // the block `unityAt` (none where negative).
    const auto renderMoves = [] (int trimAt, int unityAt)
    {
        auto p = makeAt ({ 0.0f, false });
        prepare (*p, rate, blockSize);
        Tone tone (blockSize);
        for (int block = 0; block < unityBlock + 2; ++block)
        {
            if (block == trimAt)
                set (*p, "inputTrim", 12.0f);
            if (block == unityAt)
                set (*p, "unityMode", 1.0f);
            tone.process (*p);
        }
        return tone.out;
    };

    const auto both = renderMoves (trimBlock, unityBlock);
    const auto trimOnly = renderMoves (trimBlock, -1);
    const auto none = renderMoves (-1, -1);
    const auto blockAt = [] (int block) { return std::pair { block * blockSize, (block + 1) * blockSize }; };

    const auto [trimStart, trimEnd] = blockAt (trimBlock);
    EXPECT_GT (maxAbsDifference (both, none, trimStart, trimEnd), 1.0e-3);
    const auto [unityStart, unityEnd] = blockAt (unityBlock);
    EXPECT_GT (maxAbsDifference (both, trimOnly, unityStart, unityEnd), 1.0e-3);
}
