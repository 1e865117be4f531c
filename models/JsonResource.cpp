#include "models/JsonResource.h"

#include "BinaryData.h"

nlohmann::json parseJsonText (const char* text, int size) noexcept
{
    if (text == nullptr || size <= 2)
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

nlohmann::json loadJsonResource (const char* resourceName) noexcept
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    return parseJsonText (data, size);
}
