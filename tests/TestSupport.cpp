#include "tests/TestSupport.h"

#include <gtest/gtest.h>

std::unique_ptr<MeridaneProcessor> makeProcessor()
{
    return std::make_unique<MeridaneProcessor>();
}

void prepare (MeridaneProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

juce::RangedAudioParameter& parameter (MeridaneProcessor& processor, const juce::String& id)
{
    auto* p = processor.getValueTreeState().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}
