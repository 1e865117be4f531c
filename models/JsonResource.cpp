#include "models/JsonResource.h"

#include "BinaryData.h"

#include <atomic>
#include <cstring>

namespace
{
    std::atomic<ResourceLookup> resourceLookupOverride { nullptr };
}

nlohmann::json parseJsonText (const char* text, int size) noexcept
{
    if (text == nullptr || size <= 2)
        return nullptr;

    // The JSON reader takes a zero byte for the end of its input, so text followed by a zero and
    // anything at all would pass as valid. Valid JSON text never holds a zero byte.
    if (std::memchr (text, 0, (size_t) size) != nullptr)
        return nullptr;

    try
    {
        // Exactly size bytes: the zero byte the resource table appends is not part of the text.
        return nlohmann::json::parse (text, text + size, nullptr, true, false);
    }
    catch (...)
    {
        return nullptr;
    }
}

const char* lookupResource (const char* resourceName, int& size) noexcept
{
    size = 0;

    if (auto lookup = resourceLookupOverride.load())
        return lookup (resourceName, size);

    return lookupEmbeddedResource (resourceName, size);
}

const char* lookupEmbeddedResource (const char* resourceName, int& size) noexcept
{
    size = 0;

    if (resourceName == nullptr)
        return nullptr;

    return BinaryData::getNamedResource (resourceName, size);
}

void setResourceLookupForTesting (ResourceLookup lookup) noexcept
{
    resourceLookupOverride = lookup;
}

bool resourcesReplacedForTesting() noexcept
{
    return resourceLookupOverride.load() != nullptr;
}

nlohmann::json loadJsonResource (const char* resourceName) noexcept
{
    int size = 0;
    const char* data = lookupResource (resourceName, size);
    return parseJsonText (data, size);
}
