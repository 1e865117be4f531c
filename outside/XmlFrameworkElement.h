#pragma once

#include "outside/XmlReader.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace XmlReader
{
    // The framework's element of what a read kept of a document (XmlReader::read), attributes and
    // children in their order. Every attribute name of a framework element is an identifier in the
    // framework's process-wide pool: made from what read kept, the names are the vocabulary's own,
    // so that what any document costs the pool is bounded by the vocabulary, not by the document.
    std::unique_ptr<juce::XmlElement> frameworkElementOf (const Element& element);
}
