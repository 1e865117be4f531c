#include "HostCommands.h"

#include "HostSupport.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>

using namespace HostSupport;

namespace
{
    // What the scheduler has counted for a thread so far, from /proc: the time it has run (in
    // nanoseconds), the times it went to sleep (each needs a wake-up) and the times it was put
    // off the processor while it could still run (another thread's turn, or a thread it woke).
    // The time run is unknown where the kernel keeps no scheduler statistics per thread, or they
    // could not be read; runUnknown then says which.
    struct ThreadTimes
    {
        juce::String name;
        std::optional<juce::int64> runNs;
        juce::String runUnknown;
        juce::int64 sleeps = 0, involuntarySwitches = 0;
    };

    // The first field of "schedstat": the time on a processor, in nanoseconds (the tick counts of
    // "stat" step by 10 ms, too coarse for a thread that runs a few microseconds at a time).
    void readRunNs (const juce::File& task, ThreadTimes& times)
    {
        const auto file = task.getChildFile ("schedstat");
        const auto first = file.loadFileAsString().upToFirstOccurrenceOf (" ", false, false).trim();

        if (first.isNotEmpty() && first.containsOnly ("0123456789"))
            times.runNs = first.getLargeIntValue();
        else if (! file.exists())
            times.runUnknown = file.getFullPathName() + " does not exist: the kernel keeps no scheduler statistics per thread";
        else
            times.runUnknown = file.getFullPathName() + " holds no processor time that could be read";
    }

    // Every thread alive throughout its reading: one that ends meanwhile (its folder is gone once
    // read) is left out, as it would be had it ended a moment sooner, so that its unread time is
    // never taken for a kernel that keeps none.
    std::map<int, ThreadTimes> readThreads()
    {
        std::map<int, ThreadTimes> threads;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                                juce::File::findDirectories))
        {
            const auto task = entry.getFile();
            ThreadTimes times;
            times.name = task.getChildFile ("comm").loadFileAsString().trim();
            readRunNs (task, times);

            juce::StringArray status;
            status.addLines (task.getChildFile ("status").loadFileAsString());
            for (const auto& line : status)
            {
                const auto value = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    times.sleeps = value;
                else if (line.startsWith ("nonvoluntary_ctxt_switches:"))
                    times.involuntarySwitches = value;
            }

            if (task.isDirectory())
                threads[task.getFileName().getIntValue()] = times;
        }
        return threads;
    }

    std::set<int> threadIds()
    {
        std::set<int> ids;
        for (const auto& [id, times] : readThreads())
            ids.insert (id);
        return ids;
    }

    double millisecondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }
}

//==================================================================================================
int runIdle (const HostOptions& options)
{
    // The host's own threads (its timer thread among them) exist before the plug-in loads; every
    // thread that comes with the plug-in is the plug-in's.
    runMessageLoopLikeAHost (50);
    const auto hostThreads = threadIds();

    auto plugin = loadPlugin (options);
    if (! plugin)
        return 2;

    auto& instance = *plugin->instance;
    instance.prepareToPlay (options.sampleRate, options.blockSize);
    runMessageLoopLikeAHost (1000);

    const auto before = readThreads();
    runMessageLoopLikeAHost ((int) (options.seconds * 1000.0));
    const auto after = readThreads();

    // A time that could not be read is null, never 0: a bound on it would pass without measuring.
    const auto cpuPercent = [&] (std::optional<juce::int64> ns)
    {
        return ns ? juce::var (100.0 * (double) *ns / 1.0e9 / options.seconds) : juce::var();
    };
    const auto perSecond = [&] (juce::int64 n) { return (double) n / options.seconds; };
    ThreadTimes pluginTotal;
    pluginTotal.runNs = 0;
    juce::String cpuNotMeasured;   // why the plug-in's processor time is unknown, if it is
    juce::Array<juce::var> threads;

    for (const auto& [id, now] : after)
    {
        const auto was = before.find (id);
        if (was == before.end())
            continue;

        const bool isPlugins = hostThreads.count (id) == 0;
        const auto runNs = now.runNs && was->second.runNs ? std::optional (*now.runNs - *was->second.runNs) : std::nullopt;
        if (isPlugins && ! runNs.has_value() && cpuNotMeasured.isEmpty())
            cpuNotMeasured = "the plug-in's thread \"" + now.name + "\": "
                           + (now.runUnknown.isNotEmpty() ? now.runUnknown : was->second.runUnknown);
        const auto sleeps = now.sleeps - was->second.sleeps;
        const auto involuntarySwitches = now.involuntarySwitches - was->second.involuntarySwitches;
        if (isPlugins)
        {
            pluginTotal.runNs = pluginTotal.runNs && runNs ? std::optional (*pluginTotal.runNs + *runNs) : std::nullopt;
            pluginTotal.sleeps += sleeps;
            pluginTotal.involuntarySwitches += involuntarySwitches;
        }

        auto* thread = new juce::DynamicObject();
        thread->setProperty ("id", id);
        thread->setProperty ("name", now.name);
        thread->setProperty ("plugin", isPlugins);
        thread->setProperty ("cpuPercent", cpuPercent (runNs));
        thread->setProperty ("wakeupsPerSecond", perSecond (sleeps));
        thread->setProperty ("involuntarySwitchesPerSecond", perSecond (involuntarySwitches));
        threads.add (juce::var (thread));
    }

    // Released as a DAW closes the session, then the module unloaded as the DAW lets it go.
    const auto released = std::chrono::steady_clock::now();
    instance.releaseResources();
    plugin->instance.reset();
    const auto releaseMs = millisecondsSince (released);
    juce::DeletedAtShutdown::deleteAll();
    const auto unloadMs = millisecondsSince (released);

    int threadsLeft = 0;
    for (const auto id : threadIds())
        threadsLeft += hostThreads.count (id) == 0 ? 1 : 0;

    auto* object = new juce::DynamicObject();
    object->setProperty ("seconds", options.seconds);
    object->setProperty ("cpuMeasured", cpuNotMeasured.isEmpty());
    if (cpuNotMeasured.isNotEmpty())
        object->setProperty ("cpuNotMeasured", cpuNotMeasured);
    object->setProperty ("pluginCpuPercent", cpuPercent (pluginTotal.runNs));
    object->setProperty ("pluginWakeupsPerSecond", perSecond (pluginTotal.sleeps));
    object->setProperty ("pluginInvoluntarySwitchesPerSecond", perSecond (pluginTotal.involuntarySwitches));
    object->setProperty ("threads", threads);
    object->setProperty ("releaseMs", releaseMs);
    object->setProperty ("unloadMs", unloadMs);
    object->setProperty ("pluginThreadsLeft", threadsLeft);
    print (toJson (juce::var (object)));
    return 0;
}
