#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

// One level-tool result that the audio thread leaves for the message thread: the value and a
// "there is one" mark in a single lock-free word, so the audio thread neither allocates nor locks
// and the message thread takes each result once. A result not yet taken is replaced by a newer one.
class PendingLevelResult
{
public:
    // Audio thread.
    void put (float valueDb) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &valueDb, sizeof (bits));
        word.store (waiting | bits, std::memory_order_release);
    }

    // Message thread: the waiting result, if any, which is then gone.
    std::optional<float> take() noexcept
    {
        const auto w = word.exchange (0, std::memory_order_acquire);
        if ((w & waiting) == 0)
            return std::nullopt;

        const auto bits = (std::uint32_t) (w & 0xffffffffu);
        float valueDb;
        std::memcpy (&valueDb, &bits, sizeof (valueDb));
        return valueDb;
    }

private:
    static constexpr std::uint64_t waiting = std::uint64_t (1) << 32;
    std::atomic<std::uint64_t> word { 0 };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};
