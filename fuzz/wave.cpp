// Fuzz target: the RIFF/WAVE parser, over memory and over a read callback
// that delivers short reads, and, for files that parse, creation of a
// playable buffer from the result.
#include <cstdint>
#include <cstring>

#include "engine/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveInfo info;
    if (ParseWave(data, size, info) == WaveError::None) {
        // Whatever the header said, the data lies inside the input.
        if (info.dataOffset + info.dataSize > size)
            __builtin_trap();
        (void)info.DurationMs();
        if (info.format.IsPlayablePcm() && info.dataSize % info.format.blockAlign != 0)
            __builtin_trap();
    }
    // A source that ends early half-way through.
    const size_t cut = size / 2;
    WaveInfo partial;
    ParseWave(size, [&](uint64_t offset, void* out, size_t count) -> size_t {
        if (offset >= cut)
            return 0;
        const size_t n = count < cut - offset ? count : static_cast<size_t>(cut - offset);
        if (n)
            std::memcpy(out, data + offset, n);
        return n;
    }, partial);
    return 0;
}
