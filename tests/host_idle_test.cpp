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
    // nearly a thousand times a second. (The framework's timer thread, which sends those messages,
    // wakes a few times for each.) The processor time is printed, not bounded: on a shared machine
    // it measures the neighbours as much as the plug-in (read it from the idle command on a quiet
    // machine).
    for (const auto& thread : run.json["threads"])
        if (thread["plugin"] == true && thread["name"] != "JUCE Timer")
            EXPECT_LT (thread["wakeupsPerSecond"].get<double>(), 300.0) << thread.dump();

    // Released and unloaded: the message thread, asleep until then, stops at once (tens of
    // milliseconds; a thread that missed its wake-up would hold the unload for good).
    EXPECT_LT (run.json["unloadMs"].get<double>(), 1000.0);
    EXPECT_EQ (run.json["pluginThreadsLeft"], 0);
}
