// An instance at rest, as it sits in a DAW's session with its editor closed: its threads sleep
// until its own timers or a message need them, and it still goes promptly when the DAW lets go.
#include "tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

TEST (HostIdle, AnInstanceAtRestSleepsUntilItsTimersNeedItAndUnloadsPromptly)
{
    // Ten seconds, as a person would watch a session at rest.
    const auto run = runHost ({ "idle", builtBundlePath(), "--seconds", "10" });
    ASSERT_EQ (run.exitCode, 0) << run.out;
    ASSERT_TRUE (run.json.is_object()) << run.out;
    std::cout << run.json.dump (2) << std::endl;

    // The plug-in's own timers (the processor's hand-off every 20 ms, the parameter tree's every
    // half second at rest) send its message thread about fifty messages a second, each one wake-up
    // (about eighty on a machine busy with other work); polling its queue every millisecond woke it
    // nearly a thousand times a second. Each message also wakes the framework's timer thread,
    // which then takes the processor from it: about 150 involuntary switches a second more, which
    // a per-thread profiler counts with the wake-ups as its context switches, and which say
    // nothing about polling. (The timer thread itself wakes a few times for each message.)
    //
    // The processor time is the scheduler's, in nanoseconds: each thread at rest takes a few
    // tenths of a percent of a core (read the figures from the idle command on a quiet machine; on
    // a shared one they measure the neighbours too). The bound only catches a thread that never
    // sleeps, which takes a whole core. Where the kernel keeps no such time per thread, the host
    // says so and the bound is left unmeasured; the wake-ups are counted all the same.
    ASSERT_TRUE (run.json["cpuMeasured"].is_boolean()) << run.out;
    const bool cpuMeasured = run.json["cpuMeasured"].get<bool>();
    for (const auto& thread : run.json["threads"])
    {
        if (thread["plugin"] != true)
            continue;

        if (cpuMeasured)
            EXPECT_LT (thread["cpuPercent"].get<double>(), 25.0) << thread.dump();
        if (thread["name"] != "JUCE Timer")
            EXPECT_LT (thread["wakeupsPerSecond"].get<double>(), 300.0) << thread.dump();
    }

    // Released and unloaded: the message thread, asleep until then, stops at once (tens of
    // milliseconds; a thread that missed its wake-up would hold the unload for good).
    EXPECT_LT (run.json["unloadMs"].get<double>(), 1000.0);
    EXPECT_EQ (run.json["pluginThreadsLeft"], 0);

    if (! cpuMeasured)
        GTEST_SKIP() << "the bound on the plug-in's threads' processor time could not be measured: "
                     << run.json.value ("cpuNotMeasured", std::string ("(no reason given)"));
}
