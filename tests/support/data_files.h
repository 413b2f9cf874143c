// The default data set the build generated, and files read whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Where the build put the generated data set (read-only for tests).
inline const std::string kDataDir = GRIMVAST_DATA_DIR;

// Every byte of a file; empty when it cannot be read.
template <class Byte = uint8_t>
std::vector<Byte> ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
