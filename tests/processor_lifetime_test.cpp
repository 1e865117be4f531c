// A session opens and closes plug-in instances all the time: rescans, duplicated tracks, undo.
// Every instance must give back everything it took, whatever it went through while it lived.
// These tests are also the core of the sanitized run (tools/run-sanitized-tests.sh), where a leak
// or a stray access anywhere in an instance's life fails them.

#include "tests/AudioPathSupport.h"
#include "tests/ResidentMemory.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
    constexpr bool sanitized =
#if defined(__SANITIZE_ADDRESS__)
        true;
#else
        false;
#endif

    struct Life
    {
        bool prepared;
        double sampleRate;
        int blockSize;
        int oversample;
        int modelMode;
        bool releasedBeforeDestruction;
        bool withEditor;
    };

    // One instance's life: built, maybe prepared and played in both precisions with odd blocks,
    // maybe shown, maybe released, then destroyed.
    void live (const Life& life)
    {
        auto p = makeProcessor();
        if (life.withEditor)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
        }

        if (life.prepared)
        {
            set (*p, "oversample", (float) life.oversample);
            set (*p, "modelMode", (float) life.modelMode);
            prepare (*p, life.sampleRate, life.blockSize);

            const int length = 3 * life.blockSize + 17;
            const auto input = noise (length, 0.5, life.modelMode * 10 + life.oversample);
            const auto f = render<float> (*p, stereo<float> (input), life.blockSize - 1);
            const auto d = render<double> (*p, stereo<double> (input), life.blockSize);
            EXPECT_EQ (f.getNumSamples(), length);
            EXPECT_EQ (d.getNumSamples(), length);

            // A mode and factor change while playing, as from the editor.
            set (*p, "modelMode", (float) ((life.modelMode + 3) % 7));
            set (*p, "oversample", (float) ((life.oversample + 1) % 3));
            (void) render<float> (*p, stereo<float> (input), life.blockSize);

            if (life.releasedBeforeDestruction)
                p->releaseResources();
        }
    }

    const Life lives[] = {
        { false, 0.0, 0, 0, 0, false, false },
        { true, 44100.0, 64, 0, 1, true, false },
        { true, 48000.0, 512, 1, 6, false, true },
        { true, 96000.0, 1000, 2, 2, true, false },
        { true, 48000.0, 128, 1, 5, false, false },
        { true, 44100.0, 256, 2, 4, true, true },
        { false, 0.0, 0, 0, 0, false, true },
        { true, 48000.0, 33, 1, 3, false, false },
        { true, 88200.0, 512, 0, 0, true, false },
    };
}

TEST (ProcessorLifetime, ManyInstancesInARowGiveBackWhatTheyTook)
{
    // Two rounds warm the allocator up; later rounds must not keep growing. One instance holds
    // more than 20 MB of networks and buffers, so a lost instance would stand far above this.
    constexpr double allowedGrowthMB = 8.0;

    double afterWarmUp = 0.0;
    for (int round = 0; round < 5; ++round)
    {
        for (const auto& life : lives)
            live (life);

        if (round == 1)
            afterWarmUp = residentMegabytes();
    }

    // The sanitizer keeps freed memory in quarantine, so only its own leak check counts there.
    if (! sanitized)
    {
        EXPECT_LT (residentMegabytes() - afterWarmUp, allowedGrowthMB);
    }
}

TEST (ProcessorLifetime, InstancesLiveSideBySideAndDieInAnyOrder)
{
    std::vector<std::unique_ptr<MeridaneProcessor>> session;
    for (int i = 0; i < 4; ++i)
    {
        session.push_back (makeProcessor());
        set (*session.back(), "modelMode", (float) (i * 2 % 7));
        prepare (*session.back(), 48000.0, 256);
    }

    const auto input = stereo<float> (sine (2048, 440.0, 48000.0, 0.5));
    for (auto& p : session)
        (void) render<float> (*p, input, 256);

    for (int i : { 2, 0, 3, 1 })
    {
        session[(size_t) i].reset();

        // The others play on untouched by their neighbour's end.
        for (auto& p : session)
            if (p != nullptr)
            {
                const auto out = render<float> (*p, input, 256);
                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    for (int s = 0; s < out.getNumSamples(); ++s)
                        ASSERT_TRUE (std::isfinite (out.getSample (ch, s)));
            }
    }
}

TEST (ProcessorLifetime, PreparedAgainAndAgainAtChangingSettings)
{
    auto p = makeProcessor();
    const auto input = stereo<double> (noise (3000, 0.3, 7));

    const struct { double rate; int block; } settings[] = { { 44100.0, 512 }, { 96000.0, 64 }, { 48000.0, 4096 },
                                                            { 192000.0, 1 }, { 22050.0, 300 }, { 48000.0, 512 } };
    for (const auto& s : settings)
    {
        prepare (*p, s.rate, s.block);
        const auto out = render<double> (*p, input, s.block);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << s.rate << " " << s.block;
        p->releaseResources();
    }
}
