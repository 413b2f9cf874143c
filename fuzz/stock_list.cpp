// Fuzz target for the data set's stock list.  Whatever the text, either it
// is refused and nothing comes back, or every path it gives stays inside
// the data set (no empty, "." or ".." part, no leading separator) and the
// list made again from what was read reads back the same.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "shell/player_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, uint64_t> list;
    if (!ParseStockList(text, list)) {
        if (!list.empty()) std::abort();
        return 0;
    }
    for (const auto& [path, hash] : list) {
        if (path.empty() || path[0] == '/' || path.find('\n') != std::string::npos) std::abort();
        for (size_t start = 0; start <= path.size();) {
            const size_t end = std::min(path.find('/', start), path.size());
            const std::string part = path.substr(start, end - start);
            if (part.empty() || part == "." || part == "..") std::abort();
            start = end + 1;
        }
    }
    const std::string again = FormatStockList(list);
    std::map<std::string, uint64_t> back;
    if (!ParseStockList(again, back) || back != list) std::abort();
    return 0;
}
