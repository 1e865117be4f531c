// Silence in, silence out: the built bundle, driven by the command-line host as a DAW would, fed
// digital silence with the tube and transformer stages on and the high-pass bypassed (it would
// hide a DC offset). Whatever a stage network puts out at rest reaches the output as a DC offset:
// before the networks were trained to rest, Hybrid- gave -65 dBFS at the default settings and
// -52 dBFS at full transformer tolerance. Resting now, they give -108 dBFS or less at the default
// settings and -92 dBFS at worst (full drive and tolerance); the ceiling of -80 dBFS leaves 12 dB
// for that worst case while an offset of the old size fails by more than 15 dB. That is judged
// from one second on, when every network has come to rest and the transformers' own 4 Hz corner
// has died away.
//
// The start is judged too. The convolution networks used to start from histories of zeros, which
// is not their rest, and played their settling as a click: -52 dBFS at the default settings, up
// to -24 dBFS at full drive. They now start from their resting histories and stay below -95 dBFS.
// The recurrent networks start from states warmed on silence at preparation and re-settle to the
// stage's conditioning with a ripple of -79 dBFS at worst (full drive). The start ceiling of
// -70 dBFS leaves 9 dB for that while the old click fails by 18 dB or more.

#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    class HostSilence : public ::testing::TestWithParam<const char*>
    {
    };

    double peakDb (const std::vector<std::vector<float>>& channels, size_t from, size_t to)
    {
        double peak = 0.0;
        for (const auto& channel : channels)
            for (size_t i = from; i < std::min (to, channel.size()); ++i)
                peak = std::max (peak, (double) std::abs (channel[i]));
        return peak > 0.0 ? 20.0 * std::log10 (peak) : -200.0;
    }
}

TEST_P (HostSilence, OutputIsSilentOnSilenceFromTheStart)
{
    const std::string mode = GetParam();
    // the networks' conditioning at both ends and at the default; both transformer patterns
    struct Setting { const char* drive; const char* tolerance; const char* pattern; };
    const Setting settings[] = {
        { "0", "0", "0" }, { "50", "50", "0" }, { "100", "100", "0" },
        { "0", "0", "1" }, { "50", "50", "1" }, { "100", "100", "1" },
    };
    const double settledCeilingDb = -80.0;
    const double startCeilingDb = -70.0;
    const int rate = 48000;

    for (const auto& s : settings)
    {
        const auto wav = temporaryPath ("silence.wav");
        const auto run = runHost ({ "render", builtBundlePath(), "--signal", "silence", "--seconds", "4",
                                    "--rate", std::to_string (rate), "--param", "modelMode=" + mode,
                                    "--param", "tubeBypass=0", "--param", "transBypass=0", "--param", "hpfBypass=1",
                                    "--param", std::string ("tubeDrive=") + s.drive,
                                    "--param", std::string ("transTolerance=") + s.tolerance,
                                    "--param", std::string ("transPattern=") + s.pattern, "--out", wav, "--json" });
        ASSERT_EQ (run.exitCode, 0) << run.out;

        double fileRate = 0.0;
        const auto channels = readFloatWav (wav, &fileRate);
        ASSERT_EQ (channels.size(), 2u);
        ASSERT_EQ ((int) fileRate, rate);
        ASSERT_EQ (channels[0].size(), (size_t) (4 * rate));

        const auto where = testing::Message() << mode << ", drive " << s.drive << " %, tolerance " << s.tolerance
                                              << " %, pattern " << (s.pattern[0] == '1' ? "B" : "A");
        EXPECT_LT (peakDb (channels, 0, (size_t) rate), startCeilingDb) << "start, " << where;
        EXPECT_LT (peakDb (channels, (size_t) rate, channels[0].size()), settledCeilingDb) << "settled, " << where;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryModelMode, HostSilence,
                          ::testing::Values ("Standard", "Hybrid", "Professional", "Professional+", "Extreme",
                                             "Hybrid+", "Hybrid-"),
                          [] (const ::testing::TestParamInfo<const char*>& info)
                          {
                              std::string name;
                              for (const char* c = info.param; *c != 0; ++c)
                                  name += *c == '+' ? std::string ("Plus") : *c == '-' ? std::string ("Minus")
                                                                                       : std::string (1, *c);
                              return name;
                          });
