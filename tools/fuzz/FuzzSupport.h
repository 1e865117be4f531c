#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// What both fuzz targets check beyond "no crash, no leak, no undefined behaviour".
namespace FuzzSupport
{
    // Runs the body and times it in processor time of the calling thread (a loaded machine
    // stretches wall-clock times at random). Each input slower than any before is reported on
    // standard error ("slowest input: ... ms, ... bytes") and kept in the working folder as
    // slowest-<target>; each input larger than any before is reported too ("largest input: ...
    // bytes"). With MERIDANE_FUZZ_REPEAT=N in the environment the body runs N times, the
    // least time counts, and every input's time is reported ("time: ... ms, ... bytes"), for timing
    // a corpus again after a run.
    void timed (const char* target, const uint8_t* data, size_t size, const std::function<void()>& body);

    // A document the readers accept must load again once the plug-in has saved it: the element
    // (of the state document's names only) and the state tree made of it, written by the
    // framework's writer (as a preset file and as the host's state block) and read back by the
    // same readers, must come back equal. Aborts, which the fuzzer reports as a crash, when they
    // do not.
    void checkSavedDocumentLoadsAgain (const juce::XmlElement& element);
}
