// The filter fields the editor's EQ display reads: the host rate, the low-pass Q and the
// high-pass's two designs with the one in use, after preparation at several rates and after the
// controls move, compared with the designs the processor's filters really hold.
#include "tests/AudioPathSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using audiotest::set;

    // Drives one block of silence through processBlock; the steps below rely on it to apply the
    // controls just set before they read the published fields.
    void processOneBlock (MeridaneProcessor& p, int samples = 256)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    float expectedQ (float resonance, float fittedQ)
    {
        // Moves Q linearly from 0.707 toward the fitted Q as resonance goes from 0 to 100, clamped
        // at both ends: resonance 50 with a fitted Q of 1.5 gives 0.707 + 0.793 × 0.5 = 1.1035,
        // and 150 gives 1.5.
        return 0.707f + (fittedQ - 0.707f) * juce::jlimit (0.0f, 1.0f, resonance / 100.0f);
    }

    // The fields against the processor's own low-pass and high-pass designs: the same Q, corner
    // and rate give the same magnitude at the corner.
    void expectFieldsMatchTheRunningFilters (MeridaneProcessor& p, double hostRate)
    {
        // The low-pass is checked at the host rate and the high-pass at the oversampled rate, so
        // both rates are read here.
        const double osRate = p.oversampledRate.load();
        EXPECT_DOUBLE_EQ (p.hostSampleRate.load(), hostRate);

        const double corner = p.getLpfCutoffHz (hostRate);
        const double q = p.lpfQ.load();
        // Rebuilds the low-pass from the published corner and Q; equal magnitudes at 1 kHz, below
        // the corner and at the corner show that the display draws the design in use.
        const auto fromFields = juce::dsp::IIR::Coefficients<double>::makeLowPass (hostRate, corner, q);
        const auto& running = *p.filters.lpfFilters[0].coefficients;
        for (double f : { 1000.0, corner * 0.8, corner })
            EXPECT_NEAR (fromFields->getMagnitudeForFrequency (f, hostRate), running.getMagnitudeForFrequency (f, hostRate), 1e-9) << f;

        // inUse picks the normal or tight design according to which one the processor marks as
        // running.
        const auto highPass = p.hpfSettings.inUse();
        const auto hpFromFields = juce::dsp::IIR::Coefficients<double>::makeHighPass (osRate, highPass.fc, highPass.q);
        const auto& hpRunning = *p.filters.hpfFiltersOversampled[0].coefficients;
        // Probes below, at and above the high-pass corner, so a wrong corner or a wrong Q would
        // both show as a magnitude difference.
        for (double f : { 2.0, (double) highPass.fc, 20.0 })
            EXPECT_NEAR (hpFromFields->getMagnitudeForFrequency (f, osRate), hpRunning.getMagnitudeForFrequency (f, osRate), 1e-9) << f;
    }
}

// With no preparation, the fields hold the 44100 Hz default and the unblended designs: the normal
// high-pass takes the transformer spec and the tight one the tube spec.
TEST (FilterDisplayFields, BeforePreparationTheRateIsTheDefaultAndTheFitsAreShown)
{
    auto p = makeProcessor();
    EXPECT_DOUBLE_EQ (p->hostSampleRate.load(), 44100.0);
    EXPECT_FLOAT_EQ (p->lpfQ.load(), p->filters.tubeLpfSpec.q);
    EXPECT_FLOAT_EQ (p->hpfSettings.normal.load().fc, p->filters.xfmrHpfSpec.fc);
    EXPECT_FLOAT_EQ (p->hpfSettings.tight.load().fc, p->filters.tubeHpfSpec.fc);
    EXPECT_GT (p->lpfQ.load(), 0.5f);
}

TEST (FilterDisplayFields, PreparationPublishesTheRateAndTheDesignsOfThePresentControls)
{
    // oversample is a power-of-two exponent: 96000 Hz with oversample 2 runs at 96000 × 4 = 384000
    // Hz.
    struct Case { double rate; int oversample; float lpfResonance, hpfResonance; bool tight; };
    const Case cases[] = {
        { 44100.0, 0, 50.0f, 50.0f, false }, { 44100.0, 1, 0.0f, 100.0f, true },
        { 96000.0, 2, 100.0f, 0.0f, false }, { 96000.0, 0, 25.0f, 75.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, oversample " << c.oversample << ", resonances "
                                         << c.lpfResonance << "/" << c.hpfResonance << (c.tight ? ", tight" : ""));
        auto p = makeProcessor();
        set (*p, "oversample", (float) c.oversample);
        set (*p, "lpfResonance", c.lpfResonance);
        set (*p, "hpfResonance", c.hpfResonance);
        set (*p, "hpfTight", c.tight ? 1.0f : 0.0f);
        // The controls are set before preparation so that preparation alone must turn them into
        // the published designs.
        prepare (*p, c.rate, 256);

        // Read straight after preparation, before any block: the designs the first block runs.
        EXPECT_FLOAT_EQ (p->lpfQ.load(), expectedQ (c.lpfResonance, p->filters.tubeLpfFittedQ));
        EXPECT_EQ (p->hpfSettings.tightInUse.load(), c.tight);
        const auto inUse = p->hpfSettings.inUse();
        EXPECT_FLOAT_EQ (inUse.fc, c.tight ? p->filters.tubeHpfSpec.fc : p->filters.xfmrHpfSpec.fc);
        EXPECT_FLOAT_EQ (inUse.q, expectedQ (c.hpfResonance, c.tight ? p->filters.tubeHpfFittedQ : p->filters.xfmrHpfFittedQ));
        EXPECT_DOUBLE_EQ (p->oversampledRate.load(), c.rate * (1 << c.oversample));
        expectFieldsMatchTheRunningFilters (*p, c.rate);
    }
}

TEST (FilterDisplayFields, FollowTheControlsBlockByBlock)
{
    // Every step below keeps the controls of the steps before it, so each row's expectations
    // depend on its place in the sequence.
    auto p = makeProcessor();
    set (*p, "oversample", 1.0f);
    prepare (*p, 48000.0, 256);
    processOneBlock (*p);

    const float fittedLow = p->filters.tubeLpfFittedQ;
    const float fittedNormal = p->filters.xfmrHpfFittedQ, fittedTight = p->filters.tubeHpfFittedQ;

    struct Step { const char* id; float value; float lpfQ; bool tight; float hpfQ; };
    // The first two rows expect the high-pass at resonance 50, the value in effect until the third
    // row sets it to 100; that row and the tight row then give the unblended fitted Q.
    const Step steps[] = {
        { "lpfResonance", 0.0f, 0.707f, false, expectedQ (50.0f, fittedNormal) },
        { "lpfResonance", 100.0f, fittedLow, false, expectedQ (50.0f, fittedNormal) },
        { "hpfResonance", 100.0f, fittedLow, false, fittedNormal },
        { "hpfTight", 1.0f, fittedLow, true, fittedTight },
        { "hpfResonance", 20.0f, fittedLow, true, expectedQ (20.0f, fittedTight) },
        { "hpfTight", 0.0f, fittedLow, false, expectedQ (20.0f, fittedNormal) },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << s.id << " = " << s.value);
        set (*p, s.id, s.value);
        processOneBlock (*p);
        EXPECT_NEAR (p->lpfQ.load(), s.lpfQ, 1e-5f);
        EXPECT_EQ (p->hpfSettings.tightInUse.load(), s.tight);
        EXPECT_NEAR (p->hpfSettings.inUse().q, s.hpfQ, 1e-5f);
        expectFieldsMatchTheRunningFilters (*p, 48000.0);
    }

    // The low-pass corner for the host rate follows the scale choice within what the rate allows.
    set (*p, "lpfScale", 2.0f);
    processOneBlock (*p);
    // At 48000 Hz, scale 2 gives this corner; at 96000 Hz below it is about twice as high, since
    // the corner scales with the host rate.
    EXPECT_DOUBLE_EQ (p->getLpfCutoffHz (p->hostSampleRate.load()), 18975.78);
    expectFieldsMatchTheRunningFilters (*p, 48000.0);

    // A second preparation at another rate replaces the host rate.
    prepare (*p, 96000.0, 256);
    // A second preparation keeps lpfScale at 2 and replaces only the rate, so the corner and both
    // designs are rebuilt for 96000 Hz.
    EXPECT_DOUBLE_EQ (p->hostSampleRate.load(), 96000.0);
    EXPECT_DOUBLE_EQ (p->getLpfCutoffHz (p->hostSampleRate.load()), 37951.57);
    expectFieldsMatchTheRunningFilters (*p, 96000.0);
}
