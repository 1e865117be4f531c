#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
    // The processor owns timers and listeners that need the framework's message system; the
    // calling thread is the message thread, as in a host.
    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { initialiser.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };

    // Every test runs with a private home folder, so nothing reads or writes the user's presets,
    // and without the network update check.
    void isolateFromUser()
    {
        setenv ("MERIDANE_NO_UPDATE_CHECK", "1", 1);

        char pattern[] = "/tmp/meridane-test-home-XXXXXX";
        if (const char* home = mkdtemp (pattern))
        {
            setenv ("HOME", home, 1);
            unsetenv ("XDG_CONFIG_HOME");
        }
    }
}

int main (int argc, char** argv)
{
    isolateFromUser();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
