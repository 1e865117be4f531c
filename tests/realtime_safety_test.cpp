// The audio thread never allocates: every heap allocation made while processBlock runs is counted
// through the C allocator, which the C++ allocation functions and JUCE's heap blocks both use.

#include "tests/AllocationCounter.h"
#include "tests/AudioPathSupport.h"

#include <map>
#include <string>

using namespace audiotest;

namespace
{
    // Wraps `allocationsDuring` so every probe and block run below is counted the same way. The
    // result is the number of allocations made while `work` runs.
    long countWhile (const std::function<void()>& work)
    {
        return allocationsDuring (work);
    }

    // Keeps the compiler from removing an allocation whose memory is otherwise unused.
    void* volatile sink = nullptr;
}

// Each probe allocates through a different route, so a zero count later cannot come from a route
// the counter misses. These routes are plain `new` behind `make_unique`, a JUCE audio buffer, a
// JUCE heap block and over-aligned array `new`.
TEST (RealtimeSafety, TheCounterSeesEveryKindOfAllocation)
{
    // Every probe stores a pointer into the volatile `sink`, so its allocation has an observable
    // use and is kept.
    EXPECT_GT (countWhile ([] { auto v = std::make_unique<std::vector<int>> (100); sink = v->data(); }), 0);
    EXPECT_GT (countWhile ([] { juce::AudioBuffer<float> b (2, 1000); sink = b.getWritePointer (0); }), 0);
    EXPECT_GT (countWhile ([] { juce::HeapBlock<double> h (64); sink = h.get(); }), 0);
    // The 64-byte alignment takes the aligned allocation path. The array is released with the
    // matching aligned `operator delete[]` inside the same counted region.
    EXPECT_GT (countWhile ([] { auto* a = new (std::align_val_t (64)) double[8]; sink = a; operator delete[] (a, std::align_val_t (64)); }), 0);
    // An empty region must count zero. This baseline makes the zero expectations of the later
    // tests mean that nothing was allocated.
    EXPECT_EQ (countWhile ([] {}), 0);
}

namespace
{
    // A named change to the processor. Its name keys the per-event totals in `runEvents`, so a
    // failure names the change that allocated.
    struct Event
    {
        const char* name;
        // Called before the event's blocks and outside any counted region, so only the processing
        // that follows the change is charged to it.
        std::function<void (MeridaneProcessor&)> apply;
    };

    // The events are applied in this order to one processor, so each starts from the state the
    // earlier ones left. For example, "stages back on" re-enables only three of the five stages
    // turned off just before it, and the "units running" steps change the factor with the drift,
    // clipper and hysteresis settings of the events before them still in force.
    std::vector<Event> events()
    {
        // The first event changes nothing, so its count covers plain processing at the prepared
        // settings.
        return {
            { "steady state", [] (MeridaneProcessor&) {} },
            { "2x -> 4x", [] (MeridaneProcessor& p) { setFactor (p, 2); } },
            { "4x -> 1x", [] (MeridaneProcessor& p) { setFactor (p, 0); } },
            { "1x -> 2x", [] (MeridaneProcessor& p) { setFactor (p, 1); } },
            { "Standard", [] (MeridaneProcessor& p) { set (p, "modelMode", 0.0f); } },
            { "Hybrid", [] (MeridaneProcessor& p) { set (p, "modelMode", 1.0f); } },
            { "Professional", [] (MeridaneProcessor& p) { set (p, "modelMode", 2.0f); } },
            { "Professional+", [] (MeridaneProcessor& p) { set (p, "modelMode", 3.0f); } },
            { "Extreme", [] (MeridaneProcessor& p) { set (p, "modelMode", 4.0f); } },
            { "Hybrid+", [] (MeridaneProcessor& p) { set (p, "modelMode", 5.0f); } },
            { "Hybrid-", [] (MeridaneProcessor& p) { set (p, "modelMode", 6.0f); } },
            { "Compatible Mode on in Extreme", [] (MeridaneProcessor& p) { set (p, "modelMode", 4.0f); p.compatibleMode = true; } },
            { "Compatible Mode off", [] (MeridaneProcessor& p) { p.compatibleMode = false; } },
            { "bypass on", [] (MeridaneProcessor& p) { set (p, "bypass", 1.0f); } },
            { "bypass off", [] (MeridaneProcessor& p) { set (p, "bypass", 0.0f); } },
            { "dry/wet 40 %", [] (MeridaneProcessor& p) { set (p, "dryWet", 40.0f); } },
            { "delta on", [] (MeridaneProcessor& p) { set (p, "deltaMonitor", 1.0f); } },
            { "delta off, dry/wet 100 %", [] (MeridaneProcessor& p) { set (p, "deltaMonitor", 0.0f); set (p, "dryWet", 100.0f); } },
            { "shelves on and moved", [] (MeridaneProcessor& p)
              {
                  // The shelf bypasses are cleared in the same event as the gain moves, so the
                  // first blocks after it run the shelves with their new settings.
                  set (p, "lowShelfBypass", 0.0f);
                  set (p, "highShelfBypass", 0.0f);
                  set (p, "lowShelfGain", 4.0f);
                  set (p, "highShelfGain", -3.0f);
                  set (p, "highShelfPreTrans", 1.0f);
              } },
            { "filter controls moved", [] (MeridaneProcessor& p)
              {
                  set (p, "lpfResonance", 80.0f);
                  set (p, "hpfResonance", 10.0f);
                  set (p, "lpfScale", 2.0f);
                  set (p, "hpfTight", 1.0f);
              } },
            { "clipper moved", [] (MeridaneProcessor& p)
              {
                  set (p, "clipPostOutput", 1.0f);
                  set (p, "analogClipChar", 7.0f);
                  set (p, "analogClipTone", 12.0f);
                  set (p, "clipSymmetry", 100.0f);
              } },
            { "clipper position", [] (MeridaneProcessor& p) { set (p, "clipPostOutput", 0.0f); set (p, "clipperPos", 1.0f); } },
            { "mid/side off, expansion moved", [] (MeridaneProcessor& p)
              {
                  set (p, "analogExpansionMS", 0.0f);
                  set (p, "analogExpansion", 90.0f);
              } },
            { "hysteresis and bloom", [] (MeridaneProcessor& p)
              {
                  set (p, "hysteresisBypass", 0.0f);
                  set (p, "hysteresis", 8.0f);
                  set (p, "hysteresisBloom", 6.0f);
                  set (p, "hystSubLPF", 1.0f);
              } },
            // The hysteresis with bloom, the drift and the driven clipper all running while the
            // oversampling factor changes: every one of them is prepared again for the new rate.
            { "drift at full amount, clipper driven hard", [] (MeridaneProcessor& p)
              {
                  // Drift, clipper tone, hysteresis and bloom are all set to the high values used
                  // here and are left there for the factor changes that follow.
                  set (p, "amplitudeLfo", 10.0f);
                  set (p, "analogClipTone", 24.0f);
                  set (p, "hysteresis", 10.0f);
                  set (p, "hysteresisBloom", 10.0f);
              } },
            { "units running: 2x -> 4x", [] (MeridaneProcessor& p) { setFactor (p, 2); } },
            { "units running: 4x -> 1x", [] (MeridaneProcessor& p) { setFactor (p, 0); } },
            { "units running: 1x -> 4x, sub low-pass 4P", [] (MeridaneProcessor& p)
              {
                  // The factor and the sub low-pass setting change in one event, so the same 12
                  // blocks see both take effect together.
                  setFactor (p, 2);
                  set (p, "hystSubLPF", 2.0f);
              } },
            { "units running: 4x -> 2x, clipper after the output trim", [] (MeridaneProcessor& p)
              {
                  // A factor change and the clipper's position after the output trim arrive
                  // together.
                  setFactor (p, 1);
                  set (p, "clipPostOutput", 1.0f);
              } },
            { "units running: clipper bypassed", [] (MeridaneProcessor& p) { set (p, "clipBypass", 1.0f); } },
            { "units running: clipper back, 2x -> 1x", [] (MeridaneProcessor& p)
              {
                  // The clipper returns and the factor drops in one event, so the blocks after it
                  // run the clipper at the new rate.
                  set (p, "clipBypass", 0.0f);
                  setFactor (p, 0);
              } },
            { "units running: 1x -> 2x", [] (MeridaneProcessor& p) { setFactor (p, 1); } },
            { "trims, polarity, unity", [] (MeridaneProcessor& p)
              {
                  // Trims, polarity and unity are all moved at once, and they stay so for every
                  // event after this one.
                  set (p, "inputTrim", -8.0f);
                  set (p, "outputTrim", 5.0f);
                  set (p, "invertPolarity", 1.0f);
                  set (p, "unityMode", 1.0f);
              } },
            { "every model stage off", [] (MeridaneProcessor& p)
              {
                  // All five bypasses are raised here. The next event lowers only three, so both
                  // shelves stay bypassed to the end.
                  for (const char* id : { "tubeBypass", "transBypass", "clipBypass", "lowShelfBypass", "highShelfBypass" })
                      set (p, id, 1.0f);
              } },
            { "stages back on", [] (MeridaneProcessor& p)
              {
                  for (const char* id : { "tubeBypass", "transBypass", "clipBypass" })
                      set (p, id, 0.0f);
              } },
            { "dry/wet switched off by the editor", [] (MeridaneProcessor& p) { p.dryWetDisabled = true; } },
            { "offline with automatic 4x and a bounce model", [] (MeridaneProcessor& p)
              {
                  // The remaining events are counted with the processor in offline mode until
                  // "back to real time" clears it.
                  p.setNonRealtime (true);
                  p.bounceAutoOS = true;
                  p.bounceModel = 4;
              } },
            { "back to real time", [] (MeridaneProcessor& p) { p.setNonRealtime (false); } },
            { "mutes", [] (MeridaneProcessor& p)
              {
                  // The chained assignment sets all six mute flags. This is the last event, so
                  // nothing clears them again.
                  p.muteExpansion = p.muteLfo = p.muteHyst = p.muteBloom = p.muteClipCh = p.muteClipSym = true;
              } },
        };
    }

    // A programme in the sample type, made outside any counted region.
    template <typename S>
    juce::AudioBuffer<S> programmeFor (int length)
    {
        // Built once per `runEvents` call, before any counting. The fixed noise seed makes the
        // programme the same on every run.
        return stereo<S> (sine (length, 220.0, 48000.0, 0.5), noise (length, 0.3, 78));
    }

    // Drives every event, in order, through one processor in the sample type `S`, adding each
    // event's allocation count to `counts` under its name.
    template <typename S>
    void runEvents (MeridaneProcessor& p, std::map<std::string, long>& counts)
    {
        // A fixed seed, so the sequence of block sizes repeats from run to run.
        juce::Random random (77);
        // The buffer is made at the largest block size up front. Every later `setSize` asks to
        // avoid reallocating, so resizing only reuses this memory.
        juce::AudioBuffer<S> block (2, 2048);
        juce::MidiBuffer midi;
        // One second at 48 kHz. It is read cyclically, so the counted run never runs past its end.
        const auto source = programmeFor<S> (48000);

        int position = 0;
        // Returns the total number of allocations over `blocks` host blocks.
        auto processSome = [&] (int blocks)
        {
            long total = 0;
            for (int b = 0; b < blocks; ++b)
            {
                // Host blocks up to four times the prepared size, so that slicing runs as well.
                const int n = 1 + random.nextInt (2048);
                block.setSize (2, n, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        block.setSample (ch, i, source.getSample (ch, (position + i) % source.getNumSamples()));
                position += n;

                // Only `processBlock` is inside the counted region. Filling the block from the
                // source is not.
                total += countWhile ([&] { p.processBlock (block, midi); });
            }
            return total;
        };

        for (const auto& e : events())
        {
            e.apply (p);
            // Twelve blocks per event. `+=` starts at zero on a name's first use, because the map
            // value-initialises a missing entry.
            counts[e.name] += processSome (12);
            // Polled after the counted blocks, so nothing done by `pollHandOffs` is charged to any
            // event.
            p.pollHandOffs();
        }
    }
}

// Runs the whole event sequence twice, each time on a fresh processor: once in 32-bit and once in
// 64-bit processing.
TEST (RealtimeSafety, NoAllocationInProcessBlockInSteadyStateOrAcrossChanges)
{
    for (bool doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "64-bit" : "32-bit");
        auto p = makeProcessor();
        markStageModelsLoaded (*p);
        // The LSTM size flags and every FiLM set's tube and transformer flags are raised beside
        // the stage models, so the model modes the events step through find their flags set.
        p->models.tubeLstm64Info.loaded = p->models.tubeLstm96Info.loaded = true;
        p->models.transformerLstm64Info.loaded = p->models.transformerLstm96Info.loaded = true;
        for (auto* flag : { &p->models.filmSet16x10.tubeLoaded, &p->models.filmSet16x10.transformerLoaded,
                            &p->models.filmSet24x20.tubeLoaded, &p->models.filmSet24x20.transformerLoaded,
                            &p->models.filmSet8x10.tubeLoaded, &p->models.filmSet8x10.transformerLoaded })
            *flag = true;
        set (*p, "tubeBypass", 0.0f);
        // The precision is chosen before `prepare`, so preparation is done for the sample type the
        // blocks will use.
        if (doublePrecision)
            p->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        // Prepared for 512 samples, while the host blocks in `runEvents` reach 2048.
        prepare (*p, 48000.0, 512);

        std::map<std::string, long> counts;
        if (doublePrecision)
            runEvents<double> (*p, counts);
        else
            runEvents<float> (*p, counts);

        // Each event is checked on its own, so a failure names the change after which the
        // allocation happened.
        for (const auto& [event, count] : counts)
            EXPECT_EQ (count, 0) << "allocations after: " << event;
    }
}

// The bank's entries are replaced by stubs that return the first sample of their buffer and do
// nothing on reset or preparation. What is counted is then the chain's own work around the bank
// calls.
TEST (RealtimeSafety, NoAllocationWithAModelBankInUse)
{
    // The bank's operations are the bank's business; the chain's own calls around them must not
    // allocate either.
    static ModelBankTable table {};
    table.processTubeLstm32 = table.processTubeLstm64 = table.processTubeLstm96 =
        [] (NeuralModelBank*, int, const float* b) { return b[0]; };
    table.processTransformerALstm32 = table.processTransformerBLstm32 = table.processTransformerALstm64 =
        table.processTransformerBLstm64 = table.processTransformerALstm96 = table.processTransformerBLstm96 =
        [] (NeuralModelBank*, int, const float* b) { return b[0]; };
    table.resetStates = [] (NeuralModelBank*) {};
    table.resetAndWarmUp = [] (NeuralModelBank*, int) {};
    table.prepareFiLM = [] (NeuralModelBank*, int) {};

    auto p = makeProcessor();
    // The processor's own table, extensions and instance are saved here and put back after the
    // run.
    const ModelBankTable ownTable = p->models.bankTable;
    const ModelBankExtensionTable ownExtensions = p->models.bankExtensions;
    NeuralModelBank* const ownInstance = p->models.bankInstance;
    int storage = 0;
    p->models.bankTable = table;
    // The extension table is cleared, so none of the processor's own extension entries is reached
    // during the run.
    p->models.bankExtensions = {};
    // Every stub ignores its bank argument, so this pointer is never read as a bank. It only has
    // to point somewhere for the duration of the test.
    p->models.bankInstance = reinterpret_cast<NeuralModelBank*> (&storage);
    p->compatibleMode = false;
    markStageModelsLoaded (*p);
    set (*p, "tubeBypass", 0.0f);
    prepare (*p, 48000.0, 512);

    std::map<std::string, long> counts;
    // Only the 32-bit path is run with the stub bank.
    runEvents<float> (*p, counts);
    // The processor's own bank goes back, for its destructor to release.
    p->models.bankTable = ownTable;
    p->models.bankExtensions = ownExtensions;
    p->models.bankInstance = ownInstance;

    for (const auto& [event, count] : counts)
        EXPECT_EQ (count, 0) << "allocations after: " << event;
}
