// Reads a PNG file back for tests that check what was saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The picture at `path` as 8-bit RGB rows, its size in *w and *h; empty when
// the file cannot be read as a PNG.
std::vector<uint8_t> ReadPngRgb(const std::string& path, int* w, int* h);
