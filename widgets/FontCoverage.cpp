/*
 * Turns the character map of an sfnt font into sorted, merged, inclusive code-point ranges and
 * answers lookups against them. findSfntTable walks the table directory to find the cmap table.
 * fromFontData takes the first Unicode subtable of format 12 and the first of format 4, reads
 * format 12 and falls back to format 4 only when that gives no ranges, then merges them with
 * normalised. Every read goes through Reader after a has check. covers binary-searches the ranges,
 * and coversAll applies it to each character.
 */
#include "widgets/FontCoverage.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Big-endian reads, bounds-checked against the table they come from.
    struct Reader
    {
        const uint8_t* data;
        size_t size;

        // Checking offset <= size first and then count <= size - offset means a huge offset or
        // count cannot wrap around as it would in offset + count; with size 20, has (16, 4) is
        // true, has (16, 5) false and has (24, 0) false.
        bool has (size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
        // These reads do no checking of their own; every caller tests has for the bytes first.
        uint16_t u16 (size_t at) const { return (uint16_t) ((data[at] << 8) | data[at + 1]); }
        uint32_t u32 (size_t at) const
        {
            return ((uint32_t) data[at] << 24) | ((uint32_t) data[at + 1] << 16)
                 | ((uint32_t) data[at + 2] << 8) | (uint32_t) data[at + 3];
        }
    };

    // Extends the last range when first follows it directly, so characters added one at a time
    // collapse: adding 65, 66 and 67 gives the single pair 65..67; overlapping or out-of-order
    // ranges are left for normalised.
    void addRange (std::vector<std::pair<uint32_t, uint32_t>>& ranges, uint32_t first, uint32_t last)
    {
        if (! ranges.empty() && ranges.back().second + 1 == first)
            ranges.back().second = last;
        else
            ranges.emplace_back (first, last);
    }

    // Sorted, with overlapping and touching ranges merged, whatever order the font listed them in.
    std::vector<std::pair<uint32_t, uint32_t>> normalised (std::vector<std::pair<uint32_t, uint32_t>> ranges)
    {
        // Sorting pairs by first and then second puts every range that could join the previous one
        // directly after it.
        std::sort (ranges.begin(), ranges.end());
        std::vector<std::pair<uint32_t, uint32_t>> merged;

        for (const auto& range : ranges)
        {
            // A range beginning at most one past the merged end joins it: 10..20 then 21..30
            // becomes 10..30, while 10..20 then 15..18 stays 10..20 because of the max.
            if (! merged.empty() && range.first <= merged.back().second + 1)
                merged.back().second = std::max (merged.back().second, range.second);
            else
                merged.push_back (range);
        }

        return merged;
    }

    // Layout as read here: a 16-byte header with the group count at offset 12, then 12-byte groups
    // of first character, last character and starting glyph.
    std::vector<std::pair<uint32_t, uint32_t>> readFormat12 (const Reader& r, size_t at)
    {
        std::vector<std::pair<uint32_t, uint32_t>> ranges;

        if (! r.has (at, 16))
            return ranges;

        const uint32_t groups = r.u32 (at + 12);

        // groups is widened to size_t before multiplying, so a large count cannot overflow 32
        // bits; a count claiming more groups than the table holds gives no ranges.
        if (! r.has (at + 16, (size_t) groups * 12))
            return ranges;

        for (uint32_t i = 0; i < groups; ++i)
        {
            const size_t g = at + 16 + (size_t) i * 12;
            const uint32_t first = r.u32 (g), last = r.u32 (g + 4), glyph = r.u32 (g + 8);

            // One invalid group discards the whole subtable, which leaves fromFontData free to
            // fall back to format 4.
            if (first > last || last > 0x10FFFF)
                return {};

            // A group starting at glyph 0 maps its first character to the missing glyph.
            const uint32_t start = glyph == 0 ? first + 1 : first;

            // A one-character group that starts at glyph 0 adds nothing, since start is then last
            // + 1.
            if (start <= last)
                addRange (ranges, start, last);
        }

        return ranges;
    }

    // Layout as read here: length at offset 2, twice the segment count at offset 6, then from
    // offset 14 the segment ends, two pad bytes, the starts, the deltas and the range offsets,
    // each array two bytes per segment.
    std::vector<std::pair<uint32_t, uint32_t>> readFormat4 (const Reader& r, size_t at)
    {
        std::vector<std::pair<uint32_t, uint32_t>> ranges;

        if (! r.has (at, 14))
            return ranges;

        const size_t length = r.u16 (at + 2);
        const size_t segments = r.u16 (at + 6) / 2u;

        // The arrays end at at + 16 + segments * 8, so once length covers that and lies inside the
        // table, every array read in the loop below stays in bounds; with 2 segments the arrays
        // need 32 bytes.
        if (! r.has (at, length) || length < 16 + segments * 8)
            return ranges;

        const size_t ends = at + 14, starts = ends + segments * 2 + 2;
        const size_t deltas = starts + segments * 2, rangeOffsets = deltas + segments * 2;

        for (size_t s = 0; s < segments; ++s)
        {
            const uint32_t first = r.u16 (starts + s * 2), last = r.u16 (ends + s * 2);
            const uint16_t delta = r.u16 (deltas + s * 2);
            const size_t rangeOffsetAt = rangeOffsets + s * 2;
            const uint16_t rangeOffset = r.u16 (rangeOffsetAt);

            // Characters are tested one by one and each mapped one is added alone for addRange to
            // join; the loop stops before 0xFFFF whatever last says, which also keeps c inside 16
            // bits.
            for (uint32_t c = first; c <= last && c != 0xFFFF; ++c)
            {
                uint16_t glyph;

                if (rangeOffset == 0)
                {
                    // The uint16_t cast makes character plus delta wrap at 65536: character 0x41
                    // with delta 0xFFE3 gives glyph 0x24.
                    glyph = (uint16_t) (c + delta);
                }
                else
                {
                    // The glyph array is addressed from this segment's own range-offset entry; an
                    // address outside the table or past the subtable's length skips that character
                    // instead of failing the whole map.
                    const size_t glyphAt = rangeOffsetAt + rangeOffset + (c - first) * 2;

                    if (! r.has (glyphAt, 2) || glyphAt + 2 > at + length)
                        continue;

                    glyph = r.u16 (glyphAt);
                    // A zero read from the array means no glyph and stays zero; only a non-zero
                    // index gets the delta.
                    if (glyph != 0)
                        glyph = (uint16_t) (glyph + delta);
                }

                if (glyph != 0)
                    addRange (ranges, c, c);
            }
        }

        return ranges;
    }
}

SfntTable findSfntTable (const void* fontData, size_t fontSize, const char* tag)
{
    // A null pointer is treated as a font of size zero, so the first has check fails and an empty
    // table is returned.
    const Reader r { static_cast<const uint8_t*> (fontData), fontData == nullptr ? 0 : fontSize };

    if (! r.has (0, 12))
        return {};

    // The table count sits at offset 4 of the 12-byte header; records of 16 bytes follow, and the
    // loop stops at the first record that does not fit.
    const size_t tables = r.u16 (4);

    for (size_t i = 0; i < tables && r.has (12 + i * 16, 16); ++i)
    {
        const size_t record = 12 + i * 16;

        // Only the first four bytes of tag are compared, and the first matching record decides: if
        // its offset and length do not fit, the result is empty without searching further.
        if (std::memcmp (r.data + record, tag, 4) != 0)
            continue;

        const size_t offset = r.u32 (record + 8), length = r.u32 (record + 12);

        if (! r.has (offset, length))
            return {};

        return { r.data + offset, length };
    }

    return {};
}

FontCoverage FontCoverage::fromFontData (const void* data, size_t size)
{
    FontCoverage coverage;
    const auto cmap = findSfntTable (data, size, "cmap");
    const Reader r { cmap.data, cmap.size };

    if (! r.has (0, 4))
        return coverage;

    // Prefer the full-Unicode map; fall back to the basic-plane one.
    size_t format12At = 0, format4At = 0;
    // The cmap header holds the subtable count at offset 2, followed by 8-byte records of
    // platform, encoding and offset.
    const size_t subtables = r.u16 (2);

    for (size_t i = 0; i < subtables && r.has (4 + i * 8, 8); ++i)
    {
        const size_t record = 4 + i * 8;
        const uint16_t platform = r.u16 (record), encoding = r.u16 (record + 2);
        const size_t offset = r.u32 (record + 4);

        if (! r.has (offset, 2))
            continue;

        // Platform 0 with any encoding, and platform 3 with encoding 1 or 10, count as Unicode
        // maps; every other subtable is ignored.
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        const uint16_t format = r.u16 (offset);

        // Only the first Unicode subtable of each format is kept; an offset of 0 stands for none
        // found.
        if (unicode && format == 12 && format12At == 0)
            format12At = offset;
        else if (unicode && format == 4 && format4At == 0)
            format4At = offset;
    }

    if (format12At != 0)
        coverage.ranges = normalised (readFormat12 (r, format12At));

    // Format 4 is read only when format 12 was absent or gave no ranges.
    if (coverage.ranges.empty() && format4At != 0)
        coverage.ranges = normalised (readFormat4 (r, format4At));

    return coverage;
}

bool FontCoverage::covers (juce::juce_wchar character) const
{
    const auto c = (uint32_t) character;
    // upper_bound finds the first range starting above c; c is covered when a range before it
    // exists and reaches c. With 32..126 and 160..255, c = 130 stops before 160..255, and 126 <
    // 130 gives false.
    auto it = std::upper_bound (ranges.begin(), ranges.end(), c,
                                [] (uint32_t value, const auto& range) { return value < range.first; });

    return it != ranges.begin() && c <= std::prev (it)->second;
}

bool FontCoverage::coversAll (const juce::String& text) const
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Carriage returns as well as line feeds and tabs are skipped, so a multi-line text is
        // judged only by the characters that are drawn.
        if (c != '\n' && c != '\r' && c != '\t' && ! covers (c))
            return false;
    }

    return true;
}
