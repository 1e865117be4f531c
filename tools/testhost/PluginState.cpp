#include "PluginState.h"

#include "outside/XmlReader.h"

namespace
{
    // The state a JUCE host keeps for a VST3 plug-in: the component's and the controller's state
    // streams, base64-encoded, in one XML document.
    constexpr const char* hostStateTag = "VST3PluginState";
    constexpr const char* componentStateTag = "IComponent";
}

namespace PluginState
{
    juce::MemoryBlock wrapXmlText (const juce::MemoryBlock& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
        return block;
    }

    void load (juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginBlock)
    {
        juce::XmlElement hostState (hostStateTag);
        hostState.createNewChildElement (componentStateTag)->addTextElement (pluginBlock.toBase64Encoding());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (hostState, block);
        instance.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::var describe (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);

        const auto hostState = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        const auto* component = hostState != nullptr ? hostState->getChildByName (componentStateTag) : nullptr;
        if (component == nullptr)
            return {};

        juce::MemoryBlock pluginBlock;
        if (! pluginBlock.fromBase64Encoding (component->getAllSubText()))
            return {};

        // The wrapper appends its own data after the plug-in's block; the block's header says
        // where the plug-in's text ends. The text is read as the plug-in reads it (the framework's
        // reader stumbles over some of what the framework's writer writes).
        if (pluginBlock.getSize() <= 8)
            return {};
        const auto textLength = juce::jmin ((size_t) pluginBlock.getSize() - 8,
                                            (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (pluginBlock.getData(), 4)));
        const auto document = XmlReader::parse (static_cast<const char*> (pluginBlock.getData()) + 8, textLength);
        if (document == nullptr)
            return {};

        auto* properties = new juce::DynamicObject();
        for (int i = 0; i < document->getNumAttributes(); ++i)
            properties->setProperty (document->getAttributeName (i), document->getAttributeValue (i));

        auto* parameters = new juce::DynamicObject();
        for (const auto* child : document->getChildIterator())
            if (child->hasTagName ("PARAM"))
                parameters->setProperty (child->getStringAttribute ("id"), child->getDoubleAttribute ("value"));

        auto* object = new juce::DynamicObject();
        object->setProperty ("root", document->getTagName());
        object->setProperty ("properties", juce::var (properties));
        object->setProperty ("parameters", juce::var (parameters));
        return juce::var (object);
    }
}
