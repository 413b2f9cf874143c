// The FLIC player: header, frame and chunk decoding, timing, drawing.
#include "engine/flic.h"

#include <algorithm>
#include <cstring>

#include "engine/pix.h"
#include "platform/clock.h"
#include "platform/files.h"

IMPLEMENT_SERIAL(CFlic, CObject, 1)

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A bounded reader over one chunk's data: every read past the end fails
// and leaves the caller to abandon the chunk.
struct ChunkReader {
    const uint8_t* p;
    const uint8_t* end;
    bool Has(size_t n) const { return size_t(end - p) >= n; }
    bool U8(uint8_t& v)
    {
        if (!Has(1))
            return false;
        v = *p++;
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (!Has(2))
            return false;
        v = Get16(p);
        p += 2;
        return true;
    }
};

struct Frame {
    uint8_t* buffer;
    int pitch;
    int width;
    int height;
    uint8_t* Row(int y) const { return buffer + size_t(y) * size_t(pitch); }
};

// The packets of one line in either delta format: a skip byte, then a
// signed count of pixel units (kUnit bytes: 2 in DELTA_FLC, 1 in DELTA_FLI)
// copied from the chunk or, when negative, one unit repeated -count times.
// False when a packet runs past the chunk or the line.
template <int kUnit>
bool DecodeLinePackets(ChunkReader& in, uint8_t* row, int width, int packets)
{
    int x = 0;
    for (int k = 0; k < packets; ++k) {
        uint8_t skip, countByte;
        if (!in.U8(skip) || !in.U8(countByte))
            return false;
        x += skip;
        const int count = static_cast<int8_t>(countByte);
        if (count > 0) {
            const int bytes = count * kUnit;
            if (!in.Has(size_t(bytes)) || x + bytes > width)
                return false;
            std::memcpy(row + x, in.p, size_t(bytes));
            in.p += bytes;
            x += bytes;
        } else if (count < 0) {
            if (!in.Has(kUnit) || x + kUnit * -count > width)
                return false;
            const uint8_t* unit = in.p;
            in.p += kUnit;
            if constexpr (kUnit == 1) {
                std::memset(row + x, unit[0], size_t(-count));
                x -= count;
            } else {
                for (int i = 0; i < -count; ++i)
                    for (int u = 0; u < kUnit; ++u) row[x++] = unit[u];
            }
        }
    }
    return true;
}

// DELTA_FLC: lines of 16-bit pixel pairs.
void DecodeDeltaFlc(ChunkReader in, const Frame& f)
{
    uint16_t lines;
    if (!in.U16(lines))
        return;
    int y = 0;
    for (int line = 0; line < lines; ++line) {
        uint16_t word;
        uint16_t packets;
        for (;;) {
            if (!in.U16(word))
                return;
            if ((word & 0xC000) == 0xC000) {
                y += 0x10000 - word;  // skip -word lines
                if (y >= f.height)
                    return;
                continue;
            }
            if ((word & 0xC000) == 0x8000) {
                if (y < f.height)
                    f.Row(y)[f.width - 1] = static_cast<uint8_t>(word & 0xFF);
                if (!in.U16(packets))
                    return;
            } else {
                packets = word;
            }
            break;
        }
        if (y >= f.height)
            return;
        if (!DecodeLinePackets<2>(in, f.Row(y), f.width, packets))
            return;
        ++y;
    }
}

// DELTA_FLI: byte-wise line packets from a first line.
void DecodeDeltaFli(ChunkReader in, const Frame& f)
{
    uint16_t first, lines;
    if (!in.U16(first) || !in.U16(lines))
        return;
    int y = first;
    for (int line = 0; line < lines; ++line, ++y) {
        if (y >= f.height)
            return;
        uint8_t packets;
        if (!in.U8(packets))
            return;
        if (!DecodeLinePackets<1>(in, f.Row(y), f.width, packets))
            return;
    }
}

// BYTE_RUN: every line coded on its own; a run crossing the line's end is cut.
void DecodeByteRun(ChunkReader in, const Frame& f)
{
    for (int y = 0; y < f.height; ++y) {
        uint8_t ignored;
        if (!in.U8(ignored))
            return;
        uint8_t* row = f.Row(y);
        int x = 0;
        while (x < f.width) {
            uint8_t countByte;
            if (!in.U8(countByte))
                return;
            const int count = static_cast<int8_t>(countByte);
            if (count > 0) {
                uint8_t v;
                if (!in.U8(v))
                    return;
                std::memset(row + x, v, size_t(std::min(count, f.width - x)));
                x += count;
            } else if (count < 0) {
                const int n = -count;
                if (!in.Has(size_t(n)))
                    return;
                std::memcpy(row + x, in.p, size_t(std::min(n, f.width - x)));
                in.p += n;
                x += n;
            }
        }
    }
}

void DecodeCopy(ChunkReader in, const Frame& f)
{
    for (int y = 0; y < f.height; ++y) {
        const size_t n = std::min<size_t>(size_t(f.width), size_t(in.end - in.p));
        std::memcpy(f.Row(y), in.p, n);
        in.p += n;
        if (n < size_t(f.width))
            return;
    }
}

void DecodeBlack(const Frame& f)
{
    for (int y = 0; y < f.height; ++y)
        std::memset(f.Row(y), 0, size_t(f.width));
}

// COLOR_256 / COLOR_64 into the 768-byte colour buffer; false when the
// chunk held no packet at all.  Entries past 255 are dropped.
void DecodeColours(ChunkReader in, uint8_t* colours, bool sixBit)
{
    uint16_t packets;
    if (!in.U16(packets))
        return;
    int index = 0;
    for (int k = 0; k < packets; ++k) {
        uint8_t skip, countByte;
        if (!in.U8(skip) || !in.U8(countByte))
            return;
        index += skip;
        const int count = countByte ? countByte : 256;
        for (int i = 0; i < count; ++i, ++index) {
            if (!in.Has(3) || index >= 256)
                return;
            for (int c = 0; c < 3; ++c) {
                const int v = sixBit ? std::min(in.p[c] * 4, 255) : in.p[c];
                colours[index * 3 + c] = static_cast<uint8_t>(v);
            }
            in.p += 3;
        }
    }
}

}  // namespace

CFlic::CFlic() = default;

CFlic::~CFlic() { Close(); }

void CFlic::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_frameBuffer.clear();
    m_frameBuffer.shrink_to_fit();
    m_data.clear();
    m_data.shrink_to_fit();
    m_readBuffer.clear();
    m_readBuffer.shrink_to_fit();
    m_colours.clear();
    m_currentFrame = 0;
    m_dataPosition = 0;
    m_secondFrame = 0;
    m_lastTick = 0;
    m_keyMarked = false;
}

void CFlic::SetRemap(uint32_t newColour, uint32_t keyColour, int hueTolerance)
{
    m_remapNew = newColour;
    m_remapKey = keyColour;
    m_remapTolerance = hueTolerance;
}

bool CFlic::ReadHeader(const uint8_t* header, int64_t fileSize)
{
    const uint16_t magic = Get16(header + 4);
    if (magic != FLIC_MAGIC_FLI && magic != FLIC_MAGIC_FLC)
        return false;
    const int frames = Get16(header + 6);
    const int width = Get16(header + 8);
    const int height = Get16(header + 10);
    if (frames < 1 || width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
        int64_t(width) * height > kMaxImagePixels)
        return false;
    int64_t delay;
    int64_t first = FLIC_HEADER_SIZE;
    if (magic == FLIC_MAGIC_FLI) {
        delay = int64_t(Get16(header + 16)) * 1000 / 70;
    } else {
        delay = Get32(header + 16);
        const uint32_t offset = Get32(header + 80);
        if (offset != 0)
            first = offset;  // some writers leave it 0: the frames follow the header
    }
    if (first < FLIC_HEADER_SIZE || first > fileSize)
        return false;
    m_frameCount = frames;
    m_width = width;
    m_height = height;
    // Never 0: a looping update would spin.
    m_delay = static_cast<int>(std::clamp<int64_t>(delay, 1, INT32_MAX));
    m_firstFrameOffset = first;
    m_fileSize = fileSize;
    return true;
}

bool CFlic::Open(const std::string& fileName, bool preload, bool transparentKey)
{
    Close();
    FILE* file = plat::OpenFile(fileName, "rb");
    if (!file)
        return false;
    uint8_t header[FLIC_HEADER_SIZE];
    int64_t size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < FLIC_HEADER_SIZE || std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, file) != sizeof header || !ReadHeader(header, size) ||
        std::fseek(file, static_cast<long>(m_firstFrameOffset), SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    m_transparentKey = transparentKey;
    m_palette = CPal();
    m_colours.assign(768, 0);
    // A new file starts without the previous file's recolouring.
    m_remapNew = 0;
    m_remapKey = 0;
    if (!preload) {
        m_file = file;
        return true;
    }
    std::vector<uint8_t> data(size_t(size - m_firstFrameOffset));
    const bool ok = data.empty() || std::fread(data.data(), 1, data.size(), file) == data.size();
    std::fclose(file);
    if (!ok || data.size() < FLIC_FRAME_HEADER_SIZE) {
        Close();
        return false;
    }
    m_data = std::move(data);
    const uint32_t firstSize = Get32(m_data.data());
    m_secondFrame = (firstSize >= FLIC_FRAME_HEADER_SIZE && firstSize <= m_data.size()) ? firstSize : 0;
    return true;
}

bool CFlic::OpenMemory(const uint8_t* file, size_t size, bool transparentKey)
{
    Close();
    if (!file || size < FLIC_HEADER_SIZE || !ReadHeader(file, int64_t(size)))
        return false;
    if (size - size_t(m_firstFrameOffset) < FLIC_FRAME_HEADER_SIZE)
        return false;
    m_transparentKey = transparentKey;
    m_palette = CPal();
    m_colours.assign(768, 0);
    // A new file starts without the previous file's recolouring.
    m_remapNew = 0;
    m_remapKey = 0;
    m_data.assign(file + m_firstFrameOffset, file + size);
    const uint32_t firstSize = Get32(m_data.data());
    m_secondFrame = (firstSize >= FLIC_FRAME_HEADER_SIZE && firstSize <= m_data.size()) ? firstSize : 0;
    return true;
}

void CFlic::ApplyColours()
{
    m_palette.SetRgbTable(m_colours.data());
    if (m_remapKey != 0)
        m_palette.ShiftMatchingColours(m_remapNew & 0xFF, (m_remapNew >> 8) & 0xFF, (m_remapNew >> 16) & 0xFF,
                                       m_remapKey & 0xFF, (m_remapKey >> 8) & 0xFF, (m_remapKey >> 16) & 0xFF,
                                       m_remapTolerance);
    // New colours clear the entry flags: keep the key colour transparent.
    if (m_keyMarked)
        m_palette.MarkNearColours(PAL_TRANSPARENT, m_keyRgb[0], m_keyRgb[1], m_keyRgb[2], 8);
}

void CFlic::MarkKeyColour()
{
    if (m_frameBuffer.empty())
        return;
    const PalEntry& e = m_palette.Entry(m_frameBuffer[0]);
    m_keyRgb[0] = e.red;
    m_keyRgb[1] = e.green;
    m_keyRgb[2] = e.blue;
    m_keyMarked = true;
    m_palette.MarkNearColours(PAL_TRANSPARENT, e.red, e.green, e.blue, 8);
}

int CFlic::DecodeFrame(const uint8_t* frame, size_t size, uint8_t* buffer, int pitch)
{
    if (Get16(frame + 4) != FLIC_FRAME_MAGIC)
        return 1;  // not a picture frame: passed over
    const int chunks = Get16(frame + 6);
    const Frame f{buffer, pitch, m_width, m_height};
    size_t pos = FLIC_FRAME_HEADER_SIZE;
    for (int i = 0; i < chunks; ++i) {
        if (size - pos < FLIC_CHUNK_HEADER_SIZE)
            break;  // fewer chunks than counted: the frame ends with its data
        const uint32_t chunkSize = Get32(frame + pos);
        if (chunkSize < FLIC_CHUNK_HEADER_SIZE || chunkSize > size - pos)
            return 0;  // a chunk size that lies: the frame is damaged
        const uint16_t type = Get16(frame + pos + 4);
        const ChunkReader in{frame + pos + FLIC_CHUNK_HEADER_SIZE, frame + pos + chunkSize};
        switch (type) {
        case FLIC_COLOR_256:
        case FLIC_COLOR_64:
            // Once released (after a preloaded loop's ring frame), colour
            // chunks are no longer applied.
            if (m_colours.size() == 768) {
                DecodeColours(in, m_colours.data(), type == FLIC_COLOR_64);
                ApplyColours();
            }
            break;
        case FLIC_DELTA_FLC: DecodeDeltaFlc(in, f); break;
        case FLIC_DELTA_FLI: DecodeDeltaFli(in, f); break;
        case FLIC_BLACK: DecodeBlack(f); break;
        case FLIC_BYTE_RUN: DecodeByteRun(in, f); break;
        case FLIC_COPY: DecodeCopy(in, f); break;
        default: break;
        }
        pos += chunkSize;
    }
    return 1;
}

int CFlic::NextFrame(uint8_t* buffer, int pitch)
{
    if (!buffer || pitch < m_width || !IsOpen())
        return 0;
    if (m_file) {
        // The pass ended at the previous frame: start the next one.
        if (m_currentFrame >= m_frameCount)
            m_currentFrame = 0;
        uint8_t header[FLIC_FRAME_HEADER_SIZE];
        const long pos = std::ftell(m_file);
        if (pos < 0 || std::fread(header, 1, sizeof header, m_file) != sizeof header)
            return 0;
        const uint32_t size = Get32(header);
        if (size < FLIC_FRAME_HEADER_SIZE || int64_t(size) > m_fileSize - pos)
            return 0;
        m_readBuffer.resize(size);
        std::memcpy(m_readBuffer.data(), header, sizeof header);
        if (size > sizeof header &&
            std::fread(m_readBuffer.data() + sizeof header, 1, size - sizeof header, m_file) != size - sizeof header)
            return 0;
        ++m_currentFrame;
        if (!DecodeFrame(m_readBuffer.data(), size, buffer, pitch))
            return 0;
        // Rewind to the first frame (not to the end of the header: an FLC's
        // frames may start further on); the count stays at the end of the
        // pass so that a player without loop sees it has finished.
        if (m_currentFrame >= m_frameCount)
            std::fseek(m_file, static_cast<long>(m_firstFrameOffset), SEEK_SET);
        return 1;
    }
    size_t pos = m_dataPosition;
    if (m_data.size() - std::min(pos, m_data.size()) < FLIC_FRAME_HEADER_SIZE) {
        // No ring frame after the last one: start over from the first frame.
        if (m_currentFrame < m_frameCount)
            return 0;
        pos = 0;
        m_currentFrame = 0;
    }
    const uint32_t size = Get32(m_data.data() + pos);
    if (size < FLIC_FRAME_HEADER_SIZE || size > m_data.size() - pos)
        return 0;
    ++m_currentFrame;
    if (!DecodeFrame(m_data.data() + pos, size, buffer, pitch))
        return 0;
    if (m_currentFrame > m_frameCount) {
        // That was the ring frame: the picture is the first one again.
        m_currentFrame = 1;
        m_dataPosition = m_secondFrame;
        m_colours.clear();
    } else {
        m_dataPosition = static_cast<uint32_t>(pos + size);
    }
    return 1;
}

int CFlic::Update(int x, int y, int flags)
{
    if (!IsOpen())
        return 0;
    if (m_frameBuffer.empty())
        m_frameBuffer.assign(size_t(m_width) * size_t(m_height), 0);
    const bool loop = (flags & FLIC_LOOP) != 0;
    if (m_currentFrame >= m_frameCount && !loop)
        return 0;
    int result = 1;
    const uint32_t now = plat::GetTickCount();
    if (m_lastTick == 0) {
        if (!NextFrame(m_frameBuffer.data(), m_width))
            return 0;
        m_lastTick = now ? now : 1;
        if (m_transparentKey)
            MarkKeyColour();
    } else {
        const uint32_t elapsed = now - m_lastTick;
        const uint32_t delay = uint32_t(m_delay);
        if (elapsed > delay) {
            // One frame for every whole delay while more than a delay is
            // left.  Looping, a whole pass brings back the same picture and
            // position, so after a long stall whole passes are skipped: at
            // most two passes are decoded (at least one, so that the ring
            // frame's release of the colours still happens), and the frame
            // shown is the one the full count would reach.
            uint64_t steps = (uint64_t(elapsed) - 1) / delay;
            const uint64_t pass = uint64_t(m_frameCount);
            if (loop && steps > pass)
                steps = pass + steps % pass;
            for (uint64_t i = 0; i < steps; ++i) {
                if (!NextFrame(m_frameBuffer.data(), m_width)) {
                    result = 0;
                    break;
                }
                if (m_currentFrame >= m_frameCount && !loop) {
                    result = 0;
                    break;
                }
            }
            m_lastTick = now ? now : 1;
        }
    }
    DrawIndexedImage(x, y, m_width, m_height, m_frameBuffer.data(), m_width, m_palette.m_pixels,
                     flags & (PIX_MIRROR_X | PIX_MIRROR_Y), m_transparentKey ? &m_palette : nullptr);
    return result;
}

void CFlic::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Only preloaded data is stored; a streaming player stores none.
        ar << int32_t(m_frameCount) << int32_t(m_width) << int32_t(m_height) << int32_t(m_delay)
           << int32_t(m_currentFrame) << int32_t(m_dataPosition) << int32_t(m_transparentKey ? 1 : 0);
        m_palette.Serialize(ar);
        ar << uint32_t(m_remapNew) << uint32_t(m_remapKey) << int32_t(m_remapTolerance)
           << int32_t(m_data.size());
        if (!m_data.empty())
            ar.Write(m_data.data(), m_data.size());
        return;
    }
    if (g_archiveVersion != 1)
        return;
    Close();
    int32_t frames = 0, width = 0, height = 0, delay = 0, current = 0, position = 0, key = 0;
    ar >> frames >> width >> height >> delay >> current >> position >> key;
    m_palette.Serialize(ar);
    uint32_t remapNew = 0, remapKey = 0;
    int32_t tolerance = 0, dataSize = 0;
    ar >> remapNew >> remapKey >> tolerance >> dataSize;
    if (ar.Failed())
        return;
    const CMemFile* file = ar.GetFile();
    const size_t remaining = file ? file->GetLength() - file->GetPosition() : 0;
    if (dataSize < 0 || size_t(dataSize) > remaining) {
        ar.SetFailed();
        return;
    }
    std::vector<uint8_t> data(static_cast<size_t>(dataSize));
    if (dataSize > 0 && !ar.Read(data.data(), data.size()))
        return;
    m_remapNew = remapNew;
    m_remapKey = remapKey;
    m_remapTolerance = tolerance;
    m_transparentKey = key != 0;
    if (data.empty())
        return;  // a player with nothing to play
    if (frames < 1 || width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
        int64_t(width) * height > kMaxImagePixels || data.size() < FLIC_FRAME_HEADER_SIZE) {
        ar.SetFailed();
        return;
    }
    m_frameCount = frames;
    m_width = width;
    m_height = height;
    m_delay = std::max(delay, 1);
    m_currentFrame = std::clamp(current, 0, frames);
    m_dataPosition = (position >= 0 && size_t(position) <= data.size()) ? uint32_t(position) : 0;
    m_data = std::move(data);
    const uint32_t firstSize = Get32(m_data.data());
    m_secondFrame = (firstSize >= FLIC_FRAME_HEADER_SIZE && firstSize <= m_data.size()) ? firstSize : 0;
    // Colour chunks that change a few entries build on the current palette.
    m_colours.resize(768);
    for (int i = 0; i < 256; ++i) {
        m_colours[i * 3] = m_palette.Entry(i).red;
        m_colours[i * 3 + 1] = m_palette.Entry(i).green;
        m_colours[i * 3 + 2] = m_palette.Entry(i).blue;
    }
}
