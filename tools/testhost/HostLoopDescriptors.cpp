/*
 * Counts descriptors on the framework's Linux run loop beyond those registered when the object was
 * built, so later registrations, such as the plug-in's, stand apart from the host's.
 */
#include "HostLoopDescriptors.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>

HostLoopDescriptors::HostLoopDescriptors() : hostOwn (juce::LinuxEventLoopInternal::getRegisteredFds())
{
    // Sorted once so each pluginCount call can binary-search it.
    std::sort (hostOwn.begin(), hostOwn.end());
}

int HostLoopDescriptors::pluginCount() const
{
    const auto registered = juce::LinuxEventLoopInternal::getRegisteredFds();
    return (int) std::count_if (registered.begin(), registered.end(),
                                [this] (int fd) { return ! std::binary_search (hostOwn.begin(), hostOwn.end(), fd); });
}
