#include "outside/FontClaims.h"

#include "outside/OpenFile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include <brotli/decode.h>
#include <unistd.h>
#include <zlib.h>

namespace FontClaims
{
    namespace
    {
        // Parts of an open file (or of a table unpacked from one), read where they are asked for
        // and never more than that: a claim may point anywhere in a file of any size, most of it
        // perhaps a hole. A window of recent bytes is kept, so that a walk through many small
        // records (a PFB's segment headers) does not read each alone.
        class Parts
        {
        public:
            Parts (int fdToUse, std::uint64_t sizeToUse) : fd (fdToUse), size (sizeToUse) {}
            explicit Parts (const std::string& bytes) : size (bytes.size()), memory (&bytes) {}

            // The count bytes at offset, fewer where the file ends first.
            std::string at (std::uint64_t offset, std::size_t count)
            {
                if (offset >= size)
                    return {};

                count = (std::size_t) std::min<std::uint64_t> (count, size - offset);
                if (memory != nullptr)
                    return memory->substr ((std::size_t) offset, count);

                if (offset < windowStart || offset + count > windowStart + window.size())
                    fill (offset, std::max (count, windowBytes));

                if (offset < windowStart || offset + count > windowStart + window.size())
                    return {};

                return window.substr ((std::size_t) (offset - windowStart), count);
            }

            const int fd = -1;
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
            const std::string* const memory = nullptr;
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

        // A field of the file, 0 where the file ends first.
        std::uint32_t field (Parts& file, std::uint64_t at, std::size_t width)
        {
            const auto bytes = file.at (at, width);
            return bytes.size() == width ? bigEndian (bytes, 0, width) : 0;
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

        constexpr std::uint32_t tag (const char (&name)[5])
        {
            return (std::uint32_t) (std::uint8_t) name[0] << 24 | (std::uint32_t) (std::uint8_t) name[1] << 16
                   | (std::uint32_t) (std::uint8_t) name[2] << 8 | (std::uint32_t) (std::uint8_t) name[3];
        }

        // The table FreeType takes for a tag in the directory at `at`: the first record of that
        // tag that lies inside the file (FreeType drops the others), none when it is empty.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> table (Parts& file, std::uint64_t at, int tables, const char* name)
        {
            const auto directory = file.at (at + 12, 16 * (std::size_t) tables);
            for (std::size_t record = 0; record + 16 <= directory.size(); record += 16)
            {
                const std::uint64_t offset = bigEndian (directory, record + 8, 4);
                const std::uint64_t length = bigEndian (directory, record + 12, 4);
                if (offset > file.size || length > file.size - offset)
                    continue;
                if (directory.compare (record, 4, name) == 0)
                {
                    if (length == 0)
                        return {};
                    return std::pair (offset, length);
                }
            }
            return {};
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

        // The character map of `length` bytes at `at`: its encoding records, and the entries
        // FreeType's check walks for each of them (it checks a subtable again for every record
        // that points at it). Counted by what each subtable claims, before FreeType would find
        // the claim too large for the table, so a real map is counted as it is.
        bool characterMapWithinLimits (Parts& file, std::uint64_t at, std::uint64_t length, const Limits& limits)
        {
            const auto records = (int) field (file, at + 2, 2);
            if (records > limits.characterMapRecordsOfAFace)
                return false;

            long entries = 0;
            const auto list = file.at (at + 4, 8 * (std::size_t) records);
            for (std::size_t record = 0; record + 8 <= list.size(); record += 8)
            {
                const std::uint64_t offset = bigEndian (list, record + 4, 4);
                if (offset == 0 || offset + 2 > length)
                    continue;

                const auto subtable = at + offset;
                switch (field (file, subtable, 2))
                {
                    case 2:  entries += 8192; break;                                   // at most 8,192 sub-headers
                    case 4:  entries += field (file, subtable + 6, 2) / 2; break;      // segments
                    case 8:  entries += field (file, subtable + 12 + 8192, 4); break;  // groups
                    case 12:
                    case 13: entries += field (file, subtable + 12, 4); break;         // groups
                    case 14:
                    {
                        const auto selectors = field (file, subtable + 6, 4);
                        if (selectors > (std::uint32_t) limits.variationSelectorsOfAFace)
                            return false;

                        const auto list14 = file.at (subtable + 10, 11 * (std::size_t) selectors);
                        for (std::size_t selector = 0; selector + 11 <= list14.size(); selector += 11)
                        {
                            entries += 1;
                            for (const std::size_t range : { selector + 3, selector + 7 })
                                if (const std::uint64_t rangeAt = bigEndian (list14, range, 4); rangeAt != 0)
                                    entries += field (file, subtable + rangeAt, 4);
                            if (entries > limits.characterMapEntriesOfAFace)
                                return false;
                        }
                        break;
                    }
                    default: entries += 1; break;
                }

                if (entries > limits.characterMapEntriesOfAFace)
                    return false;
            }
            return true;
        }

        // The face whose table directory starts at `at`: its count of tables, and the 'name'
        // table and character map FreeType would take.
        bool faceWithinLimits (Parts& file, std::uint64_t at, const Limits& limits)
        {
            const auto header = file.at (at, 12);
            if (header.size() < 12)
                return true;

            const auto tables = (int) bigEndian (header, 4, 2);
            if (tables > limits.tablesOfAFace)
                return false;

            if (const auto name = table (file, at, tables, "name"); name && nameRecords (file, name->first) > limits.nameRecordsOfAFace)
                return false;

            const auto map = table (file, at, tables, "cmap");
            return ! map || characterMapWithinLimits (file, map->first, map->second, limits);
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

        // What FreeType's Type 1 driver takes for the start of a font.
        bool isType1Text (const std::string& text)
        {
            return startsWith (text, "%!PS-AdobeFont") || startsWith (text, "%!FontType1");
        }

        // The character maps of a WOFF, each table packed alone (with zlib where that made it
        // smaller): unpacked here to be looked at as they will be. Its other claims are its
        // header's.
        bool woffMapsWithinLimits (Parts& file, int tables, const Limits& limits)
        {
            // Real fonts hold one map; each would be unpacked here.
            int maps = 0;
            const auto directory = file.at (44, 20 * (std::size_t) tables);
            for (std::size_t record = 0; record + 20 <= directory.size(); record += 20)
            {
                if (directory.compare (record, 4, "cmap") != 0)
                    continue;
                if (++maps > 1)
                    return false;

                const auto offset = bigEndian (directory, record + 4, 4);
                const auto packed = bigEndian (directory, record + 8, 4);
                const auto unpacked = bigEndian (directory, record + 12, 4);
                if (unpacked > limits.woffUnpackedBytes || packed > unpacked)
                    return false;

                std::string map = file.at (offset, packed);
                if (packed < unpacked)
                {
                    std::string out (unpacked, '\0');
                    uLongf made = unpacked;
                    if (::uncompress ((Bytef*) out.data(), &made, (const Bytef*) map.data(), (uLong) map.size()) != Z_OK)
                        return false;
                    out.resize (made);
                    map = std::move (out);
                }

                Parts mapParts (map);
                if (! characterMapWithinLimits (mapParts, 0, map.size(), limits))
                    return false;
            }
            return true;
        }

        // A WOFF2's directory: variable-length numbers, its tables' tags mostly by an index into
        // a list of known ones, and for a collection the fonts' flavours.
        class Woff2Directory
        {
        public:
            Woff2Directory (Parts& fileToRead, int tables) : file (fileToRead)
            {
                for (int t = 0; t < tables && valid; ++t)
                {
                    // Of the known tags, those at 0, 10 and 11; 63 stands for a tag written out.
                    const auto flags = byte();
                    const auto known = flags & 0x3f;
                    const auto name = known == 0x3f ? field (4) : known == 0 ? tag ("cmap") : known == 10 ? tag ("glyf") : known == 11 ? tag ("loca") : 0;
                    const bool isMap = name == tag ("cmap");
                    const bool isGlyphData = name == tag ("glyf") || name == tag ("loca");
                    const auto length = base128();
                    const bool transformed = isGlyphData ? (flags >> 6) == 0 : (flags >> 6) != 0;
                    const auto inStream = transformed ? base128() : length;
                    if (isMap)
                        maps.push_back ({ streamed, inStream });
                    streamed += inStream;
                }
            }

            // Each font's flavour, read from the collection's directory after the tables'.
            std::vector<std::uint32_t> collectionFlavours (const Limits& limits)
            {
                std::vector<std::uint32_t> flavours;
                field (4);
                const auto fonts = uint255();
                for (unsigned f = 0; f < fonts && valid && flavours.size() <= (std::size_t) limits.facesOfAFile; ++f)
                {
                    const auto tables = uint255();
                    valid = valid && tables <= (unsigned) limits.tablesOfAFace;
                    flavours.push_back (field (4));
                    for (unsigned t = 0; t < tables && valid; ++t)
                        uint255();
                }
                return flavours;
            }

            Parts& file;
            std::uint64_t position = 48;
            std::uint64_t streamed = 0;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> maps;   // where in the unpacked stream, how long
            bool valid = true;

        private:
            std::uint32_t byte() { return field (1); }

            std::uint32_t field (std::size_t width)
            {
                const auto bytes = file.at (position, width);
                position += width;
                valid = valid && bytes.size() == width;
                return valid ? bigEndian (bytes, 0, width) : 0;
            }

            std::uint32_t base128()
            {
                std::uint32_t value = 0;
                for (int i = 0; i < 5 && valid; ++i)
                {
                    const auto b = byte();
                    if ((i == 0 && b == 0x80) || (value & 0xfe000000u) != 0)
                        valid = false;
                    value = (value << 7) | (b & 0x7f);
                    if ((b & 0x80) == 0)
                        return value;
                }
                valid = false;
                return 0;
            }

            unsigned uint255()
            {
                const auto code = byte();
                if (code == 253) return field (2);
                if (code == 255) return byte() + 253;
                if (code == 254) return byte() + 506;
                return code;
            }
        };

        // The character maps of a WOFF2, which lie untransformed in its one compressed stream:
        // the stream is unpacked up to the end of the last of them (the rest is not needed) and
        // they are looked at as FreeType will see them.
        bool woff2MapsWithinLimits (Parts& file, const Woff2Directory& directory, const Limits& limits)
        {
            std::uint64_t end = 0;
            for (const auto& [at, length] : directory.maps)
                end = std::max (end, at + length);
            if (end == 0)
                return true;
            if (end > limits.woffUnpackedBytes)
                return false;

            std::vector<std::string> maps (directory.maps.size());
            const std::unique_ptr<BrotliDecoderState, decltype (&BrotliDecoderDestroyInstance)>
                decoder (BrotliDecoderCreateInstance (nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
            if (decoder == nullptr)
                return false;

            const std::uint64_t packedEnd = directory.position + field (file, 20, 4);
            std::uint64_t packedAt = directory.position, unpacked = 0;
            std::string input;
            std::size_t inputLeft = 0;
            const std::uint8_t* next = nullptr;
            std::array<std::uint8_t, 65536> output {};

            while (unpacked < end)
            {
                if (inputLeft == 0 && packedAt < packedEnd)
                {
                    input = file.at (packedAt, (std::size_t) std::min<std::uint64_t> (65536, packedEnd - packedAt));
                    packedAt += input.size();
                    inputLeft = input.size();
                    next = (const std::uint8_t*) input.data();
                    if (input.empty())
                        return false;
                }

                std::size_t outputLeft = output.size();
                std::uint8_t* out = output.data();
                const auto result = BrotliDecoderDecompressStream (decoder.get(), &inputLeft, &next, &outputLeft, &out, nullptr);
                const std::uint64_t made = output.size() - outputLeft;

                for (std::size_t m = 0; m < maps.size(); ++m)
                {
                    const auto [at, length] = directory.maps[m];
                    const auto from = std::max (at, unpacked), to = std::min (at + length, unpacked + made);
                    if (from < to)
                        maps[m].append ((const char*) output.data() + (from - unpacked), (std::size_t) (to - from));
                }
                unpacked += made;

                if (result == BROTLI_DECODER_RESULT_ERROR || (result == BROTLI_DECODER_RESULT_SUCCESS && unpacked < end)
                    || (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && packedAt >= packedEnd && inputLeft == 0))
                    return false;
            }

            for (const auto& map : maps)
            {
                Parts mapParts (map);
                if (! characterMapWithinLimits (mapParts, 0, map.size(), limits))
                    return false;
            }
            return true;
        }

        // FreeType's driver for each face of the file it may open, by what the file claims:
        // none leaves the file alone.
        std::vector<std::string> facesAllowed (Parts& file, const Limits& limits)
        {
            const auto all = (std::size_t) limits.facesOfAFile;
            const auto header = file.at (0, 48);

            if (startsWith (header, "\x80\x01") && header.size() >= 6)
                return isType1Text (header.substr (6)) && type1WithinLimits (file, limits) ? std::vector<std::string> { "type1" }
                                                                                           : std::vector<std::string> {};

            // Type 1 in text, which FreeType reads as one piece from the start.
            if (isType1Text (header))
                return file.size <= limits.type1Bytes ? std::vector<std::string> { "type1" } : std::vector<std::string> {};

            if (header.size() < 12)
                return {};

            // FreeType unpacks the whole file on every face it opens of it (a WOFF2 may be a
            // collection), so the faces opened share the unpacking bound.
            if (startsWith (header, "wOFF") || startsWith (header, "wOF2"))
            {
                const bool woff2 = startsWith (header, "wOF2");
                const auto tables = (int) bigEndian (header, 12, 2);
                const std::uint64_t unpacked = std::max<std::uint32_t> (1, bigEndian (header, 16, 4));
                const auto fits = (std::size_t) std::min<std::uint64_t> (all, limits.woffUnpackedBytes / unpacked);
                if (tables > limits.tablesOfAFace || fits == 0 || header.size() < (woff2 ? 48u : 44u))
                    return {};

                const auto flavour = bigEndian (header, 4, 4);
                if (! woff2)
                    return woffMapsWithinLimits (file, tables, limits) ? std::vector<std::string> { sfntDriver (flavour) }
                                                                       : std::vector<std::string> {};

                Woff2Directory directory (file, tables);
                std::vector<std::uint32_t> flavours { flavour };
                if (flavour == tag ("ttcf"))
                    flavours = directory.collectionFlavours (limits);
                if (! directory.valid || flavours.size() > all || ! woff2MapsWithinLimits (file, directory, limits))
                    return {};

                std::vector<std::string> drivers;
                for (std::size_t face = 0; face < std::min (fits, flavours.size()); ++face)
                    drivers.push_back (sfntDriver (flavours[face]));
                return drivers;
            }

            if (startsWith (header, "ttcf"))
            {
                const auto faces = bigEndian (header, 8, 4);
                if (faces > all)
                    return {};

                // Faces may share a directory.
                const auto offsets = file.at (12, 4 * (std::size_t) faces);
                std::set<std::uint32_t> judged;
                std::vector<std::string> drivers;
                for (std::size_t face = 0; face + 4 <= offsets.size(); face += 4)
                {
                    const auto at = bigEndian (offsets, face, 4);
                    if (judged.insert (at).second && ! faceWithinLimits (file, at, limits))
                        return {};
                    drivers.push_back (sfntDriver (field (file, at, 4)));
                }
                return drivers;
            }

            const auto driver = sfntDriver (bigEndian (header, 0, 4));
            if (driver.empty() || ! faceWithinLimits (file, 0, limits))
                return {};
            return { driver };
        }
    }

    std::string sfntDriver (std::uint32_t version)
    {
        if (version == 0x00010000 || version == 0x00020000 || version == tag ("true"))
            return "truetype";
        if (version == tag ("OTTO"))
            return "cff";
        return {};
    }

    Scan::Scan (const Limits& limitsToUse)
        : limits (limitsToUse), facesLeftInAll (limitsToUse.facesInAll)
    {
    }

    void Scan::offer (const std::string& path, const std::function<int (const CheckedFile& file)>& open)
    {
        if (facesLeftInAll <= 0)
            return;

        // A file met before under another name is not opened again.
        struct stat named {};
        if (::stat (path.c_str(), &named) != 0 || ! S_ISREG (named.st_mode) || met.count ({ named.st_dev, named.st_ino }) != 0)
            return;

        // Known by what was opened, so that a file swapped in between counts as itself; and what
        // is looked at here is what FreeType reads.
        const OutsideFiles::OpenFile file (path.c_str());
        CheckedFile checked;
        if (! file.isOpen() || ::fstat (file.descriptor(), &checked.status) != 0 || ! S_ISREG (checked.status.st_mode)
            || ! met.insert ({ checked.status.st_dev, checked.status.st_ino }).second)
            return;

        Parts parts (file.descriptor(), (std::uint64_t) checked.status.st_size);
        checked.drivers = facesAllowed (parts, limits);
        if (checked.drivers.empty())
            return;

        checked.descriptor = file.descriptor();
        if ((long) checked.drivers.size() > facesLeftInAll)
            checked.drivers.resize ((std::size_t) facesLeftInAll);
        facesLeftInAll -= std::max (0, open (checked));
    }
}
