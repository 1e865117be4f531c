#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens web pages in the user's browser: the product page, the manual and an announced update.
// The address goes to xdg-open as one argument of its own, started directly (never through a
// shell), so no character of it can become a command or an option.
namespace LinkOpener
{
    // The maker's pages, on the pages host the build configured.
    juce::String productPageUrl();
    juce::String manualUrl();

    // Starts the browser on an http or https address. False when the address is refused (another
    // scheme, a local path, a leading "-", control characters) or the browser launcher could not
    // be started; a browser that fails later is not noticed. Returns at once.
    bool open (const juce::String& address);

    // Tests replace the launcher (the address is checked as above first); an empty function
    // restores xdg-open.
    using Launcher = std::function<bool (const juce::String& address)>;
    void setLauncherForTesting (Launcher launcher);
}
