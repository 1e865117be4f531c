/*
 * One process-wide flag says whether the answer being given was refused; each BeingTold sets it
 * and restores the earlier value.
 */
#include "outside/DialogAnswers.h"

#include <atomic>

namespace DialogAnswers
{
    namespace
    {
        std::atomic<bool> refusedNameBeingTold { false };
    }

    BeingTold::BeingTold (bool nameNotUtf8) noexcept : previous (refusedNameBeingTold.exchange (nameNotUtf8)) {}
    BeingTold::~BeingTold() { refusedNameBeingTold.store (previous); }

    bool nameNotUtf8() noexcept { return refusedNameBeingTold.load(); }
}
