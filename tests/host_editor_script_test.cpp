// The bundle's editor used as a user uses it: opened by the command-line host in a real window,
// clicked and typed into through the X server, with what the window shows and what the processor
// holds read back after each step.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <filesystem>

TEST (HostEditorScript, MenusModelSelectorAndWindowSizeThroughRealInput)
{
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    // Places in the window at its base size (1078 by 590): the preset box, an empty spot of the
    // background, the model selector's Standard and Professional segments, the gear, the Window
    // Size row of the settings drop-down and the 150 % row of its submenu.
    const std::string script = "wait 200;"
                               "click 268 20;"     // preset menu opens
                               "click 540 290;"    // a press outside closes it
                               "click 822 20;"     // Professional: the warning first
                               "key Return;"       // accepted
                               "click 637 20;"     // Standard
                               "click 822 20;"     // Professional again: no second warning
                               "click 1055 20;"    // settings menu opens
                               "click 950 91;"     // Window Size
                               "click 760 325";    // 150 %

    std::filesystem::create_directories (MERIDANE_SCREENSHOT_DIR);
    const auto screenshot = (std::filesystem::path (MERIDANE_SCREENSHOT_DIR) / "host-editor-script.png").string();
    const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.5", "--script", script, "--out", screenshot }, {},
                              { "xvfb-run", "-a", "-s", "-screen 0 2560x1440x24" });
    ASSERT_EQ (run.exitCode, 0) << run.out;
    ASSERT_TRUE (run.json.is_object()) << run.out;
    const auto& steps = run.json["steps"];
    ASSERT_EQ (steps.size(), 10u) << run.out;
    std::cout << run.out << std::endl;

    const auto& start = steps[0];
    EXPECT_EQ (start["width"], 1078);
    EXPECT_EQ (start["windows"], 1);
    EXPECT_EQ (start["modelMode"], "Hybrid-");

    // The preset menu: a good part of the window changes, nothing of the processor does; closed,
    // the window shows as much change again back to what it was.
    EXPECT_GT (steps[1]["changedPixels"].get<int>(), 10000);
    EXPECT_EQ (steps[1]["stateHash"], start["stateHash"]);
    EXPECT_EQ (steps[2]["changedPixels"], steps[1]["changedPixels"]);
    EXPECT_EQ (steps[2]["stateHash"], start["stateHash"]);

    // Professional asks first: a window of its own, the mode unchanged until it is accepted.
    EXPECT_EQ (steps[3]["windows"], 2);
    EXPECT_EQ (steps[3]["modelMode"], "Hybrid-");
    EXPECT_EQ (steps[4]["windows"], 1);
    EXPECT_EQ (steps[4]["modelMode"], "Professional");

    // Once asked, never again in this session.
    EXPECT_EQ (steps[5]["modelMode"], "Standard");
    EXPECT_EQ (steps[6]["windows"], 1);
    EXPECT_EQ (steps[6]["modelMode"], "Professional");

    // The settings menu and its Window Size submenu open; 150 % resizes the window.
    EXPECT_GT (steps[7]["changedPixels"].get<int>(), 10000);
    EXPECT_GT (steps[8]["changedPixels"].get<int>(), 10000);
    EXPECT_EQ (steps[8]["width"], 1078);
    EXPECT_EQ (steps[9]["width"], 1617);
    EXPECT_EQ (steps[9]["height"], 885);
    EXPECT_EQ (steps[9]["modelMode"], "Professional");
    EXPECT_NE (steps[9]["stateHash"], steps[8]["stateHash"]);   // the size is part of the saved state
    EXPECT_EQ (run.json["width"], 1617);
}

TEST (HostEditorScript, ALevelToolsResultStaysOnTheAutoLevelButtonWhileAudioPlays)
{
    if (std::system ("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";

    // The loudness match alone (the AUTO LEVEL button), and the compensate gain that hands on to
    // it. The window at its base size: AUTO LEVEL at (932, 190) under the output trim, 115 by 26,
    // "Compensate Gain" at (26, 190) under the input trim. The picture of the button's inside is
    // followed (its outline's edges come out a step apart between the window's first paint and the
    // button's own). A sine at -12 dBFS plays all along, and the output trim starts 4 dB down, some
    // way from where the match takes it.
    //
    // The script waits for each change of the button as it comes (a loaded machine stretches fixed
    // waits), takes the result's picture as soon as it shows, then looks at the button every quarter
    // second until well after the result has gone.
    struct Case
    {
        const char* name;
        const char* click;
        const char* untilResult;   // "Capturing..." shows at the click, or once the gain hands on
    };
    const Case cases[] = { { "auto-level", "click 989 203", "await 8000;" }, { "compensate-gain", "click 83 203", "await 8000; await 8000;" } };

    std::filesystem::create_directories (MERIDANE_SCREENSHOT_DIR);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto screenshot = (std::filesystem::path (MERIDANE_SCREENSHOT_DIR) / ("host-editor-" + std::string (c.name) + "-result.png")).string();
        std::filesystem::remove (screenshot);

        std::string looks;   // a look takes at least 400 ms with the picture's settling: 8 s and more in all
        for (int look = 0; look < 20; ++look)
            looks += "wait 250;";
        const std::string script = "watch 936 194 107 18; wait 300;" + std::string (c.click) + ";" + c.untilResult
                                   + "shot " + screenshot + ";" + looks;
        const auto run = runHost ({ "editor", builtBundlePath(), "--seconds", "0.3", "--play", "--signal", "sine", "--level", "-12",
                                    "--param", "outputTrim=-4", "--script", script },
                                  {}, { "xvfb-run", "-a", "-s", "-screen 0 2560x1440x24" });
        ASSERT_EQ (run.exitCode, 0) << run.out;
        ASSERT_TRUE (run.json.is_object()) << run.out;
        const auto& steps = run.json["steps"];
        ASSERT_GT (steps.size(), 10u) << run.out;

        const auto idle = steps[1]["watched"];
        const auto& clicked = steps[2];
        size_t shotStep = 0;
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i]["step"].get<std::string>().rfind ("shot", 0) == 0)
                shotStep = i;
        const auto& result = steps[shotStep];

        // The result: a picture of its own on the button, the output trim moved.
        EXPECT_NE (result["watched"], idle) << run.out;
        EXPECT_NE (result["outputTrim"], steps[1]["outputTrim"]);
        if (std::string (c.name) == "auto-level")
            EXPECT_NE (result["watched"], clicked["watched"]);   // not "Capturing..."

        // The looks in which the result stood, one run of them around the picture's: at least three
        // seconds apart, with the tool long idle; then the button is back as it was.
        size_t first = shotStep, last = shotStep;
        while (first > 3 && steps[first - 1]["watched"] == result["watched"])
            --first;
        while (last + 1 < steps.size() && steps[last + 1]["watched"] == result["watched"])
            ++last;
        EXPECT_GE (steps[last]["at"].get<int>() - steps[first]["at"].get<int>(), 3000) << run.out;
        EXPECT_LT (last + 1, steps.size()) << "the result never went";
        EXPECT_EQ (steps.back()["watched"], idle);
        EXPECT_EQ (steps.back()["outputTrim"], result["outputTrim"]);

        EXPECT_TRUE (std::filesystem::exists (screenshot));
    }
}
