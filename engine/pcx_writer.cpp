// 8-bit PCX writer.
#include "engine/pcx_writer.h"

#include <cstring>

#include "platform/files.h"

namespace {

// Builds a whole PCX image in memory, with header words stored low byte first, then hands it to an
// atomic file write, an empty buffer being the encoder's only sign of refusal.
void Put16(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

std::vector<uint8_t> EncodePcx(int width, int height, const uint8_t* pixels, int pitch,
                               const uint8_t* palette768, bool padToEven)
{
    std::vector<uint8_t> out;
    if (!pixels || width < 1 || height < 1 || width > 65535 || height > 65535 || pitch < width)
        return out;
    // Rounds odd widths up: 5 gives 6, while 6 stays 6. DecodePcx takes the line length as the
    // width, so that padded picture reads back 6 wide.
    const int lineBytes = padToEven ? (width + 1) & ~1 : width;
    // Width 65535 padded becomes 65536, which the 16-bit line length cannot hold.
    if (lineBytes > 65535)
        return out;
    out.assign(128, 0);
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version: 256-colour palette at the end
    out[2] = 1;   // run-length encoding
    out[3] = 8;   // bits per pixel per plane
    Put16(&out[4], 0);
    Put16(&out[6], 0);
    Put16(&out[8], width - 1);
    Put16(&out[10], height - 1);
    Put16(&out[12], 72);
    Put16(&out[14], 72);
    out[65] = 1;  // planes
    Put16(&out[66], lineBytes);
    Put16(&out[68], 1);  // colour palette
    std::vector<uint8_t> line(size_t(lineBytes), 0);
    for (int y = 0; y < height; ++y) {
        // Only the first `width` bytes are overwritten, so a pad byte keeps its initial 0.
        std::memcpy(line.data(), pixels + size_t(y) * size_t(pitch), size_t(width));
        int x = 0;
        while (x < lineBytes) {
            const uint8_t v = line[size_t(x)];
            int n = 1;
            while (x + n < lineBytes && n < 63 && line[size_t(x + n)] == v)
                ++n;
            // A lone byte from 0xC0 up would read as a count, so 0xC5 is written as C1 C5; three
            // 7s become C3 07.
            if (n > 1 || v >= 0xC0)
                out.push_back(static_cast<uint8_t>(0xC0 | n));
            out.push_back(v);
            x += n;
        }
    }
    out.push_back(12);
    if (palette768)
        out.insert(out.end(), palette768, palette768 + 768);
    else
        out.insert(out.end(), 768, 0);
    return out;
}

bool WritePcxFile(const std::string& path, int width, int height, const uint8_t* pixels, int pitch,
                  const uint8_t* palette768, bool padToEven)
{
    const std::vector<uint8_t> bytes = EncodePcx(width, height, pixels, pitch, palette768, padToEven);
    // Refused input leaves the path untouched.
    return !bytes.empty() && plat::WriteFileAtomic(path, bytes.data(), bytes.size());
}
