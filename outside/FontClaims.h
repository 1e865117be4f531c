#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// What a font file claims, looked at before FreeType trusts it: the font folders the framework
// scans when an editor first opens are filled by the user, or by anyone who can write to them.
// FreeType reads, on every face it opens, as much as the file claims (a collection's table of
// faces, a face's table directory and name records, a Type 1 font's segments, a WOFF's unpacked
// size), whatever the file holds; a sparse file holds such a claim at no cost on disk. And it
// walks some claims without allocating or reading anything (a character map's encoding records,
// each of which has its subtable checked again), which no memory or read budget sees. Free of
// the framework, so that the framework's own scan (patched in framework-patches/) judges the way
// this does.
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

        // A face's character map: its encoding records, and the entries FreeType's check of the
        // subtables walks, counted once per record that points at a subtable (segments, groups,
        // and for the variation subtable each selector's ranges and mappings). Every open walks
        // them all, without allocating. Debian's fonts hold at most 7 records and 38,378 such
        // entries (Noto Sans CJK); a variation subtable of more than 256 selectors (Unicode has
        // 256 variation selectors) is a claim of its own.
        int characterMapRecordsOfAFace = 64;
        long characterMapEntriesOfAFace = 1L << 20;
        int variationSelectorsOfAFace = 256;

        // Bytes FreeType reads and copies whole for a Type 1 font: a PFB's first segment and the
        // binary segments after it, or the whole file for one in text (beginning "%!PS-AdobeFont"
        // or "%!FontType1"). Real Type 1 fonts are at most about 200 KB.
        std::uint64_t type1Bytes = 1u << 20;

        // Unpacking a WOFF or WOFF2, which FreeType does whole, to the size the file claims, on
        // every face it opens of it (a WOFF2 may be a collection): a WOFF claiming more is left
        // alone, and of a WOFF2 only as many faces are opened as fit. FreeType 2.12 itself refuses
        // to unpack a WOFF2 to more than 30 MiB; a WOFF is held to the same, since the whole of
        // what it unpacks stays in memory while a face of it is open. The largest real fonts are
        // about 20 to 30 MB, and fonts made for the web far smaller.
        std::uint64_t woffUnpackedBytes = 30u << 20;
    };

    // A file that passed the look, still open: FreeType is to read this descriptor, the one that
    // was looked at, and never the file's name again (another file may have taken it meanwhile).
    struct CheckedFile
    {
        int descriptor = -1;
        struct stat status {};

        // FreeType's driver for each face it may open, by index: "truetype", "cff" or "type1",
        // or empty where that face is of no format a scalable face comes from (it is not opened).
        std::vector<std::string> drivers;
    };

    // The FreeType driver of an sfnt face by its version tag, the first four bytes of its
    // directory: empty for anything but TrueType and CFF outlines.
    std::string sfntDriver (std::uint32_t version);

    // One scan over font folders. Each file is met once, however many names it has (links, hard
    // links, sub-folders); the scan's faces in all are counted across files.
    class Scan
    {
    public:
        explicit Scan (const Limits& limitsToUse = {});

        // Calls open unless the scan has opened all the faces it may, the file at path has been
        // met before in this scan, it is not a regular file, its content is of no format that
        // gives a scalable face (TrueType and OpenType fonts and collections, WOFF, WOFF2, Type 1
        // in binary or text form: not bitmap fonts, compressed streams, resource-fork fonts, bare
        // CFF or anything else), or it claims more than the limits allow. open is handed the
        // file, open, with a driver for each face it may open (at least one), and returns how
        // many faces it opened, which count against the scan's faces in all. The file is opened
        // here without blocking and only a few bounded parts of it are read (never the whole
        // file); it is closed once open returns.
        void offer (const std::string& path, const std::function<int (const CheckedFile& file)>& open);

        long facesLeft() const { return facesLeftInAll; }

    private:
        const Limits limits;
        long facesLeftInAll;
        std::set<std::pair<dev_t, ino_t>> met;
    };
}
