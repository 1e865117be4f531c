#pragma once

#include "outside/RegularFile.h"
#include "outside/Utf8.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

// Bytes that come from outside the plug-in (file and folder names, environment variables, files
// and network answers) become the framework's text only through here. The framework's UTF-8
// string constructors trust their input: a lone lead byte (C0) or continuation byte (80) followed
// by ASCII makes them count the text shorter than they then copy, past the end of the buffer they
// allocated. So every such byte string passes a strict check first, and what fails it is refused.
namespace OutsideBytes
{
    // The bytes as text; nothing when they are not valid UTF-8. Empty bytes give empty text.
    std::optional<juce::String> toText (std::string_view bytes);

    // The bytes of a regular file of at most maxBytes, read as readRegularFile (path, maxBytes)
    // reads them (outside/RegularFile.h): never waiting on what is not a regular file. Symbolic
    // links are followed to a regular file, as the user may keep presets elsewhere.
    std::optional<std::string> readRegularFile (const juce::File& file, size_t maxBytes,
                                                OutsideFiles::ReadResult* outcome = nullptr);
}
