// A whole-state load (the host's state, a preset file, the user default, a factory preset, an A/B
// switch) writes its values one after another on the message thread while the audio thread goes
// on. A block that comes between two of those writes runs with all of the settings before the
// load, and the first block after it with all of the new ones: never a raised input trim without
// the "Unity Gain" that takes it out. The audio thread's place between two writes is taken here,
// without any timing, by a listener that processes a block at every write the load makes.

#include "tests/AudioPathSupport.h"
#include "tests/PresetTestSupport.h"

#include "models/ModelBankTable.h"
#include "presets/FactoryPresets.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

using namespace audiotest;

namespace
{
    constexpr double rate = 48000.0;

    // The settings a load changes: two parameters, and an option the chain reads (the reference
    // level, which sets the model stages' gain), which the host's state and the presets carry.
    struct TrimAndUnity
    {
        float trim;
        bool unity;
        int refLevel = 1;
    };

    // A processor in the Standard mode, without the drift, at these settings.
    std::unique_ptr<MeridaneProcessor> makeAt (TrimAndUnity settings)
    {
        auto p = makeProcessor();
        set (*p, "modelMode", 0.0f);
        set (*p, "amplitudeLfo", 0.0f);
        set (*p, "inputTrim", settings.trim);
        set (*p, "unityMode", settings.unity ? 1.0f : 0.0f);
        p->refLevel = settings.refLevel;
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
            // Also where a load (or a part of one) begins: a load writes the options before the
            // part that replaces the parameters.
            p.wholeStateLoads.beforeEachLoadForTesting = [this] { if (armed) processBlock(); };
        }

        ~AudioBetweenWrites() override
        {
            p.wholeStateLoads.beforeEachLoadForTesting = nullptr;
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

            processBlock();
        }

        void processBlock()
        {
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
        bool carriesOptions;
        std::function<Load (MeridaneProcessor& target, MeridaneProcessor& source)> make;
    };

    float rawValueOf (MeridaneProcessor& p, const char* id)
    {
        return p.getValueTreeState().getRawParameterValue (id)->load();
    }

    // An edit the user can undo: the trim and "Unity Gain" written into the tree as one
    // transaction, as the editor's controls and a factory preset reach it.
    void editTo (MeridaneProcessor& target, float trim, float unity)
    {
        target.undoManager.beginNewTransaction();
        set (target, "inputTrim", trim);
        set (target, "unityMode", unity);
        target.getValueTreeState().copyState();
        target.undoManager.beginNewTransaction();
    }

    // The history starts here: what setting up the processor wrote is no edit of the user's.
    void startHistory (MeridaneProcessor& p)
    {
        p.getValueTreeState().copyState();
        p.undoManager.clearUndoHistory();
    }

    const Route routes[] = {
        { "the host's state", true,
          [] (MeridaneProcessor&, MeridaneProcessor& source) -> Load
          {
              auto state = std::make_shared<juce::MemoryBlock>();
              source.getStateInformation (*state);
              return [state] (MeridaneProcessor& p) { p.setStateInformation (state->getData(), (int) state->getSize()); };
          } },
        { "a preset file", true,
          [] (MeridaneProcessor&, MeridaneProcessor& source) -> Load
          {
              EXPECT_TRUE (source.saveUserDefaultPreset().succeeded());
              const auto preset = MeridaneProcessor::getPresetFolder().getChildFile ("Switched.tlqp");
              EXPECT_TRUE (MeridaneProcessor::getUserDefaultPresetFile().moveFileTo (preset));
              return [preset] (MeridaneProcessor& p) { EXPECT_TRUE (p.loadPresetFile (preset).succeeded()); };
          } },
        { "the user default", true,
          [] (MeridaneProcessor&, MeridaneProcessor& source) -> Load
          {
              EXPECT_TRUE (source.saveUserDefaultPreset().succeeded());
              return [] (MeridaneProcessor& p) { p.loadUserDefaultPreset(); };
          } },
        { "an A/B switch", false,
          [] (MeridaneProcessor& target, MeridaneProcessor& source) -> Load
          {
              // B takes the source's settings, then A (the target's own) is live again.
              target.selectABSlot (true);
              target.replaceWholeState (source.getValueTreeState().copyState());
              target.selectABSlot (false);
              return [] (MeridaneProcessor& p) { p.selectABSlot (true); };
          } },
        { "an undo", false,
          [] (MeridaneProcessor& target, MeridaneProcessor& source) -> Load
          {
              // To the source's settings and back: the undo takes the way back back.
              startHistory (target);
              const float trim = rawValueOf (target, "inputTrim"), unity = rawValueOf (target, "unityMode");
              editTo (target, rawValueOf (source, "inputTrim"), rawValueOf (source, "unityMode"));
              editTo (target, trim, unity);
              return [] (MeridaneProcessor& p) { EXPECT_TRUE (p.undo()); };
          } },
        { "a redo", false,
          [] (MeridaneProcessor& target, MeridaneProcessor& source) -> Load
          {
              startHistory (target);
              editTo (target, rawValueOf (source, "inputTrim"), rawValueOf (source, "unityMode"));
              EXPECT_TRUE (target.undo());
              return [] (MeridaneProcessor& p) { EXPECT_TRUE (p.redo()); };
          } },
    };

    std::string describeLoad (const char* route, TrimAndUnity from, TrimAndUnity to, int blockSize)
    {
        const auto text = [] (TrimAndUnity s)
        {
            return juce::String (s.trim, 0).toStdString() + " dB, Unity Gain " + (s.unity ? "on" : "off");
        };
        return std::string (route) + ": (" + text (from) + ") to (" + text (to) + ")"
               + (from.refLevel != to.refLevel ? ", the reference level changed" : "") + ", blocks of " + std::to_string (blockSize);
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
        for (auto [from, to] : switches)
            for (int blockSize : { 64, 512 })
            {
                // The reference level changes too where the route carries the options.
                to.refLevel = route.carriesOptions ? 1 - from.refLevel : from.refLevel;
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

    const Route factory { "a factory preset", false,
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

// The reader's two looks, without any thread: a read is whole only when no load was under way as
// it began and none began while it read, even one that has ended by the second look.
TEST (WholeStateLoads, AReadIsWholeOnlyWithNoLoadUnderWayOrBegunMeanwhile)
{
    struct Case
    {
        const char* name;
        int endedBefore;    // loads begun and ended before the first look
        bool underWay;      // a load under way at the first look (ended before the second)
        bool begunDuring;   // a load begun after the first look (ended before the second)
        bool whole;
    };
    const Case cases[] = {
        { "no load at all", 0, false, false, true },
        { "loads that ended before the read", 3, false, false, true },
        { "a load under way as the read began", 0, true, false, false },
        { "a load that began and ended during the read", 1, false, true, false },
        { "one under way and one begun during it", 0, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WholeStateLoads loads;
        for (int i = 0; i < c.endedBefore; ++i)
            const WholeStateLoads::Scope ended (loads);

        auto underWay = c.underWay ? std::make_unique<WholeStateLoads::Scope> (loads) : nullptr;
        const auto look = loads.beforeReading();
        underWay.reset();
        if (c.begunDuring)
            const WholeStateLoads::Scope meanwhile (loads);

        EXPECT_EQ (loads.readWasWhole (look), c.whole);
    }
}

// A host may prepare the processor on another thread while a load runs: the stages start from
// one side of the load, as a block would hear it, never from the raised trim without the "Unity
// Gain" that takes it out. Prepared at a moment the load stood half-way, the processor sounds as
// one prepared before the load.
TEST (WholeStateLoads, APreparationDuringALoadStartsFromOneSideOfIt)
{
    const TrimAndUnity quiet { 0.0f, false }, raised { 24.0f, true, 0 };
    constexpr int blockSize = 256;

    for (const auto& [from, to] : { std::pair { quiet, raised }, std::pair { raised, quiet } })
    {
        SCOPED_TRACE (describeLoad (routes[0].name, from, to, blockSize));
        const auto render = [&, from = from, to = to] (bool duringTheLoad)
        {
            auto p = makeAt (from);
            auto source = makeAt (to);
            const auto load = routes[0].make (*p, *source);
            prepare (*p, rate, blockSize);

            Tone tone (blockSize);
            tone.process (*p, blocksBefore);

            struct PrepareHalfWay final : juce::AudioProcessorParameter::Listener
            {
                MeridaneProcessor& p;
                TrimAndUnity to;
                bool prepared = false;

                PrepareHalfWay (MeridaneProcessor& pIn, TrimAndUnity toIn) : p (pIn), to (toIn) {}

                void parameterValueChanged (int, float) override
                {
                    const bool trimLanded = rawValueOf (p, "inputTrim") == to.trim;
                    const bool unityLanded = (rawValueOf (p, "unityMode") > 0.5f) == to.unity;
                    if (! prepared && trimLanded != unityLanded)
                    {
                        prepared = true;
                        prepare (p, rate, blockSize);
                    }
                }
                void parameterGestureChanged (int, bool) override {}
            } halfWay (*p, to);

            if (duringTheLoad)
                for (auto* parameter : p->getParameters())
                    parameter->addListener (&halfWay);
            else
                prepare (*p, rate, blockSize);

            load (*p);
            for (auto* parameter : p->getParameters())
                parameter->removeListener (&halfWay);
            EXPECT_EQ (halfWay.prepared, duringTheLoad);

            tone.process (*p, blocksAfter (blockSize));
            return tone.out;
        };

        TemporaryPresetFolders folders;
        const auto during = render (true);
        const auto before = render (false);
        EXPECT_EQ (maxAbsDifference (during, before, 0, during.getNumSamples()), 0.0);
    }
}

// A host's block longer than the size it prepared is processed in slices, and a load that comes
// while the audio thread is inside the block (here, as a slice steps the model bank) reaches none
// of its slices: every slice of the block hears the settings the block began with, and the next
// block all of the load.
namespace
{
    ModelBankTable bankForSlices {};
    std::function<void()> onTransformerStep;

    float countedTransformerStep (NeuralModelBank* bank, int channel, const float* batch)
    {
        if (onTransformerStep)
            onTransformerStep();
        return bankForSlices.processTransformerALstm32 (bank, channel, batch);
    }
}

TEST (WholeStateLoads, EverySliceOfALongHostBlockHearsTheSameSideOfALoad)
{
    constexpr int prepared = 512, longBlock = 3 * prepared;
    fillModelBankTable (bankForSlices);
    auto table = bankForSlices;
    table.processTransformerALstm32 = countedTransformerStep;
    MeridaneProcessor::forceCompatibleModeForTesting (false);
    MeridaneProcessor::forceModelBankTableForTesting (&table);

    // Professional: the transformer stage steps its network through the bank, a sample at a time.
    const auto makeProfessional = [] (TrimAndUnity settings)
    {
        auto p = makeAt (settings);
        set (*p, "modelMode", 2.0f);
        return p;
    };

    const auto render = [&] (bool duringTheBlock)
    {
        auto p = makeProfessional ({ 0.0f, false });
        auto source = makeProfessional ({ 24.0f, true });
        juce::MemoryBlock state;
        source->getStateInformation (state);
        const auto load = [&p, &state] { p->setStateInformation (state.getData(), (int) state.getSize()); };
        prepare (*p, rate, prepared);

        // The steps of one prepared slice, counted on a block of that size.
        Tone tone (prepared);
        tone.process (*p, blocksBefore - 1);
        int steps = 0;
        onTransformerStep = [&steps] { ++steps; };
        tone.process (*p);
        const int stepsPerSlice = steps;
        EXPECT_GT (stepsPerSlice, 0);

        // The load as the second slice of the long block takes its first step.
        steps = 0;
        bool loaded = false;
        if (duringTheBlock)
            onTransformerStep = [&] { if (++steps == stepsPerSlice + 1) { loaded = true; load(); } };
        tone.blockSize = longBlock;
        tone.process (*p);
        onTransformerStep = nullptr;
        EXPECT_EQ (loaded, duringTheBlock);
        if (! duringTheBlock)
            load();

        tone.blockSize = prepared;
        tone.process (*p, blocksAfter (prepared));
        return tone.out;
    };

    const auto during = render (true);
    const auto after = render (false);
    MeridaneProcessor::forceModelBankTableForTesting (nullptr);
    MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);

    EXPECT_EQ (maxAbsDifference (during, after, 0, during.getNumSamples()), 0.0);
}
