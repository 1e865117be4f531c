// Controls that move while the music plays, as a DAW's automation, a preset or an A/B switch moves
// them: in one step, at a block boundary. Around such a step the output never rises above the
// louder of its steady levels before and after, and makes no sample-to-sample step larger than
// the signal's own: the input trim with "Unity Gain" on (on the dry path, the wet path, every mix
// and delta), "Unity Gain" switched together with the input trim, the clip ceiling, the output
// trim on the dry path, and the bloom leaving or reaching zero. What the stages with memory still
// hold after the input trim falls is held to the README's figures.

#include "tests/AudioPathSupport.h"
#include "tests/TrimFall.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <tuple>
#include <utility>

using namespace audiotest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int length = 19200;   // 0.4 s
    constexpr int stepAt = 38 * blockSize;   // a block boundary, long after the start's transition
    constexpr int window = 2400;    // 50 ms: eleven periods of the 220 Hz test tone

    struct Setting { const char* id; float value; };

    struct Step
    {
        const char* id;
        float from, to;
    };

    std::string describe (const std::vector<Setting>& settings, const Step& step, int factor)
    {
        std::string s = std::string (step.id) + " " + juce::String (step.from, 1).toStdString() + " -> "
                        + juce::String (step.to, 1).toStdString() + " at " + std::to_string (1 << factor) + "x";
        for (const auto& setting : settings)
            s += ", " + std::string (setting.id) + " " + juce::String (setting.value, 1).toStdString();
        return s;
    }

    // A processor in the Standard mode, without the drift, at this factor and with these settings.
    std::unique_ptr<MeridaneProcessor> makeStandard (const std::vector<Setting>& settings, int factor)
    {
        auto p = makeProcessor();
        set (*p, "modelMode", 0.0f);
        set (*p, "amplitudeLfo", 0.0f);
        setFactor (*p, factor);
        for (const auto& s : settings)
            set (*p, s.id, s.value);
        return p;
    }

    // A 220 Hz sine (at `level`) through the processor in the Standard mode, the step made at
    // stepAt; both channels carry the tone.
    juce::AudioBuffer<float> renderStep (const std::vector<Setting>& settings, const Step& step, int factor,
                                         double level = 0.25)
    {
        auto p = makeStandard (settings, factor);
        set (*p, step.id, step.from);
        prepare (*p, rate, blockSize);

        const auto input = stereo<float> (sine (length, 220.0, rate, level));
        return render<float> (*p, input, blockSize, [&] (int position)
        {
            if (position == stepAt)
                set (*p, step.id, step.to);
        });
    }

    // Peaks and sample-to-sample steps: in a steady window before the step, in one at the end
    // (long after every ramp, the bloom's 20 ms glide and the latency), and from the step on.
    struct Around
    {
        double before = 0, after = 0, around = 0;
        double ownStep = 0, largestStep = 0;

        double louder() const { return std::max (before, after); }
        double overshootDb() const { return 20.0 * std::log10 (around / louder()); }
        double stepRatio() const { return largestStep / ownStep; }
    };

    Around measure (const juce::AudioBuffer<float>& out)
    {
        Around a;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
        {
            const float* x = out.getReadPointer (ch);
            for (int i = stepAt - window; i < stepAt; ++i)
            {
                a.before = std::max (a.before, (double) std::abs (x[i]));
                a.ownStep = std::max (a.ownStep, (double) std::abs (x[i] - x[i - 1]));
            }
            for (int i = length - window; i < length; ++i)
            {
                a.after = std::max (a.after, (double) std::abs (x[i]));
                a.ownStep = std::max (a.ownStep, (double) std::abs (x[i] - x[i - 1]));
            }
            for (int i = stepAt; i < length; ++i)
            {
                a.around = std::max (a.around, (double) std::abs (x[i]));
                a.largestStep = std::max (a.largestStep, (double) std::abs (x[i] - x[i - 1]));
            }
        }
        return a;
    }

    // What "a fraction of a dB" and "no step beyond the signal's own" allow: a gain ramp of 5 ms
    // adds its own slope to the tone's (up to a fifth of the tone's largest step, for a 24 dB
    // ramp); a click is ten times the tone's step and more.
    constexpr double allowedOvershootDb = 0.25;
    constexpr double allowedStepRatio = 1.3;
}

//==================================================================================================
// With "Unity Gain" on the output trim takes out what the input trim puts in, following its ramp
// sample by sample: as the input trim moves, the output never passes the louder of its steady
// levels, on the dry path, the wet path, every mix and delta, at every factor. The 48 dB rows run
// without the hysteresis, whose memory of the louder signal no gain can take out (the README's
// figures for it are held below); at 220 Hz that memory stays well within a fraction of a dB
// after 12 dB. (With delta monitoring, or below 100 % wet, the hysteresis does not run.)
TEST (ControlMoves, TheInputTrimWithUnityGainNeverOvershootsOnAnyPath)
{
    struct Row { std::vector<Setting> settings; Step step; };
    const std::vector<Setting> mixes[] = {
        { { "dryWet", 0.0f } },
        { { "dryWet", 50.0f } },
        { { "dryWet", 100.0f } },
        { { "dryWet", 50.0f }, { "clipPostOutput", 1.0f } },
        { { "dryWet", 100.0f }, { "clipPostOutput", 1.0f }, { "outputTrim", 12.0f } },
        { { "deltaMonitor", 1.0f } },
    };
    const Step twelve[] = { { "inputTrim", 0.0f, -12.0f }, { "inputTrim", -12.0f, 0.0f } };
    const Step fortyEight[] = { { "inputTrim", 24.0f, -24.0f }, { "inputTrim", -24.0f, 24.0f } };

    std::vector<Row> rows;
    for (const auto& mix : mixes)
    {
        auto settings = mix;
        settings.push_back ({ "unityMode", 1.0f });
        for (const auto& step : twelve)
            rows.push_back ({ settings, step });

        auto withoutMemory = settings;
        withoutMemory.push_back ({ "hysteresisBypass", 1.0f });
        for (const auto& step : fortyEight)
            rows.push_back ({ withoutMemory, step });
    }

    for (int factor = 0; factor < 3; ++factor)
        for (const auto& row : rows)
        {
            SCOPED_TRACE (describe (row.settings, row.step, factor));
            const auto a = measure (renderStep (row.settings, row.step, factor));
            ASSERT_GT (a.louder(), 1.0e-3);
            EXPECT_LT (a.overshootDb(), allowedOvershootDb)
                << "peak " << a.around << " over steady " << a.before << " and " << a.after;
        }
}

// The clipper's ceiling, knees and gains move together: a move of the ceiling (or of the curve's
// character or symmetry) passes only through levels between the two steady ones.
TEST (ControlMoves, TheClipCeilingAndCurveMoveWithoutOvershoot)
{
    const Step steps[] = {
        { "analogClipCeil", 0.0f, 100.0f }, { "analogClipCeil", 100.0f, 0.0f },   // -12 and 0 dBFS
        { "analogClipCeil", 0.0f, 50.0f }, { "analogClipCeil", 50.0f, 0.0f },      // -12 and -6 dBFS
        { "analogClipCeil", 50.0f, 100.0f }, { "analogClipCeil", 100.0f, 50.0f },  // -6 and 0 dBFS
        { "analogClipChar", 0.0f, 10.0f }, { "analogClipChar", 10.0f, 0.0f },
        { "clipSymmetry", 0.0f, 100.0f }, { "clipSymmetry", 100.0f, 0.0f },
    };

    for (int factor = 0; factor < 3; ++factor)
        for (bool afterOutputTrim : { false, true })
            for (const auto& step : steps)
            {
                // Only the clipper runs; the curve and character steps drive it 12 dB into its knee.
                std::vector<Setting> settings { { "tubeBypass", 1.0f }, { "transBypass", 1.0f }, { "clipBypass", 0.0f },
                                                { "hpfBypass", 1.0f }, { "lpfBypass", 1.0f },
                                                { "clipPostOutput", afterOutputTrim ? 1.0f : 0.0f } };
                if (std::string (step.id) != "analogClipCeil")
                    settings.push_back ({ "analogClipTone", 12.0f });
                SCOPED_TRACE (describe (settings, step, factor));
                const auto a = measure (renderStep (settings, step, factor));
                EXPECT_LT (a.overshootDb(), allowedOvershootDb)
                    << "peak " << a.around << " over steady " << a.before << " and " << a.after;
            }
}

// The dry path's gain ramps with the output trim as the wet path's does: no click on any mix.
TEST (ControlMoves, TheOutputTrimRampsOnTheDryPathToo)
{
    const Step steps[] = { { "outputTrim", 0.0f, -24.0f }, { "outputTrim", -24.0f, 24.0f }, { "outputTrim", 24.0f, 0.0f } };
    const std::vector<Setting> mixes[] = {
        { { "dryWet", 0.0f } },
        { { "dryWet", 50.0f } },
        { { "dryWet", 0.0f }, { "unityMode", 1.0f }, { "inputTrim", -6.0f } },
        // No stage of the chain: the idle path.
        { { "dryWet", 50.0f }, { "transBypass", 1.0f }, { "clipBypass", 1.0f } },
    };

    for (int factor = 0; factor < 3; ++factor)
        for (const auto& mix : mixes)
            for (const auto& step : steps)
            {
                SCOPED_TRACE (describe (mix, step, factor));
                const auto a = measure (renderStep (mix, step, factor));
                EXPECT_LT (a.stepRatio(), allowedStepRatio)
                    << "largest step " << a.largestStep << ", the tone's own " << a.ownStep;
                EXPECT_LT (a.overshootDb(), allowedOvershootDb);
            }
}

// The bloom's all-pass turns the tone above its corner nearly upside down: it is faded in and out
// when the bloom leaves or reaches zero, and when the hysteresis that carries it starts or stops.
TEST (ControlMoves, TheBloomFadesInAndOutWithoutAStep)
{
    struct Case { std::vector<Setting> settings; Step step; };
    const Case cases[] = {
        { {}, { "hysteresisBloom", 0.0f, 1.0f } },
        { {}, { "hysteresisBloom", 1.0f, 0.0f } },
        { {}, { "hysteresisBloom", 0.0f, 10.0f } },
        { { { "hysteresisBloom", 5.0f } }, { "hysteresis", 0.0f, 2.5f } },
        { { { "hysteresisBloom", 5.0f } }, { "hysteresis", 2.5f, 0.0f } },
    };

    for (int factor = 0; factor < 3; ++factor)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (describe (c.settings, c.step, factor));
            const auto a = measure (renderStep (c.settings, c.step, factor));
            EXPECT_LT (a.stepRatio(), allowedStepRatio) << "largest step " << a.largestStep << ", the tone's own " << a.ownStep;
        }
}

// Delta monitoring stays the difference of the two paths while the trims and the clip drive move:
// with no stage that changes the sound, it stays as silent through their ramps as it is before
// and after.
TEST (ControlMoves, DeltaStaysSilentThroughTrimAndDriveRampsWhenNothingColoursTheSound)
{
    const Step steps[] = { { "outputTrim", 0.0f, -24.0f }, { "inputTrim", 12.0f, -12.0f },
                           { "analogClipTone", 0.0f, 12.0f }, { "analogClipTone", 12.0f, 0.0f } };
    for (int factor = 0; factor < 3; ++factor)
        for (bool chain : { false, true })
            for (const auto& step : steps)
            {
                // With the chain, only the clipper runs, below its knee (a tone at -26 dBFS, 12 dB of
                // trim or drive on it).
                std::vector<Setting> settings { { "tubeBypass", 1.0f }, { "transBypass", 1.0f }, { "hpfBypass", 1.0f },
                                                { "lpfBypass", 1.0f }, { "clipBypass", chain ? 0.0f : 1.0f },
                                                { "deltaMonitor", 1.0f }, { "unityMode", 1.0f } };
                SCOPED_TRACE (describe (settings, step, factor));
                const auto a = measure (renderStep (settings, step, factor, 0.05));
                EXPECT_LT (a.around, chain ? 1.0e-3 : 1.0e-6) << "steady " << a.before << " and " << a.after;
            }
}

namespace
{
    // A figure the README's prose states: the number the pattern's group captures, its lines
    // joined first (a sentence wraps anywhere).
    std::optional<double> readmeFigure (const std::string& pattern)
    {
        std::ifstream in (std::string (MERIDANE_SOURCE_DIR) + "/README.md");
        std::string prose;
        for (std::string word; in >> word;)
            prose += word + " ";
        std::smatch m;
        if (! std::regex_search (prose, m, std::regex (pattern)))
            return std::nullopt;
        return std::stod (m[1].str());
    }
}

//==================================================================================================
// "Unity Gain" switched in the same block as a move of the input trim (a preset, an A/B switch or
// automation that changes both): the switch's compensation moves on the samples the trim's own
// ramp reaches the output, so the output passes no louder than the louder of the two settings
// held, on every path and at every factor, wherever the block boundary falls in the tone, and
// however often the switch is made: a switch made again while the compensation is still on its
// way starts from where it is. Each move is measured against renders of its two settings held
// from the start, over the same samples; the README states the bound.
namespace
{
    constexpr int switchAt = 16 * blockSize;
    constexpr int switchLength = switchAt + 5120;

    struct TrimAndUnity
    {
        float trim;
        bool unity;
    };

    // How the switch is made: in blocks of `block` samples, once (everyBlocks 0) or back and forth
    // every `everyBlocks` blocks, as an A/B switch pressed again and again.
    struct Pressing
    {
        int block;
        int everyBlocks;
    };

    // The tone through the processor, `from` throughout or switched to `to` at switchAt + offset, a
    // block boundary (the first block is `offset` samples longer).
    juce::AudioBuffer<float> renderSwitch (const std::vector<Setting>& path, TrimAndUnity from, std::optional<TrimAndUnity> to,
                                           int factor, int offset, const juce::AudioBuffer<float>& input,
                                           Pressing pressing = { blockSize, 0 })
    {
        auto p = makeStandard (path, factor);
        set (*p, "inputTrim", from.trim);
        set (*p, "unityMode", from.unity ? 1.0f : 0.0f);
        prepare (*p, rate, pressing.block);

        bool first = true;
        bool atFrom = true;
        return render<float> (*p, input, [&] { return std::exchange (first, false) ? pressing.block + offset : pressing.block; },
                              [&] (int position)
                              {
                                  if (! to || position < switchAt + offset)
                                      return;
                                  const int blocks = (position - switchAt - offset) / pressing.block;
                                  const bool back = pressing.everyBlocks > 0 && (blocks / pressing.everyBlocks) % 2 == 1;
                                  if (back == atFrom)
                                      return;
                                  atFrom = back;
                                  const auto& setting = back ? from : *to;
                                  set (*p, "inputTrim", setting.trim);
                                  set (*p, "unityMode", setting.unity ? 1.0f : 0.0f);
                              });
    }
}

TEST (ControlMoves, UnityGainSwitchedWithTheInputTrimPassesNoLouderThanEitherSettingHeld)
{
    const auto stated = readmeFigure (R"(the output passes the louder setting by at most ([0-9.]+) dB)");
    ASSERT_TRUE (stated.has_value()) << "the README states no bound for Unity Gain switched with the trim";
    ASSERT_EQ (*stated, allowedOvershootDb) << "the README states another bound than the one held here";
    struct Row { TrimAndUnity from, to; };
    const Row rows[] = {
        { { 0.0f, false }, { -12.0f, true } },  { { -12.0f, true }, { 0.0f, false } },
        { { 0.0f, true }, { 12.0f, false } },   { { 12.0f, false }, { 0.0f, true } },
        { { 24.0f, true }, { 0.0f, false } },   { { 0.0f, false }, { 24.0f, true } },
        { { -12.0f, false }, { 12.0f, true } }, { { 12.0f, true }, { -12.0f, false } },
        { { 24.0f, true }, { -24.0f, false } }, { { -24.0f, false }, { 24.0f, true } },
        { { 24.0f, false }, { -24.0f, true } }, { { -24.0f, true }, { 24.0f, false } },
    };
    const std::vector<Setting> paths[] = {
        { { "dryWet", 0.0f } },
        { { "dryWet", 50.0f } },
        { { "dryWet", 100.0f } },
        // No stage of the chain: the idle path.
        { { "dryWet", 100.0f }, { "transBypass", 1.0f }, { "clipBypass", 1.0f } },
    };
    // Once, where the block boundary falls at the 1 kHz tone's period's start, a quarter and two
    // fifths on (in samples); and back and forth at every block of 64 (each switch made long
    // before the last one's 5 ms have passed) and of 512, the boundaries then walking through
    // the period by themselves. (A setting held sounds the same in blocks of any size.)
    struct Way { Pressing pressing; std::vector<int> offsets; };
    const Way ways[] = { { { blockSize, 0 }, { 0, 12, 19 } }, { { 64, 1 }, { 0 } }, { { 512, 1 }, { 0 } } };
    const auto input = stereo<float> (sine (switchLength, 1000.0, rate, 0.125));   // -18 dBFS
    const int until = switchAt + 4800;                                             // 100 ms from the step

    for (int factor = 0; factor < 3; ++factor)
        for (const auto& path : paths)
            for (const auto& row : rows)
            {
                const auto heldFrom = renderSwitch (path, row.from, {}, factor, 0, input);
                const auto heldTo = renderSwitch (path, row.to, {}, factor, 0, input);
                for (const auto& way : ways)
                    for (int offset : way.offsets)
                    {
                        SCOPED_TRACE (describe (path, { "inputTrim", row.from.trim, row.to.trim }, factor)
                                      + ", Unity Gain " + (row.from.unity ? "on" : "off") + " -> " + (row.to.unity ? "on" : "off")
                                      + ", " + std::to_string (offset) + " samples into the period, blocks of "
                                      + std::to_string (way.pressing.block)
                                      + (way.pressing.everyBlocks > 0 ? ", back and forth every " + std::to_string (way.pressing.everyBlocks)
                                                                            + " blocks"
                                                                      : ", once"));
                        const int from = switchAt + offset, to = until + offset;
                        const double held = std::max (peakIn (heldFrom, from, to), peakIn (heldTo, from, to));
                        ASSERT_GT (held, 1.0e-3);
                        const auto stepped = renderSwitch (path, row.from, row.to, factor, offset, input, way.pressing);
                        const double overshootDb = 20.0 * std::log10 (peakIn (stepped, from, to) / held);
                        EXPECT_LT (overshootDb, allowedOvershootDb);
                    }
            }
}

//==================================================================================================
// What the stages with memory still hold after the input trim falls with "Unity Gain" on, or with
// "Unity Gain" switched in the same block either way: the output passes the louder of its two
// steady levels by no more than the README's table says, for each model mode, frequency (down to
// 30 Hz) and fall it names, wherever in the tone's period the fall comes (three moments here; the
// table is measured at six by bench/trim_residual.cpp), and automation that toggles "Unity Gain"
// while the trim steps up and down passes the loudest of its settings by no more than the row of
// the trim's step. With delta monitoring the delta passes the louder of its own held levels by no
// more than the README says. The bounds are read from the README, so the two cannot part.
namespace
{
    // The README's cells: the bound in dB by fall, mode and frequency.
    struct ResidualTable
    {
        std::map<std::tuple<int, std::string, int>, double> cells;

        std::optional<double> bound (int fallDb, const std::string& mode, int frequency) const
        {
            const auto cell = cells.find ({ fallDb, mode, frequency });
            return cell != cells.end() ? std::optional<double> (cell->second) : std::nullopt;
        }
    };

    ResidualTable readResidualTable()
    {
        std::ifstream in (std::string (MERIDANE_SOURCE_DIR) + "/README.md");
        ResidualTable table;
        std::vector<int> frequencies;
        const std::regex header (R"(^\s*\| Fall \| Model modes \|(.*)$)");
        const std::regex row (R"(^\s*\| (\d+) dB \| ([^|]+) \|(.*)$)");
        for (std::string line; std::getline (in, line);)
        {
            std::smatch m;
            if (std::regex_match (line, m, header))
            {
                frequencies.clear();
                std::stringstream cells (m[1].str());
                for (std::string cell; std::getline (cells, cell, '|');)
                    if (cell.find ("Hz") != std::string::npos)
                        frequencies.push_back ((int) std::lround (std::stod (cell) * (cell.find ("kHz") != std::string::npos ? 1000 : 1)));
            }
            else if (std::regex_match (line, m, row) && ! frequencies.empty())
            {
                std::vector<double> values;
                std::stringstream cells (m[3].str());
                for (std::string cell; std::getline (cells, cell, '|');)
                    if (cell.find_first_of ("0123456789") != std::string::npos)
                        values.push_back (std::stod (cell));
                std::stringstream modes (m[2].str());
                for (std::string mode; std::getline (modes, mode, ',');)
                {
                    mode = juce::String (mode).trim().toStdString();
                    for (size_t i = 0; i < values.size() && i < frequencies.size(); ++i)
                        table.cells[{ std::stoi (m[1].str()), mode, frequencies[i] }] = values[i];
                }
            }
        }
        return table;
    }
}

TEST (ControlMoves, WhatStagesWithMemoryHoldAfterTheTrimFallsStaysWithinTheReadmesFigures)
{
    const auto table = readResidualTable();

    // Modes by the index of "modelMode", frequencies down to 30 Hz, every size of fall; the cells
    // where each family of modes holds most, and a DAW's case (a louder tone, the output raised).
    const trimfall::Fall rows[] = {
        { 0, 0, 30.0, 12.0 }, { 0, 0, 30.0, 24.0 }, { 0, 1, 30.0, 48.0 },
        { 0, 0, 50.0, 12.0 }, { 0, 0, 50.0, 24.0 }, { 0, 0, 50.0, 48.0 },
        { 0, 0, 220.0, 12.0 }, { 0, 2, 220.0, 48.0, -12.0 }, { 0, 0, 1000.0, 48.0 },
        { 0, 0, 220.0, 48.0, -6.0, { { "outputTrim", 12.0f } } },
        { 1, 0, 40.0, 12.0 }, { 1, 0, 40.0, 24.0 }, { 1, 2, 50.0, 48.0 }, { 1, 0, 1000.0, 48.0 },
        { 6, 0, 150.0, 48.0 }, { 5, 0, 220.0, 48.0, -12.0 },
        { 2, 0, 40.0, 24.0 }, { 3, 0, 220.0, 48.0, -12.0 }, { 4, 0, 1000.0, 48.0, -12.0 },
        // An A/B switch or a preset that lowers the trim and switches "Unity Gain" either way:
        // (+24 dB, on) to (-24 dB, off), and (+24 dB, off) to (-24 dB, on).
        { 0, 0, 40.0, 48.0, -6.0, {}, true, false }, { 1, 0, 40.0, 48.0, -6.0, {}, false, true },
        // Automation: the trim a square wave of +-24 dB at 5 Hz, "Unity Gain" toggled every 37 ms.
        { 0, 0, 40.0, 48.0, -6.0, {}, true, false, 100.0, 37.0 },
        // Delta monitoring: where the networks hold most (a Hybrid mode after 48 dB at 30 Hz); where
        // the delta is quietest (Hybrid+ at 2x, 440 Hz, held near -84 dBFS); a switch that lowers
        // the trim by 12 dB from -12 dB and raises the compensation by 24.
        { 1, 1, 30.0, 48.0, -24.0, { { "deltaMonitor", 1.0f } } },
        { 5, 1, 440.0, 12.0, -24.0, { { "deltaMonitor", 1.0f } } },
        { 1, 0, 220.0, 12.0, -24.0, { { "deltaMonitor", 1.0f } }, false, true, 0.0, 0.0, -18.0 },
    };
    const std::vector<double> moments { 0.0, 1.0 / 3.0, 2.0 / 3.0 };
    const auto deltaBound = readmeFigure (R"(the delta passes the louder of its own two held levels by at most ([0-9.]+) dB)");
    ASSERT_TRUE (deltaBound.has_value()) << "the README states no bound for delta monitoring";

    for (const auto& fall : rows)
    {
        const std::string mode = modeName (fall.mode);
        const bool delta = std::any_of (fall.settings.begin(), fall.settings.end(),
                                        [] (const auto& setting) { return setting.first == "deltaMonitor" && setting.second > 0.5f; });
        SCOPED_TRACE (mode + ", " + std::to_string (1 << fall.factor) + "x, " + std::to_string ((int) fall.frequency) + " Hz, "
                      + std::to_string ((int) fall.fallDb) + " dB fall, tone at " + std::to_string ((int) fall.levelDb) + " dBFS"
                      + ", Unity Gain " + (fall.unityBefore ? "on" : "off") + " -> " + (fall.unityAfter ? "on" : "off")
                      + (fall.everyMs > 0.0 ? ", the trim back and forth every " + std::to_string ((int) fall.everyMs) + " ms" : "")
                      + (fall.unityEveryMs > 0.0 ? ", Unity Gain toggled every " + std::to_string ((int) fall.unityEveryMs) + " ms" : "")
                      + (fall.centreDb != 0.0 ? ", around " + std::to_string ((int) fall.centreDb) + " dB" : "")
                      + (delta ? ", delta monitoring" : ""));
        const auto bound = delta ? deltaBound : table.bound ((int) fall.fallDb, mode, (int) fall.frequency);
        ASSERT_TRUE (bound.has_value()) << "the README's table has no figure for this";
        const auto figure = trimfall::measure (fall, moments);
        EXPECT_LE (figure.overDb, *bound) << "at " << figure.moment << " of the period";
    }

    // The README's figures in its prose, for the moves its table does not cover: an A/B switch
    // that raises the trim by 48 dB, "Unity Gain" switched either way, and a switched fall of 12 dB
    // where the net gain rises as the trim falls (from -12 dB, off, to -24 dB, on), where the
    // output passes the table's row.
    struct ProseRow
    {
        trimfall::Fall fall;
        const char* figure;
    };
    const ProseRow proseRows[] = {
        { { 0, 0, 30.0, -48.0, -24.0, {}, true, false }, R"(one made as the trim rises passes the louder setting by up to ([0-9.]+) dB)" },
        { { 0, 0, 30.0, -48.0, -24.0, {}, false, true }, R"(one made as the trim rises passes the louder setting by up to ([0-9.]+) dB)" },
        { { 0, 0, 40.0, 12.0, -24.0, {}, false, true, 0.0, 0.0, -18.0 },
          R"(the output then passes the louder setting by up to ([0-9.]+) dB)" },
    };
    for (const auto& row : proseRows)
    {
        SCOPED_TRACE (std::string ("the README's figure matching \"") + row.figure + "\", " + std::to_string ((int) row.fall.frequency)
                      + " Hz, Unity Gain " + (row.fall.unityBefore ? "on" : "off") + " -> " + (row.fall.unityAfter ? "on" : "off"));
        const auto bound = readmeFigure (row.figure);
        ASSERT_TRUE (bound.has_value()) << "the README states no such figure";
        const auto figure = trimfall::measure (row.fall, moments);
        EXPECT_LE (figure.overDb, *bound) << "at " << figure.moment << " of the period";
    }
}
