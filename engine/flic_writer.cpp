// FLIC encoder (FLC and FLI).
#include "engine/flic_writer.h"

#include <algorithm>
#include <cstring>

#include "engine/flic.h"
#include "engine/pix.h"
#include "platform/files.h"

namespace {

// Appends the low 16 bits of v, low byte first: 0x1234 goes out as 34 12.
void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Overwrites two bytes that must already exist, for fields whose place was reserved before their
// value was known.
void Set16(uint8_t* p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void Set32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// One delta packet: a pixel skip, then `count` units copied (positive) or
// one unit repeated -count times (negative).
struct Packet {
    // In pixels even when a unit is a pair of them; must fit one unsigned byte.
    int skip;
    // In units, kept within -127..127 so that it fits a signed byte; 0 makes a packet that just
    // skips.
    int count;
    // One unit for a repeat, `count` units for a copy.
    std::vector<uint8_t> data;
};

// Splits a line of `n` units (of `unit` bytes) into delta packets against
// the previous picture.  Skips are limited to `maxSkip` pixels per packet;
// longer ones get packets of no data.  With literalOnly the changed span is
// sent as plain copies (fewest packets for a given span).
std::vector<Packet> LinePackets(const uint8_t* cur, const uint8_t* prev, int n, int unit, int maxSkip,
                                bool literalOnly)
{
    auto same = [&](int i) { return std::memcmp(cur + i * unit, prev + i * unit, size_t(unit)) == 0; };
    auto equalUnits = [&](int a, int b) { return std::memcmp(cur + a * unit, cur + b * unit, size_t(unit)) == 0; };
    std::vector<Packet> packets;
    int skipUnits = 0;
    int i = 0;
    // Trims the unchanged units off both ends. A line without changes, or with n of 0, gives no
    // packets.
    if (literalOnly) {
        int first = 0, last = n - 1;
        while (first < n && same(first))
            ++first;
        while (last >= first && same(last))
            --last;
        if (first > last)
            return packets;
        // The main loop now meets a single span, from i to the new n, whose skip is the trimmed
        // front.
        skipUnits = first;
        i = first;
        n = last + 1;
    }
    while (i < n) {
        if (!literalOnly && same(i)) {
            ++skipUnits;
            ++i;
            continue;
        }
        // The span runs until two unchanged units in a row (or the end).
        int j = i;
        if (literalOnly) {
            j = n;
        } else {
            // A lone unchanged unit between changed ones is resent, since a packet of its own
            // would cost two more bytes, no less than the unit. A lone one at the end of the line
            // is left out.
            while (j < n && !(same(j) && (j + 1 >= n || same(j + 1))))
                ++j;
        }
        int skipPixels = skipUnits * unit;
        // With maxSkip 255 a skip of 300 pixels becomes an empty packet of 255, and the remaining
        // 45 go into the next packet.
        while (skipPixels > maxSkip) {
            // Rounded down to whole units so that a skip cannot end inside a pair.
            const int step = maxSkip - (maxSkip % unit);
            packets.push_back({step, 0, {}});
            skipPixels -= step;
        }
        int k = i;
        // Example with 1-byte units: previous all 0, current 0 0 5 5 5 5 7 0 0. The span covers
        // 2..6 and gives {2, -4, 5} and {0, 1, 7}, written as 02 FC 05 00 01 07.
        while (k < j) {
            int run = 1;
            if (!literalOnly)
                while (k + run < j && run < 127 && equalUnits(k, k + run))
                    ++run;
            Packet p{skipPixels, 0, {}};
            // Just the first packet of a span carries the skip; the ones after it continue where
            // the last one ended.
            skipPixels = 0;
            if (run >= 3) {
                p.count = -run;
                p.data.assign(cur + k * unit, cur + (k + 1) * unit);
                k += run;
            } else {
                int len = 0;
                while (k + len < j && len < 127) {
                    // Ends the copy where three equal units begin, so that the next pass sends
                    // them as a repeat. The len > 0 test makes each pass consume at least one
                    // unit.
                    if (!literalOnly && len > 0 && k + len + 2 < j && equalUnits(k + len, k + len + 1) &&
                        equalUnits(k + len, k + len + 2))
                        break;
                    ++len;
                }
                p.count = len;
                p.data.assign(cur + k * unit, cur + (k + len) * unit);
                k += len;
            }
            packets.push_back(std::move(p));
        }
        skipUnits = 0;
        i = j;
    }
    // Unchanged units after the last span are still in skipUnits here and are dropped: a line
    // needs no packet to reach its end.
    return packets;
}

void AppendPackets(std::vector<uint8_t>& out, const std::vector<Packet>& packets)
{
    for (const Packet& p : packets) {
        out.push_back(static_cast<uint8_t>(p.skip));
        out.push_back(static_cast<uint8_t>(static_cast<int8_t>(p.count)));
        out.insert(out.end(), p.data.begin(), p.data.end());
    }
}

// Wraps a body in its header. A 3-byte body makes 9 bytes, padded to 10; an 8-byte body makes 14
// and needs no padding.
std::vector<uint8_t> Chunk(uint16_t type, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out(FLIC_CHUNK_HEADER_SIZE + body.size());
    // An empty vector's data() may be null, which memcpy must not be given.
    if (!body.empty())
        std::memcpy(out.data() + FLIC_CHUNK_HEADER_SIZE, body.data(), body.size());
    if (out.size() & 1)
        out.push_back(0);  // chunks are kept to even sizes
    // Some common readers want 10 bytes at every chunk start, even for a
    // BLACK chunk that has no data: short chunks are padded to 10.
    if (out.size() < 10)
        out.resize(10, 0);
    // Written after the padding so that the size includes it; a reader that steps by this field
    // then lands on the next chunk.
    Set32(out.data(), static_cast<uint32_t>(out.size()));
    Set16(out.data() + 4, type);
    return out;
}

bool AllZero(const uint8_t* p, size_t n)
{
    return std::all_of(p, p + n, [](uint8_t v) { return v == 0; });
}

}  // namespace

// Codes each row by itself. Signs are the reverse of the delta packets: a positive count repeats
// one byte, a negative one copies. The row 5 5 5 7 8 8 gives three packets: 03 05, FF 07, 02 08.
std::vector<uint8_t> FlicEncodeByteRun(const uint8_t* picture, int width, int height)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> line;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = picture + size_t(y) * size_t(width);
        line.clear();
        int packets = 0;
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 127 && row[x + run] == row[x])
                ++run;
            if (run >= 2) {
                line.push_back(static_cast<uint8_t>(run));
                line.push_back(row[x]);
                x += run;
            } else {
                // The copy stops before the next pair of equal bytes, which the following pass
                // turns into a repeat.
                int len = 1;
                while (x + len < width && len < 127 &&
                       !(x + len + 1 < width && row[x + len] == row[x + len + 1]))
                    ++len;
                line.push_back(static_cast<uint8_t>(static_cast<int8_t>(-len)));
                line.insert(line.end(), row + x, row + x + len);
                x += len;
            }
            ++packets;
        }
        // The count precedes its packets, hence the separate line buffer. It saturates: 640 pixels
        // of equal pairs make 320 packets but store 255, so the row's end follows from the width,
        // not from this byte.
        out.push_back(static_cast<uint8_t>(std::min(packets, 255)));
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// The body is the first changed row, the number of rows up to the last changed one, then each
// row's packets. Unchanged rows in between cost one byte, a packet count of 0.
std::vector<uint8_t> FlicEncodeDeltaFli(const uint8_t* picture, const uint8_t* previous, int width, int height)
{
    int first = 0, last = height - 1;
    auto rowSame = [&](int y) {
        return std::memcmp(picture + size_t(y) * width, previous + size_t(y) * width, size_t(width)) == 0;
    };
    while (first < height && rowSame(first))
        ++first;
    while (last >= first && rowSame(last))
        --last;
    std::vector<uint8_t> out;
    // Identical pictures still need a valid body: row 0, no rows.
    if (first > last) {
        Put16(out, 0);
        Put16(out, 0);
        return out;
    }
    Put16(out, unsigned(first));
    Put16(out, unsigned(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* cur = picture + size_t(y) * width;
        const uint8_t* prev = previous + size_t(y) * width;
        std::vector<Packet> packets = LinePackets(cur, prev, width, 1, 255, false);
        // The packet count has one byte. A row too broken up for it is coded again as plain copies
        // of up to 127 pixels, which trades size for far fewer packets.
        if (packets.size() > 255)
            packets = LinePackets(cur, prev, width, 1, 255, true);
        out.push_back(static_cast<uint8_t>(packets.size()));
        AppendPackets(out, packets);
    }
    return out;
}

// Works on pairs of pixels. Before a row's packets come 16-bit words told apart by their top two
// bits: 11 skips rows, 10 sets the last pixel, 00 is the packet count and ends the words.
std::vector<uint8_t> FlicEncodeDeltaFlc(const uint8_t* picture, const uint8_t* previous, int width, int height)
{
    std::vector<uint8_t> out;
    Put16(out, 0);  // line count, filled in below
    int lines = 0;
    int skipLines = 0;
    const int pairs = width / 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* cur = picture + size_t(y) * width;
        const uint8_t* prev = previous + size_t(y) * width;
        // 254 is the largest even skip that fits a byte. A width of 1 has no pairs and gives no
        // packets.
        std::vector<Packet> packets = LinePackets(cur, prev, pairs, 2, 254, false);
        // The pairs leave out the last pixel of an odd width, so it is compared and sent
        // separately.
        const bool lastChanged = (width & 1) && cur[width - 1] != prev[width - 1];
        if (packets.empty() && !lastChanged) {
            ++skipLines;
            continue;
        }
        // Skips are written once a changed row follows, so unchanged rows at the bottom cost
        // nothing. Five rows give 0xFFFB; the limit of 0x3FFF gives 0xC001, which keeps both top
        // bits set.
        while (skipLines > 0) {
            const int step = std::min(skipLines, 0x3FFF);
            Put16(out, 0x10000u - unsigned(step));
            skipLines -= step;
        }
        if (lastChanged)
            Put16(out, 0x8000u | cur[width - 1]);
        // Written even when it is 0, as for a row where just the odd last pixel changed.
        Put16(out, unsigned(packets.size()));
        AppendPackets(out, packets);
        ++lines;
    }
    // Counts the rows that carry packets or a last pixel, not the skipped ones.
    Set16(out.data(), unsigned(lines));
    return out;
}

// Each run of changed entries becomes a packet: entries to skip since the last packet's end, entry
// count, colours. If just entries 10 and 20 differ, the packets start with 10, 1 and 9, 1.
std::vector<uint8_t> FlicEncodeColours(const uint8_t* palette768, const uint8_t* previous, bool sixBit)
{
    std::vector<uint8_t> out;
    Put16(out, 0);
    int packets = 0;
    int index = 0;
    int lastEnd = 0;
    while (index < 256) {
        if (previous && std::memcmp(palette768 + index * 3, previous + index * 3, 3) == 0) {
            ++index;
            continue;
        }
        int end = index + 1;
        while (end < 256 && !(previous && std::memcmp(palette768 + end * 3, previous + end * 3, 3) == 0))
            ++end;
        const int skip = index - lastEnd;  // at most 255: indexes stop at 255
        out.push_back(static_cast<uint8_t>(skip));
        const int count = end - index;
        // 256 does not fit a byte, so a full palette is stored as count 0.
        out.push_back(static_cast<uint8_t>(count == 256 ? 0 : count));
        // Six-bit output drops the two low bits: 255 becomes 63.
        for (int i = index; i < end; ++i)
            for (int c = 0; c < 3; ++c)
                out.push_back(sixBit ? palette768[i * 3 + c] >> 2 : palette768[i * 3 + c]);
        ++packets;
        lastEnd = end;
        index = end;
    }
    Set16(out.data(), unsigned(packets));
    return out;
}

FlicWriter::FlicWriter(int width, int height, Format format, int delayMs)
    : m_width(width), m_height(height), m_format(format), m_delayMs(std::max(delayMs, 0))
{
}

// Joins the chunks behind a frame header and adds the record to m_frames. Callers raise
// m_frameCount afterwards, since 0 marks the first frame here.
void FlicWriter::AppendFrame(const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<uint8_t> frame(FLIC_FRAME_HEADER_SIZE, 0);
    for (const auto& c : chunks)
        frame.insert(frame.end(), c.begin(), c.end());
    Set32(frame.data(), static_cast<uint32_t>(frame.size()));
    Set16(frame.data() + 4, FLIC_FRAME_MAGIC);
    Set16(frame.data() + 6, static_cast<unsigned>(chunks.size()));
    // Finish needs this size to find the offset of the second frame.
    if (m_frameCount == 0)
        m_firstFrameSize = frame.size();
    m_frames.insert(m_frames.end(), frame.begin(), frame.end());
}

// Adds the picture's chunks, none or up to two, to those already in the list. Both pictures must
// be tightly packed, m_width bytes per row.
void FlicWriter::AddChunkFor(std::vector<std::vector<uint8_t>>& chunks, const uint8_t* picture,
                             const uint8_t* previous, Coding coding)
{
    const size_t n = size_t(m_width) * size_t(m_height);
    const bool fli = m_format == Format::Fli;
    auto delta = [&](bool flcDelta, const uint8_t* from) {
        return flcDelta ? Chunk(FLIC_DELTA_FLC, FlicEncodeDeltaFlc(picture, from, m_width, m_height))
                        : Chunk(FLIC_DELTA_FLI, FlicEncodeDeltaFli(picture, from, m_width, m_height));
    };
    switch (coding) {
    case Coding::Black: {
        chunks.push_back(Chunk(FLIC_BLACK, {}));
        // The delta starts from zeros because the BLACK chunk ahead of it has just cleared the
        // picture.
        if (!AllZero(picture, n)) {
            const std::vector<uint8_t> zero(n, 0);
            chunks.push_back(delta(!fli, zero.data()));
        }
        return;
    }
    case Coding::ByteRun: chunks.push_back(Chunk(FLIC_BYTE_RUN, FlicEncodeByteRun(picture, m_width, m_height))); return;
    case Coding::Copy:
        chunks.push_back(Chunk(FLIC_COPY, std::vector<uint8_t>(picture, picture + n)));
        return;
    case Coding::DeltaFlc: chunks.push_back(delta(true, previous)); return;
    case Coding::DeltaFli: chunks.push_back(delta(false, previous)); return;
    case Coding::Auto: break;
    }
    // Not for the first frame: its `previous` is a zero fill that no frame has coded, so a black
    // first picture must still get its BLACK chunk.
    if (m_frameCount > 0 && std::memcmp(picture, previous, n) == 0)
        return;  // unchanged: a frame without picture chunks
    if (AllZero(picture, n)) {
        chunks.push_back(Chunk(FLIC_BLACK, {}));
        return;
    }
    std::vector<uint8_t> best = Chunk(FLIC_BYTE_RUN, FlicEncodeByteRun(picture, m_width, m_height));
    // A raw copy has a known size, so it is built just when it wins; on a tie the byte run stays.
    if (n + FLIC_CHUNK_HEADER_SIZE < best.size())
        best = Chunk(FLIC_COPY, std::vector<uint8_t>(picture, picture + n));
    // The first frame gets no delta, so under Auto it can be decoded by itself.
    if (m_frameCount > 0) {
        std::vector<uint8_t> d = delta(!fli, previous);
        if (d.size() < best.size())
            best = std::move(d);
    }
    chunks.push_back(std::move(best));
}

void FlicWriter::AddFrame(const uint8_t* pixels, int pitch, const uint8_t* palette768, Coding coding,
                          Colours colours)
{
    const size_t n = size_t(std::max(m_width, 0)) * size_t(std::max(m_height, 0));
    // Unusable input is ignored without a frame being counted; FrameCount tells the caller.
    if (!pixels || n == 0 || pitch < m_width)
        return;
    // Drops the row padding, as the encoders and the memcmp calls expect rows without gaps.
    std::vector<uint8_t> picture(n);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(picture.data() + size_t(y) * m_width, pixels + size_t(y) * pitch, size_t(m_width));
    // Gives a delta requested for the very first frame a black picture to start from.
    if (m_previous.empty())
        m_previous.assign(n, 0);

    std::vector<std::vector<uint8_t>> chunks;
    // Compared at full 8 bits even for six-bit output. The palette chunk goes ahead of the picture
    // chunks.
    if (palette768 && (!m_hasPalette || std::memcmp(palette768, m_palette.data(), 768) != 0)) {
        const bool sixBit = colours == Colours::Colour64 || (colours == Colours::Auto && m_format == Format::Fli);
        chunks.push_back(Chunk(sixBit ? FLIC_COLOR_64 : FLIC_COLOR_256,
                               FlicEncodeColours(palette768, m_hasPalette ? m_palette.data() : nullptr, sixBit)));
        m_palette.assign(palette768, palette768 + 768);
        m_hasPalette = true;
    }
    AddChunkFor(chunks, picture.data(), m_previous.data(), coding);
    AppendFrame(chunks);
    if (m_frameCount == 0) {
        // Copied before the move below empties `picture`.
        m_first = picture;
        m_firstPalette = m_hasPalette ? m_palette : std::vector<uint8_t>();
    }
    m_previous = std::move(picture);
    ++m_frameCount;
}

void FlicWriter::AddEmptyFrame()
{
    AppendFrame({});
    // An animation that opens with an empty frame starts from black, and the ring frame must lead
    // back to that.
    if (m_frameCount == 0) {
        m_previous.assign(size_t(std::max(m_width, 0)) * size_t(std::max(m_height, 0)), 0);
        m_first = m_previous;
    }
    ++m_frameCount;
}

// Leaves m_frames as it is, so frames can still be added and Finish called again.
std::vector<uint8_t> FlicWriter::Finish()
{
    if (m_frameCount == 0 || m_width < 1 || m_height < 1 || m_width > kMaxImageSide ||
        m_height > kMaxImageSide || m_frameCount > 65535)
        return {};
    // The ring frame: from the last picture (and palette) back to the first.
    std::vector<std::vector<uint8_t>> ring;
    if (!m_firstPalette.empty() && m_firstPalette != m_palette) {
        const bool sixBit = m_format == Format::Fli;
        ring.push_back(Chunk(sixBit ? FLIC_COLOR_64 : FLIC_COLOR_256,
                             FlicEncodeColours(m_firstPalette.data(), m_palette.data(), sixBit)));
    }
    const int saved = m_frameCount;
    // m_frameCount is above 0 here, so Auto may pick a delta or no chunk at all. With a single
    // frame both pictures match and the ring frame is just its header.
    AddChunkFor(ring, m_first.data(), m_previous.data(), Coding::Auto);
    std::vector<uint8_t> out(FLIC_HEADER_SIZE, 0);
    {
        std::vector<uint8_t> frame(FLIC_FRAME_HEADER_SIZE, 0);
        for (const auto& c : ring)
            frame.insert(frame.end(), c.begin(), c.end());
        Set32(frame.data(), static_cast<uint32_t>(frame.size()));
        Set16(frame.data() + 4, FLIC_FRAME_MAGIC);
        Set16(frame.data() + 6, static_cast<unsigned>(ring.size()));
        // The ring frame is built here and not by AppendFrame, which would store it in m_frames
        // and repeat it on a second call.
        out.insert(out.end(), m_frames.begin(), m_frames.end());
        out.insert(out.end(), frame.begin(), frame.end());
    }
    m_frameCount = saved;
    // Taken after the last insert, which may move the buffer.
    uint8_t* h = out.data();
    Set32(h + 0, static_cast<uint32_t>(out.size()));
    Set16(h + 4, m_format == Format::Fli ? FLIC_MAGIC_FLI : FLIC_MAGIC_FLC);
    // The ring frame is not counted.
    Set16(h + 6, unsigned(m_frameCount));
    Set16(h + 8, unsigned(m_width));
    Set16(h + 10, unsigned(m_height));
    Set16(h + 12, 8);  // bits per pixel
    if (m_format == Format::Fli) {
        // 100 ms gives (7000 + 500) / 1000 = 7 units.
        Set16(h + 16, unsigned(std::min((m_delayMs * 70 + 500) / 1000, 65535)));
    } else {
        Set16(h + 14, 3);  // header and frames complete
        Set32(h + 16, uint32_t(m_delayMs));
        Set16(h + 38, 1);  // aspect x
        Set16(h + 40, 1);  // aspect y
        // Offsets of the first and second frames. A looping reader goes from the ring frame to the
        // second, as the ring frame has already restored the first picture.
        Set32(h + 80, FLIC_HEADER_SIZE);
        Set32(h + 84, static_cast<uint32_t>(FLIC_HEADER_SIZE + m_firstFrameSize));
    }
    return out;
}

bool FlicWriter::WriteFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = Finish();
    // When Finish returns nothing, no file is touched and the result is false.
    return !bytes.empty() && plat::WriteFileAtomic(path, bytes.data(), bytes.size());
}
