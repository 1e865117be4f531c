// The resonant filters alone: the low-pass corner by scale and rate, and the resonance moving the
// gain at each corner between 0.707 and the fitted Q, for the low-pass and both high-pass fits at
// both rates.

#include "dsp/ResonantFilters.h"
#include "tests/StageTestSupport.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
    // Gain (linear) of a sine at frequency through a filter run by process, settled.
    template <typename Process>
    double gainAt (double frequency, double rate, Process&& process)
    {
        // Four seconds are processed before measuring, so the filter's start-up transient is left
        // out of the amplitude reading.
        const int settle = (int) (rate * 4.0);
        // At least four periods are measured, otherwise about two seconds' worth. For example, 5
        // Hz at 48 kHz gives max(4, 10) = 10 periods, and `count` = lround(10 × 48000 / 5) = 96000
        // samples.
        const int periods = juce::jmax (4, (int) (frequency * 2.0));
        const int count = (int) std::lround (periods * rate / frequency);
        // Both channels carry the same sine at 0.25. Only channel 0 is measured, and dividing by
        // 0.25 turns its amplitude into a linear gain.
        auto signal = sines<double> (settle + count, rate, { frequency, frequency }, { 0.25, 0.25 });
        process (signal);
        return amplitudeAt (signal.channels[0], frequency, rate, settle, count) / 0.25;
    }

    // Each fit pairs a corner frequency (`fc`) with the gain `q` expected at that corner at full
    // resonance. The tests measure at these corners.
    const FilterSpec lowPassFit { 37951.57223428862f, 1.1986276677578838f };
    const FilterSpec highPassFit { 5.0f, 1.2549249999999987f };
    const FilterSpec tightFit { 5.46875f, 1.222336718749999f };
}

// At index 0, scale 2 at 44.1 kHz and scale 0 at 48 kHz both give 18975.78, half the fitted
// corner, while 40 kHz gives 18000. Index 1 gives the fitted 37951.57 and index 2 at scale 2 gives
// twice it. A negative or NaN scale at 192 kHz falls back to 18975.78.
TEST (ResonantFilters, LowPassCornerByScaleAndRate)
{
    struct Case { double rate; int maxIndex; float scale; double corner; };
    const Case cases[] = {
        { 44100.0, 0, 2.0f, 18975.78 }, { 48000.0, 0, 0.0f, 18975.78 }, { 40000.0, 0, 0.0f, 18000.0 },
        { 96000.0, 1, 2.0f, 37951.57 }, { 88200.0, 1, 1.0f, 37951.57 }, { 192000.0, 2, 2.0f, 75903.14 },
        { 192000.0, 2, -1.0f, 18975.78 }, { 192000.0, 2, std::nanf (""), 18975.78 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (lowPassCornerHz (c.scale, c.maxIndex, c.rate), c.corner) << c.rate << " " << c.scale;
}

TEST (ResonantFilters, ResonanceMovesTheGainAtEachCornerUpToTheFittedQ)
{
    // A second-order low-pass or high-pass has the gain Q at its corner: 0.707 with the resonance
    // at 0, the fitted Q at 100, halfway between at 50. The high-pass gives the same at the host
    // rate and at the oversampled rate.
    constexpr double hostRate = 48000.0, oversampledRate = 96000.0;

    // Three resonance settings, each with the plain and the tight high-pass fit.
    for (float resonance : { 0.0f, 50.0f, 100.0f })
        for (bool tight : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "resonance " << resonance << (tight ? ", tight" : ""));
            ChainSettings s;
            s.lpfResonance = s.hpfResonance = resonance;
            s.hpfTight = tight;

            ResonantFilters filters;
            filters.setFits (lowPassFit, highPassFit, tightFit);
            filters.prepare (hostRate, oversampledRate, 0, s);
            filters.updateDesigns (s);

            const double r = resonance / 100.0;
            // Linear in the resonance. At 50, `r` = 0.5 and the low-pass expects 0.707 + (1.1986 −
            // 0.707) × 0.5 ≈ 0.953.
            auto expectedQ = [r] (float fitted) { return 0.707 + (fitted - 0.707) * r; };

            const double lowPass = gainAt (18975.78, hostRate, [&] (Block<double>& b) { filters.processLowPass (b.data(), 2, b.size()); });
            EXPECT_NEAR (lowPass, expectedQ (lowPassFit.q), 2.0e-3);

            const auto& fit = tight ? tightFit : highPassFit;
            // Cleared before each high-pass measurement, so no state from the previous run is
            // carried into it.
            filters.resetHighPass();
            const double hostHighPass = gainAt (fit.fc, hostRate, [&] (Block<double>& b)
                                                { filters.processHighPassHostRate (b.data(), 2, b.size()); });
            EXPECT_NEAR (hostHighPass, expectedQ (fit.q), 2.0e-3);

            filters.resetHighPass();
            const double oversampledHighPass = gainAt (fit.fc, oversampledRate, [&] (Block<double>& b)
            {
                // The oversampled high-pass is fed one sample at a time, alternating the two
                // channels at each index.
                for (int i = 0; i < b.size(); ++i)
                    for (int c = 0; c < 2; ++c)
                        b.at (c, i) = filters.highPassOversampled (c, b.at (c, i));
            });
            EXPECT_NEAR (oversampledHighPass, expectedQ (fit.q), 2.0e-3);
        }
}

TEST (ResonantFilters, RedesignsOnlyWhatTheControlsMoved)
{
    ChainSettings s;
    ResonantFilters filters;
    filters.setFits (lowPassFit, highPassFit, tightFit);
    filters.prepare (48000.0, 96000.0, 1, s);
    // Copies channel 0's coefficients, so designs from before and after an edit can be compared by
    // value.
    auto values = [] (const ChainFilterPair& pair) { return std::vector<double> (pair[0].coefficients->coefficients.begin(),
                                                                            pair[0].coefficients->coefficients.end()); };

    // The first block designs both from the controls.
    filters.updateDesigns (s);
    auto lowPass = values (filters.lpfFilters), highPass = values (filters.hpfFiltersOversampled);

    struct Step { const char* what; void (*edit) (ChainSettings&); bool lowPassMoves, highPassMoves; };
    // A low-pass resonance step of 0.005 must leave the coefficients unchanged, while 0.02 must
    // redesign them. Each step must redesign only the filter whose control it moves.
    const Step steps[] = {
        { "low-pass resonance by 0.005", [] (ChainSettings& x) { x.lpfResonance += 0.005f; }, false, false },
        { "low-pass resonance by 0.02", [] (ChainSettings& x) { x.lpfResonance += 0.02f; }, true, false },
        { "low-pass scale", [] (ChainSettings& x) { x.lpfScale = 1.0f; }, true, false },
        { "high-pass resonance", [] (ChainSettings& x) { x.hpfResonance = 80.0f; }, false, true },
        { "tight high-pass", [] (ChainSettings& x) { x.hpfTight = true; }, false, true },
        { "nothing", [] (ChainSettings&) {}, false, false },
    };
    for (const auto& step : steps)
    {
        // The snapshot is retaken before each edit, so every step is judged against the design the
        // previous step left.
        lowPass = values (filters.lpfFilters);
        highPass = values (filters.hpfFiltersOversampled);
        step.edit (s);
        filters.updateDesigns (s);
        EXPECT_EQ (values (filters.lpfFilters) != lowPass, step.lowPassMoves) << step.what;
        EXPECT_EQ (values (filters.hpfFiltersOversampled) != highPass, step.highPassMoves) << step.what;
    }
}
