#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include <ft2build.h>
#include FT_FREETYPE_H

// FreeType's opens of font files, within budgets that no file's claims can pass: FreeType trusts
// many more claims than any look at a file can name (control values, variation data, CFF
// indexes), allocating and reading what they say. Its memory while it opens a face, and what it
// reads of the file, are counted here; an open that would pass a budget fails, and that face is
// left out. FreeType reads a descriptor given to it (through a stream of our own, with pread),
// never a path: the very file that was looked at. Free of the framework, so that the framework's
// font scan and its later opens of the faces it listed (patched in framework-patches/) keep the
// same budgets.
namespace FontFaces
{
    struct Budgets
    {
        // FreeType's allocations live at once while it opens a face (and, for a face opened to
        // draw with, for as long as that face is open). Debian's largest real faces take 2.6 MB
        // (a face of Noto Sans CJK; the largest of fonts-noto-core, -extra, -cjk, -cjk-extra,
        // -ui-*, -mono, -color-emoji, wqy-zenhei, arphic, unifont, urw-base35, TeX Gyre, STIX);
        // a WOFF2 holds its packed data, its unpacked tables and the font rebuilt from them at
        // once (about 50 MiB for a font of 20 MiB, about the largest real fonts' size).
        std::size_t memory = 64u << 20;

        // What FreeType reads of the file while it opens a face: bytes, and reads (a copy or a
        // seek each). Some of its walks read the same part of a file again and again without
        // allocating (a variable font's named instances, each compared whole with the default),
        // which no memory budget sees. Debian's real faces read at most 1.75 MB in 728 reads.
        std::uint64_t bytesRead = 64u << 20;
        long reads = 1L << 20;
    };

    // A file as it was when it was checked: it is taken again only while it is still that very
    // file, unchanged.
    struct FileIdentity
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {}, changed {};

        static FileIdentity of (const struct stat& status);
        bool operator== (const FileIdentity& other) const;
    };

    // What FreeType said of a face it opened.
    struct Found
    {
        std::string family, style;
        bool scalable = false, monospaced = false;
    };

    // A FreeType library of its own, whose allocations are counted, for one thread at a time.
    class Library
    {
    public:
        Library();
        ~Library();

        Library (const Library&) = delete;
        Library& operator= (const Library&) = delete;

        struct Memory;
        const std::unique_ptr<Memory> memory;
        FT_Library library = nullptr;
    };

    // Opens face `index` of the file open at `descriptor` (`size` bytes when it was checked)
    // with FreeType's driver of that name alone (no other format is tried, and nothing else is
    // read), within the budgets, and closes it again: what it found, or nothing where the open
    // failed or would have passed a budget.
    std::optional<Found> look (Library& library, int descriptor, std::uint64_t size, int index,
                               const std::string& driver, const Budgets& budgets);

    // A face opened again to draw with, with its own library, stream and descriptor, all closed
    // with it.
    class Opened
    {
    public:
        ~Opened();

        FT_Face face() const { return opened; }

        struct Parts;

    private:
        friend std::unique_ptr<Opened> open (const std::string&, const FileIdentity&, int, const std::string&, const Budgets&);
        explicit Opened (std::unique_ptr<Parts> partsToOwn);

        const std::unique_ptr<Parts> parts;
        FT_Face opened = nullptr;
    };

    // Face `index` of the file at path, opened again as `look` opened it: the file is opened
    // without blocking, and taken only when it is still the file that was checked (a FIFO, or
    // any other file put in its place, is closed unread). FreeType's memory stays within the
    // budget for as long as the face is open. Nothing where the file or the open fails.
    std::unique_ptr<Opened> open (const std::string& path, const FileIdentity& file, int index,
                                  const std::string& driver, const Budgets& budgets);
}
