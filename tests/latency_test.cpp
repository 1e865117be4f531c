// Latency bookkeeping and preparation: the compensation design, the reported latency against the
// delay an impulse really takes, the tail, the low-pass corner and repeated preparation.

#include "tests/AudioPathSupport.h"

#include "dsp/OversamplingCompensation.h"

#include <cmath>

using namespace audiotest;

namespace
{

    // Amplitude response of the symmetric N-tap filter whose first N/2 coefficients are given.
    double amplitude (const double* c, int taps, double omega)
    {
        // Each coefficient c[j] is paired with its mirror and sits h − 0.5 − j taps from the
        // centre: with 64 taps, h = 32, so c[31] sits 0.5 from the centre and c[0] sits 31.5,
        // giving a cosine sum about the filter's centre delay.
        const int h = taps / 2;
        double a = 0.0;
        for (int j = 0; j < h; ++j)
            a += c[j] * 2.0 * std::cos ((h - 0.5 - j) * omega);
        return a;
    }
}

// The two framework latencies are checked first, so a change in the oversamplers fails there
// rather than as a wrong design further down.
TEST (CompensationDesign, FiguresOfTheFrameworkOversamplers)
{
    // The half-band equiripple oversamplers at maximum quality report these latencies; everything
    // else is derived from them.
    juce::dsp::Oversampling<float> at2x (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    juce::dsp::Oversampling<float> at4x (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    at2x.initProcessing (512);
    at4x.initProcessing (512);
    EXPECT_FLOAT_EQ (at2x.getLatencyInSamples(), 49.0f);
    EXPECT_FLOAT_EQ (at4x.getLatencyInSamples(), 59.5f);

    // alignment is the padding in oversampled samples, taps the full filter length, sum the sum of
    // the stored half, and centre its last stored coefficient; factor 1 takes 64 taps and factor 2
    // takes 32.
    struct Case { int factor, blockSize, extra; int alignment, taps, latency; double sum, centre; };
    const Case cases[] = {
        { 1, 512, 64, 0, 64, 97, 0.500003, 0.592348 },
        { 2, 512, 32, 2, 32, 72, 0.499880, 0.368519 },
        { 1, 1, 64, 0, 64, 97, 0.500003, 0.592348 },    // the latency does not depend on the block size
        { 2, 4096, 32, 2, 32, 72, 0.499880, 0.368519 },
    };

    for (const auto& c : cases)
    {
        int alignment = -1, taps = -1;
        double coefficients[32];
        // Filling with 99 makes any slot the design leaves unwritten show up in the tail check
        // below.
        std::fill (std::begin (coefficients), std::end (coefficients), 99.0);

        const int latency = computeOversamplingCompensation (c.factor, c.blockSize, &alignment, &taps, coefficients, c.extra);
        EXPECT_EQ (latency, c.latency) << c.factor;
        EXPECT_EQ (alignment, c.alignment) << c.factor;
        EXPECT_EQ (taps, c.taps) << c.factor;

        double sum = 0.0;
        // Only the first half is stored, so the symmetric filter's gain at DC is twice this sum: 2
        // × 0.500003 ≈ 1.000006 for factor 1.
        for (int j = 0; j < taps / 2; ++j)
            sum += coefficients[j];
        EXPECT_NEAR (sum, c.sum, 1.0e-6) << c.factor;
        EXPECT_NEAR (coefficients[taps / 2 - 1], c.centre, 1.0e-6) << c.factor;
        // Slots past taps/2 must be cleared rather than left at 99: for factor 2 that is entries
        // 16 to 31.
        for (int j = taps / 2; j < 32; ++j)
            EXPECT_EQ (coefficients[j], 0.0) << c.factor << " tail " << j;

        // Together with the two-point average of the anti-aliasing step the response is flat up
        // to the host's Nyquist frequency.
        const int ratio = 1 << c.factor;
        // omega runs in 201 steps from 0 to π/ratio, the host Nyquist frequency in radians per
        // oversampled sample; the two-point average's magnitude is cos(omega/2), so the product is
        // the combined gain, which must stay within 1.4e-3 of unity.
        for (int i = 0; i <= 200; ++i)
        {
            const double omega = (juce::MathConstants<double>::pi / ratio) * i / 200.0;
            EXPECT_NEAR (amplitude (coefficients, taps, omega) * std::cos (omega / 2.0), 1.0, 1.4e-3)
                << "factor " << c.factor << " omega " << omega;
        }
    }
}

TEST (CompensationDesign, AlignmentMakesTheTotalAWholeNumberOfHostSamples)
{
    // Traced for factor 2 with lambda 59.5: half the 32 taps, 16, plus round(4 × 59.5) = 238, plus
    // extra 32 gives 286 oversampled samples, padded by an alignment of 2 to 288, which is 72 host
    // samples.
    struct Case { int factor; float lambda; int extra; int alignment, latency; };
    const Case cases[] = {
        { 1, 49.0f, 64, 0, 97 },
        { 2, 59.5f, 32, 2, 72 },
        { 1, 10.25f, 64, 1, 59 },   // D = round(20.5) = 21 (half away from zero): 32 + 21 + 64 = 117 -> 118
        { 2, 10.25f, 32, 3, 23 },   // D = 41: 16 + 41 + 32 = 89 -> 92
        { 2, 0.0f, 0, 0, 4 },       // 16 -> 16
    };

    for (const auto& c : cases)
    {
        int alignment = -1, taps = -1;
        const int latency = designOversamplingCompensation (c.factor, c.lambda, c.extra, &alignment, &taps, nullptr);
        EXPECT_EQ (alignment, c.alignment) << c.factor << " " << c.lambda;
        EXPECT_EQ (latency, c.latency) << c.factor << " " << c.lambda;
        // The padding only reaches the next multiple of the ratio 2^factor, so the alignment stays
        // below that ratio.
        EXPECT_LT (alignment, 1 << c.factor);
    }
}

TEST (CompensationDesign, WithoutOversamplingEverythingIsZero)
{
    int alignment = 7, taps = 7;
    double coefficients[32];
    std::fill (std::begin (coefficients), std::end (coefficients), 1.0);

    // Factor 0 needs no compensation: every output is zeroed, including all 32 coefficient slots
    // that were set to 1.
    EXPECT_EQ (computeOversamplingCompensation (0, 512, &alignment, &taps, coefficients, 64), 0);
    EXPECT_EQ (alignment, 0);
    EXPECT_EQ (taps, 0);
    for (double c : coefficients)
        EXPECT_EQ (c, 0.0);

    // Outputs the caller does not want may be null.
    EXPECT_EQ (computeOversamplingCompensation (0, 512, nullptr, nullptr, nullptr, 64), 0);
    // Factor 1 still returns its latency of 97 when every output pointer is null.
    EXPECT_EQ (computeOversamplingCompensation (1, 512, nullptr, nullptr, nullptr, 64), 97);
}

//==================================================================================================
namespace
{
    // The paths an impulse can take through the processor; each must take exactly the reported
    // latency. The impulse stays below the clipper's knee, where the clipper is linear.
    enum class Path { idle, clipBeforeHpf, clipAfterHpf, clipAfterOutput, clipOffShelfOn, tubeNetwork, transformerNetwork };

    const char* name (Path p)
    {
        switch (p)
        {
            case Path::idle: return "idle chain";
            case Path::clipBeforeHpf: return "clipper before the high-pass";
            case Path::clipAfterHpf: return "clipper after the high-pass";
            case Path::clipAfterOutput: return "clipper after the output trim";
            case Path::clipOffShelfOn: return "clipper bypassed, shelf on";
            case Path::tubeNetwork: return "tube network";
            case Path::transformerNetwork: return "transformer network";
        }
        // Reached only for a value outside the enum.
        return "";
    }

    // Each path starts from the neutral setup and enables just the stage it names, so a delay
    // mismatch points at that stage.
    void configure (MeridaneProcessor& p, Path path)
    {
        neutral (p);
        switch (path)
        {
            case Path::idle: break;
            case Path::clipBeforeHpf: set (p, "clipBypass", 0.0f); break;
            case Path::clipAfterHpf: set (p, "clipBypass", 0.0f); set (p, "clipperPos", 1.0f); break;
            case Path::clipAfterOutput: set (p, "clipBypass", 0.0f); set (p, "clipPostOutput", 1.0f); break;
            case Path::clipOffShelfOn: set (p, "lowShelfBypass", 0.0f); break;
            case Path::tubeNetwork: set (p, "tubeBypass", 0.0f); set (p, "modelMode", 2.0f); set (p, "tubeDrive", 100.0f); break;
            case Path::transformerNetwork: set (p, "transBypass", 0.0f); set (p, "modelMode", 2.0f); break;
        }
    }

    template <typename S>
    int measuredDelay (MeridaneProcessor& p, double sampleRate)
    {
        // The impulse sits at sample 3000 of 6000 and is rendered in 512-sample blocks, so a delay
        // of 97 lands well inside the output; the peak's offset from 3000 is the measured delay.
        constexpr int at = 3000;
        const auto output = render<S> (p, stereo<S> (impulse (6000, at, 0.25)), 512);
        const int left = peakIndex (output, 0);
        // Peaks at different positions on the two channels would mean the channels are delayed
        // differently.
        EXPECT_EQ (left, peakIndex (output, 1)) << "channels disagree at " << sampleRate;
        return left - at;
    }
}

TEST (Latency, ReportedLatencyIsTheDelayAnImpulseTakes)
{
    // 3 rates × 3 factors × 7 paths × 2 precisions: 126 prepared processors, each checked for both
    // the reported and the measured delay.
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const Path paths[] = { Path::idle, Path::clipBeforeHpf, Path::clipAfterHpf, Path::clipAfterOutput,
                           Path::clipOffShelfOn, Path::tubeNetwork, Path::transformerNetwork };

    for (double rate : rates)
        for (int factor = 0; factor < 3; ++factor)
            for (Path path : paths)
                for (bool doublePrecision : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << rate << " Hz, factor " << factor << ", " << name (path)
                                                     << (doublePrecision ? ", 64-bit" : ", 32-bit"));
                    auto p = makeProcessor();
                    markStageModelsLoaded (*p);
                    p->models.tubeLstm32Info.residual = p->models.transformerLstm32Info.residual = true;
                    configure (*p, path);
                    setFactor (*p, factor);
                    prepare (*p, rate, 512);

                    // Factors 1 and 2 both report 97, the larger of their two designs; factor 2's
                    // own design is 72, so its wet signal is held back by 97 − 72 = 25 extra host
                    // samples.
                    const int expected = factor == 0 ? 0 : 97;
                    EXPECT_EQ (p->getLatencySamples(), expected);
                    EXPECT_EQ (p->oversampling.wetAlignSamples, factor == 2 ? 25 : 0);

                    const int delay = doublePrecision ? measuredDelay<double> (*p, rate) : measuredDelay<float> (*p, rate);
                    EXPECT_EQ (delay, expected);
                }
}

TEST (Latency, DryAndWetLineUpSoAHalfMixIsFlat)
{
    // At 50 % the dry copy (delayed by the reported latency) and the wet signal (delayed by the
    // chain, plus the alignment of the faster factor) add up; any misalignment is a comb filter.
    const double frequencies[] = { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 19000.0 };

    for (int factor : { 1, 2 })
        for (double f : frequencies)
        {
            SCOPED_TRACE (testing::Message() << "factor " << factor << ", " << f << " Hz");
            auto p = makeProcessor();
            neutral (*p);
            set (*p, "clipBypass", 0.0f);
            set (*p, "dryWet", 50.0f);
            setFactor (*p, factor);
            prepare (*p, 48000.0, 512);

            const auto input = stereo<float> (sine (8192, f, 48000.0, 0.25));
            const auto output = render<float> (*p, input, 512);
            // The RMS covers only the second half, samples 4096 to 8191, so the start of the
            // render, before the delayed signal arrives, stays out of the measurement.
            const double in = input.getRMSLevel (0, 4096, 4096);
            const double out = output.getRMSLevel (0, 4096, 4096);
            // Input and output are compared at the same 0.25 sine level, so a flat sum reads 0 dB;
            // a comb notch at any of the six frequencies would pull it outside ±0.1 dB.
            EXPECT_NEAR (juce::Decibels::gainToDecibels (out / in), 0.0, 0.1);
        }
}

// With every stage neutral the output must equal the input shifted by the reported latency, sample
// for sample, at factors 0, 1 and 2.
TEST (Latency, IdleChainIsAnExactDelay)
{
    for (int factor = 0; factor < 3; ++factor)
    {
        auto p = makeProcessor();
        neutral (*p);
        setFactor (*p, factor);
        prepare (*p, 48000.0, 256);

        const auto input = stereo<float> (noise (4096, 0.8, 60), noise (4096, 0.8, 61));
        const auto output = render<float> (*p, input, 256);
        const int latency = p->getLatencySamples();
        // Comparison starts at sample 512, so i − latency stays non-negative for the latencies of
        // 0 and 97 seen above.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 512; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency)) << factor << " " << i;
    }
}

// Factor changes here happen only through rendering, not by preparing again; since factors 1 and 2
// share the 97-sample report, only a move to or from factor 0 changes what the host is told.
TEST (Latency, SwitchingBetween2xAnd4xKeepsItAnd1xReportsZero)
{
    auto p = makeProcessor();
    neutral (*p);
    set (*p, "clipBypass", 0.0f);
    setFactor (*p, 1);
    prepare (*p, 48000.0, 256);
    ASSERT_EQ (p->getLatencySamples(), 97);

    struct Step { int factor; int latency; };
    const Step steps[] = { { 2, 97 }, { 1, 97 }, { 0, 0 }, { 2, 97 }, { 0, 0 }, { 1, 97 } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.factor);
        setFactor (*p, step.factor);

        const int delay = measuredDelay<float> (*p, 48000.0);
        // The render applies the pending factor, so both the index and the measured delay reflect
        // the current step.
        EXPECT_EQ (p->oversampling.oversamplingIndex, step.factor);
        EXPECT_EQ (delay, step.latency);

        // The audio thread never tells the host itself; the message thread does, on its next
        // hand-off (every 20 ms; a loaded machine may take longer).
        for (int waited = 0; p->pendingLatencySamples.load() != -1 && waited < 5000; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // pendingLatencySamples returns to −1 once the message thread has handed the figure over;
        // the wait above gives up after 5000 ms of 10 ms dispatch rounds.
        EXPECT_EQ (p->getLatencySamples(), step.latency);
        EXPECT_EQ (p->pendingLatencySamples.load(), -1);
    }
}

TEST (Latency, TailFollowsTheOversamplerInUse)
{
    auto p = makeProcessor();
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 0.01);

    struct Case { int factor; double lambda; };
    const Case cases[] = { { 0, 0.0 }, { 1, 49.0 }, { 2, 59.5 } };

    for (const auto& c : cases)
    {
        setFactor (*p, c.factor);
        prepare (*p, 48000.0, 512);
        // The tail is the oversampler's latency in host seconds plus 5 ms: at factor 1, 49 / 48000
        // ≈ 1.02 ms, so about 6.02 ms; at factor 0 exactly 5 ms.
        EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), c.lambda / 48000.0 + 0.005) << c.factor;
    }

    // A change on the audio thread publishes the new figure too.
    setFactor (*p, 1);
    // Rendering 1024 silent samples lets the audio thread pick up the factor set after the last
    // preparation.
    render<float> (*p, stereo<float> (std::vector<double> (1024, 0.0)), 512);
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 49.0 / 48000.0 + 0.005);

    // Once released, only the 5 ms part remains.
    p->releaseResources();
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 0.005);
}

//==================================================================================================
TEST (Preparation, LowPassCornerBySampleRateAndScale)
{
    // maxIndex caps the scale: the corner is 18975.78 Hz doubled once per step of min(scale,
    // maxIndex), so 96 kHz with scale 2 gives 37951.57 Hz and 176.4 kHz with scale 2 gives
    // 75903.14 Hz; at 40 kHz the corner drops to 18000 Hz.
    struct Case { double rate; int scale; int maxIndex; double corner; };
    const Case cases[] = {
        { 44100.0, 0, 0, 18975.78 }, { 44100.0, 1, 0, 18975.78 }, { 44100.0, 2, 0, 18975.78 },
        { 48000.0, 2, 0, 18975.78 },
        { 40000.0, 0, 0, 18000.0 },
        { 88200.0, 1, 1, 37951.57 }, { 96000.0, 2, 1, 37951.57 }, { 96000.0, 0, 1, 18975.78 },
        { 176400.0, 2, 2, 75903.14 }, { 192000.0, 1, 2, 37951.57 },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        set (*p, "lpfScale", (float) c.scale);
        prepare (*p, c.rate, 128);
        EXPECT_EQ (p->maxLpfScaleIndex.load(), c.maxIndex) << c.rate;
        EXPECT_DOUBLE_EQ (p->getLpfCutoffHz (c.rate), c.corner) << c.rate << " scale " << c.scale;
    }
}

TEST (Preparation, PreparesEveryFactorAndRepeatsCleanly)
{
    auto p = makeProcessor();
    setFactor (*p, 1);
    prepare (*p, 48000.0, 512);

    // The factor in use is active; the other two wait, ready, for a change on the audio thread.
    EXPECT_NE (p->oversampling.oversamplerFloat, nullptr);
    EXPECT_NE (p->oversampling.oversamplerDouble, nullptr);
    // Index 1 holds no spare because its oversamplers are the ones in use; indices 0 and 2 are
    // built in both precisions.
    EXPECT_EQ (p->oversampling.spareOversamplersFloat[1], nullptr);
    EXPECT_NE (p->oversampling.spareOversamplersFloat[0], nullptr);
    EXPECT_NE (p->oversampling.spareOversamplersFloat[2], nullptr);
    EXPECT_NE (p->oversampling.spareOversamplersDouble[0], nullptr);
    EXPECT_NE (p->oversampling.spareOversamplersDouble[2], nullptr);
    // Both designs exist up front; the report follows the larger, 97, and the 64-tap filter's half
    // length, 32, is the compensation delay.
    EXPECT_EQ (p->oversampling.compensationDesigns[1].latency, 97);
    EXPECT_EQ (p->oversampling.compensationDesigns[2].latency, 72);
    EXPECT_EQ (p->oversampling.maxOversamplingLatency, 97);
    EXPECT_EQ (p->oversampling.compensationTapCount, 64);
    EXPECT_EQ (p->oversampling.compensationDelay, 32);
    EXPECT_FALSE (p->transition.running());

    // Releasing frees the active and the spare oversamplers alike.
    p->releaseResources();
    EXPECT_EQ (p->oversampling.oversamplerFloat, nullptr);
    EXPECT_EQ (p->oversampling.spareOversamplersFloat[0], nullptr);

    // Released, then prepared with other figures: the same as a processor prepared only once.
    // Both go through their start-up fade; after it they must agree.
    prepare (*p, 96000.0, 256);
    auto fresh = makeProcessor();
    setFactor (*fresh, 1);
    prepare (*fresh, 96000.0, 256);
    set (*p, "amplitudeLfo", 0.0f);
    set (*fresh, "amplitudeLfo", 0.0f);

    const auto input = stereo<float> (sine (9600, 1000.0, 96000.0, 0.3), sine (9600, 3000.0, 96000.0, 0.2));
    const auto a = render<float> (*p, input, 256);
    const auto b = render<float> (*fresh, input, 256);
    // Samples before 2048 are skipped so both start-up fades are over; the 1e-6 bound leaves room
    // only for rounding differences.
    EXPECT_LT (maxAbsDifference (a, b, 2048, input.getNumSamples()), 1.0e-6);
    // Two adjacent samples are summed so a zero crossing at 5000 cannot fail the check; it rules
    // out the outputs agreeing only because both are silent.
    EXPECT_GT (std::abs (a.getSample (0, 5000)) + std::abs (a.getSample (0, 5001)), 0.01);
}

TEST (Preparation, ZeroBlockSizeStillProcesses)
{
    auto p = makeProcessor();
    prepare (*p, 48000.0, 0);
    // A block size of 0 is raised to a chunk size of 1 rather than left at zero.
    EXPECT_EQ (p->maxChunkSize, 1);

    const auto output = render<float> (*p, stereo<float> (sine (2000, 440.0, 48000.0, 0.5)), 64);
    // Every output sample must be finite, even though render uses 64-sample blocks against a
    // prepared size of 0.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));
}
