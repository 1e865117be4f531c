// Hostile input through the built bundle, as a DAW would play it, with the hysteresis, its bloom,
// the drift and the clipper all running hard: in every model mode and at every oversampling
// factor, silence, a full-scale offset, noise laced with NaN and infinities and full-scale noise
// come out finite and bounded, and the NaNs leave nothing behind: the noise after them still
// sounds.

#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr int rate = 48000;
    constexpr int segment = rate / 4;

    // Four quarter-second segments, one after the other: silence, an offset of +1 and -1, noise
    // at full scale with NaN and infinities among it, and full-scale noise.
    std::string hostileInput()
    {
        std::vector<std::vector<float>> channels (2, std::vector<float> (4 * (size_t) segment, 0.0f));
        std::mt19937 random (17);
        std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& x = channels[ch];
            for (int i = 0; i < segment; ++i)
            {
                x[(size_t) (segment + i)] = ch == 0 ? 1.0f : -1.0f;
                x[(size_t) (2 * segment + i)] = i % 61 == 0 ? bad[(i / 61) % 3] : fullScale (random);
                x[(size_t) (3 * segment + i)] = fullScale (random);
            }
        }

        const auto path = temporaryPath ("hostile.wav");
        writeFloatWav (path, channels, rate);
        return path;
    }
}

TEST (HostRobustness, EveryModeAndFactorStaysFiniteWithTheUnitsRunningHard)
{
    const auto input = hostileInput();
    const char* segments[] = { "silence", "offset", "NaN-laced noise", "full-scale noise" };

    for (const char* mode : { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" })
        for (const char* factor : { "1x", "2x", "4x" })
        {
            SCOPED_TRACE (testing::Message() << mode << " at " << factor);
            const auto wav = temporaryPath ("hostile-out.wav");
            const auto run = runHost ({ "render", builtBundlePath(), "--in", input, "--out", wav, "--json",
                                        "--param", std::string ("modelMode=") + mode, "--param", std::string ("oversample=") + factor,
                                        "--param", "tubeBypass=0", "--param", "transBypass=0", "--param", "hysteresisBypass=0",
                                        "--param", "tubeDrive=100", "--param", "transTolerance=100",
                                        "--param", "hysteresis=10", "--param", "hysteresisBloom=10", "--param", "hystSubLPF=Off",
                                        "--param", "amplitudeLfo=10", "--param", "clipBypass=0", "--param", "analogClipTone=24",
                                        "--param", "analogClipChar=10", "--param", "clipSymmetry=100",
                                        "--param", "inputTrim=12", "--param", "hpfBypass=1" });
            ASSERT_EQ (run.exitCode, 0) << run.out;
            // The bad samples reach the plug-in.
            ASSERT_EQ (run.json["input"][0]["finite"], false);
            for (const auto& channel : run.json["output"])
                EXPECT_EQ (channel["finite"], true);

            const auto output = readFloatWav (wav);
            ASSERT_EQ (output.size(), 2u);
            ASSERT_EQ (output[0].size(), 4u * (size_t) segment);
            for (size_t ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 4; ++s)
                {
                    double peak = 0.0, sum = 0.0;
                    for (int i = s * segment; i < (s + 1) * segment; ++i)
                    {
                        const double v = output[ch][(size_t) i];
                        ASSERT_TRUE (std::isfinite (v)) << segments[s] << ", channel " << ch << ", sample " << i;
                        peak = std::max (peak, std::abs (v));
                        sum += v * v;
                    }
                    // The clipper holds its curve to 1; the compensation and oversampling filters,
                    // the resonant low-pass and the drift's interpolation ring above that on
                    // clipped full-scale noise (up to about +6 dBFS), but nothing grows.
                    EXPECT_LT (peak, 4.0) << segments[s] << ", channel " << ch;
                    if (s == 3)
                        EXPECT_GT (std::sqrt (sum / segment), 0.05) << "the noise after the NaNs sounds, channel " << ch;
                }
        }
}
