#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include <sys/types.h>

// What a font file claims, looked at before FreeType trusts it: the font folders the framework
// scans when an editor first opens are filled by the user, or by anyone who can write to them.
// FreeType reads, on every face it opens, as much as the file claims (a collection's table of
// faces, a face's table directory and name records, a Type 1 font's segments, a WOFF's unpacked
// size), whatever the file holds; a sparse file holds such a claim at no cost on disk. Free of the
// framework, so that the framework's own scan (patched in framework-patches/) judges the way this
// does.
namespace FontClaims
{
    // Each bound lies well above what real fonts hold. A file whose claims pass one is left alone
    // whole; of a WOFF2, only the faces its unpacking allows are opened.
    struct Limits
    {
        // Faces of one file FreeType may open, and faces opened over a whole scan. A collection
        // that claims more faces than a file may open is not opened at all: every open reads and
        // allocates its whole table of faces. Real collections hold tens of faces.
        int facesOfAFile = 256;
        long facesInAll = 20000;

        // Tables in a face's directory (a single font, each face of a collection, a WOFF or WOFF2).
        // Every open reads the whole directory and compares each table with those before it. Real
        // fonts hold at most about 20, and about a hundred tags are registered in all.
        int tablesOfAFace = 256;

        // Records of a face's 'name' table (names and, in its second format, language tags), all
        // read on every open (and looked through for each name asked for). Real fonts hold a few
        // hundred at most; Debian's, 157 at most.
        int nameRecordsOfAFace = 512;

        // Bytes FreeType reads and copies whole for a Type 1 font: a PFB's first segment and the
        // binary segments after it, or the whole file for a PostScript font in text (beginning
        // "%!": Type 1's text form, and Type 42 and CID-keyed fonts, which the scan meets only
        // under a name it takes). Real Type 1 fonts are at most about 200 KB.
        std::uint64_t type1Bytes = 1u << 20;

        // Unpacking a WOFF or WOFF2, which FreeType does whole, to the size the file claims, on
        // every face it opens of it (a WOFF2 may be a collection): a WOFF claiming more is left
        // alone, and of a WOFF2 only as many faces are opened as fit. FreeType itself caps a
        // WOFF2's unpacked size at 64 MiB; the largest real fonts are about 20 to 30 MB.
        std::uint64_t woffUnpackedBytes = 64u << 20;
    };

    // One scan over font folders. Each file is met once, however many names it has (links, hard
    // links, sub-folders); the scan's faces in all are counted across files.
    class Scan
    {
    public:
        explicit Scan (const Limits& limitsToUse = {});

        // Calls open (with the most faces it may open, at least 1) unless the scan has opened all
        // the faces it may, the file at path has been met before in this scan, it is not a
        // regular file, or it claims more than the limits allow. open returns how many faces it
        // opened, which count against the scan's faces in all. The file is opened here without
        // blocking, and only a few bounded parts of it are read (never the whole file); it is
        // closed again before open is called.
        void offer (const std::string& path, const std::function<int (int maxFaces)>& open);

        long facesLeft() const { return facesLeftInAll; }

    private:
        const Limits limits;
        long facesLeftInAll;
        std::set<std::pair<dev_t, ino_t>> met;
    };
}
