#include "outside/FontClaims.h"

#include <algorithm>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FontClaims
{
    namespace
    {
        // A file opened for a look at its claims, closed on every way out: the scan runs in the
        // host's process.
        class OpenFile
        {
        public:
            explicit OpenFile (const std::string& path)
                : fd (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
            {
            }

            ~OpenFile()
            {
                if (fd >= 0)
                    ::close (fd);
            }

            OpenFile (const OpenFile&) = delete;
            OpenFile& operator= (const OpenFile&) = delete;

            const int fd;
        };

        // Parts of an open file, read where they are asked for and never more than that: a claim
        // may point anywhere in a file of any size, most of it perhaps a hole. A window of recent
        // bytes is kept, so that a walk through many small records (a PFB's segment headers) does
        // not read each alone.
        class Parts
        {
        public:
            Parts (int fdToUse, std::uint64_t sizeToUse) : fd (fdToUse), size (sizeToUse) {}

            // The count bytes at offset, fewer where the file ends first.
            std::string at (std::uint64_t offset, std::size_t count)
            {
                if (offset >= size)
                    return {};

                count = (std::size_t) std::min<std::uint64_t> (count, size - offset);
                if (offset < windowStart || offset + count > windowStart + window.size())
                    fill (offset, std::max (count, windowBytes));

                if (offset < windowStart || offset + count > windowStart + window.size())
                    return {};

                return window.substr ((std::size_t) (offset - windowStart), count);
            }

            const int fd;
            const std::uint64_t size;

        private:
            void fill (std::uint64_t offset, std::size_t count)
            {
                window.assign (count, '\0');
                windowStart = offset;
                std::size_t got = 0;
                while (got < count)
                {
                    const auto read = ::pread (fd, window.data() + got, count - got, (off_t) (offset + got));
                    if (read <= 0)
                        break;
                    got += (std::size_t) read;
                }
                window.resize (got);
            }

            static constexpr std::size_t windowBytes = 4096;
            std::string window;
            std::uint64_t windowStart = 0;
        };

        // The font formats' fields are big-endian; a PFB's segment sizes are little-endian.
        std::uint32_t bigEndian (const std::string& bytes, std::size_t at, std::size_t width)
        {
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < width; ++i)
                value = (value << 8) | (std::uint8_t) bytes[at + i];
            return value;
        }

        std::uint32_t littleEndian32 (const std::string& bytes, std::size_t at)
        {
            std::uint32_t value = 0;
            for (std::size_t i = 4; i-- > 0;)
                value = (value << 8) | (std::uint8_t) bytes[at + i];
            return value;
        }

        bool startsWith (const std::string& bytes, const std::string& prefix)
        {
            return bytes.compare (0, prefix.size(), prefix) == 0;
        }

        // The versions with which FreeType takes a file for a single sfnt face.
        bool isSfntVersion (const std::string& header)
        {
            for (const char* version : { "\x00\x01\x00\x00", "OTTO", "true", "typ1", "\xa5kbd", "\xa5lst", "\x00\x02\x00\x00" })
                if (header.compare (0, 4, version, 4) == 0)
                    return true;
            return false;
        }

        // The records FreeType reads from the 'name' table at `at`: the name records, and in the
        // table's second format the language tags that follow them.
        long nameRecords (Parts& file, std::uint64_t at)
        {
            const auto header = file.at (at, 6);
            if (header.size() < 6)
                return 0;

            long records = (long) bigEndian (header, 2, 2);
            if (bigEndian (header, 0, 2) == 1)
            {
                const auto tags = file.at (at + 6 + 12 * (std::uint64_t) records, 2);
                if (tags.size() == 2)
                    records += (long) bigEndian (tags, 0, 2);
            }
            return records;
        }

        // The face whose table directory starts at `at`: its count of tables, and the records of
        // the 'name' table FreeType would take (the first that lies inside the file).
        bool faceWithinLimits (Parts& file, std::uint64_t at, const Limits& limits)
        {
            const auto header = file.at (at, 12);
            if (header.size() < 12)
                return true;

            const auto tables = (int) bigEndian (header, 4, 2);
            if (tables > limits.tablesOfAFace)
                return false;

            const auto directory = file.at (at + 12, 16 * (std::size_t) tables);
            for (std::size_t record = 0; record + 16 <= directory.size(); record += 16)
            {
                const std::uint64_t offset = bigEndian (directory, record + 8, 4);
                const std::uint64_t length = bigEndian (directory, record + 12, 4);
                if (directory.compare (record, 4, "name") == 0 && offset <= file.size && length <= file.size - offset)
                    return nameRecords (file, offset) <= limits.nameRecordsOfAFace;
            }
            return true;
        }

        // A PFB: its first segment (clear text), then every binary segment right after it, each
        // with its header of 6 bytes, are what FreeType reads and copies.
        bool type1WithinLimits (Parts& file, const Limits& limits)
        {
            std::uint64_t read = 0;
            for (int kind = 1;; kind = 2)
            {
                const auto header = file.at (read, 6);
                if (header.size() < 6 || (std::uint8_t) header[0] != 0x80 || header[1] != kind)
                    return true;

                read += 6 + (std::uint64_t) littleEndian32 (header, 2);
                if (read > limits.type1Bytes)
                    return false;
            }
        }

        // How many faces of the file FreeType may open, by what the file claims: 0 leaves it alone.
        int facesAllowed (Parts& file, const Limits& limits)
        {
            const int all = limits.facesOfAFile;
            const auto header = file.at (0, 20);

            if (startsWith (header, "\x80\x01"))
                return type1WithinLimits (file, limits) ? all : 0;

            // PostScript in text, which FreeType's drivers read as one piece from the start.
            if (startsWith (header, "%!"))
                return file.size <= limits.type1Bytes ? all : 0;

            if (header.size() < 20)
                return all;

            // FreeType unpacks the whole file on every face it opens of it (a WOFF2 may be a
            // collection), so the faces opened share the unpacking bound.
            if (startsWith (header, "wOFF") || startsWith (header, "wOF2"))
            {
                if ((int) bigEndian (header, 12, 2) > limits.tablesOfAFace)
                    return 0;
                const std::uint64_t unpacked = std::max<std::uint32_t> (1, bigEndian (header, 16, 4));
                return (int) std::min<std::uint64_t> ((std::uint64_t) all, limits.woffUnpackedBytes / unpacked);
            }

            if (startsWith (header, "ttcf"))
            {
                const auto faces = bigEndian (header, 8, 4);
                if (faces > (std::uint32_t) all)
                    return 0;

                // Faces may share a directory.
                const auto offsets = file.at (12, 4 * (std::size_t) faces);
                std::set<std::uint32_t> judged;
                for (std::size_t face = 0; face + 4 <= offsets.size(); face += 4)
                {
                    const auto at = bigEndian (offsets, face, 4);
                    if (judged.insert (at).second && ! faceWithinLimits (file, at, limits))
                        return 0;
                }
                return all;
            }

            return ! isSfntVersion (header) || faceWithinLimits (file, 0, limits) ? all : 0;
        }
    }

    Scan::Scan (const Limits& limitsToUse)
        : limits (limitsToUse), facesLeftInAll (limitsToUse.facesInAll)
    {
    }

    void Scan::offer (const std::string& path, const std::function<int (int maxFaces)>& open)
    {
        if (facesLeftInAll <= 0)
            return;

        // A file met before under another name is not opened again.
        struct stat named {};
        if (::stat (path.c_str(), &named) != 0 || ! S_ISREG (named.st_mode) || met.count ({ named.st_dev, named.st_ino }) != 0)
            return;

        int faces = 0;
        {
            // Known by what was opened, so that a file swapped in between counts as itself.
            const OpenFile file (path);
            struct stat opened {};
            if (file.fd < 0 || ::fstat (file.fd, &opened) != 0 || ! S_ISREG (opened.st_mode)
                || ! met.insert ({ opened.st_dev, opened.st_ino }).second)
                return;

            Parts parts (file.fd, (std::uint64_t) opened.st_size);
            faces = facesAllowed (parts, limits);
        }

        if (faces > 0)
            facesLeftInAll -= std::max (0, open ((int) std::min<long> (faces, facesLeftInAll)));
    }
}
