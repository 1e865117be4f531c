// The plug-in's editor views driven by a host of their own, as a host may where the framework's
// VST3 hosting never does: a view whose attach the plug-in refuses (no parent window, a window
// type not its own) and that the host then tells it was removed, a view attached twice. All the
// plug-in's views share one handler of its descriptors, and every view is handed the host's one
// run loop: what the plug-in holds on that run loop must stay while any view is attached and be
// gone once none is, whatever the host called between. (The framework's own hosting releases each
// view as it removes it, and the plug-in's handler goes with its last view, taking whatever it
// still held on the run loop along: a removal that takes back nothing shows only where views
// outlive their removal, as they do here.)
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

TEST (HostViewRegistrations, OnlyAViewThatRegisteredTakesItsRegistrationBack)
{
    if (! haveDisplayServer())
        GTEST_SKIP() << "no xvfb-run";

    // After each step: did the view accept the call, and does the plug-in hold its descriptors on
    // the host's run loop (as many as after the first attach) or none.
    enum Holds { held, none };
    struct Step
    {
        std::string text;
        bool accepted;
        Holds holds;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "a view refused for want of a parent, then removed, leaves the other view's",
          { { "attach 1", true, held }, { "attach 2 none", false, held }, { "removed 2", true, held }, { "removed 1", true, none } } },
        { "a view refused for a window type not the plug-in's, then removed, leaves the other view's",
          { { "attach 1", true, held }, { "attach 2 HWND", false, held }, { "removed 2", true, held }, { "removed 1", true, none } } },
        { "the first of two attached views removed leaves the other's; the second removed leaves none",
          { { "attach 1", true, held }, { "attach 2", true, held }, { "removed 1", true, held }, { "removed 2", true, none } } },
        { "a view attached twice and removed once leaves none",
          { { "attach 1", true, held }, { "attach 1", true, held }, { "removed 1", true, none } } },
        { "a view refused a second attach still takes back what its first made",
          { { "attach 1", true, held }, { "attach 1 none", false, held }, { "removed 1", true, none } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::string script;
        for (const auto& step : c.steps)
            script += (script.empty() ? "" : "; ") + step.text;

        const auto run = runHost ({ "views", builtBundlePath(), "--script", script }, {}, virtualDisplay());
        ASSERT_EQ (run.exitCode, 0) << run.out.substr (0, 3000);
        ASSERT_TRUE (run.json.is_object()) << run.out.substr (0, 3000);
        const auto& s = run.json["steps"];
        ASSERT_EQ (s.size(), c.steps.size()) << run.out.substr (0, 3000);

        // All the plug-in's descriptors, each once, whatever number of views holds them.
        const int all = s[0]["registrations"].get<int>();
        EXPECT_GT (all, 0);

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE (c.steps[i].text + " (step " + std::to_string (i) + ")");
            EXPECT_EQ (s[i]["accepted"].get<bool>(), c.steps[i].accepted);
            EXPECT_EQ (s[i]["registrations"].get<int>(), c.steps[i].holds == held ? all : 0);
        }

        std::cout << c.name << ": " << all << " registrations while held" << std::endl;
    }
}
