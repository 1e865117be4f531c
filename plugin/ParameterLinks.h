#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The stages whose bypass can follow the master switch "bypassLinked". The order is the order in
// which every link rule visits them.
namespace ParameterLinks
{
    struct Row
    {
        const char* linkId;
        const char* bypassId;
    };

    inline constexpr std::array<Row, 8> table { {
        { "tubeLink", "tubeBypass" },
        { "transLink", "transBypass" },
        { "expansionLink", "expansionBypass" },
        { "clipLink", "clipBypass" },
        { "filterLink", "hpfBypass" },
        { "lpfLink", "lpfBypass" },
        { "lowShelfLink", "lowShelfBypass" },
        { "highShelfLink", "highShelfBypass" },
    } };

    inline constexpr const char* masterId = "bypassLinked";

    // Index of the row whose link ID, or bypass ID, this is; -1 for any other ID.
    int rowOfLink (const juce::String& linkId) noexcept;
    int rowOfBypass (const juce::String& bypassId) noexcept;
}
