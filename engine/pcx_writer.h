// Writes 8-bit PCX pictures: version 5 header, one plane of 8 bits, rows
// run-length coded (runs never cross a row), the 256-colour palette after
// the marker byte 12 at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Codes width x height pixels (rows `pitch` bytes apart) with the palette
// (768 bytes red, green, blue; null writes black).  Each coded line holds
// the width rounded up to an even byte count (PCX lines are even), the pad
// bytes 0; with `padToEven` false, lines are exactly the width.  Empty
// result when the size is out of range (1 to 65535 per side).
std::vector<uint8_t> EncodePcx(int width, int height, const uint8_t* pixels, int pitch,
                               const uint8_t* palette768, bool padToEven = true);
// Encodes and writes the file (game path, replaced atomically).
bool WritePcxFile(const std::string& path, int width, int height, const uint8_t* pixels, int pitch,
                  const uint8_t* palette768, bool padToEven = true);
