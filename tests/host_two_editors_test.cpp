// Two instances of the bundle in one host process, each with its editor open in a window of its
// own, as a DAW shows the plug-in on two tracks. The framework's VST3 hosting, which the
// command-line host is built on, hands both views the one run loop of the process, through which
// the plug-in's editors get their paints and their input: one editor closing, or its instance
// going, must leave the other following what the host changes and answering clicks. And the
// plug-in's descriptors stay on that run loop only while one of its editors is open: once the last
// has closed, nothing of the plug-in may be left there (the host would go on watching them for a
// view that is gone).
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace
{
    // Places in a window at its base size (1078 by 590): the Input Trim knob with its caption,
    // the area the preset menu drops into below the preset box, the preset box, and an empty spot
    // of the background.
    const std::string trimKnob = "watch 20 70 130 120";
    const std::string presetMenu = "watch 170 40 300 250";
    const std::string presetBox = "click 268 20";
    const std::string background = "click 540 290";

    // A host's move of the knob by 6 dB shows as the knob and its ring turning: some hundreds of
    // pixels, where a window that no longer paints shows none.
    constexpr int trimMoved = 100;
    // The open menu covers a good part of its area (it is drawn inside the window).
    constexpr int menuShown = 10000;
}

TEST (HostTwoEditors, OneClosedOrRemovedLeavesTheOtherWorkingAndTheLastClosedLeavesNothingOnTheHostsLoop)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    struct Case
    {
        const char* name;
        int gone;            // the instance whose window closes, or which goes whole
        const char* goes;    // "close" (the window, as a DAW closes it) or "release" (the instance)
        int stays;
    };
    const Case cases[] = {
        { "the first window closed", 1, "close", 2 },
        { "the second window closed", 2, "close", 1 },
        { "the first instance removed", 1, "release", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto to = [] (int instance, const std::string& step) { return "@" + std::to_string (instance) + " " + step; };

        // Each change is awaited as it comes, for at most 8 s: a window that paints shows it at
        // once, however loaded the machine, and one that no longer paints never does.
        const std::vector<std::string> steps = {
            "wait 200",
            to (c.stays, trimKnob),
            to (c.stays, "set inputTrim=6"),
            to (c.stays, "until 8000"),    // 3: with both windows open
            to (c.gone, c.goes),           // 4
            to (c.stays, trimKnob),
            to (c.stays, "set inputTrim=-6"),
            to (c.stays, "until 8000"),    // 7: with the other gone
            to (c.stays, presetMenu),
            to (c.stays, presetBox),
            to (c.stays, "until 8000"),    // 10: the menu open
            to (c.stays, background),      // 11: and closed again
            to (c.stays, "close"),         // 12: the last window closed
        };
        std::string script;
        for (const auto& step : steps)
            script += (script.empty() ? "" : "; ") + step;

        const auto run = runHost ({ "editor", builtBundlePath(), "--instances", "2", "--seconds", "0.3", "--script", script }, {},
                                  { "timeout", "180", "xvfb-run", "-a", "-s", "-screen 0 2560x1440x24" });
        ASSERT_EQ (run.exitCode, 0) << run.out.substr (0, 3000);
        ASSERT_TRUE (run.json.is_object()) << run.out.substr (0, 3000);
        const auto& s = run.json["steps"];
        ASSERT_EQ (s.size(), steps.size()) << run.out.substr (0, 3000);

        // Both windows work to begin with: the host's move reaches the plug-in and its window.
        EXPECT_EQ (s[3]["windows"], 2);
        EXPECT_NE (s[3]["inputTrim"], s[1]["inputTrim"]);
        EXPECT_GT (s[3]["watchedChangedPixels"].get<int>(), trimMoved);

        // The other window gone, this one still paints what the host changes.
        EXPECT_EQ (s[4]["windows"], 1);
        EXPECT_NE (s[7]["inputTrim"], s[5]["inputTrim"]);
        EXPECT_GT (s[7]["watchedChangedPixels"].get<int>(), trimMoved);

        // And it answers clicks: the preset menu opens, and a click beside it closes it again.
        EXPECT_GT (s[10]["watchedChangedPixels"].get<int>(), menuShown);
        EXPECT_EQ (s[11]["watched"], s[8]["watched"]);

        // The plug-in's descriptors are on the host's run loop while either window is open, and
        // none is once both have gone.
        for (const int open : { 3, 4, 7, 11 })
            EXPECT_GT (s[open]["pluginFdsOnHostLoop"].get<int>(), 0) << "step " << open;
        EXPECT_EQ (s[12]["windows"], 0);
        EXPECT_EQ (s[12]["pluginFdsOnHostLoop"], 0);

        std::cout << c.name << ": the host's move changed " << s[3]["watchedChangedPixels"] << " pixels with both windows open, "
                  << s[7]["watchedChangedPixels"] << " with one; the menu " << s[10]["watchedChangedPixels"]
                  << "; the plug-in's descriptors on the host's loop: " << s[3]["pluginFdsOnHostLoop"] << " with both open, "
                  << s[7]["pluginFdsOnHostLoop"] << " with one, " << s[12]["pluginFdsOnHostLoop"] << " with none" << std::endl;
    }
}
