#pragma once

#include <nlohmann/json.hpp>

// Parses the embedded resource with this name as one strict JSON text. A name not in the table, a
// resource of 2 bytes or less, or anything that does not parse gives a null value; never throws.
// Callers treat null, an empty object and an empty array alike as an absent document.
nlohmann::json loadJsonResource (const char* resourceName) noexcept;

// The same for a block of text already in memory (exactly size bytes).
nlohmann::json parseJsonText (const char* text, int size) noexcept;

// The raw bytes of an embedded resource and their count; null and 0 for a name not in the table.
const char* lookupResource (const char* resourceName, int& size) noexcept;

// Where the embedded resources come from. Tests hand in their own documents through this; null
// restores the compiled-in table. Process-wide; only for tests.
using ResourceLookup = const char* (*) (const char* resourceName, int& size);
void setResourceLookupForTesting (ResourceLookup lookup) noexcept;

// Whether a test has replaced the compiled-in table (lookupResource then answers from the test's).
bool resourcesReplacedForTesting() noexcept;

// The compiled-in table itself, whatever a test has set: its bytes never change while the program
// runs.
const char* lookupEmbeddedResource (const char* resourceName, int& size) noexcept;
