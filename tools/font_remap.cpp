/*
 * Rebuilds a TrueType font in memory so that chosen characters show the glyphs of others. The
 * table directory is checked and each table copied out, then the character map is decoded into a
 * sorted map from character to glyph, edited there and encoded again in the format it came in.
 * Since the new map can differ in size, the file is laid out afresh, with new offsets and
 * checksums. Reads go through a bounds-checked reader over the original bytes, while changes are
 * made to the copies.
 */
#include "tools/font_remap.h"

#include <algorithm>
#include <map>

namespace {

// Characters above this are not Unicode; a subtable claiming more than this
// many characters in all is not read.
constexpr uint32_t kLastCharacter = 0x10FFFF;
// One more than kLastCharacter, the number of possible code points. The readers count each range
// before expanding it, so overlapping ranges in a damaged file cannot make them loop for long.
constexpr size_t kMaxMapped = 0x110000;
constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr size_t kHeadAdjustment = 8;   // checkSumAdjustment inside 'head'

using CharMap = std::map<uint32_t, uint16_t>;   // character -> glyph (never 0)

// Big-endian reads with the end checked: a read past `size` fails.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Compares by subtraction so that a huge `at` or `n` cannot wrap around; `at <= m_size` must
    // be tested first or the difference itself would wrap. With size 10, two bytes at 8 pass and
    // two bytes at 9 fail.
    bool Has(size_t at, size_t n) const { return at <= m_size && n <= m_size - at; }
    // Only after Has(at, n) for the bytes used.
    const uint8_t* At(size_t at) const { return m_data + at; }
    bool U16(size_t at, uint32_t* v) const
    {
        if (!Has(at, 2)) return false;
        *v = static_cast<uint32_t>(m_data[at]) << 8 | m_data[at + 1];
        return true;
    }
    bool U32(size_t at, uint32_t* v) const
    {
        if (!Has(at, 4)) return false;
        *v = static_cast<uint32_t>(m_data[at]) << 24 | static_cast<uint32_t>(m_data[at + 1]) << 16 |
             static_cast<uint32_t>(m_data[at + 2]) << 8 | m_data[at + 3];
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x >> 16);
    Put16(v, x & 0xFFFF);
}

// Overwrites four bytes in place without checking, so the vector must already hold at + 4 bytes.
void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = static_cast<uint8_t>(x >> 24);
    v[at + 1] = static_cast<uint8_t>(x >> 16);
    v[at + 2] = static_cast<uint8_t>(x >> 8);
    v[at + 3] = static_cast<uint8_t>(x);
}

// Sums the data as big-endian 32-bit words, wrapping on overflow. A short last word counts as if
// filled with zeros: the bytes 0 0 0 1 2 give 1 + 0x02000000. The sum is therefore the same with
// or without the zero padding that follows a table in the file.
uint32_t Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < size; i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < size ? data[i + k] : 0);
        sum += word;
    }
    return sum;
}

bool IsUnicode(uint32_t platform, uint32_t encoding)
{
    return platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
}

// The byte length of the subtable at `at` of cmap `r`, from its own header.
bool SubtableLength(const Reader& r, size_t at, uint32_t* format, uint32_t* length)
{
    if (!r.U16(at, format)) return false;
    switch (*format) {
    // These formats keep a 16-bit length right after the format number.
    case 0: case 2: case 4: case 6: return r.U16(at + 2, length) && r.Has(at, *length);
    // Here two reserved bytes follow the format number, so the 32-bit length starts at byte 4;
    // format 14 has none and starts at byte 2.
    case 8: case 10: case 12: case 13: return r.U32(at + 4, length) && r.Has(at, *length);
    case 14: return r.U32(at + 2, length) && r.Has(at, *length);
    default: return false;
    }
}

bool ReadFormat4(const Reader& r, size_t at, uint32_t length, CharMap* map, uint32_t* language)
{
    uint32_t segX2 = 0;
    // The header stores twice the segment count, which is just the byte size of each of the four
    // parallel arrays; an odd value cannot be a whole number of 2-byte entries.
    if (!r.U16(at + 4, language) || !r.U16(at + 6, &segX2) || segX2 == 0 || segX2 % 2) return false;
    // The extra 2 skips the reserved word between the end codes and the start codes.
    const size_t ends = at + 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2;
    if (ranges + segX2 > at + length) return false;
    size_t mapped = 0;
    for (size_t i = 0; i < segX2; i += 2) {
        uint32_t end = 0, start = 0, delta = 0, range = 0;
        if (!r.U16(ends + i, &end) || !r.U16(starts + i, &start) || !r.U16(deltas + i, &delta) ||
            !r.U16(ranges + i, &range))
            return false;
        if (start <= end) mapped += end - start + 1;
        if (mapped > kMaxMapped) return false;
        // Stopping below 0xFFFF leaves out the closing segment, which WriteFormat4 adds again by
        // itself.
        for (uint32_t c = start; c <= end && c < 0xFFFF; ++c) {
            uint32_t glyph = 0;
            if (range == 0) {
                // The delta is added modulo 65536, which is how it can be negative: character 0x41
                // with delta 0xFFE3 gives 0x10024, so glyph 0x24.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // The range value is a byte distance from its own place in the file, not from the
                // start of the glyph array, hence `ranges + i` in the sum.
                const size_t where = ranges + i + range + 2 * static_cast<size_t>(c - start);
                if (where + 2 > at + length || !r.U16(where, &glyph)) return false;
                // A stored 0 means no glyph and must stay 0, so the delta is added only to other
                // values.
                if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
            }
            if (glyph != 0) (*map)[c] = static_cast<uint16_t>(glyph);
        }
    }
    return true;
}

bool ReadFormat12(const Reader& r, size_t at, uint32_t length, CharMap* map, uint32_t* language)
{
    uint32_t groups = 0;
    // Needs length >= 16, which RemapCmap tests first, or the subtraction would wrap. Dividing
    // avoids multiplying an unchecked group count: a length of 40 leaves room for 2 groups.
    if (!r.U32(at + 8, language) || !r.U32(at + 12, &groups) || groups > (length - 16) / 12) return false;
    size_t mapped = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t first = 0, last = 0, glyph = 0;
        const size_t p = at + 16 + 12 * static_cast<size_t>(g);
        if (!r.U32(p, &first) || !r.U32(p + 4, &last) || !r.U32(p + 8, &glyph)) return false;
        // A reversed range would make the count below wrap, and the upper limit also keeps `++c`
        // from overflowing past `last`.
        if (first > last || last > kLastCharacter) return false;
        mapped += last - first + 1;
        if (mapped > kMaxMapped) return false;
        for (uint32_t c = first; c <= last; ++c, ++glyph)
            if (glyph != 0 && glyph <= 0xFFFF) (*map)[c] = static_cast<uint16_t>(glyph);
    }
    return true;
}

// Format 4 of the characters below 0xFFFF: a segment per run of consecutive
// characters, by delta when the glyphs follow the characters, else through
// the glyph array; the closing segment 0xFFFF.  Empty when it would not fit.
std::vector<uint8_t> WriteFormat4(const CharMap& map, uint32_t language)
{
    struct Segment {
        uint32_t start, end;
        bool byDelta;
    };
    std::vector<Segment> segments;
    // The map is sorted, so the first key at or above 0xFFFF ends the work. The inner loop moves
    // the iterator on to the start of the next run.
    for (auto it = map.begin(); it != map.end() && it->first < 0xFFFF;) {
        Segment s{it->first, it->first, true};
        // Glyph minus character modulo 65536, the inverse of the sum in ReadFormat4. 0x41 to 0x24
        // and 0x42 to 0x25 both give 0xFFE3 and stay a delta segment; one differing character
        // sends the whole run through the glyph array.
        const uint32_t delta = (it->second - it->first) & 0xFFFF;
        for (++it; it != map.end() && it->first < 0xFFFF && it->first == s.end + 1; ++it) {
            s.end = it->first;
            s.byDelta = s.byDelta && ((it->second - it->first) & 0xFFFF) == delta;
        }
        segments.push_back(s);
    }
    segments.push_back(Segment{0xFFFF, 0xFFFF, true});
    const uint32_t count = static_cast<uint32_t>(segments.size());
    // searchRange becomes twice the largest power of two not above the segment count, and
    // entrySelector that power's exponent. Five segments give 8 and 2, and the remainder written
    // after them is 10 - 8 = 2.
    uint32_t searchRange = 2, entrySelector = 0;
    while (searchRange * 2 <= count * 2 && searchRange * 2 <= 0x8000) searchRange *= 2, ++entrySelector;
    std::vector<uint8_t> ends, starts, deltas, ranges, glyphs;
    for (uint32_t i = 0; i < count; ++i) {
        const Segment& s = segments[i];
        Put16(ends, s.end);
        Put16(starts, s.start);
        // Delta 1 takes 0xFFFF to 0, the missing glyph.
        if (s.end == 0xFFFF) {
            Put16(deltas, 1);
            Put16(ranges, 0);
        } else if (s.byDelta) {
            Put16(deltas, (map.at(s.start) - s.start) & 0xFFFF);
            Put16(ranges, 0);
        } else {
            Put16(deltas, 0);
            // Distance from this entry to its first glyph: the range entries from here to the end,
            // then the glyph bytes already stored. With 3 segments, i = 1 and 4 bytes stored it is
            // 4 + 4 = 8. This holds only because the glyph array is written directly after the
            // ranges.
            const size_t offset = 2 * static_cast<size_t>(count - i) + glyphs.size();
            if (offset > 0xFFFF) return {};
            Put16(ranges, static_cast<uint32_t>(offset));
            for (uint32_t c = s.start; c <= s.end; ++c) Put16(glyphs, map.at(c));
        }
    }
    const size_t length = 16 + 8 * static_cast<size_t>(count) + glyphs.size();
    // The length field has 16 bits. The limit also keeps the doubled segment count within its own
    // field; RemapCmap reports the empty result as an error.
    if (length > 0xFFFF) return {};
    std::vector<uint8_t> out;
    Put16(out, 4);
    Put16(out, static_cast<uint32_t>(length));
    Put16(out, language);
    Put16(out, 2 * count);
    Put16(out, searchRange);
    Put16(out, entrySelector);
    Put16(out, 2 * count - searchRange);
    out.insert(out.end(), ends.begin(), ends.end());
    Put16(out, 0);
    for (const auto* part : {&starts, &deltas, &ranges, &glyphs}) out.insert(out.end(), part->begin(), part->end());
    return out;
}

// Format 12: a group per run of consecutive characters with consecutive glyphs.
std::vector<uint8_t> WriteFormat12(const CharMap& map, uint32_t language)
{
    std::vector<uint32_t> groups;
    for (auto it = map.begin(); it != map.end();) {
        const uint32_t first = it->first, glyph = it->second;
        uint32_t last = first;
        // A changed glyph inside a run splits it: 0xDF to 0xE2 on glyphs 5 to 8, with 0xE0 moved
        // to glyph 50, gives the groups (0xDF, 0xDF, 5), (0xE0, 0xE0, 50) and (0xE1, 0xE2, 7).
        for (++it; it != map.end() && it->first == last + 1 && it->second == glyph + (it->first - first); ++it)
            last = it->first;
        groups.insert(groups.end(), {first, last, glyph});
    }
    std::vector<uint8_t> out;
    Put16(out, 12);
    Put16(out, 0);
    // `groups` holds three values per group, so four bytes per value makes 12 bytes a group after
    // the 16-byte header.
    Put32(out, static_cast<uint32_t>(16 + 4 * groups.size()));
    Put32(out, language);
    Put32(out, static_cast<uint32_t>(groups.size() / 3));
    for (uint32_t v : groups) Put32(out, v);
    return out;
}

// The cmap table with the remaps applied to its Unicode subtables.
bool RemapCmap(const Reader& r, size_t at, size_t length, const std::vector<CharacterRemap>& remaps,
               std::vector<uint8_t>* out, std::string* error)
{
    uint32_t count = 0;
    if (!r.U16(at + 2, &count) || !r.Has(at, 4 + 8 * static_cast<size_t>(count)) || 4 + 8 * count > length) {
        *error = "the character map is cut short";
        return false;
    }
    struct Record {
        uint32_t platform, encoding, offset;
    };
    std::vector<Record> records(count);
    // Being ordered by offset, it is walked in the same order when offsets are assigned and when
    // the bytes are written; the two loops below rely on that.
    std::map<uint32_t, std::vector<uint8_t>> written;   // original offset -> new subtable
    bool unicode = false;
    for (uint32_t i = 0; i < count; ++i) {
        Record& rec = records[i];
        const size_t p = at + 4 + 8 * static_cast<size_t>(i);
        uint32_t format = 0, subLength = 0;
        if (!r.U16(p, &rec.platform) || !r.U16(p + 2, &rec.encoding) || !r.U32(p + 4, &rec.offset) ||
            rec.offset >= length || !SubtableLength(r, at + rec.offset, &format, &subLength) ||
            rec.offset + static_cast<size_t>(subLength) > length) {
            *error = "a character map subtable is damaged";
            return false;
        }
        // Several records may point at one subtable; it is handled once and they share the new
        // copy too.
        if (written.count(rec.offset)) continue;
        const size_t sub = at + rec.offset;
        if (!IsUnicode(rec.platform, rec.encoding) || (format != 4 && format != 12)) {
            written[rec.offset] = std::vector<uint8_t>(r.At(sub), r.At(sub) + subLength);
            continue;
        }
        CharMap map;
        uint32_t language = 0;
        const bool read = format == 4 ? subLength >= 16 && ReadFormat4(r, sub, subLength, &map, &language)
                                      : subLength >= 16 && ReadFormat12(r, sub, subLength, &map, &language);
        if (!read) {
            *error = "a Unicode character map is damaged";
            return false;
        }
        // Remaps are applied in turn to the same map, so a later one sees the glyphs set by
        // earlier ones. A character that had no entry gains one, and a missing source fails the
        // whole call.
        for (const CharacterRemap& m : remaps) {
            const auto source = map.find(m.glyphOf);
            if (source == map.end()) {
                *error = "the font has no glyph for the character to show";
                return false;
            }
            map[m.character] = source->second;
        }
        std::vector<uint8_t> table = format == 4 ? WriteFormat4(map, language) : WriteFormat12(map, language);
        if (table.empty()) {
            *error = "the character map grows too large";
            return false;
        }
        written[rec.offset] = std::move(table);
        unicode = true;
    }
    if (!unicode) {
        *error = "the font has no Unicode character map";
        return false;
    }
    // `out` is the copied table's own buffer; clearing it loses nothing because the reader works
    // on the original font bytes.
    out->clear();
    Put16(*out, 0);
    Put16(*out, count);
    std::map<uint32_t, uint32_t> placed;   // original offset -> new offset
    // The records come before the subtables, so the new offsets are worked out first. Sizes are
    // rounded up to four bytes, 30 to 32 for example, and must match the padding written in the
    // last loop.
    size_t next = 4 + 8 * static_cast<size_t>(count);
    for (const auto& [offset, bytes] : written) {
        placed[offset] = static_cast<uint32_t>(next);
        next += (bytes.size() + 3) & ~size_t{3};
    }
    for (const Record& rec : records) {
        Put16(*out, rec.platform);
        Put16(*out, rec.encoding);
        Put32(*out, placed[rec.offset]);
    }
    for (const auto& [offset, bytes] : written) {
        out->insert(out->end(), bytes.begin(), bytes.end());
        out->resize((out->size() + 3) & ~size_t{3}, 0);
    }
    return true;
}

}  // namespace

const std::vector<CharacterRemap>& GameFontArrows()
{
    static const std::vector<CharacterRemap> arrows = {{0xE1, 0x25B2}, {0xE0, 0x25BC}};
    return arrows;
}

// *out is assigned only at the very end, so a failure leaves it as it was; *error is written only
// on failure and must not be null.
bool RemapFontCharacters(const std::vector<uint8_t>& font, const std::vector<CharacterRemap>& remaps,
                         std::vector<uint8_t>* out, std::string* error)
{
    const Reader r(font.data(), font.size());
    uint32_t version = 0, count = 0;
    if (!r.U32(0, &version) || (version != kTrueTypeVersion && version != 0x74727565) || !r.U16(4, &count) ||
        !r.Has(12, 16 * static_cast<size_t>(count))) {
        *error = "not a TrueType font";
        return false;
    }
    struct Table {
        // Offset and length describe the input file; `bytes` is the copy to be written and may end
        // up with another size.
        uint32_t tag, offset, length;
        std::vector<uint8_t> bytes;
    };
    std::vector<Table> tables(count);
    // -1 marks a table not found; if a tag occurs twice, the last one counts.
    int cmap = -1, head = -1;
    for (uint32_t i = 0; i < count; ++i) {
        Table& t = tables[i];
        const size_t p = 12 + 16 * static_cast<size_t>(i);
        uint32_t checksum = 0;
        if (!r.U32(p, &t.tag) || !r.U32(p + 4, &checksum) || !r.U32(p + 8, &t.offset) || !r.U32(p + 12, &t.length) ||
            !r.Has(t.offset, t.length)) {
            *error = "a font table lies outside the file";
            return false;
        }
        if (t.tag == 0x636D6170) cmap = static_cast<int>(i);   // 'cmap'
        if (t.tag == 0x68656164) head = static_cast<int>(i);   // 'head'
        t.bytes.assign(font.begin() + t.offset, font.begin() + t.offset + t.length);
    }
    // The adjustment takes bytes 8 to 11 of 'head', so the table needs at least 12 for both Set32
    // calls below.
    if (cmap < 0 || head < 0 || tables[size_t(head)].bytes.size() < kHeadAdjustment + 4) {
        *error = "the font has no character map or header";
        return false;
    }
    if (!RemapCmap(r, tables[size_t(cmap)].offset, tables[size_t(cmap)].length, remaps, &tables[size_t(cmap)].bytes,
                   error))
        return false;

    // The file again: the same header and table order, each table on a
    // four-byte boundary, checksums with the adjustment 0, then the adjustment.
    Set32(tables[size_t(head)].bytes, kHeadAdjustment, 0);
    // The 12 header bytes can be kept because the number of tables does not change.
    std::vector<uint8_t> file(font.begin(), font.begin() + 12);
    size_t offset = 12 + 16 * static_cast<size_t>(count);
    for (const Table& t : tables) {
        Put32(file, t.tag);
        Put32(file, Checksum(t.bytes.data(), t.bytes.size()));
        Put32(file, static_cast<uint32_t>(offset));
        Put32(file, static_cast<uint32_t>(t.bytes.size()));
        // The directory holds the unpadded length, but the offset moves on by the padded one, in
        // step with the loop that writes the tables.
        offset += (t.bytes.size() + 3) & ~size_t{3};
    }
    size_t headAt = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        if (static_cast<int>(i) == head) headAt = file.size();
        file.insert(file.end(), tables[i].bytes.begin(), tables[i].bytes.end());
        file.resize((file.size() + 3) & ~size_t{3}, 0);
    }
    // With the field still 0 the file sums to S; storing the constant minus S makes the whole file
    // sum to the constant, modulo 2^32. This works because the field lies on a four-byte boundary
    // and so counts as one whole word.
    Set32(file, headAt + kHeadAdjustment, kChecksumMagic - Checksum(file.data(), file.size()));
    *out = std::move(file);
    return true;
}
