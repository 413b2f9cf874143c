// RIFF/WAVE files.
//
// Layout: "RIFF", u32 size, "WAVE", then chunks (4-character id, u32 size,
// data padded to an even length).  The "fmt " chunk (at least 14 bytes)
// gives the format, the "data" chunk the samples; every other chunk is
// skipped.  Sizes in the file are never trusted: a RIFF size beyond the end
// of the file is cut to it, a chunk running past the end ends the search, and
// a "data" chunk longer than the bytes present is cut to what is there.  The
// data size is rounded down to whole sample frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"

enum class WaveError {
    None = 0,
    Truncated,      // shorter than the RIFF header
    NotRiff,        // no "RIFF" ... "WAVE" header
    NoFormat,       // no complete "fmt " chunk of at least 14 bytes
    BadFormat,      // a PCM format with 0 channels, bits or rate
    NoData,         // no "data" chunk
    ReadError,      // the source could not be read
};
const char* WaveErrorText(WaveError error);

struct WaveInfo {
    plat::WaveFormat format;
    uint64_t dataOffset = 0;     // from the start of the file
    uint32_t dataSize = 0;       // bytes present, whole frames
    uint32_t declaredDataSize = 0;   // as the chunk header said
    // Bytes per second for playback: block align x rate (the header's own
    // average rate is not trusted).
    uint32_t BytesPerSecond() const;
    // Milliseconds, to 10 ms: (data size x 100 / bytes per second) x 10; 0
    // when the rate is 0.
    uint32_t DurationMs() const;
};

// Reads `count` bytes at `offset` into `out`; returns the bytes read.
using WaveReadAt = std::function<size_t(uint64_t offset, void* out, size_t count)>;

// Walks the chunks of a WAVE source of `size` bytes.
WaveError ParseWave(uint64_t size, const WaveReadAt& readAt, WaveInfo& info);
// The same over bytes in memory.
WaveError ParseWave(const uint8_t* data, size_t size, WaveInfo& info);

// A WAVE file of the format (PCM fields, and the extra bytes for a non-PCM
// tag) and the sample bytes.
std::vector<uint8_t> MakeWave(const plat::WaveFormat& format, const void* samples, size_t bytes);
std::vector<uint8_t> MakeWave(const plat::WaveFormat& format, const std::vector<uint8_t>& samples);
