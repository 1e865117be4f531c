#include "plugin/MeridaneProcessor.h"

#include <cmath>

// The level tools measure on the audio thread (dsp/LevelTools); what they find reaches the
// parameters here, on the message thread. The audio thread only leaves the value in a lock-free
// word (posting a message from there would allocate and take the message queue's lock); the
// hand-off timer takes it and posts the task, which the message queue runs later. By then the
// processor may be gone: the task keeps the alive flag itself and looks at it before anything else.

namespace
{
    // A trim's range. Something that is not a number does not reach a parameter.
    std::optional<float> trimWithinRange (float db) noexcept
    {
        if (std::isnan (db))
            return std::nullopt;
        return juce::jlimit (-24.0f, 24.0f, db);
    }

    bool isAlive (const std::shared_ptr<std::atomic<bool>>& alive) noexcept
    {
        return alive != nullptr && alive->load();
    }
}

void MeridaneProcessor::writeParameter (const char* id, float value)
{
    // A parameter that cannot be found is skipped; the task's other steps still run.
    if (auto* p = parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void MeridaneProcessor::postLevelToolResult (void (*apply) (MeridaneProcessor*, std::shared_ptr<std::atomic<bool>>, float),
                                             float correctionDb)
{
    juce::MessageManager::callAsync ([apply, processor = this, flag = alive, correctionDb]
    {
        apply (processor, flag, correctionDb);
    });
}

void MeridaneProcessor::applyCompensateGainResult (MeridaneProcessor* processor, std::shared_ptr<std::atomic<bool>> alive,
                                                   float correctionDb)
{
    if (! isAlive (alive))
        return;

    auto& p = *processor;
    if (const auto trim = trimWithinRange (correctionDb))
        p.writeParameter ("inputTrim", *trim);

    p.writeParameter ("compensateGain", 0.0f);

    // The output then follows the newly trimmed input, unless the clipper after the output trim
    // would make the match move its drive.
    const bool clipAfterOutput = p.clipPostOutputParam != nullptr && p.clipPostOutputParam->load() > 0.5f;
    if (! clipAfterOutput)
        p.writeParameter ("loudnessMatch", 1.0f);
}

void MeridaneProcessor::applyLoudnessMatchResult (MeridaneProcessor* processor, std::shared_ptr<std::atomic<bool>> alive,
                                                  float correctionDb)
{
    if (! isAlive (alive))
        return;

    auto& p = *processor;
    if (auto* outputTrim = p.parameters.getParameter ("outputTrim"))
    {
        const float current = outputTrim->convertFrom0to1 (outputTrim->getValue());
        if (const auto trim = trimWithinRange (current + correctionDb))
            outputTrim->setValueNotifyingHost (outputTrim->convertTo0to1 (*trim));
    }

    p.writeParameter ("loudnessMatch", 0.0f);

    if (! std::isnan (correctionDb))
    {
        p.loudnessMatchAppliedDb.store (correctionDb);
        p.loudnessMatchResultsApplied.fetch_add (1);
    }
}
