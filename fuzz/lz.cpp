// Fuzz target for the LZ block decoder (and a round trip through the coder).
// The first two bytes choose the output capacity; the rest is the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/lz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t capacity = ((size_t)data[0] | ((size_t)data[1] << 8)) * 4;
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;

    // Exactly sized buffers, so that the sanitizers see any stray access.
    std::vector<uint8_t> in(stream, stream + length);
    std::vector<uint8_t> out(capacity);
    const int64_t n = LzDecompress(in.data(), out.data(), in.size(), out.size());
    if (n > (int64_t)capacity)
        std::abort();

    // Whatever the bytes, packing them and unpacking the result gives them back.
    std::vector<uint8_t> packed(length + kLzCompressSlack);
    const size_t p = LzCompress(in.data(), packed.data(), length);
    if (p != 0) {
        if (p >= length)
            std::abort();
        packed.resize(p);
        std::vector<uint8_t> back(length);
        if (LzDecompress(packed.data(), back.data(), p, back.size()) != (int64_t)length || back != in)
            std::abort();
    }
    return 0;
}
