#include "plugin/ParameterLinks.h"
#include "plugin/MeridaneProcessor.h"

namespace ParameterLinks
{
    int rowOfLink (const juce::String& linkId) noexcept
    {
        for (size_t i = 0; i < table.size(); ++i)
            if (linkId == table[i].linkId)
                return (int) i;

        return -1;
    }

    int rowOfBypass (const juce::String& bypassId) noexcept
    {
        for (size_t i = 0; i < table.size(); ++i)
            if (bypassId == table[i].bypassId)
                return (int) i;

        return -1;
    }
}

namespace
{
    bool isOn (juce::AudioProcessorValueTreeState& tree, const char* id)
    {
        const auto* raw = tree.getRawParameterValue (id);
        return raw != nullptr && raw->load() > 0.5f;
    }
}

const juce::StringArray& MeridaneProcessor::linkListenerParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list { ParameterLinks::masterId };
        for (const auto& row : ParameterLinks::table)
            list.add (row.linkId);
        for (const auto& row : ParameterLinks::table)
            list.add (row.bypassId);
        return list;
    }();
    return ids;
}

// Writes a stage bypass of the link table and notes it for the hand-off: when the change that led
// here came from the host, the framework's wrapper keeps this nested write from the host, and when
// it came from the editor the host hears the outer (overruled) value last. Either way the host is
// told the real value once more from the message thread (resendLinkedBypasses).
void MeridaneProcessor::setLinkedBypass (int row, bool on)
{
    if (auto* bypass = parameters.getParameter (ParameterLinks::table[(size_t) row].bypassId))
    {
        linkedBypassesToResend.fetch_or (1u << row);
        bypass->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }
}

void MeridaneProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    using namespace ParameterLinks;

    if (isLoadingState.load())
        return;

    if (parameterID == masterId)
    {
        const bool on = newValue > 0.5f;
        for (size_t row = 0; row < table.size(); ++row)
            if (isOn (parameters, table[row].linkId))
                setLinkedBypass ((int) row, on);
        return;
    }

    // Everything below holds only while the master switch is on.
    if (! isOn (parameters, masterId))
        return;

    if (parameterID.endsWith ("Link"))
    {
        // Switching a link off leaves its stage's bypass as it is.
        if (newValue > 0.5f)
            if (const int row = rowOfLink (parameterID); row >= 0)
                setLinkedBypass (row, true);
        return;
    }

    // A linked stage cannot be switched back in while the master switch is on.
    if (const int row = rowOfBypass (parameterID); row >= 0)
        if (newValue < 0.5f && isOn (parameters, table[(size_t) row].linkId))
            setLinkedBypass (row, true);
}

void MeridaneProcessor::applyLinkedBypasses()
{
    using namespace ParameterLinks;

    if (! isOn (parameters, masterId))
        return;

    for (size_t row = 0; row < table.size(); ++row)
        if (isOn (parameters, table[row].linkId))
            setLinkedBypass ((int) row, true);
}

void MeridaneProcessor::resendLinkedBypasses()
{
    const auto rows = linkedBypassesToResend.exchange (0);

    for (size_t row = 0; row < ParameterLinks::table.size(); ++row)
        if ((rows & (1u << row)) != 0)
            if (auto* bypass = parameters.getParameter (ParameterLinks::table[row].bypassId))
                bypass->setValueNotifyingHost (bypass->getValue());
}
