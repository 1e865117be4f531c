#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <dlfcn.h>

namespace
{
    // A host keeps its own handler of X errors; Xlib's default one ends the process. The tests'
    // processes share one display, and a window that another process closes between the
    // framework's question for the focused window and its look at that window's parents is such
    // an error (BadWindow), which ended a test that opened a message window now and then. Errors
    // pass here, as in a host.
    void handleXErrorsAsAHostDoes()
    {
        using Handler = int (*) (void* display, void* event);
        using SetHandler = Handler (*) (Handler);

        if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
            if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
    }

    // The processor owns timers and listeners that need the framework's message system; the
    // calling thread is the message thread, as in a host.
    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            prepareVirtualDisplay();
            initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            handleXErrorsAsAHostDoes();
        }
        void TearDown() override { initialiser.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };

    // Every test runs with a private home folder, so nothing reads or writes the user's presets,
    // and without the network update check. It lies where every other scratch folder of the tests
    // does (TMPDIR, or /tmp), so that a run on another file system has all of them there.
    juce::String isolateFromUser()
    {
        setenv ("MERIDANE_NO_UPDATE_CHECK", "1", 1);

        std::error_code noTemporaryFolder;
        auto temporary = std::filesystem::temp_directory_path (noTemporaryFolder);
        if (noTemporaryFolder)
            temporary = "/tmp";

        std::string pattern = (temporary / "meridane-test-home-XXXXXX").string();
        const char* home = mkdtemp (pattern.data());
        if (home == nullptr)
            return {};

        setenv ("HOME", home, 1);
        unsetenv ("XDG_CONFIG_HOME");
        return home;
    }
}

int main (int argc, char** argv)
{
    const auto home = isolateFromUser();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    const int result = RUN_ALL_TESTS();

    if (home.isNotEmpty())
        juce::File (home).deleteRecursively();

    return result;
}
