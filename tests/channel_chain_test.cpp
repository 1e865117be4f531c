// The oversampled channel chain: which models each mode runs (observed through a recording model
// bank), how their inputs are scaled, mode changes, mid/side switching, shelves, the clipper's
// mapping and the chain's building blocks.

#include "tests/AudioPathSupport.h"

#include "dsp/AnalogClipper.h"
#include "dsp/ChainPrimitives.h"

#include <array>
#include <cmath>

using namespace audiotest;

namespace
{
    // A model bank that records what the chain asks of it. Its networks are memoryless stand-ins:
    // by default each returns its normalised input, so a stage run at full mix is an identity.
    struct RecordingBank
    {
        static inline std::array<int, 38> calls {};
        static inline std::array<std::array<float, 8>, 38> lastBatch {};
        static inline int warmUpSteps = 0;
        static inline int filmBlockSize = 0;
        static inline std::function<float (int slot, const float* batch)> network;

        static void clear()
        {
            calls.fill (0);
            for (auto& b : lastBatch)
                b.fill (-1.0f);
            warmUpSteps = filmBlockSize = 0;
            network = nullptr;
        }

        template <int Slot>
        static float step (NeuralModelBank*, int, const float* batch)
        {
            ++calls[Slot];
            std::copy (batch, batch + 8, lastBatch[Slot].begin());
            return network ? network (Slot, batch) : batch[0];
        }

        static ModelBankTable table()
        {
            ModelBankTable t {};
            t.destroy = [] (NeuralModelBank*) { ++calls[1]; };
            t.processTubeLstm32 = step<22>;
            t.processTubeLstm64 = step<23>;
            t.processTubeLstm96 = step<24>;
            t.processTransformerALstm32 = step<25>;
            t.processTransformerBLstm32 = step<26>;
            t.processTransformerALstm64 = step<27>;
            t.processTransformerBLstm64 = step<28>;
            t.processTransformerALstm96 = step<29>;
            t.processTransformerBLstm96 = step<30>;
            t.resetStates = [] (NeuralModelBank*) { ++calls[35]; };
            t.resetAndWarmUp = [] (NeuralModelBank*, int steps) { ++calls[36]; warmUpSteps = steps; };
            t.prepareFiLM = [] (NeuralModelBank*, int blockSize) { ++calls[37]; filmBlockSize = blockSize; };
            return t;
        }

        // Installs the bank in a processor for the life of this object.
        struct Installed
        {
            explicit Installed (MeridaneProcessor& proc) : p (proc)
            {
                clear();
                p.models.bankTable = table();
                p.models.bankExtensions = {};   // every step through the table's slots
                p.models.bankInstance = reinterpret_cast<NeuralModelBank*> (&storage);
                p.compatibleMode = false;
            }
            // The processor's own bank goes back, for its destructor to release.
            ~Installed()
            {
                p.models.bankTable = ownTable;
                p.models.bankExtensions = ownExtensions;
                p.models.bankInstance = ownInstance;
            }

            MeridaneProcessor& p;
            const ModelBankTable ownTable = p.models.bankTable;
            const ModelBankExtensionTable ownExtensions = p.models.bankExtensions;
            NeuralModelBank* const ownInstance = p.models.bankInstance;
            int storage = 0;
        };
    };

    int tubeSlotUsed()
    {
        int used = -1;
        for (int s = 22; s <= 24; ++s)
            if (RecordingBank::calls[(size_t) s] > 0)
                used = used == -1 ? s : -2;
        return used;
    }

    int transformerSlotUsed()
    {
        int used = -1;
        for (int s = 25; s <= 30; ++s)
            if (RecordingBank::calls[(size_t) s] > 0)
                used = used == -1 ? s : -2;
        return used;
    }

    // Both model stages on, everything else that could get in the way off.
    void modelStagesOn (MeridaneProcessor& p)
    {
        markStageModelsLoaded (p);
        neutral (p);
        set (p, "tubeBypass", 0.0f);
        set (p, "transBypass", 0.0f);
        set (p, "tubeDrive", 100.0f);
        set (p, "transTolerance", 100.0f);
        set (p, "analogExpansionMS", 0.0f);
        set (p, "analogExpansion", 0.0f);
    }
}

//==================================================================================================
TEST (ModelModes, EachModeRunsItsModelsAndFallsBackToTheSmallestNetwork)
{
    struct Case
    {
        int mode;
        bool patternB, loaded64, loaded96, filmLoaded;
        int tubeSlot, transformerSlot;   // -1: no network step (curves or a FiLM set)
        float tubeNormFactor;            // of the set whose network runs the tube stage
    };

    const Case cases[] = {
        { 0, false, true, true, true, -1, -1, 0.0f },
        { 1, false, false, false, false, 22, 25, 2.0f },
        { 1, false, false, false, true, -1, -1, 0.0f },
        { 2, false, true, true, true, 22, 25, 2.0f },
        { 2, true, true, true, true, 22, 26, 2.0f },
        { 3, false, true, false, false, 23, 27, 3.0f },
        { 3, true, true, false, false, 23, 28, 3.0f },
        { 3, false, false, true, false, 22, 25, 2.0f },
        { 4, false, false, true, false, 24, 29, 5.0f },
        { 4, true, false, true, false, 24, 30, 5.0f },
        { 4, false, true, false, false, 22, 25, 2.0f },
        { 5, false, true, true, false, 22, 25, 2.0f },
        { 5, false, true, true, true, -1, -1, 0.0f },
        { 6, true, false, false, false, 22, 26, 2.0f },
        { 6, false, false, false, true, -1, -1, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << (c.patternB ? " B" : " A") << " 64:" << c.loaded64
                                         << " 96:" << c.loaded96 << " FiLM:" << c.filmLoaded);
        auto p = makeProcessor();
        RecordingBank::Installed bank (*p);
        modelStagesOn (*p);
        set (*p, "modelMode", (float) c.mode);
        set (*p, "transPattern", c.patternB ? 1.0f : 0.0f);
        p->models.tubeLstm32Info.normFactor = 2.0f;
        p->models.tubeLstm64Info.normFactor = 3.0f;
        p->models.tubeLstm96Info.normFactor = 5.0f;
        p->models.tubeLstm64Info.loaded = p->models.transformerLstm64Info.loaded = c.loaded64;
        p->models.tubeLstm96Info.loaded = p->models.transformerLstm96Info.loaded = c.loaded96;
        for (auto* flag : { &p->models.filmSet16x10.tubeLoaded, &p->models.filmSet16x10.transformerLoaded,
                            &p->models.filmSet24x20.tubeLoaded, &p->models.filmSet24x20.transformerLoaded,
                            &p->models.filmSet8x10.tubeLoaded, &p->models.filmSet8x10.transformerLoaded })
            *flag = c.filmLoaded;
        setFactor (*p, 1);
        prepare (*p, 48000.0, 256);
        RecordingBank::clear();   // what the preparation's silence stepped

        render<float> (*p, stereo<float> (std::vector<double> (1024, 0.25)), 256);

        EXPECT_EQ (tubeSlotUsed(), c.tubeSlot);
        EXPECT_EQ (transformerSlotUsed(), c.transformerSlot);

        if (c.tubeSlot > 0)
        {
            // Every oversampled sample of both channels, in all four chunks, from the first that
            // differs from the silence the networks rested on: for the transformer that is after
            // the tube stage's delay.
            EXPECT_EQ (RecordingBank::calls[(size_t) c.tubeSlot], 4 * 256 * 2 * 2);
            EXPECT_EQ (RecordingBank::calls[(size_t) c.transformerSlot], (4 * 256 * 2 - p->oversampling.compensation().delay) * 2);

            // The batch: the sample over stage gain x norm factor, the drive, zeros.
            const auto& batch = RecordingBank::lastBatch[(size_t) c.tubeSlot];
            EXPECT_NEAR (batch[0], 0.25f / (1.2589254f * c.tubeNormFactor), 1.0e-4f);
            EXPECT_FLOAT_EQ (batch[1], 1.0f);
            for (int lane = 2; lane < 8; ++lane)
                EXPECT_EQ (batch[(size_t) lane], 0.0f);
        }
    }
}

TEST (ModelModes, OfflineBounceChoosesItsModelWhenLoaded)
{
    struct Case { int bounce; bool offline; bool loaded; int tubeSlot; int transformerSlot; };
    const Case cases[] = {
        { 3, true, true, 22, 25 },     // Professional
        { 4, true, true, 23, 27 },     // Professional+
        { 4, true, false, -1, -1 },    // not loaded: the parameter's mode (Standard)
        { 5, true, true, 24, 29 },     // Extreme
        { 1, true, true, -1, 25 },     // Hybrid: tube on its FiLM set, transformer set not loaded
        { 2, true, true, -1, 25 },     // Hybrid+
        { 6, true, true, -1, 25 },     // Hybrid-
        { 2, true, false, -1, -1 },
        { 3, false, true, -1, -1 },    // real time ignores the choice
        { 0, true, true, -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "bounce " << c.bounce << (c.offline ? " offline" : " real time")
                                         << (c.loaded ? " loaded" : " not loaded"));
        auto p = makeProcessor();
        RecordingBank::Installed bank (*p);
        modelStagesOn (*p);
        set (*p, "modelMode", 0.0f);
        p->bounceModel = c.bounce;
        p->models.tubeLstm64Info.loaded = p->models.transformerLstm64Info.loaded = c.loaded;
        p->models.tubeLstm96Info.loaded = p->models.transformerLstm96Info.loaded = c.loaded;
        p->models.filmSet16x10.tubeLoaded = p->models.filmSet24x20.tubeLoaded = p->models.filmSet8x10.tubeLoaded = c.loaded;
        // The transformer stays on its network, which shows which mode ran.
        p->models.filmSet16x10.transformerLoaded = p->models.filmSet24x20.transformerLoaded = p->models.filmSet8x10.transformerLoaded = false;
        p->setNonRealtime (c.offline);
        prepare (*p, 48000.0, 256);

        render<float> (*p, stereo<float> (std::vector<double> (768, 0.25)), 256);
        EXPECT_EQ (tubeSlotUsed(), c.tubeSlot);
        EXPECT_EQ (transformerSlotUsed(), c.transformerSlot);
    }
}

TEST (ModelModes, ModeChangesRestartTheBankNetworksOncePerChangeAndKind)
{
    auto p = makeProcessor();
    RecordingBank::Installed bank (*p);
    modelStagesOn (*p);
    set (*p, "modelMode", 2.0f);
    prepare (*p, 48000.0, 128);
    EXPECT_EQ (RecordingBank::calls[37], 1);
    EXPECT_EQ (RecordingBank::filmBlockSize, 128);

    // Preparation leaves the networks at their warmed rest; every restart is a restore of it
    // (the bank's warm-up count), never a clearing. The first chain block counts as a mode
    // change: the chain plays silence at preparation, so that is the second restore.
    EXPECT_EQ (RecordingBank::calls[36], 2);
    EXPECT_EQ (RecordingBank::warmUpSteps, modelBankWarmUpSteps);

    const auto silence = stereo<float> (std::vector<double> (128 * 4, 0.0));

    render<float> (*p, silence, 128);
    EXPECT_EQ (RecordingBank::calls[35], 0);
    EXPECT_EQ (RecordingBank::calls[36], 2);
    EXPECT_EQ (RecordingBank::warmUpSteps, modelBankWarmUpSteps);

    render<float> (*p, silence, 128);
    EXPECT_EQ (RecordingBank::calls[36], 2);

    set (*p, "modelMode", 4.0f);
    render<float> (*p, silence, 128);
    EXPECT_EQ (RecordingBank::calls[36], 3);

    // Offline rendering is tracked on its own: its first block is a change...
    p->setNonRealtime (true);
    p->bounceModel = 3;
    render<float> (*p, silence, 128);
    EXPECT_EQ (RecordingBank::calls[36], 4);
    EXPECT_GT (RecordingBank::calls[22], 0);   // the bounce choice runs Professional

    // ...and back in real time the last real-time mode is still current.
    p->setNonRealtime (false);
    render<float> (*p, silence, 128);
    EXPECT_EQ (RecordingBank::calls[36], 4);
    EXPECT_EQ (RecordingBank::calls[35], 0);
}

TEST (ModelModes, OwnNetworksRestartFromTheirWarmedStateWithoutWarmingUpAgain)
{
    // Without a bank, a mode change puts every loaded network of the processor back into the
    // state a reset and the bank's warm-up count of steps on silence at its conditioning (drive and tolerance at
    // 50 %) leave it in; those steps ran at preparation.
    MeridaneProcessor::forceCompatibleModeForTesting (true);
    auto p = makeProcessor();
    MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);
    ASSERT_EQ (p->models.bankInstance, nullptr);
    markStageModelsLoaded (*p);
    p->models.tubeLstm64Info.loaded = p->models.transformerLstm64Info.loaded = true;
    neutral (*p);
    set (*p, "clipBypass", 0.0f);   // keeps the chain running while the model stages are off
    set (*p, "modelMode", 2.0f);
    set (*p, "tubeBypass", 0.0f);
    set (*p, "transBypass", 0.0f);
    prepare (*p, 48000.0, 256);

    // Audio through the networks moves their states away from rest.
    render<float> (*p, stereo<float> (noise (256 * 20, 0.5, 50)), 256);

    // Stages off until their mixes have faded out, so that nothing steps the networks any more;
    // then the mode changes.
    set (*p, "tubeBypass", 1.0f);
    set (*p, "transBypass", 1.0f);
    render<float> (*p, stereo<float> (noise (256 * 20, 0.5, 51)), 256);
    set (*p, "modelMode", 3.0f);
    render<float> (*p, stereo<float> (noise (256 * 2, 0.5, 52)), 256);

    alignas (32) const float silence[8] { 0.0f, 0.5f };
    juce::Random random (53);

    auto expectWarmed = [&] (const auto& unit, const char* what)
    {
        using Unit = std::decay_t<decltype (unit)>;
        auto restored = std::make_unique<Unit> (unit);
        auto reference = std::make_unique<Unit> (unit);
        reference->resetAndWarmUp (modelBankWarmUpSteps, silence);

        alignas (32) float batch[8] {};
        for (int k = 0; k < 64; ++k)
        {
            batch[0] = random.nextFloat() * 2.0f - 1.0f;
            batch[1] = random.nextFloat();
            const float a = restored->forward (batch), b = reference->forward (batch);
            ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << what << " step " << k;
        }
    };

    for (int ch = 0; ch < 2; ++ch)
    {
        expectWarmed (p->models.tubeLstm32[ch], "tube 32");
        expectWarmed (p->models.tubeLstm64[ch], "tube 64");
        expectWarmed (p->models.transformerALstm32[ch], "transformer A 32");
        expectWarmed (p->models.transformerBLstm32[ch], "transformer B 32");
        expectWarmed (p->models.transformerALstm64[ch], "transformer A 64");
        expectWarmed (p->models.transformerBLstm64[ch], "transformer B 64");
    }
}

TEST (ModelStages, NetworkOutputIsScaledBackToTheSignal)
{
    // A network that returns its normalised input makes a stage at full mix an identity, whatever
    // the stage gain and the norm factor, when the chain scales in and out consistently.
    struct Case { int refLevel; float normFactor; bool residual; bool silentNetwork; double gain; };
    const Case cases[] = {
        { 1, 1.0f, false, false, 1.0 },
        { 0, 1.0f, false, false, 1.0 },
        { 1, 0.37f, false, false, 1.0 },
        { 0, 4.0f, false, false, 1.0 },
        { 1, 2.0f, true, true, 1.0 },     // residual: the input comes back around a silent network
        { 1, 2.0f, false, true, 0.0 },    // no residual, silent network: the stage is silent
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "refLevel " << c.refLevel << " nf " << c.normFactor
                                         << (c.residual ? " residual" : "") << (c.silentNetwork ? " silent" : ""));
        auto p = makeProcessor();
        RecordingBank::Installed bank (*p);
        if (c.silentNetwork)
            RecordingBank::network = [] (int, const float*) { return 0.0f; };
        modelStagesOn (*p);
        set (*p, "transBypass", 1.0f);
        set (*p, "modelMode", 2.0f);
        p->refLevel = c.refLevel;
        p->models.tubeLstm32Info.normFactor = c.normFactor;
        p->models.tubeLstm32Info.residual = c.residual;
        prepare (*p, 48000.0, 256);

        const auto input = stereo<float> (sine (256 * 16, 1000.0, 48000.0, 0.4), sine (256 * 16, 300.0, 48000.0, 0.3));
        const auto output = render<float> (*p, input, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 256 * 4; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (ch, i), c.gain * input.getSample (ch, i - 97), 2.0e-3) << ch << " " << i;
    }
}

TEST (ModelStages, TinyNetworkOutputsBecomeExactlyZero)
{
    auto p = makeProcessor();
    RecordingBank::Installed bank (*p);
    RecordingBank::network = [] (int, const float*) { return 1.0e-17f; };
    modelStagesOn (*p);
    set (*p, "modelMode", 2.0f);
    set (*p, "hpfBypass", 0.0f);
    set (*p, "lpfBypass", 0.0f);
    prepare (*p, 48000.0, 256);

    const auto output = render<float> (*p, stereo<float> (std::vector<double> (256 * 8, 0.0)), 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.0f) << ch << " " << i;
}

TEST (ModelStages, ANetworkThatProducesNaNDoesNotSilenceThePluginForGood)
{
    auto p = makeProcessor();
    RecordingBank::Installed bank (*p);
    static int steps = 0;
    steps = 0;
    RecordingBank::network = [] (int, const float* batch) { return ++steps < 600 ? std::nanf ("") : batch[0]; };
    modelStagesOn (*p);
    set (*p, "transBypass", 1.0f);
    set (*p, "modelMode", 2.0f);
    set (*p, "hpfBypass", 0.0f);   // a filter that would otherwise keep the NaN forever
    prepare (*p, 48000.0, 256);

    const auto input = stereo<float> (sine (256 * 40, 440.0, 48000.0, 0.4));
    const auto output = render<float> (*p, input, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << ch << " " << i;

    // Once the network behaves again the plug-in plays again.
    EXPECT_GT (output.getRMSLevel (0, 256 * 30, 256 * 10), 0.2f);
}

//==================================================================================================
TEST (MidSide, SwitchingTheDomainNeverMixesLeftAndRightWithMidAndSide)
{
    // A centred source has no side signal, so both outputs stay identical whether the tube stage
    // runs in left/right or in mid/side. Switching the domain (here by the expansion amount
    // crossing its threshold, which starts no transition) must keep them identical: the stage's
    // delay and filter histories must change domain with the signal.
    enum class Engine { network, curves };

    for (Engine engine : { Engine::network, Engine::curves })
        for (int factor : { 1, 2 })
            for (bool rising : { false, true })
            {
                SCOPED_TRACE (testing::Message() << (engine == Engine::network ? "network" : "curves") << ", factor "
                                                 << factor << (rising ? ", expansion rising" : ", expansion falling"));
                auto p = makeProcessor();
                RecordingBank::Installed bank (*p);
                modelStagesOn (*p);
                set (*p, "transBypass", 1.0f);
                set (*p, "tubeDrive", 70.0f);
                set (*p, "analogExpansionMS", 1.0f);
                set (*p, "analogExpansion", rising ? 0.0f : 10.0f);
                if (engine == Engine::curves)
                {
                    // An empty table is a straight wire, whoever implements the curves.
                    p->models.tubeCurveTable = StaticCurveTable {};
                    set (*p, "modelMode", 0.0f);
                }
                else
                {
                    set (*p, "modelMode", 2.0f);
                }
                setFactor (*p, factor);
                prepare (*p, 48000.0, 128);

                const auto input = stereo<float> (sine (128 * 40, 220.0, 48000.0, 0.5));
                int switched = 0;
                const auto output = render<float> (*p, input, 128, [&] (int position)
                {
                    if (position == 128 * 10 || position == 128 * 25)
                    {
                        set (*p, "analogExpansion", (rising != (switched % 2 == 1)) ? 10.0f : 0.0f);
                        ++switched;
                    }
                });

                EXPECT_GT (output.getRMSLevel (0, 128 * 5, 128 * 35), 0.1f);
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << "sample " << i;
            }
}

//==================================================================================================
TEST (Shelves, RedesignOnlyWhenTheGainMovesMoreThanFiveHundredthsOfADecibel)
{
    auto p = makeProcessor();
    neutral (*p);
    set (*p, "lowShelfBypass", 0.0f);
    prepare (*p, 48000.0, 128);

    auto coefficients = [&] { return std::vector<double> (p->shelves.lowShelfFilters[0].coefficients->coefficients.begin(),
                                                          p->shelves.lowShelfFilters[0].coefficients->coefficients.end()); };
    const auto silence = stereo<float> (std::vector<double> (128, 0.0));

    struct Step { float gain; bool redesigns; };
    // Each step compares with the gain of the last design, not with the previous step.
    const Step steps[] = { { 1.0f, true }, { 1.05f, false }, { 1.03f, false }, { 1.051f, true }, { 1.01f, false },
                           { 1.0f, true }, { -6.0f, true }, { -5.96f, false }, { -5.94f, true } };

    render<float> (*p, silence, 128);   // the first chunk of a fresh processor does not reach the chain
    for (const auto& s : steps)
    {
        const auto before = coefficients();
        p->lowShelfGainParam->store (s.gain);
        render<float> (*p, silence, 128);
        EXPECT_EQ (coefficients() != before, s.redesigns) << s.gain;
        // Both channels share one design.
        EXPECT_EQ (p->shelves.lowShelfFilters[0].coefficients.get(), p->shelves.lowShelfFilters[1].coefficients.get());
    }
}

TEST (Hysteresis, AmountsGoToZeroUnlessTheMixIsFullyWet)
{
    struct Case { float dryWet; bool delta; bool dryWetDisabled; float expected; };
    const Case cases[] = {
        { 100.0f, false, false, 0.25f },
        { 99.5f, false, false, 0.25f },
        { 99.4f, false, false, 0.0f },
        { 100.0f, true, false, 0.0f },
        { 99.0f, false, true, 0.0f },   // the raw control counts even when the editor switched it off
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        modelStagesOn (*p);
        set (*p, "hysteresisBypass", 0.0f);
        set (*p, "hysteresis", 2.5f);
        p->dryWetParam->store (c.dryWet);
        set (*p, "deltaMonitor", c.delta ? 1.0f : 0.0f);
        p->dryWetDisabled = c.dryWetDisabled;
        prepare (*p, 48000.0, 128);
        render<float> (*p, stereo<float> (std::vector<double> (256, 0.1)), 128);
        EXPECT_FLOAT_EQ (p->hysteresisStage.hysteresisSmoother.getTargetValue(), c.expected) << c.dryWet << " " << c.delta;
    }
}

//==================================================================================================
TEST (Clipper, ControlsMapToKneesCeilingAndGains)
{
    struct Case
    {
        float ceiling, character, symmetry, drive;
        bool muteCharacter, muteSymmetry, bias;
        double kp, kn, c, pre, positive, negative;
    };

    const double ceiling24 = std::pow (10.0f, -24.0f * 0.05f);
    const double knee3 = std::pow (10.0f, -3.0f * 0.05f);
    const double knee6 = std::pow (10.0f, -6.0f * 0.05f);

    const Case cases[] = {
        { 100, 0, 0, 0, false, false, false, knee6, knee6, 1.0, 1.0, 1.0, 1.0 },
        { 100, 5, 0, 0, false, false, false, knee3, knee3, 1.0, 1.0, 1.0, 1.0 },
        { 100, 10, 0, 0, false, false, false, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 },
        { 100, 10, 0, 0, true, false, false, knee6, knee6, 1.0, 1.0, 1.0, 1.0 },
        { 100, 0, 100, 0, false, false, false, knee6, knee6, 1.0 / 1.100000024, 1.0, 1.0, 1.0 },
        { 100, 10, 100, 0, false, false, false, 1.0, 1.0f / 1.100000024f, 1.0 / (double) 1.100000024f, 1.0, 1.0, 1.0 },
        { 100, 10, 100, 0, false, true, false, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 },
        { 100, 0, 100, 0, false, false, true, knee6, knee6, 1.0, 1.0, 1.0, 1.0 / (double) 1.100000024f },
        { 0, 0, 0, 0, false, false, false, knee6, knee6, 1.0, 1.0 / ceiling24, ceiling24, ceiling24 },
        { 100, 0, 0, 6, false, false, false, knee6, knee6, 1.0, (double) std::pow (10.0f, 0.3f), 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        const auto v = mapClipperParameters (c.ceiling, c.character, c.symmetry, c.drive, c.muteCharacter, c.muteSymmetry, c.bias);
        SCOPED_TRACE (testing::Message() << c.ceiling << " " << c.character << " " << c.symmetry << " " << c.drive);
        EXPECT_NEAR (v.positiveKnee, c.kp, 1.0e-7);
        EXPECT_NEAR (v.negativeKnee, c.kn, 1.0e-7);
        EXPECT_NEAR (v.negativeCeiling, c.c, 1.0e-7);
        EXPECT_NEAR (v.preGain, c.pre, 1.0e-6);
        EXPECT_NEAR (v.positiveGain, c.positive, 1.0e-7);
        EXPECT_NEAR (v.negativeGain, c.negative, 1.0e-7);
    }

    EXPECT_NEAR (knee6, 0.501, 1.0e-3);
    EXPECT_NEAR (knee3, 0.708, 1.0e-3);
}

//==================================================================================================
TEST (ChainBlocks, CompensationFirAndDelayRegisters)
{
    // The FIR's impulse response is its symmetric coefficient set, centred on N/2 - 1/2.
    for (int taps : { 64, 32 })
    {
        double coefficients[32] {};
        for (int j = 0; j < taps / 2; ++j)
            coefficients[j] = j + 1.0;

        double history[63] {};
        for (int i = 0; i < taps; ++i)
        {
            const double y = chain::compensationFir (history, taps, coefficients, i == 0 ? 1.0 : 0.0);
            const int j = i < taps / 2 ? i : taps - 1 - i;
            EXPECT_EQ (y, coefficients[j]) << taps << " " << i;
        }
        EXPECT_EQ (chain::compensationFir (history, taps, coefficients, 0.0), 0.0);
    }

    double none[63] {};
    EXPECT_EQ (chain::compensationFir (none, 0, nullptr, 0.75), 0.75);

    // A register of length n gives back what went in n samples earlier.
    for (int length : { 1, 2, 7, 16, 32 })
    {
        double reg[32] {};
        for (int i = 0; i < 100; ++i)
        {
            const double out = chain::delayRegister (reg, length, (double) (i + 1));
            EXPECT_EQ (out, i >= length ? (double) (i + 1 - length) : 0.0) << length << " " << i;
        }
    }
    EXPECT_EQ (chain::delayRegister (none, 0, 0.5), 0.5);

    // Mid/side and back restore left and right.
    double left[3] = { 1.0, -0.25, 0.5 }, right[3] = { 0.5, 0.25, -0.5 };
    chain::leftRightToMidSide (left, right, 3);
    EXPECT_EQ (left[0], 0.75);
    EXPECT_EQ (right[0], 0.25);
    chain::midSideToLeftRight (left, right, 3);
    EXPECT_EQ (left[1], -0.25);
    EXPECT_EQ (right[2], -0.5);
}
