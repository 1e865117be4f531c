#pragma once

#include <vector>

// How many descriptors the plug-in holds on the host's run loop. The framework's VST3 hosting
// hands each view of a plug-in a run loop that puts every descriptor the plug-in registers with it
// on the host's own event loop (juce::LinuxEventLoop), beside the host's own (its message queue,
// its connection to the X display). Those registered before the plug-in first attached a view
// are the host's; any registered beyond them is the plug-in's.
class HostLoopDescriptors
{
public:
    // The host's own: those registered now.
    HostLoopDescriptors();

    // How many registered now are not the host's own.
    int pluginCount() const;

private:
    std::vector<int> hostOwn;
};
