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
    constexpr uint64_t MiB = 1u << 20;

    // The FreeType drivers a new scan hands the file at path to, one for each face it may open;
    // none when it leaves the file alone.
    std::vector<std::string> driversOf (const std::string& path)
    {
        std::vector<std::string> drivers;
        FontClaims::Scan scan;
        scan.offer (path, [&] (const FontClaims::CheckedFile& file) { drivers = file.drivers; return 1; });
        return drivers;
    }


    // A Type 1 font in binary form of the segments given (kind, claimed length): each segment's
    // header is written where it falls, with the start of a font's text after the first; their
    // contents are a hole.
    bool makeSegments (const std::string& path, const std::vector<std::pair<int, uint64_t>>& segments)
    {
        std::vector<std::pair<uint64_t, std::string>> headers;
        uint64_t at = 0;
        for (const auto& [kind, length] : segments)
        {
            headers.push_back ({ at, Type1::segmentHeader (kind, length) + (at == 0 ? "%!PS-AdobeFont-1.0: Mq" : "") });
            at += 6 + length;
        }
        if (! makeSparseFile (path, {}, at + 2, "\x80\x03"))
            return false;

        std::fstream file (path, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& [offset, header] : headers)
            file.seekp ((std::streamoff) offset).write (header.data(), (std::streamsize) header.size());
        return file.good();
    }

    // A WOFF (or WOFF2) of the flavour given claiming `tables` tables and the unpacked size given:
    // its header and a directory of tables that are none of those looked into (every one of a
    // WOFF2 the 'head' table, untransformed, of 16 bytes), nothing packed.
    std::string woff (const char* signature, uint32_t tables, uint32_t unpacked, const char* flavour = "\x00\x01\x00\x00")
    {
        const bool woff2 = signature[3] == '2';
        std::string file (woff2 ? 48 : 44, '\0');
        file.replace (0, 4, signature);
        file.replace (4, 4, flavour, 4);
        putBigEndian (file, 12, tables, 2);
        putBigEndian (file, 16, unpacked);
        for (uint32_t table = 0; table < tables; ++table)
            file += woff2 ? std::string ("\x01\x10", 2) : std::string ("head") + std::string (16, '\0');
        putBigEndian (file, 8, (uint32_t) file.size());
        return file;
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

    const auto map = [&] (size_t records, const std::string& subtable) { return bytes (withCharacterMap (play, characterMap (records, subtable))); };
    const auto woff2Collection = [] (uint32_t fonts, uint32_t unpacked)
    {
        auto file = woff ("wOF2", 1, unpacked, "ttcf");
        file += std::string (4, '\0') + (char) fonts;
        for (uint32_t font = 0; font < fonts; ++font)
            file += std::string ("\x01\x00\x01\x00\x00\x00", 6);
        return file;
    };

    struct Case
    {
        const char* what;
        std::function<bool (const std::string& path)> make;
        int faces;                           // the faces FreeType may open; 0: left alone
        std::string driver = "truetype";     // FreeType's driver for each of them
    };
    const Case cases[] = {
        // Real fonts, each handed to its own format's driver alone, whatever their names.
        { "Play", bytes (play), 1 },
        { "Play Bold", bytes (bold), 1 },
        { "IBM Plex Sans JP", bytes (readBytes (fontFile ("IBMPlexSansJP-Regular.ttf"))), 1 },
        { "IBM Plex Sans JP Bold", bytes (readBytes (fontFile ("IBMPlexSansJP-Bold.ttf"))), 1 },
        { "an OpenType font of CFF outlines", bytes ("OTTO" + play.substr (4)), 1, "cff" },
        { "a Type 1 font", [] (const std::string& p) { return makeType1 (p, type1Font ("Mq")); }, 1, "type1" },
        { "a WOFF", bytes (woffOf (play)), 1 },
        { "a WOFF2", bytes (woff2Of (play)), 1 },

        // Content that gives no scalable face, or that FreeType would unpack or take apart only
        // to find out: never opened.
        { "text", bytes ("not a font at all\n"), 0 },
        { "an empty file", bytes (""), 0 },
        { "a sparse file of 1 GB", sparse ("", 1u << 30), 0 },
        { "a bitmap font in text", bytes ("STARTFONT 2.1\nFONT -misc-mq-medium-r-normal--8-80-75-75-c-50-iso10646-1\n"), 0 },
        { "a bitmap font in binary", bytes (std::string ("\x01" "fcp\x00\x00\x00\x00", 8) + std::string (64, '\0')), 0 },
        { "gzip data", bytes (std::string ("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string (64, '\0')), 0 },
        { "compress data", bytes (std::string ("\x1f\x9d\x90", 3) + std::string (64, '\0')), 0 },
        { "bzip2 data", bytes ("BZh91AY&SY" + std::string (64, '\0')), 0 },
        { "a resource fork", bytes (std::string ("\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x00\x32", 16) + std::string (600, '\0')), 0 },
        { "a bare CFF font", bytes (std::string ("\x01\x00\x04\x04", 4) + std::string (64, '\0')), 0 },
        { "a Windows font", bytes ("MZ" + std::string (128, '\0')), 0 },
        { "a PFR font", bytes ("PFR0" + std::string (64, '\0')), 0 },
        { "a Type 42 font of 1 GB", text ("%!PS-TrueTypeFont-1.0-1.0\n", 1u << 30), 0 },
        { "a CID-keyed font of 1 GB", text ("%!PS-Adobe-3.0 Resource-CIDFont\n", 1u << 30), 0 },

        // Faces of a collection: every open reads the whole table of them.
        { "a collection of two fonts", bytes (collection ({ play, bold }, { 0, 1 })), 2 },
        { "a collection of 256 faces", bytes (collection ({ play }, faceFonts (256, {}))), 256 },
        { "a collection claiming 257 faces", bytes (collection ({ play }, faceFonts (257, {}))), 0 },
        { "a sparse 64 MiB collection claiming FreeType's most faces", sparse (collectionHeader (64 * MiB / 32), 64 * MiB), 0 },

        // Tables of a face: every open reads the whole directory.
        { "a font of 256 tables", bytes (withTables (play, 256)), 1 },
        { "a font of 257 tables", bytes (withTables (play, 257)), 0 },
        { "a collection whose last face has 257 tables", bytes (collection ({ play, withTables (bold, 257) }, faceFonts (3, { { 2, 1 } }))), 0 },

        // Records of a face's name table.
        { "512 name records", bytes (withNameRecords (play, 512)), 1 },
        { "513 name records", bytes (withNameRecords (play, 513)), 0 },
        { "500 name records and 12 language tags", bytes (withNameRecords (play, 500, 12)), 1 },
        { "500 name records and 13 language tags", bytes (withNameRecords (play, 500, 13)), 0 },
        { "a collection whose last face has 513 name records", bytes (collection ({ play, withNameRecords (bold, 513) }, { 0, 1 })), 0 },

        // A character map: FreeType checks a subtable again for every record pointing at it.
        { "64 records on a subtable of 16,384 groups", map (64, groupsSubtable (16384)), 1 },
        { "64 records on a subtable of 16,385 groups", map (64, groupsSubtable (16385)), 0 },
        { "65 records on a subtable of one group", map (65, groupsSubtable (1)), 0 },
        { "65,535 records on a subtable of 100,000 groups", map (65535, groupsSubtable (100000)), 0 },
        { "a subtable of 2^20 groups", map (1, groupsSubtable (1u << 20)), 1 },
        { "a subtable of a group more", map (1, groupsSubtable ((1u << 20) + 1)), 0 },
        { "256 variation selectors sharing 4,000 ranges", map (1, variationSubtable (256, 4000)), 1 },
        { "256 variation selectors sharing 4,096 ranges", map (1, variationSubtable (256, 4096)), 0 },
        { "257 variation selectors", map (1, variationSubtable (257, 1)), 0 },
        { "a collection whose last face's map has 65 records", bytes (collection ({ play, withCharacterMap (bold, characterMap (65, groupsSubtable (1))) }, { 0, 1 })), 0 },
        { "a WOFF whose map has 65 records", bytes (woffOf (withCharacterMap (play, characterMap (65, groupsSubtable (1))))), 0 },
        { "a WOFF2 whose map has 65 records", bytes (woff2Of (withCharacterMap (play, characterMap (65, groupsSubtable (1))))), 0 },

        // A Type 1 font in binary form: its first segment and the binary segments after it.
        { "a PFB read in 1 MiB", [&] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, MiB - pfbHeaders (1000) } }); }, 1, "type1" },
        { "a PFB read in a byte more", [&] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, MiB - pfbHeaders (1000) + 1 } }); }, 0 },
        { "a PFB whose first segment claims 1 GB", [] (const std::string& p) { return makeSegments (p, { { 1, 1u << 30 } }); }, 0 },
        { "a PFB whose binary segment claims 1 GB", [] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, 1u << 30 } }); }, 0 },
        { "a PFB whose binary segments add up to more", [] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, MiB / 2 }, { 2, MiB / 2 } }); }, 0 },
        { "a PFB whose text segment after the binary one claims 1 GB", [] (const std::string& p) { return makeSegments (p, { { 1, 1000 }, { 2, 1000 }, { 1, 1u << 30 } }); }, 1, "type1" },
        { "a Type 1 font padded to 1 MiB", [] (const std::string& p) { return makeType1 (p, type1Font ("Mq", MiB)); }, 1, "type1" },
        { "a Type 1 font padded a byte more", [] (const std::string& p) { return makeType1 (p, type1Font ("Mq", MiB + 1)); }, 0 },

        // Type 1 in text, read whole.
        { "a Type 1 font in text of 1 MiB", text ("%!PS-AdobeFont-1.0: Mq\n", MiB), 1, "type1" },
        { "a Type 1 font in text of a byte more", text ("%!PS-AdobeFont-1.0: Mq\n", MiB + 1), 0 },
        { "a Type 1 font in text of 1 GB", text ("%!FontType1-1.0: Mq\n", 1u << 30), 0 },

        // WOFF and WOFF2: unpacked whole, for each face opened, to at most FreeType's own cap
        // for a WOFF2.
        { "a WOFF unpacked to 30 MiB", bytes (woff ("wOFF", 10, 30 * MiB)), 1 },
        { "a WOFF unpacked to more", bytes (woff ("wOFF", 10, 30 * MiB + 4)), 0 },
        { "a WOFF of 257 tables", bytes (woff ("wOFF", 257, MiB)), 0 },
        { "a WOFF of CFF outlines", bytes (woff ("wOFF", 10, MiB, "OTTO")), 1, "cff" },
        { "a WOFF2 unpacked to 30 MiB", bytes (woff ("wOF2", 10, 30 * MiB)), 1 },
        { "a WOFF2 unpacked to more", bytes (woff ("wOF2", 10, 30 * MiB + 4)), 0 },
        { "a WOFF2 of 257 tables", bytes (woff ("wOF2", 257, MiB)), 0 },
        { "a WOFF2 collection of 40 fonts unpacked to 1 MiB", bytes (woff2Collection (40, MiB)), 30 },
        { "a WOFF2 collection of 40 fonts unpacked to 10 MiB", bytes (woff2Collection (40, 10 * MiB)), 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = scratch.path + "/" + std::to_string (&c - cases) + ".ttf";
        ASSERT_TRUE (c.make (path));

        const auto readBefore = bytesReadByThisThread();
        const auto drivers = driversOf (path);
        EXPECT_EQ ((int) drivers.size(), c.faces);
        for (const auto& driver : drivers)
            EXPECT_EQ (driver, c.driver);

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
            fonts.offer (folder + "/" + name, [&] (const FontClaims::CheckedFile&) { opened.push_back (name); return 1; });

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
    const auto faces256 = collection ({ readBytes (fontFile ("Play-Regular.ttf")) }, faceFonts (256, {}));

    // Each file, a collection of 256 faces, opens what it is told it may, but for a few that
    // open fewer (FreeType refused some); the faces left follow what was opened, and once none
    // are left no file is handed over.
    struct Step
    {
        int opens;         // what the open reports, of the most it may
        int mostFaces;     // what it was told it may open; 0: not handed over
    };
    const Step steps[] = { { 1, 256 }, { 256, 256 }, { 1, 43 }, { 40, 42 }, { 2, 2 }, { 1, 0 } };

    for (const auto& step : steps)
    {
        const auto path = scratch.path + "/" + std::to_string (&step - steps) + ".ttf";
        ASSERT_TRUE (makeFile (path, faces256));

        int told = 0;
        scan.offer (path, [&] (const FontClaims::CheckedFile& file)
        {
            told = (int) file.drivers.size();
            return std::min (step.opens, told);
        });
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
        scan.offer (folder + "/" + name, [&] (const FontClaims::CheckedFile&) -> int { ADD_FAILURE() << name << " was handed over"; return 1; });
    EXPECT_FALSE (watch.finish()) << "the scan waited on the FIFO";
}
