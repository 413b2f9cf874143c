// Settings-file reading and writing over arbitrary file contents.  The first
// bytes choose the section and key names; the rest is the file.  A write must
// keep every line it does not touch, and read back what it wrote.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/files.h"
#include "platform/ini.h"

namespace {

std::string Directory()
{
    static const std::string dir = [] {
        std::string d = plat::TempDirectory() + "fuzz-ini-" + std::to_string(::getpid());
        plat::CreateDirectory(d);
        return d;
    }();
    return dir;
}

// A name of letters only (so it cannot hold '=', ']', or line ends).
std::string Name(const uint8_t*& data, size_t& size)
{
    std::string name;
    while (size > 0 && name.size() < 6) {
        const uint8_t c = *data++;
        --size;
        if (c == 0)
            break;
        name += static_cast<char>('a' + c % 26);
    }
    return name.empty() ? "k" : name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string section = Name(data, size);
    const std::string key = Name(data, size);
    const std::string path = Directory() + "/f.ini";
    if (!plat::WriteFileAtomic(path, data, size))
        std::abort();

    plat::GetPrivateProfileString(section, key, "default", path, 64);
    plat::GetPrivateProfileInt(section, key, 5, path);

    if (!plat::WritePrivateProfileString(section, key.c_str(), "value", path))
        std::abort();
    if (plat::GetPrivateProfileString(section, key, "", path) != "value")
        std::abort();
    if (!plat::WritePrivateProfileString(section, key.c_str(), nullptr, path))
        std::abort();
    if (!plat::WritePrivateProfileString(section, nullptr, nullptr, path))
        std::abort();
    plat::DeleteFile(path);
    return 0;
}
