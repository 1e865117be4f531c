// Bytes from outside the plug-in: which byte strings become text, and which files are read, and
// how, without ever waiting on something that is not a regular file.
#include "outside/DocumentEncoding.h"
#include "outside/OutsideBytes.h"
#include "outside/RegularFile.h"
#include "tests/FolderTestSupport.h"
#include "tests/MemoryRunsOut.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace
{
    struct ScratchFolder
    {
        juce::File folder = makeScratchFolder ("meridane-bytes-");
        ScratchFolder() { folder.createDirectory(); }
        // Removed by the system's names: the framework's own removal leaves the names that are not
        // UTF-8 which these tests make, and so the folder.
        ~ScratchFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
        }
        std::string path (const char* name) const { return folder.getChildFile (name).getFullPathName().toStdString(); }
    };
}

TEST (OutsideBytes, OnlyWellFormedUtf8BecomesText)
{
    struct Case { const char* what; std::string bytes; bool valid; };
    const Case cases[] = {
        { "empty", "", true },
        { "ASCII", "Vocal Chain.tlqp", true },
        { "two bytes", "Caf\xC3\xA9", true },
        { "three bytes", "\xE3\x83\x97\xE3\x83\xAA\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88", true },
        { "four bytes", "\xF0\x9F\x8E\xB8", true },
        { "the last code point", "\xF4\x8F\xBF\xBF", true },
        { "just below the surrogates", "\xED\x9F\xBF", true },
        { "just above the surrogates", "\xEE\x80\x80", true },
        { "a lone lead byte before ASCII", std::string ("\xC0") + "A", false },
        { "a lone continuation byte before ASCII", std::string ("\x80") + "A", false },
        { "a continuation byte at the end", "A\xBF", false },
        { "an overlong NUL", std::string ("\xC0\x80", 2), false },
        { "an overlong '<'", "\xC0\xBC", false },
        { "an overlong two-byte form", "\xC1\xBF", false },
        { "an overlong three-byte form", "\xE0\x80\xAF", false },
        { "the largest overlong three-byte form", "\xE0\x9F\xBF", false },
        { "an overlong four-byte form", "\xF0\x80\x80\xAF", false },
        { "the largest overlong four-byte form", "\xF0\x8F\xBF\xBF", false },
        { "a high surrogate", "\xED\xA0\x80", false },
        { "a low surrogate", "\xED\xBF\xBF", false },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", false },
        { "a five-byte lead", "\xF8\x88\x80\x80\x80", false },
        { "FE and FF", "\xFE\xFF", false },
        { "cut short", "\xE3\x83", false },
        { "cut short before ASCII", "\xE3\x83" "A", false },
        { "a NUL byte", std::string ("A\0B", 3), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (OutsideBytes::isValidUtf8 (c.bytes), c.valid) << c.what;

        const auto text = OutsideBytes::toText (c.bytes);
        ASSERT_EQ (text.has_value(), c.valid) << c.what;
        if (text.has_value())
        {
            EXPECT_EQ (text->toStdString(), c.bytes) << c.what;
        }
    }
}

TEST (OutsideBytes, ADocumentIsTakenAsUtf8OnlyWhenNothingInItSaysOtherwise)
{
    using namespace std::string_literals;
    const std::string body = "<Parameters/>";

    struct Case { std::string text; bool utf8; };
    const Case cases[] = {
        { body, true },
        { "\xEF\xBB\xBF" + body, true },
        { "\r\n <?xml version=\"1.0\"?>" + body, true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, true },
        { "<?xml version='1.0' encoding = 'utf-8' standalone='no'?>" + body, true },
        { "<?xml version=\"1.0\" encoding=\"utf8\"?>" + body, true },       // Python's spelling when asked for "utf8"
        { "<?xml version=\"1.0\" encoding=\"UTF8\"?>" + body, true },
        { "<?xml version='1.0' encoding='Utf8'?>" + body, true },
        { "<?xml-stylesheet encoding=\"UTF-16\"?>" + body, true },               // no declaration: the parser refuses it
        { "<?xml version=\"1.0\" standalone=\"no\"?><x encoding=\"UTF-16\"/>", true },   // not in the declaration

        { "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, false },
        { "<?xml version=\"1.0\" encoding=\"utf16\"?>" + body, false },
        { "<?xml version=\"1.0\" encoding=\"UTF_8\"?>" + body, false },
        { "<?xml version=\"1.0\" encoding=\"UTF-88\"?>" + body, false },
        { "<?xml version=\"1.0\" encoding=\"latin1\"?>" + body, false },
        { "<?xml version=\"1.0\" encoding=\"UTF-8 \"?>" + body, false },
        { "<?xml version=\"1.0\" encoding=\"\"?>" + body, false },
        { "<?xml version=\"1.0\" encoding=UTF-8?>" + body, false },
        { "<?xml version=\"1.0\" encoding=\"UTF-8" + body, false },
        { "\xFF\xFE<\0"s, false },
        { "\xFE\xFF\0<"s, false },
        { "\xFF\xFE\0\0"s, false },
        { "\0\0\xFE\xFF"s, false },
        { body + "\0"s, false },
        { "\0"s + body, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OutsideBytes::isUtf8Document (c.text), c.utf8) << c.text;
}

TEST (OutsideBytes, ReadsOnlyRegularFilesAndNeverWaits)
{
    ScratchFolder scratch;
    using namespace HostileFolders;

    ASSERT_TRUE (makeFile (scratch.path ("preset.tlqp"), "<Parameters/>"));
    ASSERT_TRUE (makeFile (scratch.path ("empty.tlqp")));
    ASSERT_TRUE (makeFile (scratch.path ("large.tlqp"), std::string (101, 'x')));
    ASSERT_TRUE (makeFifo (scratch.path ("fifo.tlqp")));
    ASSERT_TRUE (makeFolder (scratch.path ("folder.tlqp")));
    ASSERT_TRUE (makeSocket (scratch.path ("socket.tlqp")));
    ASSERT_TRUE (makeLink (scratch.path ("preset.tlqp"), scratch.path ("link.tlqp")));
    ASSERT_TRUE (makeLink (scratch.path ("fifo.tlqp"), scratch.path ("fifo-link.tlqp")));
    ASSERT_TRUE (makeLink ("/dev/zero", scratch.path ("device.tlqp")));
    ASSERT_TRUE (makeLink ("missing.tlqp", scratch.path ("dangling.tlqp")));
    ASSERT_TRUE (makeLink ("loop-b.tlqp", scratch.path ("loop-a.tlqp")));
    ASSERT_TRUE (makeLink ("loop-a.tlqp", scratch.path ("loop-b.tlqp")));

    struct Case { const char* name; bool read; const char* bytes; };
    const Case cases[] = {
        { "preset.tlqp", true, "<Parameters/>" },
        { "empty.tlqp", true, "" },
        { "link.tlqp", true, "<Parameters/>" },     // a link to a regular file is followed
        { "large.tlqp", false, "" },                // over the cap
        { "fifo.tlqp", false, "" },
        { "fifo-link.tlqp", false, "" },
        { "folder.tlqp", false, "" },
        { "socket.tlqp", false, "" },
        { "device.tlqp", false, "" },               // would never end
        { "dangling.tlqp", false, "" },
        { "loop-a.tlqp", false, "" },
        { "missing.tlqp", false, "" },
    };

    // No writer ever comes to the FIFO: a read that opened it would wait for ever.
    FifoWatch watch ({ scratch.path ("fifo.tlqp") }, std::chrono::seconds (10));

    for (const auto& c : cases)
    {
        const auto bytes = OutsideBytes::readRegularFile (scratch.folder.getChildFile (c.name), 100);
        ASSERT_EQ (bytes.has_value(), c.read) << c.name;
        if (bytes.has_value())
        {
            EXPECT_EQ (*bytes, c.bytes) << c.name;
        }
    }

    EXPECT_TRUE (OutsideBytes::readRegularFile (scratch.folder.getChildFile ("large.tlqp"), 101).has_value());
    EXPECT_FALSE (OutsideBytes::readRegularFile (juce::File(), 100).has_value());
    EXPECT_FALSE (watch.finish()) << "a read waited on the FIFO";
}

// A read whose memory runs out while it collects the bytes throws, and leaves no descriptor open
// in the host's process.
TEST (OutsideBytes, AReadThatRunsOutOfMemoryLeavesNoDescriptorOpen)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit means nothing under AddressSanitizer";
#else
    ScratchFolder scratch;
    ASSERT_TRUE (HostileFolders::makeFile (scratch.path ("large.tlqp"), std::string (400000, 'x')));
    const auto path = scratch.path ("large.tlqp");

    // The lowest free descriptor number, found without allocating: the read's open takes it, so
    // it is still free afterwards only if the read closed what it opened.
    auto lowestFreeDescriptor = []
    {
        const int fd = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close (fd);
        return fd;
    };

    // The child answers 1 when the read ran out of memory and closed its descriptor, 2 when it ran
    // out and left it open, 0 when it did not run out at all.
    const auto answer = memorytest::answerWithMemoryRunOut ([&]
    {
        const int free = lowestFreeDescriptor();
        try
        {
            OutsideBytes::readRegularFile (path.c_str(), 1 << 20);
        }
        catch (const std::bad_alloc&)
        {
            return lowestFreeDescriptor() == free ? 1 : 2;
        }
        return 0;
    });
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (*answer, 1);
#endif
}

// Another program saving the file by rename, over and over, while it is read: each read gives one
// of the whole files, or says the file changed while it was read; never that it is no regular
// file, and never that it is missing (the name always names one of the two).
TEST (OutsideBytes, AFileReplacedWhileItIsOpenedIsReadAgainNeverCalledSomethingElse)
{
    ScratchFolder scratch;
    using namespace HostileFolders;
    ASSERT_TRUE (makeFile (scratch.path ("a"), "<Parameters a=\"1\"/>") && makeFile (scratch.path ("b"), "<Parameters b=\"2\"/>"));
    ASSERT_TRUE (makeFile (scratch.path ("preset.tlqp"), "<Parameters a=\"1\"/>"));
    const auto target = scratch.path ("preset.tlqp");

    // A save by rename: a new file (another name for a or b, in turn) renamed over the preset.
    std::atomic<bool> stop { false };
    std::atomic<long> saves { 0 };
    std::thread saver ([&]
    {
        const auto staged = scratch.path ("staged");
        for (int turn = 0; ! stop.load(); turn ^= 1)
            if (::link (scratch.path (turn == 0 ? "a" : "b").c_str(), staged.c_str()) == 0 && ::rename (staged.c_str(), target.c_str()) == 0)
                ++saves;
    });

    int whole = 0, changed = 0, otherwise = 0, partial = 0;
    for (int read = 0; read < 20000; ++read)
    {
        OutsideFiles::ReadResult outcome;
        const auto bytes = OutsideBytes::readRegularFile (target.c_str(), 100, &outcome);

        if (bytes.has_value())
            ++(*bytes == "<Parameters a=\"1\"/>" || *bytes == "<Parameters b=\"2\"/>" ? whole : partial);
        else
            ++(outcome.failure == OutsideFiles::ReadFailure::changedWhileRead ? changed : otherwise);
    }

    stop = true;
    saver.join();
    EXPECT_GT (saves.load(), 0);
    EXPECT_GT (whole, 0);
    EXPECT_EQ (partial, 0);
    EXPECT_EQ (otherwise, 0) << "reads refused for another reason (a regular file replaced was called none)";
    std::cout << whole << " whole reads, " << changed << " changed twice while opened, over " << saves.load() << " saves" << std::endl;
}
