#pragma once

// A bench program that drives whole processors runs as a host process does, and touches nothing
// of the user's: no update check, a scratch HOME of its own (the plug-in keeps its settings and
// presets under it, and the program deletes it when it ends), and the framework alive for the
// whole process, as in a host.

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace benchprocess
{
    // `name` marks the scratch folder (/tmp/meridane-<name>-XXXXXX); returns it (none where it
    // could not be made, and HOME is then left as it was).
    inline juce::File startAsAHost (const std::string& name)
    {
        setenv ("MERIDANE_NO_UPDATE_CHECK", "1", 1);

        const std::string pattern = "/tmp/meridane-" + name + "-XXXXXX";
        std::vector<char> home (pattern.begin(), pattern.end());
        home.push_back ('\0');
        const bool made = mkdtemp (home.data()) != nullptr;
        if (made)
        {
            setenv ("HOME", home.data(), 1);
            unsetenv ("XDG_CONFIG_HOME");
        }

        auto* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);
        return made ? juce::File (home.data()) : juce::File();
    }
}
