#pragma once

#include "outside/FileOutcomes.h"

#include <cstddef>
#include <optional>
#include <string>

// The bounded, never-waiting read of a regular file alone, free of the framework, so that the
// framework's own readers of outside files (patched in framework-patches/) read the way the
// plug-in does.
namespace OutsideBytes
{
    // The bytes of the regular file at path (a link followed to one) of at most maxBytes, read
    // without ever waiting on what is not a regular file: the name is looked at first, so that a
    // FIFO, device, socket or folder is never opened; the file is then opened without blocking and
    // must still be the same regular file (a file swapped in between, as a save by rename does, is
    // looked at and opened once more). Nothing when the file is missing, of another kind, larger
    // than maxBytes (also when it grew while being read), unreadable, or swapped again; then
    // outcome (if given) says which.
    std::optional<std::string> readRegularFile (const char* path, size_t maxBytes,
                                                OutsideFiles::ReadResult* outcome = nullptr);
}
