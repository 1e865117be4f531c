#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// A whole-state load (the host's state, a preset file, the user default, a factory preset, an A/B
// switch) writes many parameters and options one after another, on the message thread, while the
// audio thread goes on. A block must take all of a load or none of it: one that took a raised
// input trim before the "Unity Gain" that compensates it would pass the louder signal. The loads
// count themselves in and out; the frame reads the settings between two looks at the counts and
// keeps the last block's settings when a load was under way or began meanwhile. The audio thread
// neither waits nor locks; a block during a load simply hears the settings before it.
class WholeStateLoads
{
public:
    // A load under way for the scope's life. Scopes nest (a preset's load runs the state
    // replacement inside its own) and may overlap on two threads.
    class Scope
    {
    public:
        explicit Scope (WholeStateLoads& loadsIn) : loads (loadsIn)
        {
            if (loads.beforeEachLoadForTesting)
                loads.beforeEachLoadForTesting();

            loads.begun.fetch_add (1, std::memory_order_relaxed);
            // A reader that sees any value the load writes after this also sees the count.
            std::atomic_thread_fence (std::memory_order_release);
        }

        // Everything the load wrote is seen by a reader that sees the load ended.
        ~Scope() { loads.ended.fetch_add (1, std::memory_order_release); }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        WholeStateLoads& loads;
    };

    // The reader's look before it reads the settings.
    struct Look
    {
        std::uint32_t begun = 0;
        bool noneUnderWay = false;
    };

    Look beforeReading() const noexcept
    {
        const auto endedSoFar = ended.load (std::memory_order_acquire);
        const auto begunSoFar = begun.load (std::memory_order_relaxed);
        return { begunSoFar, begunSoFar == endedSoFar };
    }

    // Whether the settings read since `look` are all of one state: no load was under way then and
    // none has begun since.
    bool readWasWhole (Look look) const noexcept
    {
        std::atomic_thread_fence (std::memory_order_acquire);
        return look.noneUnderWay && begun.load (std::memory_order_relaxed) == look.begun;
    }

    // Test seam: runs on the loading thread as each load (or part of one) begins, before it counts
    // itself in, where the audio thread could take a block. What a load writes before its part
    // that replaces the parameters (the options the chain reads) must already be inside a load.
    std::function<void()> beforeEachLoadForTesting;

private:
    std::atomic<std::uint32_t> begun { 0 }, ended { 0 };
};
