#include "plugin/MeridaneProcessor.h"

static_assert (std::atomic<FilterSpec>::is_always_lock_free, "the audio thread publishes filter designs without locks");

FilterSpec MeridaneProcessor::HighPassSettings::inUse() const noexcept
{
    return tightInUse.load (std::memory_order_acquire) ? tight.load (std::memory_order_relaxed)
                                                       : normal.load (std::memory_order_relaxed);
}

void MeridaneProcessor::publishFilterDesigns() noexcept
{
    lpfQ.store (filters.tubeLpfSpec.q, std::memory_order_relaxed);
    hpfSettings.normal.store (filters.xfmrHpfSpec, std::memory_order_relaxed);
    hpfSettings.tight.store (filters.tubeHpfSpec, std::memory_order_relaxed);
    hpfSettings.tightInUse.store (filters.lastHpfTight, std::memory_order_release);
}
