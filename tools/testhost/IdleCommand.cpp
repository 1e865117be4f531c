#include "HostCommands.h"

#include "HostSupport.h"

#include <chrono>
#include <map>
#include <set>
#include <unistd.h>

using namespace HostSupport;

namespace
{
    // A thread's processor time (clock ticks) and the times it has gone to sleep so far (each needs
    // a wake-up), from /proc.
    struct ThreadTimes
    {
        juce::String name;
        juce::int64 ticks = 0, switches = 0;
    };

    std::map<int, ThreadTimes> readThreads()
    {
        std::map<int, ThreadTimes> threads;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                                juce::File::findDirectories))
        {
            const auto task = entry.getFile();
            ThreadTimes times;
            times.name = task.getChildFile ("comm").loadFileAsString().trim();

            // utime and stime are the 14th and 15th fields; the name in parentheses may hold spaces.
            const auto stat = task.getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
            if (fields.size() > 12)
                times.ticks = fields[11].getLargeIntValue() + fields[12].getLargeIntValue();

            juce::StringArray status;
            status.addLines (task.getChildFile ("status").loadFileAsString());
            for (const auto& line : status)
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    times.switches = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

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

    const double ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    const auto cpuPercent = [&] (juce::int64 ticks) { return 100.0 * (double) ticks / ticksPerSecond / options.seconds; };
    juce::int64 pluginTicks = 0, pluginSwitches = 0;
    juce::Array<juce::var> threads;

    for (const auto& [id, now] : after)
    {
        const auto was = before.find (id);
        if (was == before.end())
            continue;

        const bool isPlugins = hostThreads.count (id) == 0;
        const auto ticks = now.ticks - was->second.ticks;
        const auto switches = now.switches - was->second.switches;
        if (isPlugins)
        {
            pluginTicks += ticks;
            pluginSwitches += switches;
        }

        auto* thread = new juce::DynamicObject();
        thread->setProperty ("name", now.name);
        thread->setProperty ("plugin", isPlugins);
        thread->setProperty ("cpuPercent", cpuPercent (ticks));
        thread->setProperty ("wakeupsPerSecond", (double) switches / options.seconds);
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
    object->setProperty ("pluginCpuPercent", cpuPercent (pluginTicks));
    object->setProperty ("pluginWakeupsPerSecond", (double) pluginSwitches / options.seconds);
    object->setProperty ("threads", threads);
    object->setProperty ("releaseMs", releaseMs);
    object->setProperty ("unloadMs", unloadMs);
    object->setProperty ("pluginThreadsLeft", threadsLeft);
    print (toJson (juce::var (object)));
    return 0;
}
