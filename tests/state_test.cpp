#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock stateOf (MeridaneProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::MemoryBlock blockFromXml (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        if (auto xml = juce::parseXML (xmlText))
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    float raw (MeridaneProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    void setPlain (MeridaneProcessor& processor, const char* id, float value)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }
}

TEST (State, RoundTripKeepsParametersAndOptions)
{
    auto source = makeProcessor();
    setPlain (*source, "tubeDrive", 73.4f);
    setPlain (*source, "modelMode", 4.0f);
    setPlain (*source, "tubeBypass", 0.0f);
    setPlain (*source, "outputTrim", -7.5f);
    source->editorScale = 125;
    source->refLevel = 0;
    source->muteLfo = true;
    source->bounceModel = 3;

    const auto block = stateOf (*source);

    auto target = makeProcessor();
    target->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (raw (*target, "tubeDrive"), 73.4f);
    EXPECT_FLOAT_EQ (raw (*target, "modelMode"), 4.0f);
    EXPECT_FLOAT_EQ (raw (*target, "tubeBypass"), 0.0f);
    EXPECT_FLOAT_EQ (raw (*target, "outputTrim"), -7.5f);
    EXPECT_EQ (target->editorScale.load(), 125);
    EXPECT_EQ (target->refLevel.load(), 0);
    EXPECT_TRUE (target->muteLfo.load());
    EXPECT_EQ (target->bounceModel.load(), 3);
}

TEST (State, MalformedBlocksChangeNothing)
{
    auto processor = makeProcessor();
    setPlain (*processor, "tubeDrive", 12.3f);
    const auto valid = stateOf (*processor);

    std::vector<juce::MemoryBlock> blocks;
    blocks.emplace_back();                                            // empty
    blocks.emplace_back (valid.getData(), 8);                         // too short for a header
    {
        auto badMagic = valid;
        static_cast<char*> (badMagic.getData())[0] ^= 0x5a;
        blocks.push_back (badMagic);
    }
    blocks.emplace_back (valid.getData(), valid.getSize() / 2);      // truncated
    {
        juce::MemoryBlock text;
        text.append ("not xml at all", 14);
        blocks.push_back (text);
    }
    blocks.push_back (blockFromXml ("<Foo><PARAM id=\"tubeDrive\" value=\"99\"/></Foo>"));

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        processor->setStateInformation (blocks[i].getData(), (int) blocks[i].getSize());
        EXPECT_FLOAT_EQ (raw (*processor, "tubeDrive"), 12.3f) << "block " << i;
    }

    processor->setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (raw (*processor, "tubeDrive"), 12.3f);
}

TEST (State, NonFiniteSavedValuesFallBackToDefaultsAndOptionsAreClamped)
{
    auto processor = makeProcessor();
    const auto block = blockFromXml (
        "<Parameters editorScale=\"900\" refLevel=\"7\" bounceModel=\"-3\">"
        "<PARAM id=\"tubeDrive\" value=\"nan\"/>"
        "<PARAM id=\"outputTrim\" value=\"inf\"/>"
        "<PARAM id=\"transTolerance\" value=\"20\"/>"
        "</Parameters>");

    processor->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (raw (*processor, "tubeDrive"), 50.0f);
    EXPECT_FLOAT_EQ (raw (*processor, "outputTrim"), 0.0f);
    EXPECT_FLOAT_EQ (raw (*processor, "transTolerance"), 20.0f);
    EXPECT_EQ (processor->editorScale.load(), 150);
    EXPECT_EQ (processor->refLevel.load(), 1);
    EXPECT_EQ (processor->bounceModel.load(), 0);
}
