/*
 * Reads and writes WAVE files. Parsing walks the chunk list through a caller-supplied read
 * function, so a file on disk and a block of memory share one walker; the memory form merely wraps
 * its bytes in such a function. The walk fills a WaveInfo with the format and the position of the
 * samples, without loading the samples themselves. Building goes the other way and lays out
 * header, format and samples in one byte vector. Multi-byte numbers are put together byte by byte,
 * so the host's byte order does not matter.
 */
#include "engine/wave.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Byte by byte: a range insert of the literal makes release builds warn of
// an overflow that cannot happen.
void PutId(std::vector<uint8_t>& out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(id[i]));
}

// Reads the "fmt " chunk body (size bytes at offset).
WaveError ReadFormat(const WaveReadAt& readAt, uint64_t offset, uint32_t size, plat::WaveFormat& f)
{
    // Zero filled, so fields beyond a short chunk read as 0 instead of leftover stack bytes.
    uint8_t head[18] = {};
    const size_t want = std::min<size_t>(size, sizeof head);
    if (readAt(offset, head, want) != want)
        return WaveError::ReadError;
    f = plat::WaveFormat();
    f.formatTag = Le16(head);
    f.channels = Le16(head + 2);
    f.samplesPerSec = Le32(head + 4);
    f.avgBytesPerSec = Le32(head + 8);
    f.blockAlign = Le16(head + 12);
    // Without the field, a block of 4 bytes over 2 channels gives 16 bits.
    if (size >= 16) {
        f.bitsPerSample = Le16(head + 14);
    } else if (f.channels) {
        // The 14-byte form has no sample size: it follows from the block.
        f.bitsPerSample = static_cast<uint16_t>(f.blockAlign * 8 / f.channels);
    }
    // The count of extra bytes sits at offset 16 and the bytes follow at 18. The count is capped
    // by what the chunk holds: a 20-byte chunk claiming 50 yields 2.
    if (f.formatTag != 1 && size >= 18) {
        const uint32_t extra = std::min<uint32_t>(Le16(head + 16), size - 18);
        f.extra.resize(extra);
        if (extra && readAt(offset + 18, f.extra.data(), extra) != extra)
            return WaveError::ReadError;
    }
    // Only PCM is checked for zero fields; another tag passes with whatever its header says, which
    // is why later code still tests for a zero block or rate.
    if (f.formatTag == 1 && (f.channels == 0 || f.bitsPerSample == 0 || f.samplesPerSec == 0 ||
                             f.blockAlign == 0))
        return WaveError::BadFormat;
    return WaveError::None;
}

}  // namespace

const char* WaveErrorText(WaveError error)
{
    switch (error) {
    case WaveError::None: return "no error";
    case WaveError::Truncated: return "file too short";
    case WaveError::NotRiff: return "not a RIFF WAVE file";
    case WaveError::NoFormat: return "no format chunk";
    case WaveError::BadFormat: return "bad format";
    case WaveError::NoData: return "no data chunk";
    case WaveError::ReadError: return "read error";
    }
    return "unknown error";
}

uint32_t WaveInfo::BytesPerSecond() const
{
    // The product of a 16-bit and a 32-bit number can exceed 32 bits, so it is formed in 64 and
    // capped.
    const uint64_t bps = static_cast<uint64_t>(format.blockAlign) * format.samplesPerSec;
    return static_cast<uint32_t>(std::min<uint64_t>(bps, UINT32_MAX));
}

uint32_t WaveInfo::DurationMs() const
{
    // At 176400 bytes per second, 1000000 bytes give 566 hundredths of a second, so 5660 ms.
    const uint32_t bps = BytesPerSecond();
    if (bps == 0)
        return 0;
    // In 64 bits: data size x 100 does not fit 32 bits for long tracks.
    const uint64_t ms = (static_cast<uint64_t>(dataSize) * 100 / bps) * 10;
    return static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
}

WaveError ParseWave(uint64_t size, const WaveReadAt& readAt, WaveInfo& info)
{
    // Clears results of an earlier parse, so fields not reached before an error hold their
    // defaults.
    info = WaveInfo();
    uint8_t head[12];
    if (size < sizeof head)
        return WaveError::Truncated;
    if (readAt(0, head, sizeof head) != sizeof head)
        return WaveError::ReadError;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return WaveError::NotRiff;
    // The RIFF size counts from offset 8; never look past the file's end.
    const uint64_t end = std::min<uint64_t>(size, 8ull + Le32(head + 4));
    bool haveFormat = false;
    bool haveData = false;
    // The first chunk follows the 12-byte header. A RIFF size under 12 leaves no room for a chunk
    // header, so the loop does not run and the result is NoFormat.
    uint64_t pos = 12;
    // Requiring a whole chunk header before the end also keeps the subtraction for present from
    // going below zero. The two chunks may come in either order, and the walk stops once both are
    // found; a second one of the same kind met earlier is skipped.
    while (pos + 8 <= end && !(haveFormat && haveData)) {
        uint8_t chunk[8];
        if (readAt(pos, chunk, 8) != 8)
            return WaveError::ReadError;
        const uint32_t chunkSize = Le32(chunk + 4);
        const uint64_t body = pos + 8;
        const uint64_t present = end - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            // A format chunk must be complete, whereas a cut data chunk is still usable.
            if (chunkSize < 14 || chunkSize > present)
                return WaveError::NoFormat;
            const WaveError e = ReadFormat(readAt, body, chunkSize, info.format);
            if (e != WaveError::None)
                return e;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            info.dataOffset = body;
            info.declaredDataSize = chunkSize;
            info.dataSize = static_cast<uint32_t>(std::min<uint64_t>(chunkSize, present));
            haveData = true;
        }
        // Skips the pad byte after an odd size: a 5-byte chunk advances by 6. The position is
        // 64-bit, so a huge chunk size moves it past the end instead of wrapping back.
        pos = body + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat)
        return WaveError::NoFormat;
    if (!haveData)
        return WaveError::NoData;
    // Done after the walk because the data chunk may precede the format. With 4-byte frames, 10
    // bytes become 8; a zero block size would divide by zero.
    if (info.format.blockAlign)
        info.dataSize -= info.dataSize % info.format.blockAlign;
    return WaveError::None;
}

WaveError ParseWave(const uint8_t* data, size_t size, WaveInfo& info)
{
    // A null pointer counts as an empty source and ends as Truncated.
    if (!data)
        size = 0;
    return ParseWave(size, [data, size](uint64_t offset, void* out, size_t count) -> size_t {
        // Checked before the subtraction below, which would wrap for an offset past the end.
        if (offset >= size)
            return 0;
        const size_t n = std::min<size_t>(count, size - static_cast<size_t>(offset));
        std::memcpy(out, data + offset, n);
        return n;
    }, info);
}

std::vector<uint8_t> MakeWave(const plat::WaveFormat& format, const void* samples, size_t bytes)
{
    const bool pcm = format.formatTag == 1;
    const uint32_t fmtSize = pcm ? 16u : static_cast<uint32_t>(18 + format.extra.size());
    std::vector<uint8_t> out;
    out.reserve(44 + format.extra.size() + bytes + 2);
    PutId(out, "RIFF");
    // Counts what follows the size field, pad bytes included. For PCM with 3 sample bytes: 4 + 8 +
    // 16 + 8 + 3 + 1 = 40, in a file of 48 bytes.
    Put32(out, static_cast<uint32_t>(4 + 8 + fmtSize + (fmtSize & 1) + 8 + bytes + (bytes & 1)));
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    Put32(out, fmtSize);
    Put16(out, format.formatTag);
    Put16(out, format.channels);
    Put32(out, format.samplesPerSec);
    Put32(out, format.avgBytesPerSec);
    Put16(out, format.blockAlign);
    Put16(out, format.bitsPerSample);
    if (!pcm) {
        Put16(out, static_cast<uint16_t>(format.extra.size()));
        out.insert(out.end(), format.extra.begin(), format.extra.end());
        if (fmtSize & 1)
            out.push_back(0);
    }
    PutId(out, "data");
    // The chunk states the unpadded length; the pad byte is counted only in the RIFF size.
    Put32(out, static_cast<uint32_t>(bytes));
    const auto* p = static_cast<const uint8_t*>(samples);
    if (bytes)
        out.insert(out.end(), p, p + bytes);
    if (bytes & 1)
        out.push_back(0);
    return out;
}

std::vector<uint8_t> MakeWave(const plat::WaveFormat& format, const std::vector<uint8_t>& samples)
{
    return MakeWave(format, samples.data(), samples.size());
}
