#pragma once

#include <nlohmann/json.hpp>

// Parses the embedded resource with this name as one strict JSON text. A name not in the table, a
// resource of 2 bytes or less, or anything that does not parse gives a null value; never throws.
// Callers treat null, an empty object and an empty array alike as an absent document.
nlohmann::json loadJsonResource (const char* resourceName) noexcept;

// The same for a block of text already in memory (exactly size bytes).
nlohmann::json parseJsonText (const char* text, int size) noexcept;
