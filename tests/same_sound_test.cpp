// The sound of the whole processor, pinned: short renders over a table of settings (every model
// mode at 1x, 2x and 4x, both transformer patterns, mid/side expansion on and off, the clipper's
// positions, delta, half dry/wet, both sample precisions, and changes while playing) compared bit
// for bit (one case within the tolerance it names) with renders stored in
// tests/data/same_sound.bin. The renders are the same whichever
// path runs the recurrent networks: the model bank this CPU takes (AVX-512 where it has it), the
// baseline bank, or the processor's own models (the compatibility mode).
//
// A change of the code that is not meant to change the sound must leave every render as it was.
// When a change of sound is meant, record the renders again, on purpose, and say in the commit
// what changed and why:
//     MERIDANE_RECORD_SAME_SOUND=1 build/tests/meridane_tests --gtest_filter='*SameSound.*/CpusChoice'
// (tools/record-same-sound.sh does that after a build).

#include "tests/AudioPathSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using namespace audiotest;

namespace
{
    constexpr double fixtureRate = 48000.0;
    constexpr int preparedBlock = 128;
    constexpr int fixtureLength = 2048;

    struct Setting { const char* id; float value; };
    struct Change { int atSample; const char* id; float value; };

    struct Case
    {
        std::string name;
        int mode = 0;
        int factor = 1;
        bool doublePrecision = false;
        std::vector<Setting> settings;
        std::vector<Change> changes;
        bool offline = false;
        int bounceModel = 0;
        bool monoInput = false;
        int refLevel = 1;
        // How far a sample may lie from the stored one, as a share of the stored render's RMS: 0 is
        // bit for bit.
        double rmsTolerance = 0.0;
    };

    // Every stage of the chain working, away from the defaults where a default would hide a path.
    const std::vector<Setting>& workingSettings()
    {
        static const std::vector<Setting> s {
            { "tubeBypass", 0.0f }, { "transBypass", 0.0f }, { "clipBypass", 0.0f },
            { "lowShelfBypass", 0.0f }, { "lowShelfGain", 2.5f },
            { "highShelfBypass", 0.0f }, { "highShelfGain", -3.0f }, { "highShelfPreTrans", 1.0f },
            { "hpfBypass", 0.0f }, { "hpfResonance", 30.0f }, { "lpfBypass", 0.0f }, { "lpfResonance", 70.0f },
            { "inputTrim", 2.0f }, { "outputTrim", -1.5f },
            { "tubeDrive", 65.0f }, { "transTolerance", 80.0f }, { "analogExpansion", 40.0f },
            { "hysteresisBloom", 3.0f }, { "amplitudeLfo", 0.0f },
            { "analogClipTone", 6.0f }, { "analogClipCeil", 80.0f }, { "analogClipChar", 4.0f }, { "clipSymmetry", 60.0f },
        };
        return s;
    }

    std::vector<Case> cases()
    {
        std::vector<Case> list;
        auto add = [&list] (const std::string& what, int mode, int factor, std::vector<Setting> extra = {},
                            std::vector<Change> changes = {})
        {
            Case c;
            c.name = std::string (modeName (mode)) + " " + std::to_string (1 << factor) + "x " + what;
            c.mode = mode;
            c.factor = factor;
            c.settings = std::move (extra);
            c.changes = std::move (changes);
            list.push_back (c);
            return &list.back();
        };

        for (int mode = 0; mode < 7; ++mode)
            for (int factor = 0; factor < 3; ++factor)
                add ("mid/side, pattern A", mode, factor);

        for (int mode = 0; mode < 7; ++mode)
            add ("left/right, pattern B", mode, 1, { { "analogExpansionMS", 0.0f }, { "transPattern", 1.0f } });

        for (int mode = 0; mode < 7; ++mode)
            add ("64-bit", mode, 1)->doublePrecision = true;
        add ("64-bit", 0, 0)->doublePrecision = true;
        add ("64-bit", 2, 2)->doublePrecision = true;
        add ("64-bit, clipper after the output trim", 5, 0, { { "clipPostOutput", 1.0f } })->doublePrecision = true;

        add ("clipper after the high-pass", 0, 1, { { "clipperPos", 1.0f } });
        add ("clipper after the high-pass", 2, 2, { { "clipperPos", 1.0f } });
        add ("clipper after the high-pass", 5, 0, { { "clipperPos", 1.0f } });
        add ("clipper after the output trim", 0, 2, { { "clipPostOutput", 1.0f } });
        add ("clipper after the output trim", 1, 1, { { "clipPostOutput", 1.0f }, { "clipperPos", 1.0f } });
        add ("clipper after the output trim", 3, 0, { { "clipPostOutput", 1.0f } });
        add ("clipper bypassed, shelves after", 4, 1, { { "clipBypass", 1.0f }, { "highShelfPreTrans", 0.0f }, { "lowShelfPreTrans", 1.0f } });

        add ("delta", 0, 1, { { "deltaMonitor", 1.0f } });
        add ("delta", 2, 0, { { "deltaMonitor", 1.0f } });
        add ("delta", 6, 2, { { "deltaMonitor", 1.0f } });
        add ("delta, clipper bypassed", 1, 1, { { "deltaMonitor", 1.0f }, { "clipBypass", 1.0f } });
        add ("dry/wet 50 %", 0, 2, { { "dryWet", 50.0f } });
        add ("dry/wet 50 %", 3, 1, { { "dryWet", 50.0f } });
        add ("dry/wet 50 %", 1, 0, { { "dryWet", 50.0f } });
        add ("dry/wet 50 %, polarity inverted", 5, 1, { { "dryWet", 50.0f }, { "invertPolarity", 1.0f } })->doublePrecision = true;

        // "Unity Gain" takes the input trim out as a gain of its own beside the output trim's, where
        // it once was one gain of their difference: that rounds differently, by far less than the
        // tolerance.
        auto* unity = add ("reference level -20 dBFS, tight high-pass, unity gain", 2, 1,
                           { { "hpfTight", 1.0f }, { "unityMode", 1.0f }, { "lpfScale", 2.0f } });
        unity->refLevel = 0;
        unity->rmsTolerance = 1.0e-6;
        add ("idle chain: every model and clipper stage off", 0, 1,
             { { "tubeBypass", 1.0f }, { "transBypass", 1.0f }, { "clipBypass", 1.0f }, { "lowShelfBypass", 1.0f },
               { "highShelfBypass", 1.0f } });
        add ("tube stage only", 6, 1, { { "transBypass", 1.0f } });
        add ("transformer stage only", 3, 2, { { "tubeBypass", 1.0f } });
        add ("mono input", 2, 1)->monoInput = true;

        // Changes while playing: smoothed controls, a stage switch (a transition), the master
        // bypass, the oversampling factor, the model mode, the mid/side domain of the tube stage.
        add ("controls move", 2, 1, {},
             { { 700, "tubeDrive", 20.0f }, { 700, "outputTrim", 1.0f }, { 700, "lowShelfGain", -4.0f },
               { 1200, "analogClipCeil", 40.0f }, { 1200, "transTolerance", 30.0f }, { 1200, "dryWet", 70.0f } });
        add ("controls move", 5, 2, {},
             { { 700, "tubeDrive", 90.0f }, { 900, "inputTrim", -4.0f }, { 1300, "highShelfGain", 5.0f } });
        add ("stage switch", 0, 1, {}, { { 900, "hpfTight", 1.0f } });
        add ("stage switch", 1, 0, {}, { { 900, "clipPostOutput", 1.0f } });
        add ("bypass engaged and released", 2, 1, {}, { { 600, "bypass", 1.0f }, { 1100, "bypass", 0.0f } });
        add ("bypass engaged and released", 6, 2, { { "dryWet", 60.0f } }, { { 600, "bypass", 1.0f }, { 1100, "bypass", 0.0f } });
        add ("oversampling changed", 0, 1, {}, { { 800, "oversample", 2.0f } });
        add ("oversampling changed", 4, 2, {}, { { 800, "oversample", 0.0f } });
        add ("model mode changed", 2, 1, {}, { { 800, "modelMode", 4.0f } });
        add ("model mode changed", 1, 1, {}, { { 800, "modelMode", 0.0f } });
        add ("unity gain through input trim moves, the bloom leaving zero and coming back", 0, 1,
             { { "unityMode", 1.0f }, { "hysteresisBloom", 0.0f }, { "dryWet", 99.6f } },
             { { 400, "inputTrim", 14.0f }, { 700, "hysteresisBloom", 2.0f }, { 1000, "inputTrim", -10.0f },
               { 1300, "hysteresisBloom", 0.0f } });
        add ("mid/side switched by the expansion", 2, 1, {},
             { { 640, "analogExpansion", 0.0f }, { 1280, "analogExpansion", 50.0f } });
        add ("mid/side switched by the expansion", 5, 1, {},
             { { 640, "analogExpansion", 0.0f }, { 1280, "analogExpansion", 50.0f } });
        add ("mid/side switched by the expansion", 0, 2, {},
             { { 640, "analogExpansion", 0.0f }, { 1280, "analogExpansion", 50.0f } });
        add ("stages switched off and on", 2, 1, {},
             { { 500, "tubeBypass", 1.0f }, { 500, "transBypass", 1.0f }, { 500, "clipBypass", 1.0f },
               { 500, "lowShelfBypass", 1.0f }, { 500, "highShelfBypass", 1.0f }, { 1300, "clipBypass", 0.0f } });

        auto* bounce = add ("offline, bounced as Extreme", 0, 1);
        bounce->offline = true;
        bounce->bounceModel = 5;

        return list;
    }

    // Stereo programme: two sines and noise on the left, one sine and other noise on the right.
    juce::AudioBuffer<double> soundProgramme()
    {
        auto left = sine (fixtureLength, 110.0, fixtureRate, 0.35);
        const auto high = sine (fixtureLength, 2750.0, fixtureRate, 0.2);
        const auto hiss = noise (fixtureLength, 0.05, 17);
        auto right = sine (fixtureLength, 190.0, fixtureRate, 0.3);
        const auto hissRight = noise (fixtureLength, 0.05, 18);
        for (int i = 0; i < fixtureLength; ++i)
        {
            left[(size_t) i] += high[(size_t) i] + hiss[(size_t) i];
            right[(size_t) i] += hissRight[(size_t) i];
        }
        return stereo<double> (left, right);
    }

    // Host blocks of mixed sizes: full, short, single samples, longer than the prepared size.
    int nextBlock (int index)
    {
        static const int sizes[] = { 128, 64, 128, 1, 127, 300, 128, 37, 91, 128, 200, 5 };
        return sizes[index % (int) std::size (sizes)];
    }

    template <typename S>
    juce::AudioBuffer<S> renderCase (const Case& c)
    {
        auto p = makeProcessor();
        if (c.monoInput)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            p->setBusesLayout (layout);
        }
        for (const auto& s : workingSettings())
            set (*p, s.id, s.value);
        set (*p, "modelMode", (float) c.mode);
        setFactor (*p, c.factor);
        for (const auto& s : c.settings)
            set (*p, s.id, s.value);
        p->bounceModel = c.bounceModel;
        p->refLevel = c.refLevel;
        p->setNonRealtime (c.offline);
        if (c.doublePrecision)
            p->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        prepare (*p, fixtureRate, preparedBlock);

        juce::AudioBuffer<S> input;
        input.makeCopyOf (soundProgramme());

        int index = 0;
        size_t nextChange = 0;
        return render<S> (*p, input, [&index] { return nextBlock (index++); }, [&] (int position)
        {
            for (; nextChange < c.changes.size() && c.changes[nextChange].atSample <= position; ++nextChange)
                set (*p, c.changes[nextChange].id, c.changes[nextChange].value);
        });
    }

    //==============================================================================================
    // The stored renders: per case its name, then every channel's samples in the case's precision.
    struct Stored
    {
        bool doublePrecision = false;
        std::vector<std::vector<double>> channels;
    };

    std::string dataPath()
    {
        return std::string (MERIDANE_TEST_DATA_DIR) + "/same_sound.bin";
    }

    constexpr char magic[8] = { 'M', 'R', 'D', 'N', 'S', 'N', 'D', '1' };

    template <typename T>
    void put (std::ostream& out, T value)
    {
        out.write (reinterpret_cast<const char*> (&value), sizeof (T));
    }

    template <typename T>
    T get (std::istream& in)
    {
        T value {};
        in.read (reinterpret_cast<char*> (&value), sizeof (T));
        return value;
    }

    std::map<std::string, Stored> readStored()
    {
        std::map<std::string, Stored> stored;
        std::ifstream in (dataPath(), std::ios::binary);
        char head[8] {};
        in.read (head, 8);
        if (! in || std::memcmp (head, magic, 8) != 0)
            return stored;

        const auto count = get<uint32_t> (in);
        for (uint32_t k = 0; k < count && in; ++k)
        {
            std::string name (get<uint32_t> (in), '\0');
            in.read (name.data(), (std::streamsize) name.size());
            Stored s;
            s.doublePrecision = get<uint8_t> (in) != 0;
            const auto channels = get<uint32_t> (in);
            const auto samples = get<uint32_t> (in);
            s.channels.assign (channels, std::vector<double> (samples));
            for (auto& channel : s.channels)
                for (auto& v : channel)
                    v = s.doublePrecision ? get<double> (in) : (double) get<float> (in);
            stored[name] = std::move (s);
        }
        return stored;
    }

    template <typename S>
    Stored toStored (const juce::AudioBuffer<S>& b)
    {
        Stored s;
        s.doublePrecision = std::is_same_v<S, double>;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            s.channels.emplace_back (b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples());
        return s;
    }

    void writeStored (const std::vector<std::pair<std::string, Stored>>& renders)
    {
        std::ofstream out (dataPath(), std::ios::binary | std::ios::trunc);
        out.write (magic, 8);
        put<uint32_t> (out, (uint32_t) renders.size());
        for (const auto& [name, s] : renders)
        {
            put<uint32_t> (out, (uint32_t) name.size());
            out.write (name.data(), (std::streamsize) name.size());
            put<uint8_t> (out, s.doublePrecision ? 1 : 0);
            put<uint32_t> (out, (uint32_t) s.channels.size());
            put<uint32_t> (out, (uint32_t) s.channels[0].size());
            for (const auto& channel : s.channels)
                for (double v : channel)
                {
                    if (s.doublePrecision)
                        put<double> (out, v);
                    else
                        put<float> (out, (float) v);
                }
        }
    }

    bool recording()
    {
        const char* flag = std::getenv ("MERIDANE_RECORD_SAME_SOUND");
        return flag != nullptr && std::string (flag) == "1";
    }
}

// The build instrumented with AddressSanitizer compiles the 64-bit path into other instructions,
// which round some double-precision steps differently, by a few units in the last place (about
// 1e-15, up to 1.4e-12 after the networks); there the 64-bit renders are held to 1e-9. Every
// other render, and every render of the plain build, must be the same bit for bit.
#if defined(__SANITIZE_ADDRESS__)
constexpr double instrumentedDoubleTolerance = 1.0e-9;
#else
constexpr double instrumentedDoubleTolerance = 0.0;
#endif

namespace
{
    enum class NetworkPath { cpusChoice, baselineBank, ownModels };

    // Processors built while this lives run their networks on the path.
    struct ForcedNetworkPath
    {
        explicit ForcedNetworkPath (NetworkPath path)
        {
            MeridaneProcessor::forceCompatibleModeForTesting (path == NetworkPath::ownModels);
            MeridaneProcessor::forceBaselineModelBankForTesting (path == NetworkPath::baselineBank);
        }
        ~ForcedNetworkPath()
        {
            MeridaneProcessor::forceBaselineModelBankForTesting (false);
            MeridaneProcessor::forceCompatibleModeForTesting (std::nullopt);
        }
    };

    std::string pathName (const testing::TestParamInfo<NetworkPath>& info)
    {
        switch (info.param)
        {
            case NetworkPath::baselineBank: return "BaselineBank";
            case NetworkPath::ownModels: return "OwnModels";
            case NetworkPath::cpusChoice: return "CpusChoice";
        }
        return "CpusChoice";
    }

    class SameSound : public testing::TestWithParam<NetworkPath> {};
}

TEST_P (SameSound, EveryRenderOfTheTableIsAsStored)
{
    const auto table = cases();
    const ForcedNetworkPath path (GetParam());

    if (recording())
    {
        if (GetParam() != NetworkPath::cpusChoice)
            GTEST_SKIP() << "renders are recorded on the path this CPU takes";

        std::vector<std::pair<std::string, Stored>> renders;
        for (const auto& c : table)
            renders.emplace_back (c.name, c.doublePrecision ? toStored (renderCase<double> (c))
                                                            : toStored (renderCase<float> (c)));
        writeStored (renders);
        GTEST_SKIP() << "recorded " << renders.size() << " renders into " << dataPath();
    }

    const auto stored = readStored();
    ASSERT_EQ (stored.size(), table.size()) << "no stored renders at " << dataPath()
                                            << " (record them with MERIDANE_RECORD_SAME_SOUND=1)";

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        const auto found = stored.find (c.name);
        ASSERT_NE (found, stored.end());
        const auto& expected = found->second;
        ASSERT_EQ (expected.doublePrecision, c.doublePrecision);

        const auto rendered = c.doublePrecision ? toStored (renderCase<double> (c)) : toStored (renderCase<float> (c));
        ASSERT_EQ (rendered.channels.size(), expected.channels.size());

        // Bit for bit (or within the case's tolerance): count the samples that differ, and say by
        // how much the worst does.
        double sumOfSquares = 0.0;
        size_t count = 0;
        for (const auto& channel : expected.channels)
            for (double v : channel)
            {
                sumOfSquares += v * v;
                ++count;
            }
        const double tolerance = c.rmsTolerance * std::sqrt (sumOfSquares / (double) std::max<size_t> (1, count));

        long differing = 0;
        double worst = 0.0;
        int firstAt = -1;
        bool anySound = false;
        for (size_t ch = 0; ch < expected.channels.size(); ++ch)
            for (size_t i = 0; i < expected.channels[ch].size(); ++i)
            {
                const double a = rendered.channels[ch][i], b = expected.channels[ch][i];
                anySound = anySound || std::abs (b) > 1.0e-3;
                const bool same = std::memcmp (&a, &b, sizeof (double)) == 0
                                  || (c.doublePrecision && std::abs (a - b) <= instrumentedDoubleTolerance)
                                  || std::abs (a - b) <= tolerance;
                if (! same)
                {
                    ++differing;
                    worst = std::max (worst, std::abs (a - b));
                    if (firstAt < 0)
                        firstAt = (int) i;
                }
            }
        EXPECT_TRUE (anySound);
        EXPECT_EQ (differing, 0) << "largest difference " << worst << ", first at sample " << firstAt;
    }
}

INSTANTIATE_TEST_SUITE_P (NetworkPaths, SameSound,
                          testing::Values (NetworkPath::cpusChoice, NetworkPath::baselineBank, NetworkPath::ownModels),
                          pathName);
