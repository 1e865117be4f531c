#include "tests/TestSupport.h"
#include "tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

juce::File makeScratchFolder (const char* prefix)
{
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    std::string pattern = temporary.getChildFile (prefix).getFullPathName().toStdString() + "XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        ADD_FAILURE() << "no scratch folder " << pattern;
    return juce::File (juce::String (pattern));
}

std::unique_ptr<MeridaneProcessor> makeProcessor()
{
    return std::make_unique<MeridaneProcessor>();
}

void prepare (MeridaneProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

juce::RangedAudioParameter& parameter (MeridaneProcessor& processor, const juce::String& id)
{
    auto* p = processor.getValueTreeState().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}

//==================================================================================================
// The per-thread allocation count behind tests/AllocationCounter.h.
namespace
{
    thread_local bool countingThisThread = false;
    thread_local long allocationsOfThisThread = 0;

    inline void noteAllocation() noexcept
    {
        if (countingThisThread)
            ++allocationsOfThisThread;
    }
}

void allocationcounter::begin() noexcept
{
    allocationsOfThisThread = 0;
    countingThisThread = true;
}

long allocationcounter::end() noexcept
{
    countingThisThread = false;
    return allocationsOfThisThread;
}

#if defined(__SANITIZE_ADDRESS__)

// Under AddressSanitizer every allocation must stay with the sanitizer's allocator (replacing
// malloc would hide the heap from it); its hooks see each allocation instead. GCC ships no header
// for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
    void onAllocation (const volatile void*, size_t) { noteAllocation(); }
    void onRelease (const volatile void*) {}

    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
}

#else

#include "tools/ReplacedAllocator.h"

void reportAllocation (std::size_t) noexcept
{
    noteAllocation();
}

void reportFree (void*) noexcept {}

#endif
