// What the font scan looks at in a file before FreeType opens it: a file that claims more than a
// bound (faces of a collection, tables or name records of a face, the bytes of a Type 1 font, the
// unpacked size of a WOFF) is left alone, whatever its name says it is; real fonts and files
// FreeType refuses by itself are handed over as before; a file is met once in a scan however
// many names lead to it, and only a few small parts of it are read.
#include "outside/FontClaims.h"
#include "tests/FolderTestSupport.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace TestFonts;

namespace
{
    const FontClaims::Limits scanBounds;
    const int allFaces = scanBounds.facesOfAFile;
    constexpr uint64_t MiB = 1u << 20;

    // The most faces a new scan lets FreeType open of the file at path; 0 when it leaves the file
    // alone.
    int facesAllowed (const std::string& path)
    {
        int allowed = 0;
        FontClaims::Scan scan;
        scan.offer (path, [&] (int maxFaces) { allowed = maxFaces; return 1; });
        return allowed;
    }

    // A Type 1 font in binary form of the segments given (kind, claimed length): each segment's
    // header is written where it falls, its contents are a hole.
    bool makeSegments (const std::string& path, const std::vector<std::pair<int, uint64_t>>& segments)
    {
        std::vector<std::pair<uint64_t, std::string>> headers;
        uint64_t at = 0;
        for (const auto& [kind, length] : segments)
        {
            std::string header { '\x80', (char) kind };
            for (int i = 0; i < 4; ++i)
                header += (char) (length >> (8 * i));
            headers.push_back ({ at, header });
            at += 6 + length;
        }
        if (! makeSparseFile (path, {}, at + 2, "\x80\x03"))
            return false;

        std::fstream file (path, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& [offset, header] : headers)
            file.seekp ((std::streamoff) offset).write (header.data(), (std::streamsize) header.size());
        return file.good();
    }

    // A WOFF (or WOFF2) header: its signature, the number of tables and the unpacked size it
    // claims, in a file of 64 bytes.
    std::string woffHeader (const char* signature, uint32_t tables, uint32_t unpacked)
    {
        std::string header (64, '\0');
        header.replace (0, 4, signature);
        putBigEndian (header, 4, 0x00010000);
        putBigEndian (header, 8, 64);
        putBigEndian (header, 12, tables, 2);
        putBigEndian (header, 16, unpacked);
        return header;
    }

    // A collection's header claiming `faces` faces, none of them there.
    std::string collectionHeader (uint32_t faces)
    {
        std::string header (12, '\0');
        header.replace (0, 4, "ttcf");
        putBigEndian (header, 4, 0x00010000);
        putBigEndian (header, 8, faces);
        return header;
    }

    // Bytes this thread has read through read and pread so far, when the system counts them.
    std::optional<uint64_t> bytesReadByThisThread()
    {
        std::ifstream io ("/proc/thread-self/io");
        std::string field;
        uint64_t value = 0;
        while (io >> field >> value)
            if (field == "rchar:")
                return value;
        return {};
    }
}

TEST (FontClaims, FilesClaimingMoreThanABoundAreLeftAloneAndRealFontsAreNot)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-claims-").getFullPathName().toStdString() };
    const auto play = readBytes (fontFile ("Play-Regular.ttf"));
    const auto bold = readBytes (fontFile ("Play-Bold.ttf"));
    const auto pfbHeaders = [] (uint64_t total) { return 6 + 6 + total; };   // two segments' headers and contents
    const auto text = [] (const char* start, uint64_t size) { return [=] (const std::string& p) { return makeSparseFile (p, start, size); }; };
    const auto bytes = [] (std::string b) { return [=] (const std::string& p) { return makeFile (p, b); }; };
    const auto sparse = [] (std::string b, uint64_t size) { return [=] (const std::string& p) { return makeSparseFile (p, b, size); }; };

    struct Case
    {
        const char* what;
        std::function<bool (const std::string& path)> make;
        int faces;   // the most faces FreeType may open; 0: left alone
    };
    const Case cases[] = {
        // Real fonts, and what FreeType refuses by itself: handed over, whatever their names.
        { "Play", bytes (play), allFaces },
        { "Play Bold", bytes (bold), allFaces },
        { "IBM Plex Sans JP", bytes (readBytes (fontFile ("IBMPlexSansJP-Regular.ttf"))), allFaces },
        { "IBM Plex Sans JP Bold", bytes (readBytes (fontFile ("IBMPlexSansJP-Bold.ttf"))), allFaces },
        { "a Type 1 font", [] (const std::string& p) { return makeType1 (p, type1Font ("Mq")); }, allFaces },
        { "text", bytes ("not a font at all\n"), allFaces },
        { "an empty file", bytes (""), allFaces },
        { "a sparse file of 1 GB", sparse ("", 1u << 30), allFaces },

        // Faces of a collection: every open reads the whole table of them.
        { "a collection of two fonts", bytes (collection ({ play, bold }, { 0, 1 })), allFaces },
        { "a collection of 256 faces", bytes (collection ({ play }, faceFonts (256, {}))), allFaces },
        { "a collection claiming 257 faces", bytes (collection ({ play }, faceFonts (257, {}))), 0 },
        { "a sparse 64 MiB collection claiming FreeType's most faces", sparse (collectionHeader (64 * MiB / 32), 64 * MiB), 0 },

        // Tables of a face: every open reads the whole directory.
        { "a font of 256 tables", bytes (withTables (play, 256)), allFaces },
        { "a font of 257 tables", bytes (withTables (play, 257)), 0 },
        { "a collection whose last face has 257 tables", bytes (collection ({ play, withTables (bold, 257) }, faceFonts (3, { { 2, 1 } }))), 0 },

        // Records of a face's name table.
        { "512 name records", bytes (withNameRecords (play, 512)), allFaces },
        { "513 name records", bytes (withNameRecords (play, 513)), 0 },
        { "500 name records and 12 language tags", bytes (withNameRecords (play, 500, 12)), allFaces },
        { "500 name records and 13 language tags", bytes (withNameRecords (play, 500, 13)), 0 },
        { "a collection whose last face has 513 name records", bytes (collection ({ play, withNameRecords (bold, 513) }, { 0, 1 })), 0 },

        // A Type 1 font in binary form: its first segment and the binary segments after it.
        { "a PFB read in 1 MiB", [&] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, MiB - pfbHeaders (1000) } }); }, allFaces },
        { "a PFB read in a byte more", [&] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, MiB - pfbHeaders (1000) + 1 } }); }, 0 },
        { "a PFB whose first segment claims 1 GB", [] (const std::string& p) { return makeSegments (p, { { 1, 1u << 30 } }); }, 0 },
        { "a PFB whose binary segment claims 1 GB", [] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, 1u << 30 } }); }, 0 },
        { "a PFB whose binary segments add up to more", [] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, MiB / 2 }, { 2, MiB / 2 } }); }, 0 },
        { "a PFB whose text segment after the binary one claims 1 GB", [] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, 1000 }, { 1, 1u << 30 } }); }, allFaces },
        { "a Type 1 font padded to 1 MiB", [] (const std::string& p) { return makeType1 (p, type1Font ("Mq", MiB)); }, allFaces },
        { "a Type 1 font padded a byte more", [] (const std::string& p) { return makeType1 (p, type1Font ("Mq", MiB + 1)); }, 0 },

        // PostScript in text, read whole.
        { "a Type 1 font in text of 1 MiB", text ("%!PS-AdobeFont-1.0: Mq\n", MiB), allFaces },
        { "a Type 1 font in text of a byte more", text ("%!PS-AdobeFont-1.0: Mq\n", MiB + 1), 0 },
        { "a Type 1 font in text of 1 GB", text ("%!FontType1-1.0: Mq\n", 1u << 30), 0 },
        { "a Type 42 font of 1 GB", text ("%!PS-TrueTypeFont-1.0-1.0\n", 1u << 30), 0 },
        { "a CID-keyed font of 1 GB", text ("%!PS-Adobe-3.0 Resource-CIDFont\n", 1u << 30), 0 },

        // WOFF and WOFF2: unpacked whole, for each face opened.
        { "a WOFF unpacked to 64 MiB", bytes (woffHeader ("wOFF", 10, 64 * MiB)), 1 },
        { "a WOFF unpacked to more", bytes (woffHeader ("wOFF", 10, 64 * MiB + 4)), 0 },
        { "a WOFF of 257 tables", bytes (woffHeader ("wOFF", 257, MiB)), 0 },
        { "a WOFF2 unpacked to 1 MiB", bytes (woffHeader ("wOF2", 10, MiB)), 64 },
        { "a WOFF2 unpacked to 30 MiB", bytes (woffHeader ("wOF2", 10, 30 * MiB)), 2 },
        { "a WOFF2 unpacked to 64 MiB", bytes (woffHeader ("wOF2", 10, 64 * MiB)), 1 },
        { "a WOFF2 unpacked to more", bytes (woffHeader ("wOF2", 10, 64 * MiB + 4)), 0 },
        { "a WOFF2 of 257 tables", bytes (woffHeader ("wOF2", 257, MiB)), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = scratch.path + "/" + std::to_string (&c - cases) + ".ttf";
        ASSERT_TRUE (c.make (path));

        const auto readBefore = bytesReadByThisThread();
        EXPECT_EQ (facesAllowed (path), c.faces);

        // A few small parts are read, whatever the file's size.
        if (const auto readAfter = bytesReadByThisThread(); readBefore && readAfter)
        {
            EXPECT_LT (*readAfter - *readBefore, 4 * MiB);
        }
    }
}

TEST (FontClaims, AFileIsMetOnceInAScanHoweverManyNamesLeadToIt)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-claims-").getFullPathName().toStdString() };
    const auto& folder = scratch.path;
    ASSERT_TRUE (makeFile (folder + "/font.ttf", readBytes (fontFile ("Play-Regular.ttf"))));
    ASSERT_TRUE (makeFile (folder + "/other.ttf", readBytes (fontFile ("Play-Bold.ttf"))));
    ASSERT_TRUE (makeLink ("font.ttf", folder + "/link.ttf"));
    ASSERT_TRUE (::link ((folder + "/font.ttf").c_str(), (folder + "/hard.ttf").c_str()) == 0);
    ASSERT_TRUE (makeFolder (folder + "/Sub") && makeLink ("../hard.ttf", folder + "/Sub/again.ttf"));

    const std::vector<std::string> names { "link.ttf", "font.ttf", "hard.ttf", "Sub/again.ttf", "other.ttf", "font.ttf" };

    // Each scan hands each file over once, under the first name it meets.
    for (int scan = 0; scan < 2; ++scan)
    {
        SCOPED_TRACE (scan);
        FontClaims::Scan fonts;
        std::vector<std::string> opened;
        for (const auto& name : names)
            fonts.offer (folder + "/" + name, [&] (int) { opened.push_back (name); return 1; });

        EXPECT_EQ (opened, (std::vector<std::string> { "link.ttf", "other.ttf" }));
    }
}

TEST (FontClaims, TheScanCountsTheFacesOpenedInAll)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-claims-").getFullPathName().toStdString() };

    FontClaims::Limits limits;
    limits.facesInAll = 300;
    FontClaims::Scan scan (limits);

    // Each file opens what it is told it may, but for a few that open fewer (a single font
    // opens one face, a file FreeType refuses counts its one try); the faces left follow what was
    // opened, and once none are left no file is handed over.
    struct Step
    {
        int opens;         // what the open reports, of the most it may
        int mostFaces;     // what it was told it may open; 0: not handed over
    };
    const Step steps[] = { { 1, 256 }, { 256, 256 }, { 1, 43 }, { 40, 42 }, { 2, 2 }, { 1, 0 } };

    for (const auto& step : steps)
    {
        const auto path = scratch.path + "/" + std::to_string (&step - steps) + ".ttf";
        ASSERT_TRUE (makeFile (path, "a font"));

        int told = 0;
        scan.offer (path, [&] (int maxFaces) { told = maxFaces; return std::min (step.opens, maxFaces); });
        EXPECT_EQ (told, step.mostFaces) << "file " << &step - steps;
    }
    EXPECT_EQ (scan.facesLeft(), 0);
}

TEST (FontClaims, OnlyRegularFilesAreLookedAt)
{
    using namespace HostileFolders;
    const RemovedAtScopeEnd scratch { makeScratchFolder ("meridane-claims-").getFullPathName().toStdString() };
    const auto& folder = scratch.path;
    ASSERT_TRUE (makeFifo (folder + "/fifo.ttf"));
    ASSERT_TRUE (makeLink ("fifo.ttf", folder + "/fifo-link.ttf"));
    ASSERT_TRUE (makeLink ("/dev/zero", folder + "/zero.ttf"));
    ASSERT_TRUE (makeFolder (folder + "/folder.ttf"));
    ASSERT_TRUE (makeSocket (folder + "/socket.ttf"));

    // Nothing may open the FIFO: a read that did would wait for ever.
    FifoWatch watch ({ folder + "/fifo.ttf" }, std::chrono::seconds (10));
    FontClaims::Scan scan;
    for (const char* name : { "fifo.ttf", "fifo-link.ttf", "zero.ttf", "folder.ttf", "socket.ttf", "missing.ttf" })
        scan.offer (folder + "/" + name, [&] (int) -> int { ADD_FAILURE() << name << " was handed over"; return 1; });
    EXPECT_FALSE (watch.finish()) << "the scan waited on the FIFO";
}
