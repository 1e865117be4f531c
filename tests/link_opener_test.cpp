// Browser links: an address reaches the browser launcher as exactly one argument, whatever it
// holds, and addresses that could be read as options or local files never reach it.

#include "tests/ScopedEnvironment.h"
#include "tests/TestSupport.h"
#include "update/LinkOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
    // A folder whose "xdg-open" records its arguments instead of starting a browser, put first
    // on PATH for the scope.
    struct RecordingLauncher
    {
        juce::File folder = makeScratchFolder ("meridane-launcher-");
        juce::File record = folder.getChildFile ("arguments");
        std::unique_ptr<ScopedEnvironment> path;

        RecordingLauncher()
        {
            folder.createDirectory();
            const auto script = folder.getChildFile ("xdg-open");
            // One line with the count, then each argument followed by a NUL byte.
            script.replaceWithText ("#!/bin/sh\n"
                                    "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                                    + record.getFullPathName() + ".part'\n"
                                    "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                    false, false, "\n");
            script.setExecutePermission (true);

            const char* oldPath = std::getenv ("PATH");
            const auto newPath = folder.getFullPathName().toStdString() + ":" + (oldPath != nullptr ? oldPath : "/usr/bin:/bin");
            path = std::make_unique<ScopedEnvironment> ("PATH", newPath.c_str());
        }

        ~RecordingLauncher()
        {
            path.reset();
            folder.deleteRecursively();
        }

        // The arguments the launcher was started with, once it has run (empty if it never did).
        juce::StringArray waitForArguments() const
        {
            for (int i = 0; i < 600 && ! record.existsAsFile(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));

            juce::MemoryBlock bytes;
            record.loadFileAsData (bytes);
            const auto text = bytes.toString();

            juce::StringArray arguments;
            const auto lineEnd = text.indexOfChar ('\n');
            if (lineEnd < 0)
                return arguments;

            arguments.add (text.substring (0, lineEnd)); // the count first
            const auto* data = static_cast<const char*> (bytes.getData());
            for (size_t at = (size_t) lineEnd + 1; at < bytes.getSize();)
            {
                const auto length = std::strlen (data + at);
                arguments.add (juce::String::fromUTF8 (data + at, (int) length));
                at += length + 1;
            }
            return arguments;
        }
    };
}

TEST (LinkOpener, AHostileAddressReachesTheLauncherAsOneArgument)
{
    const RecordingLauncher launcher;
    const auto canary = launcher.folder.getChildFile ("ran");

    // Everything a shell would act on: substitutions, separators, quotes, globs, redirections.
    const auto hostile = "https://tollvane.example/a b?x=$(touch " + canary.getFullPathName() + ")&y=`touch "
                         + canary.getFullPathName() + "`;touch " + canary.getFullPathName() + " | \"q\" 'r' * > /dev/null #";

    ASSERT_TRUE (LinkOpener::open (hostile));

    const auto arguments = launcher.waitForArguments();
    ASSERT_EQ (arguments.size(), 2) << arguments.joinIntoString ("|");
    EXPECT_EQ (arguments[0], "1");
    EXPECT_EQ (arguments[1], hostile);
    EXPECT_FALSE (canary.exists());
}

TEST (LinkOpener, RefusesWhatCouldBeReadAsAnOptionOrALocalFile)
{
    juce::StringArray launched;
    LinkOpener::setLauncherForTesting ([&] (const juce::String& address) { launched.add (address); return true; });

    const char* refused[] = {
        "", "--help", "-https://tollvane.example/", "/etc/passwd", "~/.bashrc", "file:///etc/passwd",
        "tollvane.example/products", "javascript:alert(1)", "https://tollvane.example/a\nb", "https://tollvane.example/\x7f",
    };
    for (const auto* address : refused)
        EXPECT_FALSE (LinkOpener::open (address)) << address;
    EXPECT_TRUE (launched.isEmpty()) << launched.joinIntoString ("|");

    EXPECT_TRUE (LinkOpener::open (LinkOpener::productPageUrl()));
    EXPECT_TRUE (LinkOpener::open (LinkOpener::manualUrl()));
    EXPECT_TRUE (LinkOpener::open ("http://127.0.0.1:8080/page"));

    LinkOpener::setLauncherForTesting ({});

    const juce::StringArray expected { "https://tollvane.example/products",
                                       "https://tollvane.example/products/QEM-404_Meridane/manual.html",
                                       "http://127.0.0.1:8080/page" };
    EXPECT_EQ (launched, expected);
}

TEST (LinkOpener, NoLauncherOnThePathIsAFailureNotACrash)
{
    const ScopedEnvironment path ("PATH", "/nonexistent-meridane-test");
    EXPECT_FALSE (LinkOpener::open ("https://tollvane.example/products"));
}
