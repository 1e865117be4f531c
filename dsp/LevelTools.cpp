#include "plugin/MeridaneProcessor.h"

// The level tools (compensate gain and loudness match) are not built yet: the frame calls them in
// their places and they measure nothing.

void MeridaneProcessor::updateLevelToolStates() noexcept
{
}

template <typename SampleType>
void MeridaneProcessor::measureLevelToolInput (const juce::AudioBuffer<SampleType>&, int, int) noexcept
{
}

template <typename SampleType>
void MeridaneProcessor::measureLevelToolOutput (const juce::AudioBuffer<SampleType>&, int, int) noexcept
{
}

template void MeridaneProcessor::measureLevelToolInput (const juce::AudioBuffer<float>&, int, int) noexcept;
template void MeridaneProcessor::measureLevelToolInput (const juce::AudioBuffer<double>&, int, int) noexcept;
template void MeridaneProcessor::measureLevelToolOutput (const juce::AudioBuffer<float>&, int, int) noexcept;
template void MeridaneProcessor::measureLevelToolOutput (const juce::AudioBuffer<double>&, int, int) noexcept;
