/*
 * Turns outside bytes into framework text only after a strict UTF-8 check, giving nothing when it
 * fails, and reads a framework file through the path-based reader by its full path.
 */
#include "outside/OutsideBytes.h"

namespace OutsideBytes
{
    std::optional<juce::String> toText (std::string_view bytes)
    {
        if (! isValidUtf8 (bytes))
            return std::nullopt;

        if (bytes.empty())
            return juce::String();

        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    std::optional<std::string> readRegularFile (const juce::File& file, size_t maxBytes, OutsideFiles::ReadResult* outcome)
    {
        return readRegularFile (file.getFullPathName().toRawUTF8(), maxBytes, outcome);
    }
}
